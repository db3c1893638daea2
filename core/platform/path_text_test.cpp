/*
 * Checks how paths are split, walked, joined and turned into text, mostly with tables of literal
 * paths that need no disk. The last test does need real files, because lossy_path_problem lists
 * folders and asks lstat about the path.
 */
#include "core/platform/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

using Opt = std::optional<std::string>;

// Copies the view into an owned string but keeps none apart from "", a difference the table relies
// on: "dir/name." has an empty extension, "a/b/" has none.
Opt str(std::optional<std::string_view> v) { return v ? Opt(std::string(*v)) : std::nullopt; }

TEST(PathText, Components) {
  struct Case {
    const char* path;
    Opt name, parent, stem, ext;
  };
  // For "a/./b" the last component is "b" and the text before its separator is "a/."; path_parent
  // then drops the "." as well, leaving "a".
  const Case cases[] = {
      {"a/b.mkv", "b.mkv", "a", "b", "mkv"},
      {"a/b/", "b", "a", "b", std::nullopt},
      {"a/b/.", "b", "a", "b", std::nullopt},
      {"a//b//", "b", "a", "b", std::nullopt},
      {"a/./b", "b", "a", "b", std::nullopt},
      {"b.tar.gz", "b.tar.gz", "", "b.tar", "gz"},
      {".bashrc", ".bashrc", "", ".bashrc", std::nullopt},
      {"dir/name.", "name.", "dir", "name", ""},
      {"/a", "a", "/", "a", std::nullopt},
      {"./a", "a", ".", "a", std::nullopt},
      {"a/..", std::nullopt, "a", std::nullopt, std::nullopt},
      {"..", std::nullopt, "", std::nullopt, std::nullopt},
      {".", std::nullopt, "", std::nullopt, std::nullopt},
      {"/", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(str(path_file_name(c.path)), c.name) << c.path;
    EXPECT_EQ(str(path_parent(c.path)), c.parent) << c.path;
    EXPECT_EQ(str(path_stem(c.path)), c.stem) << c.path;
    EXPECT_EQ(str(path_extension(c.path)), c.ext) << c.path;
  }
}

TEST(PathText, ComponentsOneAtATime) {
  struct Case {
    const char* path;
    // The same text is read twice: as a whole path, and as the rest of a longer one, where a first
    // "/" is a mere separator and a first "." is skipped.
    std::vector<std::string> whole, after_separator;
  };
  const Case cases[] = {
      {"/a//./b/", {"/", "a", "b"}, {"a", "b"}},
      {"./a/.", {".", "a"}, {"a"}},
      {".//.", {"."}, {}},
      {"../x", {"..", "x"}, {"..", "x"}},
      {"/", {"/"}, {}},
      {".hidden/a", {".hidden", "a"}, {".hidden", "a"}},
      {"", {}, {}},
  };
  // Takes the walker by value, as next moves its position and a used one cannot start over.
  const auto all = [](PathComponents parts) {
    std::vector<std::string> out;
    for (std::string_view part; parts.next(part);) out.emplace_back(part);
    return out;
  };
  for (const Case& c : cases) {
    EXPECT_EQ(all(PathComponents(c.path)), c.whole) << c.path;
    EXPECT_EQ(all(PathComponents::after_separator(c.path)), c.after_separator) << c.path;
  }
}

TEST(PathText, Join) {
  // A separator added to an empty folder would turn the relative "x" into the rooted "/x".
  EXPECT_EQ(path_join("", "x"), "x");
  EXPECT_EQ(path_join("a", "x/y"), "a/x/y");
  EXPECT_EQ(path_join("a/", "x"), "a/x");
  EXPECT_EQ(path_join("/", "x"), "/x");
}

TEST(PathText, PathsBecomeTextWithReplacementMarks) {
  // The byte FF never occurs in valid UTF-8, so that one byte becomes the three bytes of U+FFFD.
  EXPECT_EQ(utf8_lossy("dir/\xFFx.mkv"), "dir/\xEF\xBF\xBDx.mkv");
}

TEST(LossyPathProblem, OnlyAPathThatCouldNameAnotherFileOrNoneIsRefused) {
  testing::TempDir tmp;
  const std::string fffd = "\xEF\xBF\xBD";
  // In "bytes" only the undecodable name exists, so lstat on the text's own spelling fails; in
  // "twins" both exist and it succeeds, which selects the other message.
  tmp.write("bytes/Clip\xFF.mkv", "");
  tmp.write("twins/Clip\xFF.mkv", "");
  tmp.write("twins/Clip" + fffd + ".mkv", "");
  tmp.write("text/Clip" + fffd + ".mkv", "");
  // Here the folder's name is the undecodable one, so the match is found at a component before the
  // last.
  tmp.write("Dir\xFF/a.mkv", "");
  struct Case {
    std::string path;
    std::string problem;  // "" for none
  };
  const std::string base = tmp.str() + "/";
  const Case cases[] = {
      {base + "bytes/Clip" + fffd + ".mkv", " cannot be reached: "},
      {base + "twins/Clip" + fffd + ".mkv", " could mean more than one file: "},
      {base + "Dir" + fffd + "/a.mkv", " cannot be reached: "},
      // A real name with U+FFFD and nothing that reads like it; a missing
      // file with nothing that reads like it either (the system says so).
      {base + "text/Clip" + fffd + ".mkv", ""},
      {base + "text/Gone" + fffd + ".mkv", ""},
      {base + "bytes/Clip.mkv", ""},
  };
  for (const Case& c : cases) {
    const auto got = lossy_path_problem(c.path);
    if (c.problem.empty()) {
      EXPECT_EQ(got, std::nullopt) << c.path;
    } else {
      // ASSERT leaves the test at once, so the next line never dereferences an empty optional.
      ASSERT_TRUE(got.has_value()) << c.path;
      EXPECT_TRUE(got->starts_with(c.path + c.problem)) << *got;
    }
  }
}

}  // namespace
}  // namespace reelwright::platform
