#include "core/platform/path_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

using Opt = std::optional<std::string>;

Opt str(std::optional<std::string_view> v) { return v ? Opt(std::string(*v)) : std::nullopt; }

TEST(PathText, Components) {
  struct Case {
    const char* path;
    Opt name, parent, stem, ext;
  };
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

TEST(PathText, Join) {
  EXPECT_EQ(path_join("", "x"), "x");
  EXPECT_EQ(path_join("a", "x/y"), "a/x/y");
  EXPECT_EQ(path_join("a/", "x"), "a/x");
  EXPECT_EQ(path_join("/", "x"), "/x");
}

TEST(PathText, LossyReplacesEachMaximalIllFormedSubsequence) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string r = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},
      {"a\xFF"
       "b",
       "a" + r + "b"},
      // A truncated sequence is one replacement, and the byte that broke it
      // starts over.
      {"\xE2\x82"
       "A",
       r + "A"},
      {"\xF0\x9F\x8E", r},
      // Overlong, surrogate and beyond-range lead pairs break at the second byte.
      {"\xC0\xAF", r + r},
      {"\xED\xA0\x80", r + r + r},
      {"\xF4\x90\x80\x80", r + r + r + r},
      {"\x80\x80", r + r},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf8_lossy(c.bytes), c.text) << c.bytes;
    EXPECT_EQ(is_valid_utf8(c.bytes), c.bytes == c.text) << c.bytes;
  }
  // The ASCII runs are skipped a word and 32 bytes at a time: a bad byte at
  // every place around those strides is still found.
  for (std::size_t at = 0; at < 70; ++at) {
    std::string long_name(70, 'a');
    long_name[at] = '\xFF';
    EXPECT_FALSE(is_valid_utf8(long_name)) << at;
    long_name[at] = 'b';
    EXPECT_TRUE(is_valid_utf8(long_name)) << at;
  }
  EXPECT_EQ(path_text(std::filesystem::path("dir/\xFFx.mkv")), "dir/" + r + "x.mkv");
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubsequence) {
  struct Case {
    std::string_view in, out;
  } cases[] = {
      {"plain.mkv", "plain.mkv"},
      {"S\xC3\xA9rie \xE2\x9C\x93", "S\xC3\xA9rie \xE2\x9C\x93"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"a\xE2\x9Cz", "a\xEF\xBF\xBDz"},                          // truncated three-byte sequence
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"end\xF0\x9F", "end\xEF\xBF\xBD"},
      {"\xE2\x82", "\xEF\xBF\xBD"},  // a truncated sequence is one mark
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << c.in;
}

TEST(LossyPathProblem, OnlyAPathThatCouldNameAnotherFileOrNoneIsRefused) {
  testing::TempDir tmp;
  const std::string fffd = "\xEF\xBF\xBD";
  tmp.write("bytes/Clip\xFF.mkv", "");
  tmp.write("twins/Clip\xFF.mkv", "");
  tmp.write("twins/Clip" + fffd + ".mkv", "");
  tmp.write("text/Clip" + fffd + ".mkv", "");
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
      ASSERT_TRUE(got.has_value()) << c.path;
      EXPECT_TRUE(got->starts_with(c.path + c.problem)) << *got;
    }
  }
}

}  // namespace
}  // namespace reelwright::platform
