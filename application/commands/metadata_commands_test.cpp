#include <gtest/gtest.h>

#include "application/runtime.h"
#include "tests/host/app/catalogue_clients.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/fake_catalogue.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using namespace reelwright::testing;

struct MetadataCommands : ::testing::Test {
  FakeCatalogue tvmaze{{
      {"/search/shows?q=Lost", ok(R"([{"score":0.9,"show":{"id":123,"name":"Lost"}}])")},
      {"/shows/123/episodes",
       ok(R"([{"season":1,"number":1,"name":"Pilot","airdate":"2004-09-22"},)"
          R"({"season":1,"number":2,"name":"Two","airdate":null}])")},
  }};
  TempDir tmp;
  Runtime runtime;
  AppHandle app{
      .runtime = &runtime, .config_dir = tmp.str() + "/cfg", .data_dir = tmp.str() + "/data"};
  void SetUp() override { app.catalogue.tvmaze = tvmaze.url(); }
  void settings(const std::string& json) { tmp.write("cfg/settings.json", json); }
};

TEST_F(MetadataCommands, FetchWithoutCredentialFailsEveryItemWithoutRequests) {
  auto a = call_command(
      app, "fetch_metadata",
      R"({"items":[{"id":"a","seriesQuery":"Lost","season":1,"episode":1},["a","x",2,3]]})");
  ASSERT_TRUE(a.ok) << a.json;
  const std::string failed =
      R"({"status":"failed","error":"No TMDB API token configured — open Settings to add one."})";
  EXPECT_EQ(a.json,
            R"([{"id":"a","outcome":)" + failed + R"(},{"id":"a","outcome":)" + failed + "}]");
  settings(R"({"movie_metadata_source": "omdb", "omdb_api_key": "  "})");
  auto m =
      call_command(app, "fetch_movie_metadata", R"({"items":[{"id":"m","titleQuery":"Heat"}]})");
  EXPECT_EQ(
      m.json,
      R"([{"id":"m","outcome":{"status":"failed","error":"No OMDb API key configured — open Settings to add one."}}])");
  EXPECT_TRUE(tvmaze.targets().empty());
}

TEST_F(MetadataCommands, TvmazeBatchAndBrowse) {
  settings(R"({"tv_metadata_source": "tvmaze"})");
  auto a = call_command(app, "fetch_metadata",
                        R"({"items":[{"id":"1","seriesQuery":"Lost","season":1,"episode":2},)"
                        R"({"id":"2","seriesQuery":"Lost","season":1,"episode":9}]})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(
      a.json,
      R"([{"id":"1","outcome":{"status":"found","seriesName":"Lost","episodeTitle":"Two","airDate":null}},)"
      R"({"id":"2","outcome":{"status":"notFound"}}])");
  EXPECT_EQ(tvmaze.targets().size(), 2u);  // one series and season, looked up once

  auto b = call_command(app, "browse_episodes", R"({"seriesQuery":"  Lost ","season":1})");
  EXPECT_EQ(
      b.json,
      R"({"status":"found","seriesName":"Lost","episodes":[{"episodeNumber":1,"title":"Pilot","airDate":"2004-09-22"},{"episodeNumber":2,"title":"Two","airDate":null}]})");
  EXPECT_EQ(call_command(app, "browse_episodes", R"({"seriesQuery":"   ","season":1})").json,
            R"({"status":"failed","error":"Enter a series name to search for."})");
  EXPECT_EQ(
      call_command(app, "browse_episodes", R"({"seriesQuery":"Lost","season":2.0})").json,
      R"("invalid args `season` for command `browse_episodes`: invalid type: floating point `2.0`, expected i32")");
}

TEST_F(MetadataCommands, QueryRecordReaders) {
  struct Case {
    const char* items;
    const char* complaint;
  } cases[] = {
      {R"({})", "invalid type: map, expected a sequence"},
      {R"([{"id":"a","seriesQuery":"x","season":2147483648,"episode":1}])",
       "invalid value: integer `2147483648`, expected i32"},
      {R"([{"id":"a","seriesQuery":"x","season":null,"episode":1}])",
       "invalid type: null, expected i32"},
      {R"([{"id":"a","seriesQuery":"x","season":1}])", "missing field `episode`"},
      {R"([["a","x",1]])", "invalid length 3, expected struct FetchQuery with 4 elements"},
  };
  for (const auto& c : cases) {
    auto a = call_command(app, "fetch_metadata", std::string(R"({"items":)") + c.items + "}");
    EXPECT_EQ(a.json, std::string("\"invalid args `items` for command `fetch_metadata`: ") +
                          c.complaint + "\"");
  }
  auto movie = call_command(app, "fetch_movie_metadata", R"({"items":[["m","Heat"]]})");
  EXPECT_EQ(
      movie.json,
      R"("invalid args `items` for command `fetch_movie_metadata`: invalid length 2, expected struct MovieFetchQuery with 3 elements")");
  EXPECT_TRUE(
      call_command(app, "fetch_movie_metadata",
                   R"({"items":[["m","Heat",null],{"id":"n","titleQuery":"x","year":null}]})")
          .ok);
}

}  // namespace
}  // namespace reelwright::commands
