// Checking the files a checksum file lists against their expected checksums.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sfv/checksum_file.h"
#include "core/sfv/checksum_kind.h"

namespace reelwright::sfv {

enum class ChecksumVerifyStatus { Ok, Mismatch, Missing };

// "ok", "mismatch" or "missing".
[[nodiscard]] std::string_view checksum_verify_status_name(ChecksumVerifyStatus status);

struct ChecksumVerifyRow {
  std::string file_name;              // the entry's name as written
  std::string expected;               // the entry's checksum as parsed
  std::optional<std::string> actual;  // none when the file could not be read
  ChecksumVerifyStatus status = ChecksumVerifyStatus::Missing;
  friend bool operator==(const ChecksumVerifyRow&, const ChecksumVerifyRow&) = default;
};

// Keys "fileName", "expected", "actual" (null when none), "status".
void to_json(nlohmann::ordered_json& out, const ChecksumVerifyRow& row);

// One row per entry, in order. Each name is resolved against `base_dir`
// (an absolute name stands alone; "\" counts as a folder separator, as in
// files written on other systems) and its checksum recomputed: "ok" when it
// equals the expected one ignoring ASCII case, "mismatch" otherwise, and
// "missing" with no actual value when the file cannot be opened or read.
// Blocks: run it on the blocking pool.
[[nodiscard]] std::vector<ChecksumVerifyRow> verify_checksum_entries(
    const std::vector<ChecksumEntry>& entries, std::string_view base_dir, ChecksumKind kind);

}  // namespace reelwright::sfv
