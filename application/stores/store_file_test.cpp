#include "application/stores/store_file.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "application/stores/presets.h"
#include "application/stores/settings.h"
#include "tests/host/child_process.h"
#include "tests/host/refusing_volume.h"
#include "tests/host/temp_dir.h"

namespace reelwright::stores {
namespace {

// One lock cycle around a load or a save, as the stores make them.
std::optional<std::string> load_locked(const AppHandle& app, StoreFile file) {
  auto lock = lock_store(app, file);
  return lock ? load_store_text(*lock) : std::nullopt;
}
Status save_locked(const AppHandle& app, StoreFile file, const nlohmann::ordered_json& value,
                   StoreTextAccepted accepted) {
  auto lock = lock_store(app, file);
  if (!lock) return fail(lock.error());
  return save_store_value(*lock, value, accepted);
}

namespace fs = std::filesystem;
using testing::TempDir;

bool accept_all(std::string_view) { return true; }
bool accept_object(std::string_view text) { return text.starts_with("{"); }

TEST(StoreFile, PathOperationCreatesTheWholeFolderChain) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str() + "/a/b/c"};
  EXPECT_EQ(presets_path(app).value(), tmp.str() + "/a/b/c/presets.json");
  EXPECT_TRUE(fs::is_directory(tmp.path() / "a/b/c"));
  EXPECT_EQ(settings_path(app).value(), tmp.str() + "/a/b/c/settings.json");
  EXPECT_EQ(history_file_path(app).value(), tmp.str() + "/a/b/c/history.json");
  EXPECT_FALSE(fs::exists(tmp.path() / "a/b/c/presets.json"));
}

TEST(StoreFile, FolderThatCannotBeCreated) {
  TempDir tmp;
  tmp.write("\xFF", "a file where the folder should be");
  const std::string shown = tmp.str() + "/\xEF\xBF\xBD";
  struct Case {
    std::string folder, error;
  };
  const Case cases[] = {
      {tmp.str() + "/\xFF", "couldn't create " + shown + ": File exists (os error 17)"},
      {tmp.str() + "/\xFF/sub", "couldn't create " + shown + "/sub: Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    const AppHandle app{.config_dir = c.folder};
    EXPECT_EQ(settings_path(app).error(), c.error);
    EXPECT_EQ(load_locked(app, StoreFile::Settings), std::nullopt);
    EXPECT_EQ(
        save_locked(app, StoreFile::Settings, nlohmann::ordered_json::object(), accept_all).error(),
        c.error);
  }
  EXPECT_EQ(tmp.read("\xFF"), "a file where the folder should be");
}

TEST(StoreFile, LoadGivesTextOnlyForReadableUtf8) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str() + "/cfg"};
  EXPECT_EQ(load_locked(app, StoreFile::Presets), std::nullopt);
  EXPECT_TRUE(fs::is_directory(tmp.path() / "cfg"));
  EXPECT_FALSE(fs::exists(tmp.path() / "cfg/presets.json"));

  tmp.write("cfg/presets.json", "{\"slots\": \"caf\xC3\xA9\"}");
  EXPECT_EQ(load_locked(app, StoreFile::Presets), "{\"slots\": \"caf\xC3\xA9\"}");
  tmp.write("cfg/presets.json", "{\"slots\": \"caf\xE9\"}");
  EXPECT_EQ(load_locked(app, StoreFile::Presets), std::nullopt);
  fs::remove(tmp.path() / "cfg/presets.json");
  fs::create_directory(tmp.path() / "cfg/presets.json");
  EXPECT_EQ(load_locked(app, StoreFile::Presets), std::nullopt);
}

TEST(StoreFile, SaveReplacesTheWholeFileAndLeavesNoTemporaryFile) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  tmp.write("presets.json", "{\"slots\": {\"1\": \"a much longer old text than the new one\"}}");
  ASSERT_TRUE(save_locked(app, StoreFile::Presets, {{"slots", {{"1", "x"}}}}, accept_object));
  EXPECT_EQ(tmp.read("presets.json"), "{\n  \"slots\": {\n    \"1\": \"x\"\n  }\n}");
  std::size_t entries = 0;  // besides the store's own lock file
  for (const auto& e : fs::directory_iterator(tmp.path()))
    entries += e.path().extension() != ".lock";
  EXPECT_EQ(entries, 1u);
}

