/*
 * Runs the metadata commands against a fake TVmaze and settings kept in a temporary directory,
 * comparing the JSON they answer. The fixture points the app at the fake, and a test writes its
 * settings before the call that needs them, because the commands load them afresh each time. The
 * tests go from missing credentials through batch and browse lookups to a season of megabytes
 * answered in pieces, and end with the complaints about malformed query records.
 */
#include <gtest/gtest.h>

#include <string>

#include "application/runtime.h"
#include "core/json/json.h"
#include "tests/host/app/catalogue_clients.h"
#include "tests/host/app/command_harness.h"
#include "tests/host/fake_catalogue.h"
#include "tests/host/temp_dir.h"

namespace reelwright::commands {
namespace {

using namespace reelwright::testing;

// Declaration order matters: app takes the runtime's address and builds its paths from tmp, so
// both must be constructed before it.
struct MetadataCommands : ::testing::Test {
  // The two requests of one lookup: the search gives show id 123, and that id leads to the episode
  // list.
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
  // Writes into app.config_dir, so it may be called again midway through a test and the next
  // command sees the new settings.
  void settings(const std::string& json) { tmp.write("cfg/settings.json", json); }
};

TEST_F(MetadataCommands, FetchWithoutCredentialFailsEveryItemWithoutRequests) {
  // No settings are written yet, and the default TV source asks for a TMDB token. The second item
  // is an array, read by position as id, series, season and episode. Both items carry the id "a"
  // and still get a row each, in order.
  auto a = call_command(
      app, "fetch_metadata",
      R"({"items":[{"id":"a","seriesQuery":"Lost","season":1,"episode":1},["a","x",2,3]]})");
  ASSERT_TRUE(a.ok) << a.json;
  const std::string failed =
      R"({"status":"failed","error":"No TMDB API token configured — open Settings to add one."})";
  EXPECT_EQ(a.json,
            R"([{"id":"a","outcome":)" + failed + R"(},{"id":"a","outcome":)" + failed + "}]");
  // A key of nothing but spaces counts as no key at all.
  settings(R"({"movie_metadata_source": "omdb", "omdb_api_key": "  "})");
  auto m =
      call_command(app, "fetch_movie_metadata", R"({"items":[{"id":"m","titleQuery":"Heat"}]})");
  EXPECT_EQ(
      m.json,
      R"([{"id":"m","outcome":{"status":"failed","error":"No OMDb API key configured — open Settings to add one."}}])");
  // A missing credential fails the items before any batch is spawned, so no request goes out.
  EXPECT_TRUE(tvmaze.targets().empty());
}

TEST_F(MetadataCommands, TvmazeBatchAndBrowse) {
  settings(R"({"tv_metadata_source": "tvmaze"})");
  // The season holds episodes 1 and 2 only, so episode 9 is notFound in its own row while the call
  // as a whole succeeds.
  auto a = call_command(app, "fetch_metadata",
                        R"({"items":[{"id":"1","seriesQuery":"Lost","season":1,"episode":2},)"
                        R"({"id":"2","seriesQuery":"Lost","season":1,"episode":9}]})");
  ASSERT_TRUE(a.ok) << a.json;
  EXPECT_EQ(
      a.json,
      R"([{"id":"1","outcome":{"status":"found","seriesName":"Lost","episodeTitle":"Two","airDate":null}},)"
      R"({"id":"2","outcome":{"status":"notFound"}}])");
  EXPECT_EQ(tvmaze.targets().size(), 2u);  // one series and season, looked up once

  // The spaces must be trimmed before the search, since the fake knows only the query "Lost".
  auto b = call_command(app, "browse_episodes", R"({"seriesQuery":"  Lost ","season":1})");
  EXPECT_EQ(
      b.json,
      R"({"status":"found","seriesName":"Lost","episodes":[{"episodeNumber":1,"title":"Pilot","airDate":"2004-09-22"},{"episodeNumber":2,"title":"Two","airDate":null}]})");
  EXPECT_EQ(call_command(app, "browse_episodes", R"({"seriesQuery":"   ","season":1})").json,
            R"({"status":"failed","error":"Enter a series name to search for."})");
  // 2.0 is a whole number but written as a floating point, which the i32 reader refuses. This
  // rejects the call, where the blank name above is an ordinary answer with a failed status.
  EXPECT_EQ(
      call_command(app, "browse_episodes", R"({"seriesQuery":"Lost","season":2.0})").json,
      R"("invalid args `season` for command `browse_episodes`: invalid type: floating point `2.0`, expected i32")");
}

TEST_F(MetadataCommands, ALongSeasonIsAnsweredAsItsListIsReadAndCutInItsEpisodes) {
  settings(R"({"tv_metadata_source": "tvmaze"})");
  // Megabytes of two seasons and specials, as the list is given.
  std::string list = "[";
  // The season 1 episodes as the answer should write them, built beside the catalogue's list from
  // the same values.
  std::string episodes;
  int count = 0;
  for (int i = 0; list.size() < (std::size_t{4} << 20); ++i) {
    // Every fourth entry goes to season 2, and numbers ending in 5 become specials without a
    // number. So 3 is in the wrong season, 5 is a special, and 6 is kept but has no date.
    const int season = i % 4 == 3 ? 2 : 1;
    const bool numbered = i % 10 != 5;
    const bool dated = i % 6 != 0;
    if (i > 0) list += ',';
    // The name holds quotes, a comma and brackets, so a cut placed by looking for those characters
    // would land inside a string. The escaped slash comes back plain.
    list += R"({"id":)" + std::to_string(i) + R"(,"season":)" + std::to_string(season) +
            R"(,"number":)" + (numbered ? std::to_string(i) : "null") +
            R"(,"name":"N\u00e9 [\"x\", \/] )" + std::to_string(i) + R"(","airdate":)" +
            (dated ? R"("2010-01-01")" : "null") + "}";
    if (season != 1 || !numbered) continue;
    // The comma depends on the episodes kept, not on i, as skipped entries must leave no gap.
    if (count++ > 0) episodes += ',';
    episodes += R"({"episodeNumber":)" + std::to_string(i) + R"(,"title":"N\u00e9 [\"x\", /] )" +
                std::to_string(i) + R"(","airDate":)" + (dated ? R"("2010-01-01")" : "null") + "}";
  }
  list += "]";
  // The second show's list lacks only its closing bracket, so the fault appears after all its
  // episodes have been read.
  FakeCatalogue long_show{{
      {"/search/shows?q=Long", ok(R"([{"score":0.9,"show":{"id":7,"name":"Long, [Show]"}}])")},
      {"/shows/7/episodes", ok(list)},
      {"/search/shows?q=Broken", ok(R"([{"score":0.9,"show":{"id":8,"name":"Broken"}}])")},
      {"/shows/8/episodes", ok(list.substr(0, list.size() - 1))},
  }};
  app.catalogue.tvmaze = long_show.url();

