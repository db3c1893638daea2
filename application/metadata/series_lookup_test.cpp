/*
 * Checks how a series name becomes one season's episode list, using scripted catalogues that stand
 * in for TMDB, TVmaze and OMDb. Each lookup test gives a FakeCatalogue its replies by exact
 * request target, runs fetch_series_episodes through a client pointed at it, and compares the
 * listing or the error text. Several also compare targets(), which pins the number or order of
 * requests. The ranking rule and the JSON form of an episode are tested directly, without a
 * catalogue.
 */
#include "application/metadata/series_lookup.h"

#include <gtest/gtest.h>

#include "application/metadata/ranking.h"
#include "core/similarity/similarity.h"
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

// Scores of exactly the bound and just below it: Dice over bigrams gives
// 2*7/(7+33) = 0.35 and 2*7/(7+34) < 0.35.
constexpr std::string_view kQuery = "abcdefgh";
// 34 characters make 33 bigrams, and the query's 7 are all among them, so the score is 14/40.
constexpr std::string_view kAtBound = "abcdefghijklmnopqrstuvwxyz01234567";
// One more character adds a bigram the query lacks: 14/41 is about 0.341.
constexpr std::string_view kBelowBound = "abcdefghijklmnopqrstuvwxyz012345678";

TEST(BestCandidate, RankingRule) {
  // Checks the sample strings first: if the scoring or the threshold changed, the bound cases
  // below would no longer sit on the bound. The comparison is exact, with no tolerance.
  ASSERT_EQ(similarity::similarity_score(kQuery, kAtBound), kMatchThreshold);
  ASSERT_LT(similarity::similarity_score(kQuery, kBelowBound), kMatchThreshold);
  struct Case {
    std::string_view query;
    std::vector<std::string_view> texts;
    // Index into texts; empty when no text reaches the threshold.
    std::optional<std::size_t> winner;
  } cases[] = {
      {"Lost", {"Lost Girl", "Lost", "The Lost Room"}, 1},
      {"Lost", {"Lost", "Lost"}, 0},               // equal names: the first
      {"Lost", {"Lost Girl", "Lost Boys"}, 0},     // equal best scores: the first
      {"Lost", {"Lost Girl", "Lost", "LOST"}, 1},  // a later 1 does not replace a 1
      {"Lost", {"Zzz", "Lost Girl", "Lost"}, 2},   // a strictly higher score replaces
      {kQuery, {kAtBound}, 0},                     // the bound is inclusive
      {kQuery, {kBelowBound}, std::nullopt},
      {kQuery, {kBelowBound, kAtBound}, 1},
      {"Lost", {}, std::nullopt},
      {"Lost", {"Breaking Bad", "Dexter"}, std::nullopt},
  };
  // The message gives the query and the number of texts, because the line number is the same for
  // every row of the table.
  for (const auto& c : cases)
    EXPECT_EQ(best_candidate(c.query, c.texts), c.winner) << c.query << " / " << c.texts.size();
}

// The exact name is second in the reply, so simply taking the first result would go on to request
// the season of id 1.
TEST(FetchSeriesEpisodes, TmdbTakesTheBestMatchAndItsSeason) {
  FakeCatalogue tmdb({
      {"/3/search/tv?query=Lost",
       ok(R"({"results":[{"id":1,"name":"Lost Girl"},{"id":4607,"name":"Lost"},)"
          R"({"id":3,"name":"The Lost Room"}]})")},
      {"/3/tv/4607/season/1",
       ok(R"({"episodes":[{"episode_number":1,"name":"Pilot one","air_date":"2004-09-22"},)"
          R"({"episode_number":4294967298,"name":"Pilot two","air_date":""},)"
          R"({"episode_number":3,"name":"Tabula Rasa","air_date":null}]})")},
  });
  auto listing = fetch_series_episodes(tmdb_at(tmdb), "Lost", 1);
  ASSERT_TRUE(listing) << listing.error();
  // 4294967298 is 2^32 + 2 and is expected as 2: only the low 32 bits of an episode number are
  // kept. An empty air date stays an empty string, while a null one becomes nullopt.
  EXPECT_EQ(*listing, (SeasonListing{"Lost",
                                     {{1, "Pilot one", "2004-09-22"},
                                      {2, "Pilot two", ""},
                                      {3, "Tabula Rasa", std::nullopt}}}));
  EXPECT_EQ(tmdb.targets(), (Targets{"/3/search/tv?query=Lost", "/3/tv/4607/season/1"}));
}

