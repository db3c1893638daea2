// The checksum jobs the commands run on the blocking pool, and their records.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/common/result.h"
#include "core/sfv/checksum_kind.h"
#include "core/sfv/checksum_verify.h"

namespace reelwright {

// One computed checksum: either `checksum` or `error` is set.
struct ChecksumRow {
  std::string path;  // as given
  std::string name;  // the path's file name, or the whole path without one
  std::optional<std::string> checksum;
  std::optional<std::string> error;  // the system's error text
  friend bool operator==(const ChecksumRow&, const ChecksumRow&) = default;
};

// The three checksums of one file for the naming bindings: either all three
// are set, or none and `error` is.
struct NamingHashes {
  std::string path;  // as given
  std::optional<std::string> crc32;
  std::optional<std::string> md5;
  std::optional<std::string> sha1;
  std::optional<std::string> error;
  friend bool operator==(const NamingHashes&, const NamingHashes&) = default;
};

struct ChecksumVerifyResult {
  std::string base_dir;  // the folder the names were resolved against
  std::vector<sfv::ChecksumVerifyRow> results;
};

// One row of a checksum file to save, both texts taken as they are.
struct ChecksumFileRow {
  std::string name;
  std::string checksum;
};

// Keys in declared order, absent values as null.
void to_json(nlohmann::ordered_json& out, const ChecksumRow& row);
void to_json(nlohmann::ordered_json& out, const NamingHashes& row);
void to_json(nlohmann::ordered_json& out, const ChecksumVerifyResult& result);

// One row per path, in order; a failing path does not stop the others.
// Blocks: run it on the blocking pool.
[[nodiscard]] std::vector<ChecksumRow> checksum_rows(const std::vector<std::string>& paths,
                                                     sfv::ChecksumKind kind);

// All three checksums per path from one read of each file, in order.
// Blocks: run it on the blocking pool.
[[nodiscard]] std::vector<NamingHashes> naming_hash_rows(const std::vector<std::string>& paths);

// Reads the checksum file at `path` as UTF-8 text, parses it by `kind` and
// checks every entry against the files beside it. Fails only when the
// checksum file cannot be read: the system's error text, or "stream did not
// contain valid UTF-8". Blocks: run it on the blocking pool.
[[nodiscard]] Result<ChecksumVerifyResult> verify_checksum_file_job(const std::string& path,
                                                                    sfv::ChecksumKind kind);

// The rows as (name, checksum) pairs for write_checksum_file, order kept.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> checksum_file_rows(
    const std::vector<ChecksumFileRow>& rows);

// Writes `text` to `path`, creating the file or replacing its whole
// content; a regular file is replaced through a temporary file beside it, so
// a failed write leaves the old content whole. Creates no folder. Fails with the system's error
// text. Blocks: run it on the blocking pool.
[[nodiscard]] Status write_file_job(const std::string& path, std::string_view text);

}  // namespace reelwright