// A store linked into a dotfiles folder stays linked: the file it names is
// replaced in its own folder. A link to anything the account does not own,
// or to nothing, is itself replaced and what it names is left alone.
TEST(StoreFile, SaveFollowsALinkOnlyToAFileTheAccountOwns) {
  struct Row {
    const char* what;
    StoreFile file;
    bool foreign_owner;  // the linked file belongs to another account
    bool dangling;
    bool followed;
  };
  const Row rows[] = {
      {"settings linked to a dotfile", StoreFile::Settings, false, false, true},
      {"presets linked to a dotfile", StoreFile::Presets, false, false, true},
      {"history linked to a dotfile", StoreFile::History, false, false, true},
      {"linked to another account's file", StoreFile::Presets, true, false, false},
      {"linked to nothing", StoreFile::Presets, false, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.foreign_owner && ::geteuid() != 0) continue;  // only root can give a file away
    TempDir tmp;
    const AppHandle app{.config_dir = tmp.str() + "/cfg"};
    const std::string name(store_file_name(row.file));
    fs::create_directories(tmp.path() / "cfg");
    fs::create_directories(tmp.path() / "dotfiles");
    const fs::path dotfile = tmp.path() / "dotfiles" / name;
    if (!row.dangling) {
      tmp.write("dotfiles/" + name, "{}");
      if (row.foreign_owner) {
        ASSERT_EQ(::chown(dotfile.c_str(), 65534, 65534), 0);
      }
    }
    fs::create_symlink(dotfile, tmp.path() / "cfg" / name);
    ASSERT_TRUE(save_locked(app, row.file, {{"k", 1}}, accept_all));
    const std::string saved = "{\n  \"k\": 1\n}";
    EXPECT_EQ(tmp.read("cfg/" + name), saved);
    EXPECT_EQ(fs::is_symlink(tmp.path() / "cfg" / name), row.followed);
    if (row.dangling) {
      EXPECT_FALSE(fs::exists(dotfile));
    } else {
      EXPECT_EQ(tmp.read("dotfiles/" + name), row.followed ? saved : "{}");
    }
    for (const char* folder : {"cfg", "dotfiles"})
      for (const auto& e : fs::directory_iterator(tmp.path() / folder))
        EXPECT_FALSE(e.path().extension() == ".tmp") << e.path();
  }
}

// Another account that can write in the configuration folder plants a store
// as a link to a file of the user's; no save may then write through it, and
// no store there is read. A folder of the usual modes keeps working.
TEST(StoreFile, APlantedLinkNeverTurnsASaveIntoAWriteElsewhere) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
  constexpr uid_t kOther = 65534;
  struct Row {
    const char* what;
    uid_t folder_owner;
    fs::perms folder_mode;
    uid_t link_owner;
    std::string error;  // after the folder's path; empty: the save goes through the link
  };
  const auto all = fs::perms::all;
  const auto usual = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                     fs::perms::others_read | fs::perms::others_exec;
  const Row rows[] = {
      {"a folder another account owns", kOther, all, kOther, " belongs to another account"},
      {"a sticky shared folder", 0, all | fs::perms::sticky_bit, kOther,
       " can be written by other accounts"},
      {"a group-writable folder", 0, usual | fs::perms::group_write, kOther,
       " can be written by other accounts"},
      {"the user's own link in a folder of the usual modes", 0, usual, 0, ""},
      {"the user's own link in a private folder", 0, fs::perms::owner_all, 0, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir tmp;
    const fs::path cfg = tmp.path() / "cfg";
    const AppHandle app{.config_dir = cfg.string(), .data_dir = tmp.str() + "/data"};
    const fs::path notes = tmp.write("private/notes.json", "{\"mine\": true}");
    fs::create_directories(cfg);
    for (const char* name : {"settings.json", "presets.json", "history.json"})
      fs::create_symlink(notes, cfg / name);
    for (const char* name : {"settings.json", "presets.json", "history.json"})
      ASSERT_EQ(::lchown((cfg / name).c_str(), row.link_owner, row.link_owner), 0);
    ASSERT_EQ(::chown(cfg.c_str(), row.folder_owner, row.folder_owner), 0);
    fs::permissions(cfg, row.folder_mode);

    const auto saved = save_theme(app, "ocean");
    if (row.error.empty()) {
      ASSERT_TRUE(saved) << saved.error();
      EXPECT_EQ(get_theme(app), "ocean");
      EXPECT_TRUE(fs::is_symlink(cfg / "settings.json"));
      continue;
    }
    const std::string expected = "the configuration folder " + cfg.string() + row.error;
    EXPECT_EQ(saved.error(), expected);
    EXPECT_EQ(save_preset(app, "1", "{n}").error(), expected);
    EXPECT_EQ(get_theme(app), std::nullopt);
    EXPECT_TRUE(list_presets(app).empty());
    EXPECT_EQ(tmp.read("private/notes.json"), "{\"mine\": true}");
  }
}