TEST(FetchSeriesEpisodes, NoMatchQuotesTheQueryAsGivenAfterOneRequest) {
  // The outer spaces reach the request as plus signs, and the error quotes them too. "Dexter"
  // shares no bigram with the query, so a reply that does hold a series still ends as no match.
  FakeCatalogue tmdb(
      {{"/3/search/tv?query=+Lost+", ok(R"({"results":[{"id":1,"name":"Dexter"}]})")}});
  FakeCatalogue tvmaze({{"/search/shows?q=Lost", ok("[]")}});
  // This reply has no Search list. It is reported in the same no-match wording as the other
  // services, not with OMDb's own Error text.
  FakeCatalogue omdb({{"/?s=Lost&type=series&apikey=key",
                       ok(R"({"Response":"False","Error":"Series not found!"})")}});

  EXPECT_EQ(fetch_series_episodes(tmdb_at(tmdb), " Lost ", 1).error(),
            "no TMDB match for \" Lost \"");
  EXPECT_EQ(fetch_series_episodes(tvmaze_at(tvmaze), "Lost", 1).error(),
            "no TVmaze match for \"Lost\"");
  EXPECT_EQ(fetch_series_episodes(omdb_at(omdb), "Lost", 1).error(), "no OMDb match for \"Lost\"");
  // A single request each: without a winner there is no id to ask a season for.
  EXPECT_EQ(tmdb.targets().size(), 1u);
  EXPECT_EQ(tvmaze.targets().size(), 1u);
  EXPECT_EQ(omdb.targets().size(), 1u);
}

TEST(FetchSeriesEpisodes, ServiceErrorsPassThrough) {
  // The series exists but the season does not: the season's 404 is the result.
  FakeCatalogue tmdb({
      {"/3/search/tv?query=Lost", ok(R"({"results":[{"id":7,"name":"Lost"}]})")},
      {"/3/tv/7/season/9", FakeReply::json(404, R"({"status_code":34})")},
  });
  // The message carries the status and the body of the failed reply after the service's name.
  EXPECT_EQ(fetch_series_episodes(tmdb_at(tmdb), "Lost", 9).error(),
            "TMDB API error (status 404): {\"status_code\":34}");

  FakeCatalogue tvmaze({{"/search/shows?q=Lost", FakeReply::json(500, "down")}});
  EXPECT_EQ(fetch_series_episodes(tvmaze_at(tvmaze), "Lost", 1).error(),
            "TVmaze API error (status 500): down");
  // A failed search ends the lookup, with neither a retry nor an episode request.
  EXPECT_EQ(tvmaze.targets().size(), 1u);

  // The second reply is valid JSON, but Episodes has the wrong type. That is a decoding error,
  // unlike a reply with no Episodes at all, which counts as an empty season.
  FakeCatalogue omdb({
      {"/?s=Lost&type=series&apikey=key", ok(R"({"Search":[{"Title":"Lost","imdbID":"tt1"}]})")},
      {"/?i=tt1&Season=1&apikey=key", ok(R"({"Episodes":"not a list"})")},
  });
  EXPECT_EQ(fetch_series_episodes(omdb_at(omdb), "Lost", 1).error(),
            "network error talking to OMDb: error decoding response body");
}

