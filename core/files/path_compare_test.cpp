/*
 * Runs tables of path pairs through the text comparison and the on-disk one, each pair in both
 * orders since the answer must be symmetric. The first table needs no disk, while the second needs
 * its files and links created before any pair is compared.
 */
#include "core/files/path_compare.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/temp_dir.h"

namespace reelwright::files {
namespace {

TEST(SamePath, ComparesComponentsNotSpelling) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/d/a.mkv", "/d/a.mkv", true},
      {"/d//a.mkv", "/d/./a.mkv", true},
      {"/d/a.mkv/", "/d/a.mkv", true},
      {"d/a.mkv", "d/a.mkv", true},
      {"/d/a.mkv", "/d/A.mkv", false},
      {"/d/a.mkv", "d/a.mkv", false},
      {"./a.mkv", "a.mkv", false},
      {"/d/../a", "/a", false},
      {"/d/a", "/d/a/b", false},
      {"", "", true},
      {".", "./.", true},
      {"/", "//", true},
      {"a/b", "/a/b", false},
      {"./a", "/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
    // Keys must differ for unequal rows too: "./a" keeps the key "./a" and "/a" keeps "/a".
    EXPECT_EQ(path_key(c.a) == path_key(c.b), c.same) << c.a << " vs " << c.b;
  }
}

TEST(MatchEntries, TellsOneEntryFromLinksAndSecondNames) {
  namespace fs = std::filesystem;
  testing::TempDir dir;
  dir.write("in/a", "A");
  dir.write("in/one", "1");
  // Gives in/a a link count of 2, taking its pairs past the early SameEntry return that in/one,
  // with one link, stops at.
  fs::create_hard_link(dir.path() / "in/a", dir.path() / "in/second");
  // Resolves from in/ to in/a, yet the pair is Distinct because the link's own identity is
  // compared.
  fs::create_symlink("a", dir.path() / "in/link");
  // Folder identity follows links, so alias/a and in/a match by name and folder without a listing.
  fs::create_directory_symlink("in", dir.path() / "alias");
  struct Case {
    const char* a;
    const char* b;
    EntryMatch match;
  };
  const Case cases[] = {
      {"in/one", "in//one", EntryMatch::SameEntry},
      // A name with a second name elsewhere, reached through another folder spelling.
      {"in/a", "alias/a", EntryMatch::SameEntry},
      {"in/a", "in/second", EntryMatch::OtherName},
      {"alias/a", "in/second", EntryMatch::OtherName},
      {"in/a", "in/link", EntryMatch::Distinct},
      {"in/a", "in/one", EntryMatch::Distinct},
      {"in/a", "in/missing", EntryMatch::Distinct},
  };
  for (const auto& c : cases) {
    const std::string a = dir.str() + "/" + c.a, b = dir.str() + "/" + c.b;
    EXPECT_EQ(match_entries(a, b), c.match) << c.a << " vs " << c.b;
    EXPECT_EQ(match_entries(b, a), c.match) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace reelwright::files
