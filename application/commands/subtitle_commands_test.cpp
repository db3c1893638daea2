/*
 * Runs the subtitle commands against a local fake HTTP server that gives every request the same
 * one-row reply and records its target. The recorded targets show what a search puts in its URL
 * and, by their number, that a refused call sent no request.
 */
#include <gtest/gtest.h>

#include "application/runtime.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/fake_http_server.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using namespace reelwright::testing;

struct SubtitleCommands : ::testing::Test {
  FakeHttpServer server{[this](const RecordedRequest& r) {
    targets.push_back(r.target);
    return FakeReply::json(200, R"({"data":[{"attributes":{"release":"Dark.S01E02","language":"en",
      "download_count":7,"hearing_impaired":false,"hd":true,"moviehash_match":false,
      "uploader":{"name":"up"},"files":[{"file_id":42}]}}]})");
  }};
  std::vector<std::string> targets;
  TempDir tmp;
  Runtime runtime;
  AppHandle app{
      .runtime = &runtime, .config_dir = tmp.str() + "/cfg", .data_dir = tmp.str() + "/data"};
  // The key is written to the settings file and the service address is pointed at the fake server
  // before each test, so searches find a key and stay on this machine.
  void SetUp() override {
    tmp.write("cfg/settings.json", R"({"opensubtitles_api_key": "the-key"})");
    app.opensubtitles = server.url() + "/api/v1";
  }
};

TEST_F(SubtitleCommands, SearchReadsOptionalNumbersAndAnswersRows) {
  auto a = call_command(app, "search_subtitles",
                        R"({"query":"Dark","season":1,"episode":null,"language":"en"})");
  ASSERT_TRUE(a.ok) << a.json;
  // The nested reply comes out flat: "file_id" inside "files" becomes "fileId", and the uploader's
  // "name" becomes "uploader" itself.
  EXPECT_EQ(
      a.json,
      R"([{"fileId":42,"release":"Dark.S01E02","language":"en","downloadCount":7,"hearingImpaired":false,"hd":true,"moviehashMatch":false,"uploader":"up"}])");
  ASSERT_EQ(targets.size(), 1u);
  EXPECT_NE(targets[0].find("season_number=1"), std::string::npos) << targets[0];
  // A null episode is left out of the URL altogether, not sent as an empty or zero number.
  EXPECT_EQ(targets[0].find("episode_number"), std::string::npos) << targets[0];

  auto negative =
      call_command(app, "search_subtitles", R"({"query":"Dark","season":-1,"language":"en"})");
  EXPECT_EQ(
      negative.json,
      R"("invalid args `season` for command `search_subtitles`: invalid value: integer `-1`, expected u32")");
  // Still one target, the first search's: the bad season was refused before any request.
  EXPECT_EQ(targets.size(), 1u);
}

TEST_F(SubtitleCommands, DownloadArgumentsAndFailuresAreRejections) {
  auto bad = call_command(app, "download_subtitle",
                          R"({"fileId":1.0,"videoPath":"/x/a.mkv","language":"en"})");
  EXPECT_EQ(
      bad.json,
      R"("invalid args `fileId` for command `download_subtitle`: invalid type: floating point `1.0`, expected u64")");
  // No login stored: the service is never asked, the text is the answer.
  auto no_login = call_command(app, "download_subtitle",
                               R"({"fileId":0,"videoPath":"/x/a.mkv","language":"en"})");
  EXPECT_FALSE(no_login.ok);
  EXPECT_NE(no_login.json.find("first"), std::string::npos) << no_login.json;
  // Covers both calls above: neither the bad file id nor the missing login led to a request.
  EXPECT_TRUE(targets.empty());
}

}  // namespace
}  // namespace reelwright::commands