// The TVmaze request names only the show, so the season has to be picked out of a reply that
// covers several.
TEST(FetchSeriesEpisodes, TvmazeKeepsTheNumberedEpisodesOfTheSeason) {
  FakeCatalogue tvmaze({
      {"/search/shows?q=lost", ok(R"([{"score":0.9,"show":{"id":123,"name":"Lost"}}])")},
      {"/shows/123/episodes",
       ok(R"([{"season":1,"number":1,"name":"Pilot","airdate":"2004-09-22"},)"
          R"({"season":1,"number":null,"name":"Special","airdate":"2004-12-01"},)"
          R"({"season":2,"number":1,"name":"Man of Science","airdate":null}])")},
  });
  auto s1 = fetch_series_episodes(tvmaze_at(tvmaze), "lost", 1);
  ASSERT_TRUE(s1) << s1.error();
  // The special is dropped because its number is null, and "Man of Science" because it belongs to
  // season 2. The series name is the catalogue's "Lost", not the query's "lost".
  EXPECT_EQ(*s1, (SeasonListing{"Lost", {{1, "Pilot", "2004-09-22"}}}));
  auto s5 = fetch_series_episodes(tvmaze_at(tvmaze), "lost", 5);
  ASSERT_TRUE(s5) << s5.error();
  // A season without episodes is a success with an empty list, so it can be told from a failed
  // lookup.
  EXPECT_EQ(*s5, (SeasonListing{"Lost", {}}));
  // The second call repeats both requests: fetch_series_episodes keeps nothing between calls.
  EXPECT_EQ(tvmaze.targets(), (Targets{"/search/shows?q=lost", "/shows/123/episodes",
                                       "/search/shows?q=lost", "/shows/123/episodes"}));
}

TEST(FetchSeriesEpisodes, OmdbReadsEpisodeTextsAndReleaseDates) {
  FakeCatalogue omdb({
      {"/?s=Lost&type=series&apikey=key",
       ok(R"({"Search":[{"Title":"Lost","imdbID":"tt0411008"}],"Response":"True"})")},
      {"/?i=tt0411008&Season=1&apikey=key",
       ok(R"({"Episodes":[{"Title":"Pilot","Episode":"01","Released":"22 Sep 2004"},)"
          R"({"Title":"Bad","Episode":"7a","Released":"1 Jan 2005"},)"
          R"({"Title":"Undated","Episode":"+3","Released":"N/A"},)"
          R"({"Title":"Absent","Episode":"4"}]})")},
      {"/?i=tt0411008&Season=2&apikey=key", ok(R"({"Response":"False"})")},
  });
  auto s1 = fetch_series_episodes(omdb_at(omdb), "Lost", 1);
  ASSERT_TRUE(s1) << s1.error();
  // "01" is read as 1 and "+3" as 3, but "7a" is not wholly a number, so that episode is left out.
  // "22 Sep 2004" is rewritten as 2004-09-22; "N/A" and a missing Released both give nullopt.
  EXPECT_EQ(*s1, (SeasonListing{"Lost",
                                {{1, "Pilot", "2004-09-22"},
                                 {3, "Undated", std::nullopt},
                                 {4, "Absent", std::nullopt}}}));
  auto s2 = fetch_series_episodes(omdb_at(omdb), "Lost", 2);
  ASSERT_TRUE(s2) << s2.error();
  EXPECT_EQ(*s2, (SeasonListing{"Lost", {}}));
}

TEST(EpisodeInfo, JsonForm) {
  std::string text;
  // append_json adds to the text it is given, so the two objects end up back to back without a
  // separator.
  append_json(text, {-1, "Pi\"lot\n", "2004-09-22"});
  // The lone byte FF is not valid UTF-8 and comes out as U+FFFD, the bytes EF BF BD. The number is
  // the largest that 32 signed bits can hold.
  append_json(text, {2147483647, "T\xFFwo", std::nullopt});
  EXPECT_EQ(text, R"({"episodeNumber":-1,"title":"Pi\"lot\n","airDate":"2004-09-22"})"
                  "{\"episodeNumber\":2147483647,\"title\":\"T\xEF\xBF\xBDwo\",\"airDate\":null}");
}

}  // namespace
}  // namespace reelwright::metadata
