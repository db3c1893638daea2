#include "application/files/file_entries.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>

#include "core/json/json_text.h"
#include "tests/host/temp_dir.h"

namespace reelwright {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::vector<std::string> paths_of(const std::vector<FileEntry>& entries) {
  std::vector<std::string> out;
  for (const FileEntry& e : entries) out.push_back(e.path);
  return out;
}

TEST(FileEntryFromPath, SplitsAtTheLastDot) {
  struct Case {
    std::string path, name, ext;
  };
  const Case cases[] = {
      {"/v/Episode.S01E02.MKV", "Episode.S01E02", "mkv"},
      {"/v/.nfo", ".nfo", ""},
      {"/v/a.", "a", ""},
      {"/v/noext", "noext", ""},
      {"/v/x.\xC3\x89P", "x", "\xC3\xA9p"},  // full Unicode lower case
      {"/v/bad\xFF.mkv", "bad\xEF\xBF\xBD", "mkv"},
      {"/", "/", ""},  // no file name: the whole path text
      {"a/..", "a/..", ""},
  };
  for (const Case& c : cases) {
    const FileEntry e = file_entry_from_path(c.path);
    EXPECT_EQ(e.name, c.name) << c.path;
    EXPECT_EQ(e.ext, c.ext) << c.path;
  }
  EXPECT_EQ(file_entry_from_path("/v/bad\xFF.mkv").path, "/v/bad\xEF\xBF\xBD.mkv");
  nlohmann::ordered_json j = file_entry_from_path("/v/A.Mkv");
  EXPECT_EQ(j.dump(), R"({"path":"/v/A.Mkv","name":"A","ext":"mkv"})");
}

TEST(FileEntryJson, TextIsTheCompactTextOfItsValue) {
  const FileEntry entries[] = {
      file_entry_from_path("/v/Show.S01E02.MKV"),
      file_entry_from_path("/v/q\" b\\ \b\t\n\x01\x1f \x7f caf\xC3\xA9 \xF0\x9F\x8E\xAC.mkv"),
      file_entry_from_path("/v/no extension"),
      file_entry_from_path("/v/bad\xFF\xC3.avi"),
      file_entry_from_path("/"),
      // Not what a path gives, but a record may hold it.
      FileEntry{"a\xFF", "\xED\xA0\x80", ""},
  };
  for (const FileEntry& entry : entries) {
    std::string text = "[1,";
    append_json(text, entry);
    EXPECT_EQ(text, "[1," + json::compact_text(nlohmann::ordered_json(entry))) << entry.path;
  }
}

TEST(SkipHiddenEntries, OnlyValidNamesStartingWithADot) {
  EXPECT_TRUE(skip_hidden_entries(".git"));
  EXPECT_TRUE(skip_hidden_entries("."));
  EXPECT_FALSE(skip_hidden_entries("a.mkv"));
  EXPECT_FALSE(skip_hidden_entries(""));
  EXPECT_FALSE(skip_hidden_entries(".\xFF"));
}

TEST(CollectFileEntries, WalksFoldersSkippingHiddenAndLinks) {
  TempDir dir;
  const fs::path root = dir.path() / ".videos";  // the input's own name is never hidden
  dir.write(".videos/a.mkv", "");
  dir.write(".videos/.git/config", "");
  dir.write(".videos/.hidden.mkv", "");
  dir.write(".videos/sub/deeper/b.mkv", "");
  dir.write("outside/c.mkv", "");
  fs::create_symlink(dir.path() / "outside/c.mkv", root / "file-link.mkv");
  fs::create_directory_symlink(dir.path() / "outside", root / "dir-link");
  fs::create_symlink(dir.path() / "nothing", root / "dangling.mkv");
  fs::create_directory_symlink(root, root / "sub/loop");

  const std::string r = root.string();
  EXPECT_EQ(paths_of(collect_file_entries({r})),
            (std::vector<std::string>{r + "/a.mkv", r + "/sub/deeper/b.mkv"}));
  // A trailing separator on the input is not doubled.
  EXPECT_EQ(paths_of(collect_file_entries({r + "/"}))[0], r + "/a.mkv");
  // The input folder itself is entered when it is a link.
  const fs::path link = dir.path() / "link-to-videos";
  fs::create_directory_symlink(root, link);
  EXPECT_EQ(collect_file_entries({link.string()}).size(), 2u);
}

TEST(CollectFileEntries, DirectFilesDuplicatesAndDroppedInputs) {
  TempDir dir;
  const std::string a = dir.write("v/a.mkv", "").string();
  const std::string nfo = dir.write("v/.nfo", "").string();
  fs::create_symlink(dir.path() / "gone", dir.path() / "dangling");
  const std::string v = (dir.path() / "v").string();
  const std::string other_text = dir.str() + "//v/a.mkv";

  const auto entries =
      collect_file_entries({a, v, a, other_text, nfo, (dir.path() / "missing").string(),
                            (dir.path() / "dangling").string(), std::string(a + '\0' + "x")});
  // a.mkv given directly and met in the folder under the same text is listed
  // once; another text for it is another entry; .nfo given directly counts.
  EXPECT_EQ(paths_of(entries), (std::vector<std::string>{nfo, a, other_text}));
  EXPECT_EQ(entries[0].name, ".nfo");
  EXPECT_EQ(entries[0].ext, "");
}

TEST(CollectFileEntries, PathsThatGiveOneTextAreListedOnce) {
  // Names that differ only in bytes that are not UTF-8 read as one text, as
  // does a name spelling U+FFFD itself; so do two folders' names.
  TempDir dir;
  const std::string fffd = "\xEF\xBF\xBD";
  for (const char* file : {"v/a.mkv", "v/dup\xFE.mkv", "v/dup\xFF.mkv", "v/dup\xEF\xBF\xBD.mkv",
                           "v/d\xFE/x.mkv", "v/d\xFF/x.mkv", "w\xFF/a.mkv", "w\xFF/b\xFE.mkv"})
    dir.write(file, "");
  fs::create_directory_symlink(dir.path() / "v", dir.path() / "link-to-v");
  fs::create_directory_symlink(dir.path(), dir.path() / "link-to-parent");
  const auto listed = [&](std::string_view root) {
    const std::string r = dir.str() + "/" + std::string(root);
    return std::vector<std::string>{r + "/a.mkv", r + "/dup" + fffd + ".mkv",
                                    r + "/d" + fffd + "/x.mkv"};
  };
  struct Case {
    std::vector<std::string> inputs;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {{dir.str() + "/v"}, listed("v")},
      {{dir.str() + "/link-to-v"}, listed("link-to-v")},
      {{dir.str() + "/link-to-parent/v"}, listed("link-to-parent/v")},
      {{dir.str() + "/v", dir.str() + "/v"}, listed("v")},
      // A folder whose own name is not UTF-8: its distinct files stay distinct.
      {{dir.str() + "/w\xFF"},
       {dir.str() + "/w" + fffd + "/a.mkv", dir.str() + "/w" + fffd + "/b" + fffd + ".mkv"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(paths_of(collect_file_entries(c.inputs)), c.paths) << c.inputs[0];
}

TEST(CollectFileEntries, StableSortByLowerCasedName) {
  TempDir dir;
  const std::string big_b = dir.write("B.mkv", "").string();
  const std::string a_mkv = dir.write("a.mkv", "").string();
  const std::string a_srt = dir.write("a.srt", "").string();
  const std::string upper_a = dir.write("x/A.txt", "").string();
  const std::string ab = dir.write("ab.mkv", "").string();
  // Past ASCII, lower-cased in full ("Ü" as "ü"), keys compared by code point.
  const std::string upper_u = dir.write("\u00DCber.mkv", "").string();
  const std::string a_umlaut = dir.write("\u00E4rger.mkv", "").string();
  EXPECT_EQ(paths_of(collect_file_entries({upper_u, big_b, ab, a_umlaut, a_mkv, upper_a, a_srt})),
            (std::vector<std::string>{a_mkv, upper_a, a_srt, ab, big_b, a_umlaut, upper_u}));
}

TEST(CollectFileEntries, BindMountLoopEndsTheWalk) {
  // A bind mount of an ancestor is a real folder to the walk, not a link.
  TempDir dir;
  dir.write("top/a.mkv", "");
  const fs::path inner = dir.path() / "top/inner";
  fs::create_directories(inner);
  if (::mount((dir.path() / "top").c_str(), inner.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    GTEST_SKIP() << "bind mounts need privileges here";
  }
  const auto entries = collect_file_entries({(dir.path() / "top").string()});
  ::umount2(inner.c_str(), MNT_DETACH);
  EXPECT_EQ(paths_of(entries), (std::vector<std::string>{(dir.path() / "top/a.mkv").string()}));
}

}  // namespace
}  // namespace reelwright
