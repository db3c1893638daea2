/*
 * Runs the verifier over real files in a temporary folder, with one entry for each way a name can
 * resolve or fail, and then pins the JSON text of a row. Results are matched to entries by index.
 */
#include "core/sfv/checksum_verify.h"

#include <gtest/gtest.h>

#include "tests/host/temp_dir.h"

namespace reelwright::sfv {
namespace {

using testing::TempDir;
using Status = ChecksumVerifyStatus;

TEST(VerifyChecksumEntries, StatusesInEntryOrder) {
  TempDir dir;
  dir.write("ok.bin", "123456789");
  dir.write("changed.bin", "12345678X");
  dir.write("sub/deep.bin", "123456789");
  const std::vector<ChecksumEntry> entries = {
      {"ok.bin", "cbf43926"},  // lower-case expected still matches
      {"changed.bin", "CBF43926"},
      {"gone.bin", "CBF43926"},
      {"sub", "CBF43926"},  // a folder cannot be read
      {"sub\\deep.bin", "CBF43926"},
      {"sub/deep.bin", "CBF43926"},
      {(dir.path() / "ok.bin").string(), "CBF43926"},  // absolute names stand alone
  };
  // The base folder is passed with a trailing slash, so joining must cope with one already there.
  auto rows = verify_checksum_entries(entries, dir.str() + "/", ChecksumKind::Crc32);
  ASSERT_EQ(rows.size(), entries.size());
  // Must stay in step with the entries above: the third is absent and the fourth is a folder.
  const Status want[] = {Status::Ok, Status::Mismatch, Status::Missing, Status::Missing,
                         Status::Ok, Status::Ok,       Status::Ok};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].file_name, entries[i].name);
    EXPECT_EQ(rows[i].expected, entries[i].checksum);
    EXPECT_EQ(rows[i].status, want[i]) << entries[i].name;
    // A checksum is present exactly when the file could be read, for a mismatch too.
    EXPECT_EQ(rows[i].actual.has_value(), want[i] != Status::Missing) << entries[i].name;
  }
  EXPECT_EQ(rows[0].actual, "CBF43926");
  EXPECT_NE(rows[1].actual, "CBF43926");
}

TEST(VerifyChecksumEntries, RowJson) {
  // The assignment goes through to_json, and ordered_json keeps insertion order, so the dumped
  // text can be compared exactly.
  nlohmann::ordered_json j = ChecksumVerifyRow{"a.mkv", "ab", std::nullopt, Status::Missing};
  EXPECT_EQ(j.dump(), R"({"fileName":"a.mkv","expected":"ab","actual":null,"status":"missing"})");
  j = ChecksumVerifyRow{"a.mkv", "ab", "cd", Status::Mismatch};
  EXPECT_EQ(j.dump(), R"({"fileName":"a.mkv","expected":"ab","actual":"cd","status":"mismatch"})");
}

}  // namespace
}  // namespace reelwright::sfv
