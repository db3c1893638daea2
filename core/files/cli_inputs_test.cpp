#include "core/files/cli_inputs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/host/temp_dir.h"

namespace reelwright::files {
namespace {

namespace fs = std::filesystem;
using reelwright::testing::TempDir;

// The results relative to the temporary folder, for readable comparisons.
std::vector<std::string> relative(const TempDir& dir, const CliFiles& files) {
  std::vector<std::string> out;
  const std::string prefix = dir.str() + "/";
  for (const std::string& s : files.paths()) {
    out.push_back(s.starts_with(prefix) ? s.substr(prefix.size()) : s);
  }
  return out;
}

TEST(PathOrder, ComponentsThenBytes) {
  struct Case {
    const char* a;
    const char* b;
    int order;  // -1: a first, 0: equal, 1: b first
  };
  const Case cases[] = {
      {"d/a/x", "d/a.b", -1},  // "a" < "a.b" before "/" could be compared with "."
      {"d/Z", "d/a", -1},
      {"d/a", "d/a/b", -1},
      {"d//a", "d/./a", 0},
      {"d/a/", "d/a", 0},
      {"d/a", "d/A", 1},
      {"./a", "a", -1},
      {"/a", "a", -1},
      // The first difference inside a component, or after common bytes that
      // end in a separator.
      {"d/ab", "d/a/b", 1},
      {"x/./a", "x/a", 0},
      {"x/a/.", "x/a", 0},
      {"x//a", "x/b", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(path_order_less(c.a, c.b), c.order < 0) << c.a << " < " << c.b;
    EXPECT_EQ(path_order_less(c.b, c.a), c.order > 0) << c.b << " < " << c.a;
    EXPECT_EQ(path_order_equal(c.a, c.b), c.order == 0) << c.a << " == " << c.b;
  }
}

TEST(ExpandCliInputs, SortsWholeListHidesDotNamesAndDropsDuplicates) {
  TempDir dir;
  dir.write("show/a/x.mkv", "");
  dir.write("show/a.b", "");
  dir.write("show/B.mkv", "");
  dir.write("show/.hidden.mkv", "");
  dir.write("show/.cache/inner.mkv", "");
  dir.write("other/z.mkv", "");
  dir.write(".dotdir/in.mkv", "");
  const std::string d = dir.str();

  const auto files = expand_cli_inputs({
      d + "/other",
      d + "/show",
      d + "/show/a.b",          // also found through its folder
      d + "//show/./a.b",       // the same path spelled differently
      d + "/show/.hidden.mkv",  // hidden, but named directly
      d + "/.dotdir",           // a hidden folder named directly is walked
      d + "/missing.mkv",       // nothing there: nothing added
      "",
  });
  EXPECT_EQ(relative(dir, files),
            (std::vector<std::string>{".dotdir/in.mkv", "other/z.mkv", "show/.hidden.mkv",
                                      "show/B.mkv", "show/a/x.mkv", "show/a.b"}));
}

TEST(ExpandCliInputs, AFoldersNamesSortByTheirBytesPastLongSharedBeginnings) {
  // Names alike for their first sixteen bytes and more, names that begin
  // other names, and bytes past ASCII (which sort after it).
  TempDir dir;
  const std::vector<std::string> names = {
      "Show.Name.12.S01E02.720p.mkv",
      "Show.Name.12.S01E02.720p.mkv.part",
      "Show.Name.12.S01E02.72",
      "Show.Name.12.S01E02.1080p.mkv",
      "Show.Name.12.S01E01.mkv",
      "Show.Name.12.S01E0",
      "Show.Name.1.S01E01.mkv",
      "Show.Name.12",
      "Show.Name.12 S01E01.mkv",
      "Show.Name.\xC3\xA9.S01E01.mkv",
      "Show.Name.~.mkv",
      "Show.Name.12.S01E02.720p.mkw",
  };
  for (const std::string& name : names) dir.write(name, "");
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(relative(dir, expand_cli_inputs({dir.str()})), sorted);
}

TEST(ExpandCliInputs, ALargeFolderKeepsEveryNameWholeWithItsFoldersWalkedInPlace) {
  // Enough names, of varied lengths, that the listing's room grows several
  // times, with folders among them whose files come in their place.
  TempDir dir;
  std::vector<std::string> expected;
  for (int i = 0; i < 700; ++i) {
    const std::string name = "Show." + std::string(static_cast<std::size_t>(i % 37), 'x') + "." +
                             std::to_string((i * 7919) % 1000) + ".mkv";
    dir.write("big/" + name, "");
    expected.push_back("big/" + name);
  }
  for (const std::string sub : {"Show.m", "Show.xxxxx.5", "zz"}) {
    dir.write("big/" + sub + "/inner.mkv", "");
    dir.write("big/" + sub + "/.hidden", "");
    expected.push_back("big/" + sub + "/inner.mkv");
  }
  std::sort(expected.begin(), expected.end(), path_order_less);
  EXPECT_EQ(relative(dir, expand_cli_inputs({dir.str() + "/big"})), expected);
}

TEST(ExpandCliInputs, LetterCaseMakesDifferentPathsAndRelativeInputsStayRelative) {
  TempDir dir;
  dir.write("Clip.mkv", "");
  dir.write("clip.mkv", "");
  const auto files = expand_cli_inputs(
      {dir.path() / "clip.mkv", dir.path() / "Clip.mkv", dir.path() / "clip.mkv"});
  EXPECT_EQ(relative(dir, files), (std::vector<std::string>{"Clip.mkv", "clip.mkv"}));

  std::error_code ec;
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const auto relative_files = expand_cli_inputs({"./clip.mkv", "."});
  fs::current_path(before, ec);
  // "./clip.mkv" and "./clip.mkv" found in "." are one path, kept as typed.
  EXPECT_EQ(relative(dir, relative_files), (std::vector<std::string>{"./Clip.mkv", "./clip.mkv"}));
}

TEST(ExpandCliInputs, FollowsLinksButNotLoops) {
  TempDir dir;
  dir.write("lib/show/e1.mkv", "");
  dir.write("real.mkv", "");
  fs::create_directory_symlink(dir.path() / "lib", dir.path() / "lib/show/up");          // a loop
  fs::create_directory_symlink(dir.path() / "lib/show", dir.path() / "lib/show/again");  // another
  fs::create_symlink(dir.path() / "real.mkv", dir.path() / "lib/link.mkv");
  fs::create_symlink(dir.path() / "nowhere", dir.path() / "lib/dangling.mkv");
  const auto files = expand_cli_inputs({dir.path() / "lib"});
  EXPECT_EQ(relative(dir, files), (std::vector<std::string>{"lib/link.mkv", "lib/show/e1.mkv"}));
}

TEST(ExpandCliInputs, NonUtf8NamesAreKeptAsTheirBytes) {
  TempDir dir;
  // Invalid UTF-8 is never "hidden", even after a leading dot.
  const std::string odd = std::string("caf\xE9.mkv");
  const std::string odd_dot = std::string(".\xFF");
  dir.write(odd, "");
  dir.write(odd_dot, "");
  const auto files = expand_cli_inputs({dir.path()});
  EXPECT_EQ(relative(dir, files), (std::vector<std::string>{odd_dot, odd}));
}

}  // namespace
}  // namespace reelwright::files