// A link another account put in the user's own private folder (one that
// could be written by others once, say) is not followed either.
TEST(StoreFile, ALinkAnotherAccountMadeIsRefusedEvenInAPrivateFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another account";
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  const fs::path notes = tmp.write("private/notes.json", "{\"slots\": {}}");
  fs::create_symlink(notes, tmp.path() / "presets.json");
  ASSERT_EQ(::lchown((tmp.path() / "presets.json").c_str(), 65534, 65534), 0);
  EXPECT_EQ(save_preset(app, "1", "{n}").error(),
            fmt::format("couldn't write {0}/presets.json: the link {0}/presets.json belongs to "
                        "another account",
                        tmp.str()));
  EXPECT_EQ(tmp.read("private/notes.json"), "{\"slots\": {}}");
}

TEST(StoreFile, WriteFailureKeepsWhatIsThere) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  fs::create_directory(tmp.path() / "history.json");
  tmp.write("history.json/keep", "x");
  EXPECT_EQ(
      save_locked(app, StoreFile::History, nlohmann::ordered_json::array(), accept_all).error(),
      "couldn't write " + tmp.str() + "/history.json: Is a directory (os error 21)");
  EXPECT_EQ(tmp.read("history.json/keep"), "x");
  std::size_t entries = 0;  // besides the store's own lock file
  for (const auto& e : fs::directory_iterator(tmp.path()))
    entries += e.path().extension() != ".lock";
  EXPECT_EQ(entries, 1u);
}

// The set-aside copies of presets.json, oldest name first, with their content.
std::vector<std::pair<std::string, std::string>> set_aside_copies(const TempDir& tmp) {
  std::vector<std::pair<std::string, std::string>> copies;
  for (const auto& e : fs::directory_iterator(tmp.path())) {
    const std::string name = e.path().filename().string();
    if (name.starts_with("presets.json.unreadable-"))
      copies.emplace_back(name, e.is_regular_file() ? tmp.read(name) : "(" + name + ")");
  }
  std::sort(copies.begin(), copies.end(), [](const auto& a, const auto& b) {
    return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a < b;
  });
  return copies;
}

TEST(StoreFile, EveryUnreadableFileIsSetAsideUnderANameOfItsOwn) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  const nlohmann::ordered_json value = {{"slots", nlohmann::ordered_json::object()}};
  const std::string written = "{\n  \"slots\": {}\n}";

  tmp.write("presets.json.unreadable", "an older one, by another hand");
  tmp.write("presets.json", "[hand edit, broken");
  ASSERT_TRUE(save_locked(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json"), written);
  // Not UTF-8, and within the same second: set aside as well, byte for byte.
  tmp.write("presets.json", "{\xFF}");
  ASSERT_TRUE(save_locked(app, StoreFile::Presets, value, accept_object));
  // A readable file is simply replaced.
  ASSERT_TRUE(save_locked(app, StoreFile::Presets, value, accept_object));
  EXPECT_EQ(tmp.read("presets.json"), written);

  const auto copies = set_aside_copies(tmp);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].second, "[hand edit, broken");
  EXPECT_EQ(copies[1].second, "{\xFF}");
  // "presets.json.unreadable-20261216T131834Z", then "...Z-2" within one second.
  const std::string& first = copies[0].first;
  ASSERT_EQ(first.size(), std::string("presets.json.unreadable-20261216T131834Z").size()) << first;
  EXPECT_EQ(first.back(), 'Z');
  EXPECT_TRUE(copies[1].first == first + "-2" || copies[1].first.size() == first.size())
      << copies[1].first;
  EXPECT_EQ(tmp.read("presets.json.unreadable"), "an older one, by another hand");
}