  auto b = call_command(app, "browse_episodes", R"({"seriesQuery":"Long","season":1})");
  const std::string head = R"({"status":"found","seriesName":"Long, [Show]","episodes":)";
  // JSON text written as the episodes were read: \u00e9 is written as its
  // bytes, as the page's reader reads either.
  std::string expected = head + "[" + episodes + "]}";
  // Each six-character escape becomes the two UTF-8 bytes of the letter; the loop ends because the
  // replacement holds no escape.
  for (std::size_t at; (at = expected.find("\\u00e9")) != std::string::npos;)
    expected.replace(at, 6, "\xC3\xA9");
  // Fatal on a mismatch, because the cuts below are offsets into this very text.
  ASSERT_EQ(b.json, expected);
  // Cut in its episodes: the list's bracket, then commas between episodes.
  ASSERT_GE(b.cuts.size(), 3u);
  // The first cut is where the list's opening bracket stands, just past the head.
  EXPECT_EQ(b.cuts[0], head.size());
  std::size_t from = head.size() + 1, read = 0;
  for (std::size_t k = 1; k <= b.cuts.size(); ++k) {
    // The last piece has no cut after it and ends before the closing "]}", two bytes from the end.
    const std::size_t to = k < b.cuts.size() ? b.cuts[k] : b.json.size() - 2;
    // Wrapped in brackets, each piece must parse as a list by itself, which fails if a cut falls
    // inside an episode.
    auto piece = json::parse("[" + b.json.substr(from, to - from) + "]");
    ASSERT_TRUE(piece) << k;
    read += piece->items.size();
    // Steps over the comma at the cut.
    from = to + 1;
  }
  // The pieces together hold every kept episode once, none lost or read twice.
  EXPECT_EQ(read, static_cast<std::size_t>(count));

  // A list that breaks off after megabytes answers no part of it.
  EXPECT_EQ(
      call_command(app, "browse_episodes", R"({"seriesQuery":"Broken","season":1})").json,
      R"({"status":"failed","error":"network error talking to TVmaze: error decoding response body"})");
}

// A record may be an object or an array, and an array must have its full length. 2147483648 is one
// above the largest i32.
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
  // In an array the year has to be present even when null. Only ok is checked: without a
  // credential each row is a failure, yet the call succeeds.
  EXPECT_TRUE(
      call_command(app, "fetch_movie_metadata",
                   R"({"items":[["m","Heat",null],{"id":"n","titleQuery":"x","year":null}]})")
          .ok);
}

}  // namespace
}  // namespace reelwright::commands
