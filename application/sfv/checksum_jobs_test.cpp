/*
 * Runs the checksum and file-writing jobs on real files in a temporary folder and compares their
 * rows, JSON and error texts with literal values. The round-trip test chains the jobs: checksums
 * become name and checksum pairs, then the text of a list, then a saved file that is verified
 * against its neighbours. The remaining tests cover missing files, folders, ambiguous names, text
 * that is not UTF-8, pipes and devices. Expected errors carry Linux error numbers and English
 * wording, so the tests depend on both.
 */
#include "application/sfv/checksum_jobs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/sfv/checksum_file.h"
#include "tests/host/temp_dir.h"

namespace reelwright {
namespace {

namespace fs = std::filesystem;
using sfv::ChecksumKind;
using sfv::ChecksumVerifyStatus;
using testing::TempDir;

constexpr const char* kNoSuchFile = "No such file or directory (os error 2)";

TEST(ChecksumRows, OneRowPerPathInOrder) {
  TempDir dir;
  const std::string ok = dir.write("Show 01.mkv", "123456789").string();
  const std::string missing = (dir.path() / "gone.mkv").string();
  const auto rows = checksum_rows({ok, missing, ok}, ChecksumKind::Crc32);
  ASSERT_EQ(rows.size(), 3u);
  // CBF43926 is the standard CRC-32 check value for the nine bytes "123456789". The fields are
  // path, name, checksum and error, in that order.
  EXPECT_EQ(rows[0], (ChecksumRow{ok, "Show 01.mkv", "CBF43926", std::nullopt}));
  EXPECT_EQ(rows[1], (ChecksumRow{missing, "gone.mkv", std::nullopt, kNoSuchFile}));
  EXPECT_EQ(rows[2], rows[0]);
  // The path is pasted in raw, so this holds only while the temporary folder's name needs no JSON
  // escaping.
  EXPECT_EQ(nlohmann::ordered_json(rows[1]).dump(),
            R"({"path":")" + missing + R"(","name":"gone.mkv","checksum":null,"error":")" +
                kNoSuchFile + R"("})");
  // The root has no file name, so the name falls back to the whole path.
  EXPECT_EQ(checksum_rows({"/"}, ChecksumKind::Md5)[0].name, "/");
}

TEST(NamingHashRows, AllThreeOrNone) {
  TempDir dir;
  const std::string empty = dir.write("empty", "").string();
  const auto rows = naming_hash_rows({empty, dir.str()});
  ASSERT_EQ(rows.size(), 2u);
  // These are the checksums of zero bytes: an empty file is a success, not an error.
  EXPECT_EQ(rows[0], (NamingHashes{empty, "00000000", "d41d8cd98f00b204e9800998ecf8427e",
                                   "da39a3ee5e6b4b0d3255bfef95601890afd80709", std::nullopt}));
  // The second literal needs the j delimiter because its text contains a parenthesis followed by a
  // quote, which would end a plain raw string.
  EXPECT_EQ(
      nlohmann::ordered_json(rows[1]).dump(),
      R"({"path":")" + dir.str() +
          R"j(","crc32":null,"md5":null,"sha1":null,"error":"Is a directory (os error 21)"})j");
}

TEST(FileJobs, APathThatCouldNameAnotherFileIsNotRead) {
  // The page sends "Clip\uFFFD.mkv" for both of these: whichever it meant,
  // a row must not carry the other file's checksum.
  TempDir dir;
  dir.write("Clip\xFF.mkv", "bytes");
  // This twin really exists under the lossy path, so simply opening that path would succeed and
  // give the wrong file's checksum.
  dir.write("Clip\xEF\xBF\xBD.mkv", "twin");
  const std::string lossy = dir.str() + "/Clip\xEF\xBF\xBD.mkv";
  const auto row = checksum_rows({lossy}, ChecksumKind::Crc32).at(0);
  EXPECT_EQ(row.checksum, std::nullopt);
  ASSERT_TRUE(row.error.has_value());
  EXPECT_TRUE(row.error->starts_with(lossy + " could mean more than one file: ")) << *row.error;
  const auto hashes = naming_hash_rows({lossy}).at(0);
  EXPECT_EQ(hashes.crc32, std::nullopt);
  EXPECT_EQ(hashes.error, row.error);
}

TEST(VerifyChecksumFileJob, RoundTripAgainstTheFilesBeside) {
  TempDir dir;
  const std::string a = dir.write("set/a.mkv", "first").string();
  const std::string b = dir.write("set/sub/b.mkv", "second").string();
  for (ChecksumKind kind : {ChecksumKind::Crc32, ChecksumKind::Md5, ChecksumKind::Sha1}) {
    const auto rows = checksum_rows({a, b}, kind);
    // The third entry borrows a valid checksum for a file that is never created, so only its
    // absence can decide its status.
    const std::string text =
        sfv::write_checksum_file(checksum_file_rows({{"a.mkv", *rows[0].checksum},
                                                     {"sub\\b.mkv", *rows[1].checksum},
                                                     {"lost.mkv", *rows[0].checksum}}),
                                 kind);
    const std::string list = (dir.path() / "set/list.txt").string();
    ASSERT_TRUE(write_file_job(list, text));
    // Same length as before, so only the content gives the change away.
    dir.write("set/a.mkv", "First");  // changed after the list was made

    auto result = verify_checksum_file_job(list, kind);
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->base_dir, (dir.path() / "set").string());
    ASSERT_EQ(result->results.size(), 3u);
    EXPECT_EQ(result->results[0].status, ChecksumVerifyStatus::Mismatch);
    EXPECT_EQ(result->results[1].status, ChecksumVerifyStatus::Ok);
    // The name comes back as listed, backslash included, although the file was found in the sub
    // folder.
    EXPECT_EQ(result->results[1].file_name, "sub\\b.mkv");
    EXPECT_EQ(result->results[2].status, ChecksumVerifyStatus::Missing);
    // Restored for the next kind: otherwise its list would be made from "First" and the mismatch
    // would vanish.
    dir.write("set/a.mkv", "first");
  }
}