// Opening a FIFO or reading a device without a bound would hang start-up or
// eat memory; each reads as the default instead, and a save puts a store file
// in its place without touching what a link named.
TEST(StoreFile, WhatIsNoRegularFileLoadsAsTheDefault) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  const std::string store = tmp.str() + "/presets.json";
  const std::string fifo = tmp.str() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  struct Case {
    std::string name;
    std::function<void()> make;
    bool set_aside;
  };
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(store.c_str(), 0600), 0); }, true},
      {"a link to a FIFO", [&] { fs::create_symlink(fifo, store); }, true},
      {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", store); }, false},
      {"a folder", [&] { fs::create_directory(store); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_EQ(load_locked(app, StoreFile::Presets), std::nullopt);
    EXPECT_EQ(read_store_file(store), std::nullopt);
    if (c.set_aside) {
      const nlohmann::ordered_json value = {{"slots", nlohmann::ordered_json::object()}};
      ASSERT_TRUE(save_locked(app, StoreFile::Presets, value, accept_object));
      EXPECT_EQ(load_locked(app, StoreFile::Presets), "{\n  \"slots\": {}\n}");
      EXPECT_EQ(set_aside_copies(tmp).size(), 1u);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    for (const auto& e : fs::directory_iterator(tmp.path()))
      if (e.path().filename() != "fifo") fs::remove_all(e.path());
  }
}

// A lock file this account cannot open at all: the stores are read (a save
// replaces a file whole, so a read needs no lock), but never changed.
TEST(StoreFile, AStoreThatCannotBeLockedIsNeverChanged) {
  TempDir tmp;
  const AppHandle app{.config_dir = tmp.str()};
  ASSERT_TRUE(testing::give_to_dropped_account(tmp.path().c_str()));
  tmp.write("presets.json", "{\"slots\": {\"1\": \"{n}\"}}");
  for (const char* lock : {"presets.json.lock", "settings.json.lock"}) {
    tmp.write(lock, "");
    fs::permissions(tmp.path() / lock, fs::perms::none);
  }
  const auto denied = [&](const char* store) {
    return fmt::format(
        "couldn't lock {0}/{1}: couldn't open {0}/{1}.lock: Permission denied (os error 13)",
        tmp.str(), store);
  };
  const pid_t child = testing::start_child([&] {
    if (!testing::drop_root()) return 99;
    auto error_of = [](const Status& s) { return s ? std::string("saved") : s.error(); };
    if (error_of(save_preset(app, "2", "{t}")) != denied("presets.json")) return 1;
    if (error_of(delete_preset(app, "1")) != denied("presets.json")) return 2;
    if (error_of(save_theme(app, "ocean")) != denied("settings.json")) return 3;
    if (list_presets(app).size() != 1) return 4;
    return 0;
  });
  EXPECT_EQ(testing::wait_child(child), 0);
  EXPECT_EQ(tmp.read("presets.json"), "{\"slots\": {\"1\": \"{n}\"}}");
  EXPECT_FALSE(fs::exists(tmp.path() / "settings.json"));
}

// A configuration folder on a volume without file locks (flock fails with
// ENOLCK): saves still run one at a time under a lock entry that names its
// holder, and a holder killed mid-cycle does not lock the store for ever.
TEST(StoreFile, AVolumeWithoutFileLocksStillLocks) {
  testing::RefusingVolume volume(testing::VolumeLocks::Refused);
  SKIP_WITHOUT_VOLUME(volume);
  const AppHandle app{.config_dir = (volume.path() / "cfg").string(),
                      .store_lock_wait = std::chrono::milliseconds(200)};
  ASSERT_TRUE(save_theme(app, "ocean"));
  EXPECT_EQ(get_theme(app), "ocean");

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = testing::start_child([&] {
    auto lock = lock_store(app, StoreFile::Settings);
    (void)!::write(ready[1], lock ? "y" : "n", 1);
    for (;;) ::pause();
    return 0;
  });
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_TRUE(fs::is_symlink(volume.path() / "cfg/settings.json.lock.owner"));
  const auto waited = save_theme(app, "forest");
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(),
            (volume.path() / "cfg/settings.json").string() + " is locked by another process");

  ::kill(holder, SIGKILL);
  testing::wait_child(holder);
  EXPECT_TRUE(save_theme(app, "forest")) << "a dead holder's entry is taken over";
  EXPECT_EQ(get_theme(app), "forest");
  EXPECT_FALSE(fs::exists(fs::symlink_status(volume.path() / "cfg/settings.json.lock.owner")));
}

}  // namespace
}  // namespace reelwright::stores
