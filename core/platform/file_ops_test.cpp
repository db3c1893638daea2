#include "core/platform/file_ops.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/platform/file_handle.h"
#include "core/platform/folders.h"
#include "core/platform/held_files.h"
#include "tests/host/child_process.h"
#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

int error_of(const OsStatus& s) { return s ? 0 : s.error().native; }

std::size_t entry_count(const fs::path& folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(folder)) ++n;
  return n;
}

TEST(FileOps, MoveRefusesOrReplacesAsAsked) {
  TempDir dir;
  const auto a = dir.write("a", "A");
  const auto b = dir.write("b", "B");
  EXPECT_EQ(error_of(move_file(a.string(), b.string(), Overwrite::Refuse)), EEXIST);
  EXPECT_EQ(dir.read("a"), "A");
  EXPECT_EQ(dir.read("b"), "B");
  EXPECT_EQ(error_of(move_file(a.string(), b.string(), Overwrite::Replace)), 0);
  EXPECT_EQ(dir.read("b"), "A");
  EXPECT_FALSE(fs::exists(a));
  EXPECT_EQ(move_file(a.string(), b.string(), Overwrite::Replace).error().text(),
            "No such file or directory (os error 2)");
}

TEST(FileOps, CopyKeepsContentAndModeAndRefusesExistingTargets) {
  TempDir dir;
  std::string big(3 << 20, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
  const auto a = dir.write("a", big);
  ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
  EXPECT_EQ(error_of(copy_file(a.string(), (dir.path() / "b").string(), Overwrite::Refuse)), 0);
  EXPECT_EQ(dir.read("b"), big);
  struct stat st;
  ASSERT_EQ(::stat((dir.path() / "b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  dir.write("c", "C");
  EXPECT_EQ(error_of(copy_file(a.string(), (dir.path() / "c").string(), Overwrite::Refuse)),
            EEXIST);
  EXPECT_EQ(dir.read("c"), "C");
  EXPECT_EQ(error_of(copy_file(a.string(), (dir.path() / "c").string(), Overwrite::Replace)), 0);
  EXPECT_EQ(dir.read("c"), big);
  EXPECT_EQ(entry_count(dir.path()), 3u) << "no temporary file stays behind";
}

// A copy made with its bits where the folder keeps them as given, and set
// afterwards elsewhere: either way it ends with its original's bits. The
// mask is the process's own, read without setting it; a folder whose default
// access list decides new files' bits (here: none for the group) is no
// folder that keeps them.
TEST(FileOps, CopyEndsWithItsOriginalsBitsWhereverItWasMadeWithThem) {
  TempDir dir;
  const mode_t before = ::umask(027);
  const FolderModes modes = FolderModes::of(dir.str());
  EXPECT_TRUE(modes.keeps(0640));
  EXPECT_FALSE(modes.keeps(0644)) << "the mask takes the others' read bit";
  EXPECT_FALSE(modes.keeps(04750)) << "writing the data takes the set-id bits";
  EXPECT_FALSE(FolderModes().keeps(0600)) << "nothing looked up";

  fs::create_directory(dir.path() / "inherits");
  // user::rw-, group::---, other::--- as the folder's default access list.
  const struct {
    std::uint32_t version = 2;
    struct {
      std::uint16_t tag, perm;
      std::uint32_t id;
    } entries[3] = {{0x01, 6, ~0u}, {0x04, 0, ~0u}, {0x20, 0, ~0u}};
  } acl;
  const bool inherits = ::setxattr((dir.path() / "inherits").c_str(), "system.posix_acl_default",
                                   &acl, sizeof acl, 0) == 0;
  if (inherits) {
    EXPECT_FALSE(FolderModes::of((dir.path() / "inherits").string()).keeps(0640));
  }

  for (const mode_t mode : {0640, 0644, 0755, 04750}) {
    const auto source = dir.write(fmt::format("{:o}", mode), "bits");
    ASSERT_EQ(::chmod(source.c_str(), mode), 0);
    for (const char* folder : {"", "inherits"}) {
      if (*folder && !inherits) continue;
      const fs::path into = dir.path() / folder;
      auto copy =
          PreparedCopy::prepare(source.string(), into.string(), PreparedCopy::Fallback::held,
                                FolderModes::of(into.string()));
      ASSERT_TRUE(copy) << copy.error().text();
      const fs::path to = into / fmt::format("copy of {:o}", mode);
      ASSERT_TRUE(copy->publish(to.string(), Overwrite::Refuse));
      struct stat st;
      ASSERT_EQ(::stat(to.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, mode) << fmt::format("{:o} into '{}'", mode, folder);
    }
  }
  ::umask(before);
}

TEST(FileOps, CopyKeepsHoles) {
  // A sparse gigabyte with two small data extents: the copy must take about
  // as much disk as the original, not the whole length.
  TempDir dir;
  const fs::path a = dir.path() / "sparse.mkv";
  constexpr off_t kLength = off_t(1) << 30;
  {
    FileHandle fd = adopt_native(::open(a.c_str(), O_WRONLY | O_CREAT, 0644));
    ASSERT_GE(native_of(fd), 0);
    ASSERT_EQ(::pwrite(native_of(fd), "head", 4, 0), 4);
    ASSERT_EQ(::pwrite(native_of(fd), "middle", 6, kLength / 2), 6);
    ASSERT_EQ(::ftruncate(native_of(fd), kLength), 0);
  }
  struct stat original {};
  ASSERT_EQ(::stat(a.c_str(), &original), 0);
  ASSERT_LT(original.st_blocks * 512, 1 << 20) << "the temporary folder keeps no holes";

  const fs::path b = dir.path() / "copy.mkv";
  ASSERT_EQ(error_of(copy_file(a.string(), b.string(), Overwrite::Refuse)), 0);
  struct stat copy {};
  ASSERT_EQ(::stat(b.c_str(), &copy), 0);
  EXPECT_EQ(copy.st_size, kLength);
  EXPECT_LT(copy.st_blocks * 512, 1 << 20);
  FileHandle in = adopt_native(::open(b.c_str(), O_RDONLY));
  char buf[6] = {};
  ASSERT_EQ(::pread(native_of(in), buf, 4, 0), 4);
  EXPECT_EQ(std::string(buf, 4), "head");
  ASSERT_EQ(::pread(native_of(in), buf, 6, kLength / 2), 6);
  EXPECT_EQ(std::string(buf, 6), "middle");
  ASSERT_EQ(::pread(native_of(in), buf, 6, kLength / 4), 6);
  EXPECT_EQ(std::string(buf, 6), std::string(6, '\0'));
}

TEST(FileOps, FailedCopyRemovesItsTemporaryFile) {
  TempDir dir;
  const auto a = dir.write("a", "A");
  dir.write("full/inside", "kept");
  // A folder in the target's place: the last rename fails.
  EXPECT_NE(error_of(copy_file(a.string(), (dir.path() / "full").string(), Overwrite::Replace)), 0);
  EXPECT_EQ(error_of(copy_file(a.string(), (dir.path() / "full").string(), Overwrite::Refuse)),
            EEXIST);
  EXPECT_EQ(dir.read("full/inside"), "kept");
  EXPECT_EQ(entry_count(dir.path()), 2u);
}

// A pipe with no writer would block a plain open for ever, and a device
// such as /dev/zero never ends: only regular files are copied.
TEST(FileOps, CopyRefusesWhatIsNotARegularFileWithoutBlocking) {
  TempDir dir;
  const auto fifo = dir.path() / "pipe.mkv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("/dev/null", dir.path() / "device.mkv");
  for (const char* name : {"pipe.mkv", "device.mkv"}) {
    const auto copied = copy_file((dir.path() / name).string(), (dir.path() / "copy.mkv").string(),
                                  Overwrite::Replace);
    ASSERT_FALSE(copied) << name;
    EXPECT_EQ(copied.error().text(), "not a regular file") << name;
  }
  EXPECT_EQ(
      copy_file(dir.str(), (dir.path() / "copy.mkv").string(), Overwrite::Replace).error().native,
      EISDIR);
  EXPECT_EQ(entry_count(dir.path()), 2u);
}

// The copying process is stopped by the kernel half way (a file size limit
// it exceeds), as a kill would stop it: nothing of the copy may remain.
TEST(FileOps, CopyKilledHalfWayLeavesNothingBehind) {
  TempDir dir;
  const auto a = dir.write("a", std::string(4 << 20, 'x'));
  fs::create_directory(dir.path() / "out");
  const pid_t pid = ::fork();
  if (pid == 0) {
    const struct rlimit no_core = {0, 0}, small = {1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::setrlimit(RLIMIT_FSIZE, &small);
    (void)copy_file(a.string(), (dir.path() / "out/b").string(), Overwrite::Refuse);
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the copy was to be stopped half way";
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  EXPECT_EQ(entry_count(dir.path() / "out"), 0u);
}

TEST(FileOps, SymlinkStoresTargetAsGivenAndNeverReplaces) {
  TempDir dir;
  const auto a = dir.write("a", "A");
  EXPECT_EQ(error_of(platform::create_symlink("a", (dir.path() / "l").string())), 0);
  EXPECT_EQ(fs::read_symlink(dir.path() / "l"), "a");
  EXPECT_EQ(error_of(platform::create_symlink("x", (dir.path() / "a").string())), EEXIST);
  EXPECT_EQ(dir.read("a"), "A");
}

TEST(FileOps, RemoveTakesReadOnlyFilesAndLinksButNotFolders) {
  TempDir dir;
  const auto a = dir.write("a", "A");
  ASSERT_EQ(::chmod(a.c_str(), 0444), 0);
  EXPECT_EQ(error_of(remove_file(a.string())), 0);
  EXPECT_FALSE(fs::exists(a));
  fs::create_symlink("gone", dir.path() / "l");
  EXPECT_EQ(error_of(remove_file((dir.path() / "l").string())), 0);
  fs::create_directory(dir.path() / "d");
  EXPECT_NE(error_of(remove_file((dir.path() / "d").string())), 0);
  EXPECT_TRUE(fs::is_directory(dir.path() / "d"));
}

TEST(FileOps, MetadataFollowsLinksUnlessAskedNotTo) {
  TempDir dir;
  fs::create_directory(dir.path() / "d");
  fs::create_directory_symlink("d", dir.path() / "to-d");
  fs::create_symlink("gone", dir.path() / "dangling");
  EXPECT_TRUE(metadata((dir.path() / "to-d").native())->is_directory());
  EXPECT_FALSE(link_metadata((dir.path() / "to-d").native())->is_directory());
  EXPECT_EQ(metadata((dir.path() / "dangling").native()).error().native, ENOENT);
  EXPECT_TRUE(link_metadata((dir.path() / "dangling").native()).has_value());
  EXPECT_EQ(*canonical_path((dir.path() / "to-d/.").string()),
            fs::canonical(dir.path() / "d").string());
}

TEST(FileOps, APathHoldingNulReachesNoFile) {
  using namespace std::string_literals;
  TempDir dir;
  const auto a = dir.write("a", "A");
  // Cut at the NUL, each of these would name "a" or put something at "b".
  const fs::path cut = a.native() + "\0x"s;
  const fs::path to = (dir.path() / "b").native() + "\0x"s;
  const OsStatus results[] = {
      move_file(cut.string(), (dir.path() / "b").string(), Overwrite::Replace),
      move_file(a.string(), to.string(), Overwrite::Refuse),
      copy_file(cut.string(), (dir.path() / "b").string(), Overwrite::Replace),
      copy_file(a.string(), to.string(), Overwrite::Refuse),
      platform::create_symlink(a.string(), to.string()),
      platform::create_symlink(cut.string(), (dir.path() / "b").string()),
      remove_file(cut.string()),
  };
  for (const auto& r : results) EXPECT_EQ(error_of(r), EINVAL);
  EXPECT_EQ(metadata(cut.native()).error().native, EINVAL);
  EXPECT_EQ(link_metadata(cut.native()).error().native, EINVAL);
  EXPECT_EQ(canonical_path(cut.string()).error().native, EINVAL);
  EXPECT_EQ(open_regular_file(cut.native()).error().text(), "Invalid argument (os error 22)");
  EXPECT_EQ(create_folders((dir.path() / "new").native() + "\0x"s).error(),
            "Invalid argument (os error 22)");
  EXPECT_EQ(dir.read("a"), "A");
  EXPECT_EQ(entry_count(dir.path()), 1u);
}

// Folders made by several threads at once: each sees the others' folders as
// there, never as a file or a dangling link in their place.
TEST(FileOps, FoldersMadeAtOnceAllSucceed) {
  TempDir dir;
  for (int round = 0; round < 40; ++round) {
    const std::string path = (dir.path() / std::to_string(round) / "a" / "b" / "c").native();
    std::vector<std::thread> threads;
    std::atomic<int> failed{0};
    for (int t = 0; t < 8; ++t)
      threads.emplace_back([&] {
        if (!create_folders(path, NewFolders::Private)) ++failed;
      });
    for (auto& t : threads) t.join();
    ASSERT_EQ(failed.load(), 0) << "round " << round;
  }
  // A link that leads nowhere still stands where the folder should be.
  std::filesystem::create_symlink(dir.path() / "nowhere", dir.path() / "dangling");
  EXPECT_EQ(create_folders((dir.path() / "dangling" / "x").native()).error(),
            "File exists (os error 17)");
}

// A claim's text names the process that made it: only one whose maker is
// gone (or one of an earlier version, which named none) is taken back.
// A live process's claim is taken, never removed, and so is a stale-looking
// id that a later process has taken over.
TEST(FileOps, OnlyADeadMakersClaimIsRemoved) {
  TempDir dir;
  const pid_t gone = testing::gone_process_id();
  const std::string host = [] {
    const std::string tag = owner_tag();
    return tag.substr(tag.find('@'));
  }();
  const auto claim = [](const std::string& owner) { return ".reelwright-claim-0c1d2e3f." + owner; };
  struct Row {
    const char* what;
    std::string link_text;  // empty: a regular empty file
    long age_seconds;
    bool removed;
  };
  const Row rows[] = {
      {"a gone process's claim", claim(std::to_string(gone) + host), 0, true},
      {"a claim of an earlier version", ".reelwright-claim-803-1a2b", 0, true},
      {"this process's claim", claim(owner_tag()), 0, false},
      {"a live process's claim", claim("1" + host), 0, false},
      {"an id reused by a process started since", claim("1" + host), 3 * 365 * 86400L, true},
      {"another host's recent claim", claim("4242@elsewhere"), 0, false},
      {"a link of the user's", "a.mkv", 0, false},
      {"an empty file", "", 0, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    const fs::path at = dir.path() / "Alpha.mkv";
    if (row.link_text.empty())
      dir.write("Alpha.mkv", "");
    else
      fs::create_symlink(row.link_text, at);
    if (row.age_seconds) {
      const struct timespec old[2] = {{std::time(nullptr) - row.age_seconds, 0},
                                      {std::time(nullptr) - row.age_seconds, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
    }
    EXPECT_EQ(is_claim(at.string()), !row.link_text.empty() && row.link_text != "a.mkv");
    EXPECT_EQ(remove_dead_claim(at.string()), row.removed);
    EXPECT_EQ(fs::exists(fs::symlink_status(at)), !row.removed);
    fs::remove(at);
    EXPECT_EQ(entry_count(dir.path()), 0u) << "nothing left under another name";
  }
}

// A move by hard link cut short leaves two names of the moved file: the
// next access takes the old name away, but only while it is still that file.
TEST(FileOps, AMoveByHardLinkCutShortIsFinished) {
  TempDir dir;
  const auto source = dir.write("a.mkv", "A");
  const fs::path target = dir.path() / "Alpha.mkv";
  ASSERT_EQ(::link(source.c_str(), target.c_str()), 0);
  const auto info = link_metadata(target.native());
  ASSERT_TRUE(info);
  EXPECT_FALSE(finish_linked_move(source.string(), target.string(),
                                  FileId{info->id.volume, info->id.file + 1}))
      << "another file's record";
  EXPECT_TRUE(finish_linked_move(source.string(), target.string(), info->id));
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(dir.read("Alpha.mkv"), "A");
  // A file the user put at the old name since is theirs.
  dir.write("a.mkv", "mine");
  EXPECT_FALSE(finish_linked_move(source.string(), target.string(), info->id));
  EXPECT_EQ(dir.read("a.mkv"), "mine");
}

}  // namespace
}  // namespace reelwright::platform
