#include "core/platform/held_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/file_handle.h"
#include "tests/host/child_process.h"
#include "tests/host/refusing_volume.h"
#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr HeldName kShape{".store.json.", ".tmp"};

// This host as held names carry it, read back from this process's tag.
std::string this_host() {
  const std::string tag = owner_tag();
  return tag.substr(tag.rfind('@') + 1);
}

// A process id that is surely gone, and stays so while the test runs.
pid_t gone_pid() { return testing::gone_process_id(); }

void age(const fs::path& path, int hours) {
  const struct timespec old[2] = {{std::time(nullptr) - hours * 3600, 0},
                                  {std::time(nullptr) - hours * 3600, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(HeldFiles, NamesCarryTheirWriterAndOldNamesStillCount) {
  const std::string fresh = new_held_name(kShape);
  EXPECT_TRUE(is_held_name(fresh, kShape)) << fresh;
  EXPECT_TRUE(fresh.ends_with("." + owner_tag() + ".tmp")) << fresh;
  EXPECT_EQ(this_host().find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"),
            std::string::npos)
      << "a host's dots would run into the suffix";
  struct Row {
    const char* name;
    bool held;
  };
  const Row rows[] = {
      {".store.json.0c1d2e3f.tmp", true},  // written before names carried an owner
      {".store.json.0c1d2e3f.4242@desk.tmp", true},
      {".store.json.0c1d2e3f.4242@desk-2_b.tmp", true},
      {".store.json.0c1d2e3f.4242-81234567-4026531836-5b3b1082@desk.tmp", true},
      {".store.json.0c1d2e3f.4242-81234567-4026531836@desk.tmp", false},
      {".store.json.0c1d2e3.tmp", false},
      {".store.json.0C1D2E3F.tmp", false},
      {".store.json.0c1d2e3f.@desk.tmp", false},
      {".store.json.0c1d2e3f.4242@.tmp", false},
      {".store.json.0c1d2e3f.4242@de.sk.tmp", false},
      {".store.json.0c1d2e3f.4242desk.tmp", false},
      {".other.json.0c1d2e3f.4242@desk.tmp", false},
      {".store.json.0c1d2e3f.4242@desk.journal", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_held_name(row.name, kShape), row.held) << row.name;
}

// Who may take a held file: a lock taken where locks exclude proves its
// writer gone, whatever the name says (another host's name included: the
// computer may have been renamed); where locks exclude nobody the writer
// named in the name is asked, and another host's file is taken only after a
// day's silence by the volume's clock.
TEST(HeldFiles, AbandonedOnlyWhenItsWriterIsSurelyGone) {
  const std::string host = this_host();
  const std::string dead = std::to_string(gone_pid());
  struct Row {
    std::string name;
    int hours_old;
    bool taken_where_locks_exclude;
    bool taken_where_they_do_not;
  };
  const Row rows[] = {
      {".store.json.00000001." + dead + "@" + host + ".tmp", 0, true, true},
      {".store.json.00000002.4242@elsewhere.tmp", 0, true, false},
      {".store.json.00000003.4242@elsewhere.tmp", 23, true, false},
      {".store.json.00000004.4242@elsewhere.tmp", 25, true, true},
      {".store.json.00000005.tmp", 0, true, false},  // no owner: the lock decides
      {".store.json.00000006.tmp", 25, true, true},
  };
  TempDir local;
  std::optional<testing::RefusingVolume> shared;
  for (const bool exclude : {true, false}) {
    SCOPED_TRACE(exclude ? "locks exclude" : "locks exclude nobody");
    if (!exclude) {
      shared.emplace(testing::VolumeLocks::Shared);
      SKIP_WITHOUT_VOLUME(*shared);
    }
    const fs::path dir = exclude ? local.path() : shared->path();
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      const fs::path path = dir / row.name;
      std::ofstream(path) << "x";
      if (row.hours_old) age(path, row.hours_old);
      EXPECT_EQ(take_abandoned_file(path.string()).has_value(),
                exclude ? row.taken_where_locks_exclude : row.taken_where_they_do_not);
    }
    // One this process is writing.
    const fs::path live = dir / new_held_name(kShape);
    auto held = create_held_file(live.string(), HeldAccess::write);
    ASSERT_TRUE(held);
    EXPECT_FALSE(take_abandoned_file(live.string()));

    remove_abandoned_files(dir.string(),
                           [](std::string_view n) { return is_held_name(n, kShape); });
    for (const auto& row : rows)
      EXPECT_EQ(fs::exists(dir / row.name),
                !(exclude ? row.taken_where_locks_exclude : row.taken_where_they_do_not))
          << row.name;
    EXPECT_TRUE(fs::exists(live));
  }
}

// Where flock fails, the lock entry decides: one holder at a time, a dead
// holder's entry taken over, another host's only after a day.
TEST(LockEntry, OneHolderAtATimeAndStaleOnesAreTakenOver) {
  TempDir dir;
  const fs::path path = dir.path() / "store.json.lock.owner";
  {
    auto first = LockEntry::try_take(path.string());
    ASSERT_TRUE(first);
    EXPECT_TRUE(fs::is_symlink(path));
    const pid_t other = testing::start_child([&] {
      auto second = LockEntry::try_take(path.string());
      return !second && second.error().kind == Errc::would_block ? 0 : 1;
    });
    EXPECT_EQ(testing::wait_child(other), 0) << "a second process took a held lock";
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << "released when its owner goes";

  const std::string host = this_host();
  struct Row {
    std::string owner;
    int hours_old;
    bool taken;
  };
  const Row rows[] = {
      {std::to_string(gone_pid()) + "@" + host, 0, true},
      {"1@" + host, 0, false},  // a live process
      // A live process that started after the entry was made: its id was
      // reused (a reboot), so the entry's maker is gone.
      {"1@" + host, 3 * 365 * 24, true},
      {"4242@elsewhere", 0, false},
      {"4242@elsewhere", 25, true},
      {"", 0, false},  // a regular lock file not yet written
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.owner);
    fs::remove(path);
    if (row.owner.empty())
      dir.write(path.filename().string(), "");
    else
      fs::create_symlink(row.owner, path);
    if (row.hours_old) age(path, row.hours_old);
    auto taken = LockEntry::try_take(path.string());
    EXPECT_EQ(taken.has_value(), row.taken);
    if (!taken) {
      EXPECT_EQ(taken.error().kind, Errc::would_block);
    }
  }
}

// Two, three and four processes that find one stale entry at once: the
// take-over is one step, so exactly one of them holds the lock, every time,
// and nothing of the take-over is left once it lets go.
TEST(LockEntry, ContendersForOneStaleEntryNeverBothHoldIt) {
  TempDir dir;
  const fs::path path = dir.path() / "store.json.lock.owner";
  const std::string stale = std::to_string(gone_pid()) + "@" + this_host();
  for (const int contenders : {2, 3, 4}) {
    for (int round = 0; round < 40; ++round) {
      SCOPED_TRACE(std::to_string(contenders) + " contenders, round " + std::to_string(round));
      fs::remove(path);
      fs::create_symlink(stale, path);
      int start[2], answers[2], release[2];
      ASSERT_EQ(::pipe(start), 0);
      ASSERT_EQ(::pipe(answers), 0);
      ASSERT_EQ(::pipe(release), 0);
      std::vector<pid_t> children;
      for (int i = 0; i < contenders; ++i)
        children.push_back(testing::start_child([&] {
          char go;
          ::close(start[1]);
          ::close(release[1]);
          (void)!::read(start[0], &go, 1);
          auto taken = LockEntry::try_take(path.string());
          (void)!::write(answers[1], taken ? "y" : "n", 1);
          (void)!::read(release[0], &go, 1);  // held until all have answered
          return 0;
        }));
      ::close(start[0]);
      ::close(start[1]);
      ::close(release[0]);
      std::string said;
      for (int i = 0; i < contenders; ++i) {
        char c = 0;
        ASSERT_EQ(::read(answers[0], &c, 1), 1);
        said += c;
      }
      ::close(release[1]);
      for (const pid_t pid : children) EXPECT_EQ(testing::wait_child(pid), 0);
      for (const int fd : {answers[0], answers[1]}) ::close(fd);
      EXPECT_EQ(std::count(said.begin(), said.end(), 'y'), 1) << said;
      for (const auto& entry : fs::directory_iterator(dir.path()))
        ADD_FAILURE() << "left behind: " << entry.path().filename();
      if (HasFailure()) return;
    }
  }
}

// What breakers left: a dead one's right to break the stale entry is gone
// past, and once the entry is taken over no right to break an entry that
// is there no more stays, whoever made it.
TEST(LockEntry, ABreakersLeftoversNeitherBlockNorStay) {
  TempDir dir;
  const fs::path path = dir.path() / "store.json.lock.owner";
  const std::string host = this_host();
  const std::string stale = std::to_string(gone_pid()) + "@" + host;
  fs::create_symlink(stale, path);
  fs::create_symlink(stale, path.string() + ".break-" + stale);              // its breaker died too
  fs::create_symlink("1@" + host, path.string() + ".break-4242@elsewhere");  // a live one's
  {
    auto taken = LockEntry::try_take(path.string());
    ASSERT_TRUE(taken) << taken.error().text();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{path.filename().string()});
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A volume whose locks are granted to everyone: a lock proves nothing
// there, so the writer named in the name decides, and this process never
// takes a file it is still writing for abandoned.
TEST(HeldFiles, LocksThatExcludeNobodyProveNothing) {
  TempDir local;
  const fs::path here = local.path() / new_held_name(kShape);
  auto mine = create_held_file(here.string(), HeldAccess::write);
  ASSERT_TRUE(mine);
  EXPECT_TRUE(lock_excludes_others(here.string()));
  EXPECT_FALSE(take_abandoned_file(here.string()));

  testing::RefusingVolume volume(testing::VolumeLocks::Shared);
  SKIP_WITHOUT_VOLUME(volume);
  const fs::path there = volume.path() / new_held_name(kShape);
  auto writing = create_held_file(there.string(), HeldAccess::write);
  ASSERT_TRUE(writing);
  EXPECT_FALSE(lock_excludes_others(there.string()));
  EXPECT_FALSE(take_abandoned_file(there.string()))
      << "this process's own file, still being written";
  const fs::path left = volume.path() / (".store.json.00000001." + std::to_string(gone_pid()) +
                                         "@" + this_host() + ".tmp");
  std::ofstream(left) << "x";
  EXPECT_TRUE(take_abandoned_file(left.string())) << "its writer is gone";
}

// One lock for every volume: the file's own lock where locks exclude, the
// lock entry where the volume grants them to everyone or has none; either
// way a second process waits while the first holds it.
TEST(ExclusiveLock, OneHolderOnEveryKindOfVolume) {
  TempDir local;
  std::optional<testing::RefusingVolume> volume;
  for (const auto kind :
       {testing::VolumeLocks::Kept, testing::VolumeLocks::Shared, testing::VolumeLocks::Refused}) {
    SCOPED_TRACE(static_cast<int>(kind));
    fs::path dir = local.path();
    if (kind != testing::VolumeLocks::Kept) {
      volume.emplace(kind);
      SKIP_WITHOUT_VOLUME(*volume);
      dir = volume->path();
    }
    const fs::path path = dir / "store.json.lock";
    const fs::path entry = dir / "store.json.lock.owner";
    const auto open_lock = [&] {
      return adopt_native(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    };
    {
      const FileHandle file = open_lock();
      auto held = ExclusiveLock::try_take(file, path.string(), entry.string());
      ASSERT_TRUE(held) << held.error().text();
      EXPECT_EQ(fs::exists(fs::symlink_status(entry)), kind != testing::VolumeLocks::Kept);
      const pid_t other = testing::start_child([&] {
        const FileHandle mine = open_lock();
        const auto second = ExclusiveLock::try_take(mine, path.string(), entry.string());
        return !second && second.error().kind == Errc::would_block ? 0 : 1;
      });
      EXPECT_EQ(testing::wait_child(other), 0) << "a second process took a held lock";
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(entry))) << "released when its holder goes";
    const FileHandle again = open_lock();
    EXPECT_TRUE(ExclusiveLock::try_take(again, path.string(), entry.string()));
  }
}

}  // namespace
}  // namespace reelwright::platform