TEST(VerifyChecksumFileJob, BaseFolderAndUnreadableFiles) {
  TempDir dir;
  const std::string sfv_path = dir.write("empty.sfv", "; nothing here\n\n").string();
  auto empty = verify_checksum_file_job(sfv_path, ChecksumKind::Crc32);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->results.empty());
  EXPECT_EQ(nlohmann::ordered_json(*empty).dump(),
            R"({"baseDir":")" + dir.str() + R"(","results":[]})");

  EXPECT_EQ(
      verify_checksum_file_job((dir.path() / "nope.sfv").string(), ChecksumKind::Crc32).error(),
      kNoSuchFile);
  EXPECT_EQ(verify_checksum_file_job(dir.str(), ChecksumKind::Crc32).error(),
            "Is a directory (os error 21)");
  // Latin-1 text, and a bad byte far past the first read.
  const std::string latin1 = dir.write("latin1.md5", "abcd  caf\xE9.mkv\n").string();
  // The lone lead byte at offset 200000 is held back as a possible split character, so the check
  // after the last read is what rejects it.
  const std::string late = dir.write("late.md5", std::string(200000, 'a') + "\xC3").string();
  for (const std::string& p : {latin1, late})
    EXPECT_EQ(verify_checksum_file_job(p, ChecksumKind::Md5).error(),
              "stream did not contain valid UTF-8");
  // A character split across the reads is fine.
  std::string split(65535, ' ');
  // After 65535 spaces, C3 is the last byte of a full 65536-byte read and A9 the first of the
  // next. The job checks up to 65535, then both bytes together.
  split += "\xC3\xA9  x\n";
  const std::string ok = dir.write("split.md5", split).string();
  EXPECT_TRUE(verify_checksum_file_job(ok, ChecksumKind::Md5));
}

TEST(WriteFileJob, CreatesReplacesAndReportsFailures) {
  TempDir dir;
  const std::string path = (dir.path() / "out.txt").string();
  ASSERT_TRUE(write_file_job(path, "a longer first text"));
  // Shorter than the first text, so leftovers of the old content would show.
  ASSERT_TRUE(write_file_job(path, "short \xC3\xA9"));
  EXPECT_EQ(dir.read("out.txt"), "short \xC3\xA9");
  EXPECT_EQ(write_file_job((dir.path() / "no/such/dir.txt").string(), "x").error(), kNoSuchFile);
  // A folder where the file should be.
  fs::create_directory(dir.path() / "taken");
  EXPECT_EQ(write_file_job((dir.path() / "taken").string(), "x").error(),
            "Is a directory (os error 21)");
  // The failed write above must not have created the missing parent folders.
  EXPECT_FALSE(fs::exists(dir.path() / "no"));
}

TEST(FileJobs, OnlyRegularFilesAreReadAndNothingHangs) {
  // Without a peer on the other end, opening a pipe would wait forever and
  // take a pool thread with it, and reading one would hash as empty; a
  // device such as /dev/zero never ends.
  TempDir dir;
  const std::string pipe = (dir.path() / "pipe.mkv").string();
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string device = (dir.path() / "device.mkv").string();
  fs::create_symlink("/dev/null", device);
  // A non-blocking open for writing fails at once when a pipe has no reader.
  EXPECT_EQ(write_file_job(pipe, "x").error(), "No such device or address (os error 6)");
  for (const std::string& path : {pipe, device}) {
    SCOPED_TRACE(path);
    const auto row = checksum_rows({path}, ChecksumKind::Crc32).at(0);
    EXPECT_EQ(row.checksum, std::nullopt);
    EXPECT_EQ(row.error, "not a regular file");
    EXPECT_EQ(naming_hash_rows({path}).at(0).error, "not a regular file");
    EXPECT_EQ(verify_checksum_file_job(path, ChecksumKind::Md5).error(), "not a regular file");
  }
  // Listed in a checksum file with the checksum of nothing, they are still not there.
  const std::string list =
      dir.write("list.sfv", "pipe.mkv 00000000\ndevice.mkv 00000000\n").string();
  const auto verified = verify_checksum_file_job(list, ChecksumKind::Crc32);
  ASSERT_TRUE(verified);
  ASSERT_EQ(verified->results.size(), 2u);
  for (const auto& row : verified->results) {
    EXPECT_EQ(row.status, ChecksumVerifyStatus::Missing) << row.file_name;
    // No actual checksum means nothing was hashed; 00000000 is the CRC-32 of empty input and would
    // otherwise have matched.
    EXPECT_EQ(row.actual, std::nullopt) << row.file_name;
  }
}

}  // namespace
}  // namespace reelwright
