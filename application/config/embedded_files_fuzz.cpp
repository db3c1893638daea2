// Request paths come from the page (any URL under the page's origin): every
// path is answered with one of the table's own files, never anything else,
// and the fallback means there is always an answer.
#include <brotli/encode.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "application/config/embedded_files.h"

namespace {

using reelwright::config::EmbeddedFile;
using reelwright::config::EmbeddedFileTable;

std::vector<std::uint8_t> compress(std::string_view text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size());
  std::vector<std::uint8_t> out(size);
  if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             text.size(), reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                             out.data()))
    std::abort();
  out.resize(size);
  return out;
}

constexpr std::string_view kPaths[] = {"/index.html", "/assets/app.js",   "/assets/app.css",
                                       "/docs.html",  "/docs/index.html", "/a/b/index.html"};

// Built once; the fuzzer only reads it.
const EmbeddedFileTable& table() {
  static const std::vector<std::vector<std::uint8_t>> packed = [] {
    std::vector<std::vector<std::uint8_t>> p;
    for (std::string_view path : kPaths) p.push_back(compress(path));
    return p;
  }();
  static const EmbeddedFileTable files = [] {
    std::vector<EmbeddedFile> f;
    for (std::size_t i = 0; i < std::size(kPaths); ++i) f.push_back({kPaths[i], packed[i]});
    return EmbeddedFileTable(std::move(f));
  }();
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view request(reinterpret_cast<const char*>(data), size);
  const auto served = table().lookup(request);
  if (!served) std::abort();
  // Each file's content is its own path, so the bytes prove which file came.
  if ("/" + served->path != served->bytes) std::abort();
  if (served->content_type != reelwright::config::content_type_for(served->path)) std::abort();
  return 0;
}
