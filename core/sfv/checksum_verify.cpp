/*
 * Hashes each listed file again and compares the result with the listed checksum, giving rows that
 * can be written as JSON. A file that cannot be hashed gives a row too and does not end the run,
 * so rows and entries match by index.
 */
#include "core/sfv/checksum_verify.h"

#include <algorithm>

#include "core/platform/path_text.h"
#include "core/sfv/checksum.h"

namespace reelwright::sfv {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Texts of different lengths compare unequal, so a truncated checksum never matches.
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string entry_path(std::string_view base_dir, std::string_view name) {
  std::string relative(name);
  // Runs before the test for a leading slash, so a name that starts with a backslash also counts
  // as absolute.
  std::ranges::replace(relative, '\\', '/');
  if (relative.starts_with('/')) return relative;
  return platform::path_join(base_dir, relative);
}

}  // namespace

std::string_view checksum_verify_status_name(ChecksumVerifyStatus status) {
  switch (status) {
    case ChecksumVerifyStatus::Ok:
      return "ok";
    case ChecksumVerifyStatus::Mismatch:
      return "mismatch";
    case ChecksumVerifyStatus::Missing:
      return "missing";
  }
  return "missing";
}

void to_json(nlohmann::ordered_json& out, const ChecksumVerifyRow& row) {
  out = nlohmann::ordered_json::object();
  out["fileName"] = row.file_name;
  out["expected"] = row.expected;
  // A default-constructed JSON value is null, so the key is present even without a checksum.
  out["actual"] = row.actual ? nlohmann::ordered_json(*row.actual) : nlohmann::ordered_json();
  out["status"] = checksum_verify_status_name(row.status);
}

std::vector<ChecksumVerifyRow> verify_checksum_entries(const std::vector<ChecksumEntry>& entries,
                                                       std::string_view base_dir,
                                                       ChecksumKind kind) {
  std::vector<ChecksumVerifyRow> rows;
  rows.reserve(entries.size());
  for (const ChecksumEntry& entry : entries) {
    // The row starts as missing; a failed computation leaves it so, and its error text is dropped.
    ChecksumVerifyRow row{entry.name, entry.checksum, std::nullopt, ChecksumVerifyStatus::Missing};
    auto actual = compute_checksum(entry_path(base_dir, entry.name), kind);
    if (actual) {
      row.status = equal_ignoring_ascii_case(*actual, entry.checksum)
                       ? ChecksumVerifyStatus::Ok
                       : ChecksumVerifyStatus::Mismatch;
      // Moved only after the comparison above has read the text.
      row.actual = std::move(*actual);
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace reelwright::sfv
