/*
 * Tests batch lookups from item to row, and the SeasonCache beneath them, against a scripted TMDB
 * catalogue. The lookup tests start from a fresh lost_catalogue(), check the rows or cache
 * entries, and use the recorded requests to show which lookups were shared. The remaining tests
 * cover the fail-all path and the JSON text, which need no catalogue, and the hand-over of rows
 * from a Runtime task.
 */
#include "application/metadata/tv_batch.h"

#include <gtest/gtest.h>

#include <future>

#include "application/metadata/season_cache.h"
#include "application/runtime.h"
#include "tests/host/app/catalogue_clients.h"
#include "tests/host/fake_catalogue.h"

namespace reelwright::metadata {
namespace {

using testing::FakeCatalogue;
using testing::FakeReply;
using Targets = std::vector<std::string>;

using testing::ok;
using testing::omdb_at;
using testing::tmdb_at;
using testing::tvmaze_at;

// "Lost" (id 1) with seasons 1 and 2; "lost" searches find the same show.
FakeCatalogue lost_catalogue() {
  // A target that is not in this table is answered with status 404 and the body {}, which
  // KeysCompareQueriesExactly relies on. Episode number 2 appears twice in season 1 to test which
  // one is chosen.
  return FakeCatalogue({
      {"/3/search/tv?query=Lost", ok(R"({"results":[{"id":1,"name":"Lost"}]})")},
      {"/3/search/tv?query=lost", ok(R"({"results":[{"id":1,"name":"Lost"}]})")},
      {"/3/search/tv?query=Nothing", ok(R"({"results":[]})")},
      {"/3/search/tv?query=Broken", FakeReply::json(500, "oops")},
      {"/3/tv/1/season/1",
       ok(R"({"episodes":[{"episode_number":1,"name":"Pilot","air_date":"2004-09-22"},)"
          R"({"episode_number":2,"name":"Second","air_date":null},)"
          R"({"episode_number":2,"name":"Second again","air_date":"x"}]})")},
      {"/3/tv/1/season/2", ok(R"({"episodes":[{"episode_number":1,"name":"S2 Pilot"}]})")},
  });
}

TEST(FetchMetadataBatch, MixedItemsInItemOrderWithOneLookupPerKey) {
  FakeCatalogue tmdb = lost_catalogue();
  // Seven items hold four keys: a, c and e share Lost season 1, b and f share Broken season 1, and
  // d and g stand alone. The two found seasons cost two requests each and the two failures one
  // each, six in all. "g" searches for Lost again because a cached entry covers series and season
  // together.
  auto rows = fetch_metadata_batch(tmdb_at(tmdb), {
                                                      {"a", "Lost", 1, 2},
                                                      {"b", "Broken", 1, 1},
                                                      {"c", "Lost", 1, 9},
                                                      {"d", "Nothing", 1, 1},
                                                      {"e", "Lost", 1, 1},
                                                      {"f", "Broken", 1, 2},
                                                      {"g", "Lost", 2, 1},
                                                  });
  const std::vector<EpisodeFetchResult> expected = {
      {"a", EpisodeFound{"Lost", "Second", std::nullopt}},  // the first of two episodes 2
      {"b", LookupFailed{"TMDB API error (status 500): oops"}},
      {"c", NotFound{}},
      {"d", LookupFailed{"no TMDB match for \"Nothing\""}},  // no match is a failure
      {"e", EpisodeFound{"Lost", "Pilot", "2004-09-22"}},
      {"f", LookupFailed{"TMDB API error (status 500): oops"}},
      {"g", EpisodeFound{"Lost", "S2 Pilot", std::nullopt}},
  };
  EXPECT_EQ(rows, expected);
  // The failed search is not repeated for "f"; season 2 is a lookup of its own.
  EXPECT_EQ(tmdb.targets(),
            (Targets{"/3/search/tv?query=Lost", "/3/tv/1/season/1", "/3/search/tv?query=Broken",
                     "/3/search/tv?query=Nothing", "/3/search/tv?query=Lost", "/3/tv/1/season/2"}));
}

TEST(FetchMetadataBatch, ASeasonOfFilesCostsOneRequestPair) {
  FakeCatalogue tmdb = lost_catalogue();
  std::vector<FetchQuery> items;
  // The listing has only episodes 1 and 2, so most of these rows are not found. That does not
  // matter here: the test is about the ids and the requests.
  for (int e = 1; e <= 10; ++e) items.push_back({"file" + std::to_string(e), "Lost", 1, e});
  auto rows = fetch_metadata_batch(tmdb_at(tmdb), std::move(items));
  // Fatal on failure, because the loop below indexes ten rows.
  ASSERT_EQ(rows.size(), 10u);
  for (int e = 1; e <= 10; ++e) EXPECT_EQ(rows[e - 1].id, "file" + std::to_string(e));
  EXPECT_EQ(tmdb.targets(), (Targets{"/3/search/tv?query=Lost", "/3/tv/1/season/1"}));
}

TEST(FetchMetadataBatch, KeysCompareQueriesExactly) {
  FakeCatalogue tmdb = lost_catalogue();
  auto rows = fetch_metadata_batch(
      tmdb_at(tmdb), {{"1", "Lost", 1, 1}, {"2", "lost", 1, 1}, {"3", " Lost", 1, 1}});
  // Both spellings find the same show, so the outcomes are equal, yet each spelling is a key of
  // its own.
  EXPECT_EQ(rows[0].outcome, rows[1].outcome);
  EXPECT_EQ(rows[2].outcome, (EpisodeLookupOutcome{LookupFailed{
                                 "TMDB API error (status 404): {}"}}));  // " Lost" is sent as is
  // Two requests for each spelling that was found, and one for " Lost", whose search failed before
  // a season could be asked for.
  EXPECT_EQ(tmdb.targets(),
            (Targets{"/3/search/tv?query=Lost", "/3/tv/1/season/1", "/3/search/tv?query=lost",
                     "/3/tv/1/season/1", "/3/search/tv?query=+Lost"}));
}

TEST(FetchMetadataBatch, EmptyBatchSendsNothing) {
  FakeCatalogue tmdb = lost_catalogue();
  EXPECT_TRUE(fetch_metadata_batch(tmdb_at(tmdb), {}).empty());
  // Building the client sends nothing; a request needs an item to look up.
  EXPECT_TRUE(tmdb.targets().empty());
}

TEST(SeasonCache, KeepsListingsAndFailuresWithoutAskingAgain) {
  FakeCatalogue tmdb = lost_catalogue();
  const web::TvLookupClient client = tmdb_at(tmdb);
  SeasonCache cache;
  // find only consults the cache: it gives null for an unknown key and makes no request, as the
  // final count of three confirms.
  EXPECT_EQ(cache.find("Lost", 1), nullptr);
  // Held as references so that the address checks below can show that a repeated lookup returns
  // the stored entry itself, and that adding "Broken" did not move the entry for "Lost".
  const Result<SeasonListing>& first = cache.lookup(client, "Lost", 1);
  const Result<SeasonListing>& failed = cache.lookup(client, "Broken", 1);
  EXPECT_EQ(&cache.lookup(client, "Lost", 1), &first);
  EXPECT_EQ(&cache.lookup(client, "Broken", 1), &failed);
  // Fatal on failure, because the next line reads the listing through the result.
  ASSERT_TRUE(first);
  EXPECT_EQ(first->episodes.size(), 3u);
  EXPECT_EQ(failed.error(), "TMDB API error (status 500): oops");
  EXPECT_EQ(cache.find("Lost", 1), &first);
  EXPECT_EQ(cache.size(), 2u);
  // Two requests for "Lost" and one for "Broken"; the repeated lookups and both find calls added
  // none.
  EXPECT_EQ(tmdb.targets().size(), 3u);
}

TEST(FailAllEpisodeItems, EveryItemFailsWithTheMessage) {
  const std::string message = "No OMDb API key configured \u2014 open Settings to add one.";
  // Items x and z differ only in their id, and each still gets its own row. No client is passed
  // in, so no request is possible.
  auto rows =
      fail_all_episode_items({{"x", "A", 1, 1}, {"y", "B", 2, 2}, {"z", "A", 1, 1}}, message);
  EXPECT_EQ(rows, (std::vector<EpisodeFetchResult>{{"x", LookupFailed{message}},
                                                   {"y", LookupFailed{message}},
                                                   {"z", LookupFailed{message}}}));
}

TEST(EpisodeFetchResult, JsonForms) {
  // The conversion finds the to_json overloads through the element type. ordered_json keeps keys
  // in the order they were written, which lets the whole text be compared; plain nlohmann::json
  // would sort them.
  nlohmann::ordered_json rows = std::vector<EpisodeFetchResult>{
      {"/tv/a.mkv", EpisodeFound{"Lost", "Pilot", "2004-09-22"}},
      {"/tv/b.mkv", EpisodeFound{"Lost", "Two", std::nullopt}},
      {"/tv/c.mkv", NotFound{}},
      {"/tv/d.mkv", LookupFailed{"no TMDB match for \"X\""}},
  };
  EXPECT_EQ(
      rows.dump(),
      R"([{"id":"/tv/a.mkv","outcome":{"status":"found","seriesName":"Lost",)"
      R"("episodeTitle":"Pilot","airDate":"2004-09-22"}},)"
      R"({"id":"/tv/b.mkv","outcome":{"status":"found","seriesName":"Lost",)"
      R"("episodeTitle":"Two","airDate":null}},)"
      R"({"id":"/tv/c.mkv","outcome":{"status":"notFound"}},)"
      R"({"id":"/tv/d.mkv","outcome":{"status":"failed","error":"no TMDB match for \"X\""}}])");
}

TEST(SpawnMetadataBatch, RunsAsATaskAndHandsOverTheRows) {
  FakeCatalogue tmdb = lost_catalogue();
  Runtime runtime(2, 1);
  // The callback runs on a worker thread, so the promise carries the rows back to this one.
  std::promise<std::vector<EpisodeFetchResult>> answer;
  spawn_metadata_batch(
      runtime, tmdb_at(tmdb), {{"a", "Lost", 1, 1}},
      [&](std::vector<EpisodeFetchResult> rows) { answer.set_value(std::move(rows)); });
  // get() blocks until the callback has delivered, so the test needs no sleep or polling.
  EXPECT_EQ(answer.get_future().get(),
            (std::vector<EpisodeFetchResult>{{"a", EpisodeFound{"Lost", "Pilot", "2004-09-22"}}}));
}

}  // namespace
}  // namespace reelwright::metadata
