/*
 * Checks how one script line becomes a dialog's answer, calling the two parsing functions
 * directly, without a service or a script file.
 */
#include "application/shell/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace reelwright::shell {
namespace {

using Paths = std::vector<std::string>;

TEST(ScriptedDialogsTest, PickLinesGivePathsAndAnythingElseCancels) {
  // An empty list, a wrong shape and malformed text all compare equal to no paths, since callers
  // cannot tell them apart.
  const struct {
    const char* line;
    Paths paths;
  } cases[] = {
      {R"({"paths": ["/a/x.mkv", "/b"]})", {"/a/x.mkv", "/b"}},
      {R"({"paths": []})", {}},
      {R"({"paths": ["/a", 3]})", {}},
      {R"({"paths": "/a"})", {}},
      {R"({"path": "/a"})", {}},
      {R"(["/a"])", {}},
      {"not json", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(scripted_picks(c.line), c.paths) << c.line;
}

TEST(ScriptedDialogsTest, SaveLinesGiveAPathAndAnythingElseCancels) {
  // The key "paths" is no substitute for "path", even with a single entry.
  const struct {
    const char* line;
    std::optional<std::string> path;
  } cases[] = {
      {R"({"path": "/tmp/out.sfv"})", "/tmp/out.sfv"},
      {R"({"path": null})", std::nullopt},
      {R"({"path": 7})", std::nullopt},
      {R"({"paths": ["/tmp/out.sfv"]})", std::nullopt},
      {"{", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(scripted_save(c.line), c.path) << c.line;
}

}  // namespace
}  // namespace reelwright::shell
