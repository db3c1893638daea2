/*
 * Runs the guess commands through the command harness and compares their whole JSON answers: first
 * file names that yield a record or null, then a bad argument and misspelt command names. The app
 * is a bare AppHandle without settings or runtime, since a guess depends on the file name alone.
 */
#include <gtest/gtest.h>

#include "tests/host/app/command_harness.h"

namespace reelwright::commands {
namespace {

using testing::call_command;

TEST(GuessCommands, AnswerRecordsOrNull) {
  AppHandle app;
  struct Case {
    const char* command;
    const char* args;
    // Compared as exact text, so key order and written nulls count. With no year to split at, the
    // extension stays in the title: "Some Movie.mkv" gives "Some Movie mkv".
    const char* json;
  } cases[] = {
      {"guess_episode", R"({"filename":"Show.Name.S01E02.720p.mkv"})",
       R"({"seriesName":"Show Name","season":1,"episode":2})"},
      {"guess_episode", R"({"filename":"Holiday Video.mkv"})", "null"},
      {"guess_movie", R"({"filename":"Some Movie.mkv"})",
       R"({"title":"Some Movie mkv","year":null})"},
      {"guess_release_info", R"({"filename":"Holiday Video.mkv"})", "null"},
      {"guess_release_info", R"({"filename":"Movie.2010.1080p.BluRay.x264-GRP.mkv"})",
       R"({"resolution":"1080p","source":"BluRay","videoCodec":"x264","audioCodec":null,"group":"GRP"})"},
  };
  for (const auto& c : cases) {
    auto a = call_command(app, c.command, c.args);
    EXPECT_TRUE(a.handled && a.ok) << c.command << " " << c.args;
    EXPECT_EQ(a.json, c.json) << c.command << " " << c.args;
    EXPECT_EQ(a.answers, 1);
  }
}

TEST(GuessCommands, ArgumentsAndNames) {
  AppHandle app;
  auto a = call_command(app, "guess_movie", R"({"filename":null})");
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(
      a.json,
      R"("invalid args `filename` for command `guess_movie`: invalid type: null, expected a string")");
  // Command names match exactly; a capital or a trailing space leaves the call unhandled, unlike
  // the handled call above that answers an error.
  EXPECT_FALSE(call_command(app, "Guess_movie", R"({"filename":"x"})").handled);
  EXPECT_FALSE(call_command(app, "guess_movie ", R"({"filename":"x"})").handled);
}

}  // namespace
}  // namespace reelwright::commands
