#include "core/files/path_compare.h"

#include <gtest/gtest.h>

namespace reelwright::files {
namespace {

TEST(SamePath, ComparesComponentsNotSpelling) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"/d/a.mkv", "/d/a.mkv", true},  {"/d//a.mkv", "/d/./a.mkv", true},
      {"/d/a.mkv/", "/d/a.mkv", true}, {"d/a.mkv", "d/a.mkv", true},
      {"/d/a.mkv", "/d/A.mkv", false}, {"/d/a.mkv", "d/a.mkv", false},
      {"./a.mkv", "a.mkv", false},     {"/d/../a", "/a", false},
      {"/d/a", "/d/a/b", false},       {"", "", true},
      {".", "./.", true},              {"/", "//", true},
      {"a/b", "/a/b", false},          {"./a", "/a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    EXPECT_EQ(same_path(c.b, c.a), c.same) << c.b << " vs " << c.a;
    EXPECT_EQ(path_key(c.a) == path_key(c.b), c.same) << c.a << " vs " << c.b;
  }
}

}  // namespace
}  // namespace reelwright::files
