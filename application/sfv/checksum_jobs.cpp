#include "application/sfv/checksum_jobs.h"

#include <cstddef>

#include "core/platform/atomic_file.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"
#include "core/platform/file_io.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"
#include "core/sfv/checksum.h"
#include "core/sfv/checksum_file.h"

namespace reelwright {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json();
}

constexpr std::string_view kNotUtf8 = "stream did not contain valid UTF-8";

// The whole file as UTF-8 text, or the system's error text. Text is checked
// as it arrives, so a video picked by mistake is not read whole first.
Result<std::string> read_text_file(const std::string& path) {
  // Only a regular file: a pipe would hang the job or read as empty, and a
  // device such as /dev/zero would fill memory.
  auto opened = platform::open_regular_file(path);
  if (!opened) return fail(opened.error().text());
  std::string text;
  std::size_t checked = 0;
  std::byte block[65536];
  for (;;) {
    const auto n = platform::read_some(*opened, block);
    if (!n) return fail(n.error().text());
    if (*n == 0) break;
    text.append(reinterpret_cast<const char*>(block), *n);
    // Check up to the last byte that can start a sequence, so a character
    // split across two reads is checked whole next time.
    std::size_t split = text.size();
    for (int back = 0; back < 3 && split > checked; ++back) {
      if ((static_cast<unsigned char>(text[split - 1]) & 0xC0) != 0x80) break;
      --split;
    }
    if (split > checked && (static_cast<unsigned char>(text[split - 1]) & 0xC0) == 0xC0) --split;
    if (!platform::is_valid_utf8(std::string_view(text).substr(checked, split - checked)))
      return fail(std::string(kNotUtf8));
    checked = split;
  }
  if (!platform::is_valid_utf8(std::string_view(text).substr(checked))) {
    return fail(std::string(kNotUtf8));
  }
  return text;
}

// The folder names in a checksum file are resolved against: its parent as
// given ("" for a bare name, so the current folder), "." when it has none.
std::string base_folder(std::string_view path) {
  const std::optional<std::string_view> parent = platform::path_parent(path);
  return parent ? std::string(*parent) : std::string(".");
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ChecksumRow& row) {
  out = nlohmann::ordered_json::object();
  out["path"] = row.path;
  out["name"] = row.name;
  out["checksum"] = optional_text(row.checksum);
  out["error"] = optional_text(row.error);
}

void to_json(nlohmann::ordered_json& out, const NamingHashes& row) {
  out = nlohmann::ordered_json::object();
  out["path"] = row.path;
  out["crc32"] = optional_text(row.crc32);
  out["md5"] = optional_text(row.md5);
  out["sha1"] = optional_text(row.sha1);
  out["error"] = optional_text(row.error);
}

void to_json(nlohmann::ordered_json& out, const ChecksumVerifyResult& result) {
  out = nlohmann::ordered_json::object();
  out["baseDir"] = result.base_dir;
  out["results"] = result.results;
}

std::vector<ChecksumRow> checksum_rows(const std::vector<std::string>& paths,
                                       sfv::ChecksumKind kind) {
  std::vector<ChecksumRow> rows;
  rows.reserve(paths.size());
  for (const std::string& path : paths) {
    ChecksumRow row;
    row.path = path;
    const std::optional<std::string_view> name = platform::path_file_name(path);
    row.name = platform::utf8_lossy(name ? *name : std::string_view(path));
    // A path whose name did not survive the trip as text may name another file.
    if (auto problem = platform::lossy_path_problem(path)) {
      row.error = std::move(*problem);
      rows.push_back(std::move(row));
      continue;
    }
    auto checksum = sfv::compute_checksum(path, kind);
    if (checksum) {
      row.checksum = std::move(*checksum);
    } else {
      row.error = std::move(checksum.error());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<NamingHashes> naming_hash_rows(const std::vector<std::string>& paths) {
  std::vector<NamingHashes> rows;
  rows.reserve(paths.size());
  for (const std::string& path : paths) {
    NamingHashes row;
    row.path = path;
    if (auto problem = platform::lossy_path_problem(path)) {
      row.error = std::move(*problem);
      rows.push_back(std::move(row));
      continue;
    }
    auto all = sfv::compute_all_checksums(path);
    if (all) {
      row.crc32 = std::move(all->crc32);
      row.md5 = std::move(all->md5);
      row.sha1 = std::move(all->sha1);
    } else {
      row.error = std::move(all.error());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

Result<ChecksumVerifyResult> verify_checksum_file_job(const std::string& path,
                                                      sfv::ChecksumKind kind) {
  auto text = read_text_file(path);
  if (!text) return std::unexpected(text.error());
  const std::vector<sfv::ChecksumEntry> entries = sfv::parse_checksum_file(*text, kind);
  ChecksumVerifyResult result;
  const std::string base = base_folder(path);
  result.results = sfv::verify_checksum_entries(entries, base, kind);
  result.base_dir = platform::utf8_lossy(base);
  return result;
}

std::vector<std::pair<std::string, std::string>> checksum_file_rows(
    const std::vector<ChecksumFileRow>& rows) {
  std::vector<std::pair<std::string, std::string>> pairs;
  pairs.reserve(rows.size());
  for (const ChecksumFileRow& row : rows) pairs.emplace_back(row.name, row.checksum);
  return pairs;
}

namespace {

// Pipes and devices: written where they are, opened non-blocking so a pipe
// without a reader fails instead of hanging the job.
Status write_in_place(const std::string& path, std::string_view text) {
  auto file = platform::open_file(path, {.access = platform::Access::write,
                                         .create = platform::Create::create_or_truncate,
                                         .open_without_waiting = true});
  if (!file) return fail(file.error().text());
  if (auto written = platform::write_all(*file, text); !written)
    return fail(written.error().text());
  // A full disk or a network share can report a lost write only here.
  if (auto closed = file->close_checked(); !closed) return fail(closed.error().text());
  return {};
}

}  // namespace

Status write_file_job(const std::string& path, std::string_view text) {
  if (platform::has_nul(path))
    return fail(platform::OsError::of(platform::Errc::invalid_name).text());
  // A regular file (or none yet) is replaced whole through a temporary file
  // beside it, so a failed write never truncates the user's existing file.
  if (const auto info = platform::metadata(path); !info || info->is_regular())
    return platform::replace_file_atomically(path, text);
  return write_in_place(path, text);
}

}  // namespace reelwright
