/*
 * Runs the open, read, write and metadata calls against real files, with a fresh TempDir for each
 * test. The first test walks a table of paths and options and compares the kind of error. The
 * second takes one file through several steps, each relying on the contents the earlier ones left.
 * The last compares the ids that several names lead to.
 */
#include "core/platform/file_handle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/platform/file_identity.h"
#include "core/platform/file_io.h"
#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

using testing::TempDir;

// The view points into the string's own storage, so a read fills it in place and the string must
// not be resized meanwhile.
std::span<std::byte> bytes(std::string& s) { return std::as_writable_bytes(std::span(s)); }

TEST(FileHandle, OpenOptionsDecideWhatMayBeOpened) {
  TempDir dir;
  const std::string file = dir.write("a", "abc").native();
  const std::string folder = dir.path().native();
  const std::string link = (dir.path() / "link").native();
  const std::string fifo = (dir.path() / "fifo").native();
  ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
  // Nothing ever opens the other end of this pipe, so an open that waited would hang the test
  // instead of failing a case.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = (dir.path() / "missing").native();

  const struct {
    std::string path;
    OpenOptions options;
    std::optional<Errc> fails_with;  // none: opens
  } cases[] = {
      {file, {}, std::nullopt},
      {link, {}, std::nullopt},
      {link, {.follow_links = false}, Errc::loop},
      {missing, {}, Errc::not_found},
      {file, {.access = Access::write, .create = Create::create_new}, Errc::exists},
      {link, {.access = Access::write, .create = Create::create_new}, Errc::exists},
      {folder, {.regular_only = true}, Errc::is_a_directory},
      // A pipe with no writer: refused at once, never waited on.
      {fifo, {.regular_only = true}, Errc::not_regular_file},
      // No reader: fails at once (ENXIO) instead of waiting for one.
      {fifo, {.access = Access::write, .open_without_waiting = true}, Errc::other},
      {std::string("a\0b", 3), {}, Errc::invalid_name},
  };
  for (const auto& c : cases) {
    const auto opened = open_file(c.path, c.options);
    if (!c.fails_with) {
      EXPECT_TRUE(opened && opened->valid()) << c.path;
    } else {
      ASSERT_FALSE(opened) << c.path;
      EXPECT_EQ(opened.error().kind, c.fails_with) << c.path;
    }
  }
}

TEST(FileHandle, CreatesPrivateOrSharedAndReadsAndWritesWhole) {
  TempDir dir;
  const std::string path = (dir.path() / "new").native();
  // The expected modes depend on this process-wide mask: with 022, a file asked for as 0666 comes
  // out as 0644, while 0600 loses no bits.
  const ::mode_t old_mask = ::umask(022);
  {
    auto file = open_file(
        path,
        {.access = Access::read_write, .create = Create::create_new, .private_to_user = true});
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(*file, "hello world"));
    // Replaces the w at offset 6 and leaves the position at 11, so the file now holds "hello
    // World".
    ASSERT_TRUE(write_all_at(*file, "W", 6));
    std::string block(5, '\0');
    EXPECT_EQ(read_at(*file, bytes(block), 6).value(), 5u);
    EXPECT_EQ(block, "World");
    // Past the end: what there is; far past the signed range: nothing.
    EXPECT_EQ(read_at(*file, bytes(block), 9).value(), 2u);
    // 2^64 - 2 is beyond INT64_MAX, so read_at leaves its loop before any system call and reports
    // 0 bytes rather than an error.
    EXPECT_EQ(read_at(*file, bytes(block), ~std::uint64_t{0} - 1).value(), 0u);
    ASSERT_TRUE(set_size(*file, 5));
    EXPECT_EQ(opened_metadata(*file)->size, 5u);
    ASSERT_TRUE(sync_data(*file));
    EXPECT_TRUE(file->close_checked());
    EXPECT_FALSE(file->valid());
  }
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  {
    // A new handle starts at position 0; append mode is what puts the mark after the 5 bytes left
    // by set_size instead of over the h.
    auto file = open_file(path, {.access = Access::append});
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(*file, "!"));
  }
  auto file = open_regular_file(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(read_all(*file).value(), "hello!");
  const std::string shared = (dir.path() / "shared").native();
  ASSERT_TRUE(open_file(shared, {.access = Access::write, .create = Create::create_or_truncate}));
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  ::umask(old_mask);
}

TEST(FileIdentity, NamesOfOneFileShareAnIdAndTheIdHashes) {
  TempDir dir;
  const std::string a = dir.write("a", "12345").native();
  const std::string b = dir.write("b", "x").native();
  const std::string second_name = (dir.path() / "a2").native();
  const std::string link = (dir.path() / "link").native();
  ASSERT_EQ(::link(a.c_str(), second_name.c_str()), 0);
  ASSERT_EQ(::symlink(a.c_str(), link.c_str()), 0);

  const auto info = metadata(a);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->kind, FileKind::regular);
  EXPECT_EQ(info->size, 5u);
  // The second hard link raises the count to 2; the symbolic link is a file of its own and adds
  // nothing.
  EXPECT_EQ(info->links, 2u);
  EXPECT_GT(info->modified_ns, 0);
  EXPECT_EQ(metadata(second_name)->id, info->id);
  EXPECT_EQ(metadata(link)->id, info->id);
  EXPECT_EQ(link_metadata(link)->kind, FileKind::symlink);
  EXPECT_NE(link_metadata(link)->id, info->id);
  EXPECT_NE(metadata(b)->id, info->id);
  EXPECT_EQ(metadata(dir.path().native())->kind, FileKind::directory);
  // The temporary handle lives to the end of the full expression, so the file is still open when
  // its metadata is read.
  EXPECT_EQ(opened_metadata(*open_regular_file(second_name))->id, info->id);

  std::unordered_set<FileId> seen{info->id, metadata(b)->id};
  EXPECT_TRUE(seen.contains(metadata(second_name)->id));
  EXPECT_EQ(seen.size(), 2u);
}

}  // namespace
}  // namespace reelwright::platform
