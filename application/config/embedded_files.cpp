/*
 * Answers a request path with a decoded page file. The constructor strips and sorts the paths,
 * which the binary search in find relies on; lookup turns the request into a key, tries it in
 * several spellings, decodes the entry found and derives the content type from the path that
 * answered, not the one asked for. Nothing decoded is kept, so a repeated lookup decompresses
 * anew.
 */
#include "application/config/embedded_files.h"

#include <brotli/decode.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace reelwright::config {
namespace {

std::string_view strip_leading_slash(std::string_view p) {
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  return p;
}

Result<std::string> brotli_decode(std::span<const std::uint8_t> in) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!state) return fail("out of memory");
  std::string out;
  std::array<std::uint8_t, 64 * 1024> buffer;
  std::size_t available_in = in.size();
  const std::uint8_t* next_in = in.data();
  for (;;) {
    std::size_t available_out = buffer.size();
    std::uint8_t* next_out = buffer.data();
    auto rc = BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out,
                                            &next_out, nullptr);
    // Taken before the result is looked at, because the final round can bring bytes along with
    // success. A file of 150,000 bytes needs at least three rounds: the 65,536-byte buffer filled
    // twice, then 18,928 bytes more.
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
    if (rc == BROTLI_DECODER_RESULT_SUCCESS) return out;
    if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    // Needing more input means the stored stream is cut short.
    return fail("the embedded file is damaged");
  }
}

}  // namespace

EmbeddedFileTable::EmbeddedFileTable(std::vector<EmbeddedFile> files) : files_(std::move(files)) {
  // Only the view is shortened; the path text and compressed bytes stay with the caller and must
  // outlive the table. Stripping comes before sorting so that the order matches the keys find
  // compares.
  for (auto& f : files_) f.path = strip_leading_slash(f.path);
  std::sort(files_.begin(), files_.end(),
            [](const EmbeddedFile& a, const EmbeddedFile& b) { return a.path < b.path; });
}

const EmbeddedFile* EmbeddedFileTable::find(std::string_view key) const {
  auto it = std::lower_bound(files_.begin(), files_.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.path < k; });
  return it != files_.end() && it->path == key ? &*it : nullptr;
}

Result<ServedFile> EmbeddedFileTable::lookup(std::string_view request_path) const {
  std::string_view p = request_path;
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  p = strip_leading_slash(p);
  std::string key = p.empty() ? std::string("index.html") : std::string(p);

  const EmbeddedFile* file = find(key);
  // With both docs.html and docs/index.html in the table, /docs gets docs.html, and so does
  // /docs/, as its slash is already gone.
  if (!file) file = find(key + ".html");
  if (!file) file = find(key + "/index.html");
  if (!file) file = find("index.html");
  if (!file) return fail(fmt::format("no page file for {}", request_path));

  auto bytes = brotli_decode(file->brotli);
  if (!bytes) return std::unexpected(bytes.error());
  return ServedFile{std::string(file->path), content_type_for(file->path), std::move(*bytes)};
}

std::string content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},      {".css", "text/css"},          {".js", "text/javascript"},
      {".mjs", "text/javascript"}, {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},       {".ico", "image/x-icon"},      {".woff2", "font/woff2"},
      {".txt", "text/plain"},
  };
  // Case counts, so a name ending in .JS falls through to the default.
  for (const auto& [ext, type] : kTypes)
    if (path.ends_with(ext)) return std::string(type);
  return "application/octet-stream";
}

}  // namespace reelwright::config
