/*
 * Runs FolderReader over real temporary folders. One test compares a whole listing, names and
 * kinds, with an expected map, since the system's order is not fixed. The other opens a folder
 * directly and through a link, compares the identities, and checks the error kind of each path
 * that must be refused.
 */
#include "core/platform/directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

namespace fs = std::filesystem;
using reelwright::testing::TempDir;

// Reads to the end or the first failure. The name is copied because it is valid only until the
// next call, and a failed emplace reveals an entry returned twice.
std::map<std::string, EntryKind> read_all(FolderReader& reader) {
  std::map<std::string, EntryKind> out;
  for (;;) {
    auto entry = reader.next();
    EXPECT_TRUE(entry.has_value());
    if (!entry || !*entry) return out;
    EXPECT_TRUE(out.emplace(std::string((*entry)->name), (*entry)->kind).second)
        << "listed twice: " << (*entry)->name;
  }
}

TEST(FolderReader, ListsEveryEntryOnceWithItsOwnKind) {
  TempDir dir;
  dir.write("f/file.mkv", "x");
  dir.write("f/.hidden", "");
  dir.write("f/sub/inner", "");
  fs::create_symlink(dir.path() / "f/file.mkv", dir.path() / "f/link");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "f/dangling");
  // A pipe is neither file, folder nor link, so it covers the `other` kind.
  ASSERT_EQ(::mkfifo((dir.path() / "f/pipe").c_str(), 0600), 0);

  auto reader = FolderReader::open((dir.path() / "f").string(), false);
  ASSERT_TRUE(reader.has_value());
  // "." and ".." never; links as links, whatever they lead to.
  EXPECT_EQ(read_all(*reader), (std::map<std::string, EntryKind>{
                                   {".hidden", EntryKind::regular},
                                   {"dangling", EntryKind::symlink},
                                   {"file.mkv", EntryKind::regular},
                                   {"link", EntryKind::symlink},
                                   {"pipe", EntryKind::other},
                                   {"sub", EntryKind::directory},
                               }));
  // The end stays the end.
  const auto after = reader->next();
  // Two layers: the call succeeded, and the optional inside it is empty. An error here would mean
  // that reading past the end counts as a failure.
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->has_value());
}

TEST(FolderReader, ALinkAtThePathIsFollowedOnlyWhenAsked) {
  TempDir dir;
  dir.write("real/a", "");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  const std::string real = (dir.path() / "real").string();
  const std::string link = (dir.path() / "link").string();

  auto direct = FolderReader::open(real, false);
  auto followed = FolderReader::open(link, true);
  ASSERT_TRUE(direct.has_value());
  ASSERT_TRUE(followed.has_value());
  // One folder, whichever way it was reached.
  EXPECT_EQ(direct->id(), followed->id());
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  // The identity is built from the device and inode numbers, with the third part zero, so it must
  // match what stat() gives for the path.
  EXPECT_EQ(direct->id(), (FileId{static_cast<std::uint64_t>(st.st_dev),
                                  static_cast<std::uint64_t>(st.st_ino), 0}));
  EXPECT_EQ(read_all(*followed), (std::map<std::string, EntryKind>{{"a", EntryKind::regular}}));

  // A moved-from reader holds nothing and closes nothing twice.
  FolderReader moved = std::move(*direct);
  // The move carries the identity along with the stream. `direct` is left with a null stream, so
  // its destructor has nothing to close.
  EXPECT_EQ(moved.id(), followed->id());

  struct Case {
    std::string path;
    bool follow;
    Errc kind;
  };
  // The path with a NUL begins with the name of a real folder: passed on as a C string it would
  // end at the NUL and open that folder, so it must be refused beforehand.
  const Case refused[] = {
      {link, false, Errc::not_a_directory},  // a link is no folder when not followed
      {(dir.path() / "real/a").string(), true, Errc::not_a_directory},
      {(dir.path() / "missing").string(), true, Errc::not_found},
      {real + std::string(1, '\0') + "x", true, Errc::invalid_name},
  };
  for (const Case& c : refused) {
    const auto reader = FolderReader::open(c.path, c.follow);
    ASSERT_FALSE(reader.has_value()) << c.path;
    EXPECT_EQ(reader.error().kind, c.kind) << c.path;
  }
}

}  // namespace
}  // namespace reelwright::platform
