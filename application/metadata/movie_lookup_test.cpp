/*
 * Checks movie lookups against canned HTTP answers and, where it matters, the exact requests made
 * to get them. Each fake catalogue maps request targets to replies and logs what was asked, and
 * the client under test is pointed at it, so query encoding, ranking and error texts are exercised
 * together. Single lookups come first, for TMDB and then OMDb, and the batch test builds on them.
 * The remaining tests cover rows made without a request, their JSON form, and delivery through a
 * runtime task.
 */
#include "application/metadata/movie_lookup.h"

#include <gtest/gtest.h>

#include <future>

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

// The lower-case query scores the same against both entries titled "The Matrix", so the earlier
// one, at index 1, wins and its 1999 date comes back. It replaces "The Matrix Reloaded" at index 0
// because its score is strictly higher.
TEST(LookupMovie, TmdbRanksTitlesAndKeepsTheReleaseDateAsGiven) {
  // Targets are matched in encoded form: a space becomes "+", even at the ends of " Heat ", and
  // the year is passed on unchecked, -5 included. An empty release_date is kept as a value, while
  // a null or absent one gives no date.
  FakeCatalogue tmdb({
      {"/3/search/movie?query=the+matrix",
       ok(R"({"results":[{"id":1,"title":"The Matrix Reloaded","release_date":"2003-05-15"},)"
          R"({"id":2,"title":"The Matrix","release_date":"1999-03-31"},)"
          R"({"id":3,"title":"The Matrix","release_date":"2021-01-01"}]})")},
      {"/3/search/movie?query=Heat&primary_release_year=1995",
       ok(R"({"results":[{"id":9,"title":"Heat","release_date":""}]})")},
      {"/3/search/movie?query=+Heat+&primary_release_year=-5",
       ok(R"({"results":[{"id":9,"title":"Heat","release_date":null}]})")},
      {"/3/search/movie?query=Alien", ok(R"({"results":[{"id":9,"title":"Alien"}]})")},
      {"/3/search/movie?query=Zzz", ok(R"({"results":[{"id":9,"title":"Heat"}]})")},
      {"/3/search/movie?query=Empty", ok(R"({"results":[]})")},
  });
  const auto client = tmdb_at(tmdb);
  // "Missing" has no entry in the table above, so its 404 becomes LookupFailed with the status and
  // body in the text. "Zzz" does get an answer, but "Heat" scores below the match threshold, which
  // is NotFound rather than a failure.
  struct Case {
    std::string_view title;
    std::optional<std::int32_t> year;
    MovieLookupOutcome outcome;
  } cases[] = {
      {"the matrix", std::nullopt, MovieFound{"The Matrix", "1999-03-31"}},  // earliest best
      {"Heat", 1995, MovieFound{"Heat", ""}},  // an empty date stays empty
      {" Heat ", -5, MovieFound{"Heat", std::nullopt}},
      {"Alien", std::nullopt, MovieFound{"Alien", std::nullopt}},
      {"Zzz", std::nullopt, NotFound{}},
      {"Empty", std::nullopt, NotFound{}},
      {"Missing", std::nullopt, LookupFailed{"TMDB API error (status 404): {}"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lookup_movie(client, c.title, c.year), c.outcome) << c.title;
  // Unmatched and failed lookups count too: seven cases, seven targets, so nothing was retried and
  // no detail request followed a match.
  EXPECT_EQ(tmdb.targets().size(), std::size(cases));  // one request each
}

// Here a match costs a second request, made with the winner's imdbID. "31 Mar 1999" comes back as
// "1999-03-31", and the detail's own title, "Ignored", does not replace the one from the search.
TEST(LookupMovie, OmdbTakesTheDateFromTheWinnersDetail) {
  // The two "Undated" entries tie, so tt1 is taken, and its "N/A" means no date, without a turn to
  // tt2. A detail lacking "Released" also gives no date, but a null there cannot be decoded and
  // fails the lookup.
  FakeCatalogue omdb({
      {"/?s=the+matrix&type=movie&y=1999&apikey=key",
       ok(R"({"Search":[{"Title":"The Matrix","imdbID":"tt0133093"}],"Response":"True"})")},
      {"/?i=tt0133093&apikey=key", ok(R"({"Title":"Ignored","Released":"31 Mar 1999"})")},
      {"/?s=Undated&type=movie&apikey=key",
       ok(R"({"Search":[{"Title":"Undated","imdbID":"tt1"},{"Title":"Undated","imdbID":"tt2"}]})")},
      {"/?i=tt1&apikey=key", ok(R"({"Released":"N/A"})")},
      {"/?s=NoDate&type=movie&apikey=key", ok(R"({"Search":[{"Title":"NoDate","imdbID":"tt3"}]})")},
      {"/?i=tt3&apikey=key", ok(R"({"Title":"NoDate"})")},
      {"/?s=Nope&type=movie&apikey=key", ok(R"({"Response":"False","Error":"Movie not found!"})")},
      {"/?s=Down&type=movie&apikey=key", ok(R"({"Search":[{"Title":"Down","imdbID":"tt4"}]})")},
      {"/?i=tt4&apikey=key", FakeReply::json(500, "busy")},
      {"/?s=NullDate&type=movie&apikey=key",
       ok(R"({"Search":[{"Title":"NullDate","imdbID":"tt5"}]})")},
      {"/?i=tt5&apikey=key", ok(R"({"Released":null})")},
  });
  const auto client = omdb_at(omdb);
  struct Case {
    std::string_view title;
    std::optional<std::int32_t> year;
    MovieLookupOutcome outcome;
    Targets targets;
  } cases[] = {
      {"the matrix",
       1999,
       MovieFound{"The Matrix", "1999-03-31"},
       {"/?s=the+matrix&type=movie&y=1999&apikey=key", "/?i=tt0133093&apikey=key"}},
      {"Undated",
       std::nullopt,
       MovieFound{"Undated", std::nullopt},
       {"/?s=Undated&type=movie&apikey=key", "/?i=tt1&apikey=key"}},
      {"NoDate",
       std::nullopt,
       MovieFound{"NoDate", std::nullopt},
       {"/?s=NoDate&type=movie&apikey=key", "/?i=tt3&apikey=key"}},
      {"Nope", std::nullopt, NotFound{}, {"/?s=Nope&type=movie&apikey=key"}},
      // A match whose detail fails is a failure, not a found without a date.
      {"Down",
       std::nullopt,
       LookupFailed{"OMDb API error (status 500): busy"},
       {"/?s=Down&type=movie&apikey=key", "/?i=tt4&apikey=key"}},
      {"NullDate",
       std::nullopt,
       LookupFailed{"network error talking to OMDb: error decoding response body"},
       {"/?s=NullDate&type=movie&apikey=key", "/?i=tt5&apikey=key"}},
  };
  // The target log grows over the whole test, so `seen` marks where the current case's requests
  // begin: after the first case's two it is 2, and the second case is compared from index 2 on.
  std::size_t seen = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(lookup_movie(client, c.title, c.year), c.outcome) << c.title;
    // One copy supplies both ends of the range below, so the iterators belong to the same vector.
    const Targets all = omdb.targets();
    EXPECT_EQ(Targets(all.begin() + seen, all.end()), c.targets) << c.title;
    seen = all.size();
  }
}

// The broken second answer fails only its own row, and the third item still runs.
TEST(ResolveMovieMetadata, OneRowPerItemWithoutACache) {
  FakeCatalogue tmdb({
      {"/3/search/movie?query=Heat&primary_release_year=1995",
       ok(R"({"results":[{"id":9,"title":"Heat","release_date":"1995-12-15"}]})")},
      {"/3/search/movie?query=Cut", FakeReply::broken("not http\r\n\r\n")},
  });
  auto rows = resolve_movie_metadata(
      tmdb_at(tmdb), {{"1", "Heat", 1995}, {"2", "Cut", std::nullopt}, {"3", "Heat", 1995}});
  // Ends the test on a wrong count, because the rows are indexed below.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], (MovieFetchResult{"1", MovieFound{"Heat", "1995-12-15"}}));
  ASSERT_TRUE(std::holds_alternative<LookupFailed>(rows[1].outcome));
  EXPECT_TRUE(
      std::get<LookupFailed>(rows[1].outcome).error.starts_with("network error talking to TMDB: "));
  EXPECT_EQ(rows[1].id, "2");
  EXPECT_EQ(rows[2], (MovieFetchResult{"3", MovieFound{"Heat", "1995-12-15"}}));
  EXPECT_EQ(tmdb.targets(), (Targets{"/3/search/movie?query=Heat&primary_release_year=1995",
                                     "/3/search/movie?query=Cut",
                                     "/3/search/movie?query=Heat&primary_release_year=1995"}));
  // An empty batch sends nothing, so the log stays at the three targets from above.
  EXPECT_TRUE(resolve_movie_metadata(tmdb_at(tmdb), {}).empty());
  EXPECT_EQ(tmdb.targets().size(), 3u);
}

// Items a and c ask for the same film, yet each keeps its own row under its own id.
TEST(FailAllMovieItems, EveryItemFailsWithTheMessage) {
  const std::string message = "No TMDB API token configured \u2014 open Settings to add one.";
  auto rows =
      fail_all_movie_items({{"a", "X", 1}, {"b", "Y", std::nullopt}, {"c", "X", 1}}, message);
  EXPECT_EQ(rows, (std::vector<MovieFetchResult>{{"a", LookupFailed{message}},
                                                 {"b", LookupFailed{message}},
                                                 {"c", LookupFailed{message}}}));
}

TEST(MovieFetchResult, JsonForms) {
  nlohmann::ordered_json rows = std::vector<MovieFetchResult>{
      {"/m/a.mkv", MovieFound{"Heat", ""}},
      {"/m/b.mkv", MovieFound{"Heat", std::nullopt}},
      {"/m/c.mkv", NotFound{}},
      {"/m/d.mkv", LookupFailed{"line\nbreak"}},
  };
  // The comparison is on text, so key order matters; ordered_json keeps insertion order. In this
  // raw string \n is a backslash and an n, the escaped form of the real line break in the error
  // above.
  EXPECT_EQ(rows.dump(),
            R"([{"id":"/m/a.mkv","outcome":{"status":"found","title":"Heat","releaseDate":""}},)"
            R"({"id":"/m/b.mkv","outcome":{"status":"found","title":"Heat","releaseDate":null}},)"
            R"({"id":"/m/c.mkv","outcome":{"status":"notFound"}},)"
            R"({"id":"/m/d.mkv","outcome":{"status":"failed","error":"line\nbreak"}}])");
}

TEST(SpawnMovieBatch, RunsAsATaskAndHandsOverTheRows) {
  FakeCatalogue tmdb(
      {{"/3/search/movie?query=Alien", ok(R"({"results":[{"id":1,"title":"Alien"}]})")}});
  Runtime runtime(2, 1);
  // Carries the rows back from the task's thread; get() blocks until they arrive. The callback
  // holds a reference to it, so it must still exist when the task runs.
  std::promise<std::vector<MovieFetchResult>> answer;
  spawn_movie_batch(runtime, tmdb_at(tmdb), {{"a", "Alien", std::nullopt}},
                    [&](std::vector<MovieFetchResult> rows) { answer.set_value(std::move(rows)); });
  EXPECT_EQ(answer.get_future().get(),
            (std::vector<MovieFetchResult>{{"a", MovieFound{"Alien", std::nullopt}}}));
}

}  // namespace
}  // namespace reelwright::metadata
