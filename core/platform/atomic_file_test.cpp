/*
 * Runs the replacement functions on real files in a temporary folder and checks both the new
 * content and what kind of entry is left at each name. The link tests set following a link against
 * replacing it, and the last one checks the error text.
 */
#include "core/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

namespace fs = std::filesystem;

TEST(AtomicFile, KeepsPermissionsAndWritesThroughALink) {
  testing::TempDir tmp;
  const auto real = tmp.write("real.json", "old");
  // The replacement is a new file renamed over the old one, so these bits survive only if they are
  // copied to it.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink(real, tmp.path() / "link.json");

  ASSERT_TRUE(replace_file_atomically(tmp.str() + "/link.json", "new"));
  EXPECT_TRUE(fs::is_symlink(tmp.path() / "link.json"));
  EXPECT_EQ(tmp.read("real.json"), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(AtomicFile, ALinkToWhatIsNoRegularFileIsReplacedItself) {
  testing::TempDir tmp;
  ASSERT_EQ(::mkfifo((tmp.path() / "fifo").c_str(), 0600), 0);
  fs::create_symlink(tmp.path() / "fifo", tmp.path() / "link.json");

  ASSERT_TRUE(replace_file_atomically(tmp.str() + "/link.json", "new"));
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "link.json"));
  EXPECT_EQ(tmp.read("link.json"), "new");
  // Had the link been followed, the rename would have put a regular file in the FIFO's place.
  EXPECT_TRUE(fs::is_fifo(tmp.path() / "fifo"));
}

TEST(AtomicFile, EntryReplacementReplacesALinkAndKeepsWhatItNames) {
  testing::TempDir tmp;
  const auto real = tmp.write("elsewhere/real.txt", "precious");
  const auto plain = tmp.write("plain.srt", "old");
  // Mode 0640 differs from both the 0600 of the program's own files and the usual default of 0644,
  // so neither can pass for the kept bits.
  const auto perms = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(plain, perms);
  fs::create_symlink(real, tmp.path() / "link.srt");

  ASSERT_TRUE(replace_entry_atomically(tmp.str() + "/link.srt", "new"));
  EXPECT_FALSE(fs::is_symlink(tmp.path() / "link.srt"));
  EXPECT_EQ(tmp.read("link.srt"), "new");
  EXPECT_EQ(tmp.read("elsewhere/real.txt"), "precious");
  // A plain file keeps its permission bits, as with a followed replacement.
  ASSERT_TRUE(replace_entry_atomically(plain.string(), "newer"));
  EXPECT_EQ(tmp.read("plain.srt"), "newer");
  EXPECT_EQ(fs::status(plain).permissions() & fs::perms::all, perms);
}

TEST(AtomicFile, MissingFolderIsTheSystemsError) {
  testing::TempDir tmp;
  // A missing target is accepted at first, so the error comes from creating the temporary file,
  // which is tried again only when its name is already taken.
  EXPECT_EQ(replace_file_atomically(tmp.str() + "/no/such/file", "x").error(),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace reelwright::platform
