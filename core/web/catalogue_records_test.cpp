#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/web/omdb_records.h"
#include "core/web/tmdb_records.h"
#include "core/web/tvmaze_records.h"

namespace reelwright::web {
namespace {

enum class Rec {
  TmdbSearchTv,
  TmdbSeason,
  TmdbSearchMovie,
  TvmazeSearch,
  TvmazeEpisodes,
  OmdbSearch,
  OmdbSeason,
  OmdbDetail
};

bool readable(Rec r, std::string_view body) {
  switch (r) {
    case Rec::TmdbSearchTv:
      return tmdb::read_search_tv_response(body).has_value();
    case Rec::TmdbSeason:
      return tmdb::read_season_response(body).has_value();
    case Rec::TmdbSearchMovie:
      return tmdb::read_search_movie_response(body).has_value();
    case Rec::TvmazeSearch:
      return tvmaze::read_search_hits(body).has_value();
    case Rec::TvmazeEpisodes:
      return tvmaze::read_episode_results(body).has_value();
    case Rec::OmdbSearch:
      return omdb::read_search_response(body).has_value();
    case Rec::OmdbSeason:
      return omdb::read_season_response(body).has_value();
    case Rec::OmdbDetail:
      return omdb::read_detail_response(body).has_value();
  }
  return false;
}

TEST(CatalogueRecords, StrictnessTable) {
  struct Case {
    Rec record;
    std::string body;
    bool ok;
  };
  const Case cases[] = {
      // Defaults, top-level shapes, trailing text.
      {Rec::TmdbSearchTv, "{}", true},
      {Rec::TmdbSearchTv, "{}\r\n\t ", true},
      {Rec::TmdbSearchTv, "{} x", false},
      {Rec::TmdbSearchTv, "", false},
      {Rec::TmdbSearchTv, "null", false},
      {Rec::TmdbSearchTv, "[]", false},
      {Rec::TmdbSearchTv, R"({"results": null})", false},
      {Rec::TmdbSearchTv, R"({"results": {}})", false},
      {Rec::TvmazeSearch, "[]", true},
      {Rec::TvmazeSearch, "{}", false},
      {Rec::TvmazeEpisodes, "null", false},
      // Integers: range, sign, fraction, exponent, strings.
      {Rec::TmdbSearchTv, R"({"results":[{"id":18446744073709551615,"name":"a"}]})", true},
      {Rec::TmdbSearchTv, R"({"results":[{"id":18446744073709551616,"name":"a"}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":-5,"name":"a"}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":-0,"name":"a"}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":"42","name":"a"}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":1e2,"name":"a"}]})", false},
      {Rec::TmdbSeason, R"({"episodes":[{"episode_number":-1,"name":"a"}]})", true},
      {Rec::TmdbSeason, R"({"episodes":[{"episode_number":1.0,"name":"a"}]})", false},
      {Rec::TvmazeEpisodes, R"([{"season":2147483647,"name":"a"}])", true},
      {Rec::TvmazeEpisodes, R"([{"season":2147483648,"name":"a"}])", false},
      {Rec::TvmazeEpisodes, R"([{"season":-2147483649,"name":"a"}])", false},
      // Required, optional and defaulted keys; null.
      {Rec::TmdbSearchTv, R"({"results":[{"id":1}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":1,"name":null}]})", false},
      {Rec::TmdbSeason, R"({"episodes":[{"episode_number":1,"name":"a","air_date":null}]})", true},
      {Rec::TmdbSearchMovie, R"({"results":[{"id":1,"title":"a","release_date":7}]})", false},
      {Rec::TvmazeEpisodes, R"([{"season":1,"number":null,"name":"a","airdate":null}])", true},
      {Rec::TvmazeSearch, R"([{"score":0.9,"show":{"id":1,"name":"a"}}])", true},
      {Rec::TvmazeSearch, R"([{"show":null}])", false},
      {Rec::TvmazeSearch, R"([{"score":1}])", false},
      {Rec::OmdbSearch, R"({"Response":"False","Error":"Movie not found!"})", true},
      {Rec::OmdbSearch,
       R"({"Search":[{"Title":"a","Year":"1999","imdbID":"tt1","Type":"movie","Poster":"N/A"}]})",
       true},
      {Rec::OmdbSearch, R"({"Search":[{"Title":"a"}]})", false},
      {Rec::OmdbSeason, R"({"Episodes":[{"Title":"a","Episode":"3"}]})", true},
      {Rec::OmdbSeason, R"({"Episodes":[{"Title":"a","Episode":3}]})", false},
      {Rec::OmdbSeason, R"({"Episodes":[{"Title":"a","Episode":"3","Released":null}]})", false},
      {Rec::OmdbDetail, R"({"Released":null})", false},
      {Rec::OmdbDetail, R"({"Released":"N/A","Plot":{"deep":[1,{"x":null}]}})", true},
      // Keys compared exactly; listed keys twice; unlisted keys any number of times.
      {Rec::OmdbSearch, R"({"Search":[{"title":"a","imdbID":"tt1"}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":1,"name":"a","name":"a"}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[],"results":[]})", false},
      {Rec::TmdbSearchTv, R"({"page":1,"page":2,"results":[]})", true},
      {Rec::TmdbSearchTv, R"({"results":[{"id":1,"n\u0061me":"a"}]})", true},
      // One bad element spoils the whole list.
      {Rec::TmdbSearchTv, R"({"results":[{"id":1,"name":"a"},{"id":2}]})", false},
      {Rec::TmdbSearchTv, R"({"results":[{"id":1,"name":"a"},null]})", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(readable(c.record, c.body), c.ok) << int(c.record) << " " << c.body;
}

TEST(CatalogueRecords, ReadsValuesInOrder) {
  auto tv = tmdb::read_search_tv_response(
      R"({"page":1,"results":[{"id":2,"name":"B","x":[]},{"name":"A","id":1}]})");
  ASSERT_TRUE(tv.has_value());
  EXPECT_EQ(tv->results, (std::vector<tmdb::TvResult>{{2, "B"}, {1, "A"}}));

  auto season = tmdb::read_season_response(
      R"({"episodes":[{"episode_number":1,"name":"P\u00e9","air_date":""},)"
      R"({"episode_number":2,"name":"Q"}]})");
  ASSERT_TRUE(season.has_value());
  EXPECT_EQ(season->episodes,
            (std::vector<tmdb::EpisodeResult>{{1, "P\xC3\xA9", ""}, {2, "Q", std::nullopt}}));

  auto movies = tmdb::read_search_movie_response(
      R"({"results":[{"id":7,"title":"M","release_date":"1999-03-31"}]})");
  ASSERT_TRUE(movies.has_value());
  EXPECT_EQ(movies->results, (std::vector<tmdb::MovieResult>{{7, "M", "1999-03-31"}}));

  auto episodes = tvmaze::read_episode_results(
      R"([{"season":1,"number":null,"name":"Special","airdate":"2008-01-20"}])");
  ASSERT_TRUE(episodes.has_value());
  EXPECT_EQ(*episodes,
            (std::vector<tvmaze::EpisodeResult>{{1, std::nullopt, "Special", "2008-01-20"}}));

  auto hits = tvmaze::read_search_hits(R"([{"score":0.9,"show":{"id":169,"name":"BB"}}])");
  ASSERT_TRUE(hits.has_value());
  EXPECT_EQ(*hits, (std::vector<tvmaze::SearchHit>{{{169, "BB"}}}));

  auto omdb_season = omdb::read_season_response(
      R"({"Episodes":[{"Title":"T","Episode":"3","Released":"N/A"},{"Title":"U","Episode":"4"}]})");
  ASSERT_TRUE(omdb_season.has_value());
  EXPECT_EQ(omdb_season->episodes,
            (std::vector<omdb::EpisodeHit>{{"T", "3", "N/A"}, {"U", "4", ""}}));

  auto detail = omdb::read_detail_response("{}");
  ASSERT_TRUE(detail.has_value());
  EXPECT_EQ(detail->released, "");
}

TEST(CatalogueRecords, TvmazeEpisodesSpentAsTheyAreReadAreThoseOfAWholeRead) {
  // Megabytes, so that what was read is given back several times over.
  std::string list = "[";
  for (int i = 0; list.size() < (std::size_t{5} << 20); ++i) {
    if (i > 0) list += ',';
    list += R"({"season":)" + std::to_string(i % 3) + R"(,"number":)" +
            (i % 7 == 0 ? std::string("null") : std::to_string(i)) + R"(,"name":"E\u00e9 \"q\" )" +
            std::to_string(i) + R"(","airdate":)" + (i % 5 == 0 ? "null" : R"("2010-01-01")") +
            R"(,"summary":"<p>)" + std::string(40, 'x') + R"(</p>"})";
  }
  const std::string whole = list + "]";
  std::string broken_late = whole;
  broken_late.insert(broken_late.size() - 30, "");
  const std::string cases[] = {whole,        "[]",
                               whole + " x", whole.substr(0, whole.size() - 1),
                               broken_late,  R"([{"season":1.5,"name":"A"}])"};
  ASSERT_TRUE(tvmaze::read_episode_results(whole).has_value());
  for (const std::string& body : cases) {
    auto read = tvmaze::read_episode_results(body);
    std::string spent = body;
    std::vector<tvmaze::EpisodeResult> taken;
    auto ok = tvmaze::spend_each_episode_result(
        spent, [&](tvmaze::EpisodeResult e) { taken.push_back(std::move(e)); });
    ASSERT_EQ(ok.has_value(), read.has_value()) << body.size();
    if (read) {
      EXPECT_TRUE(taken == *read) << body.size();
    }
  }
}

}  // namespace
}  // namespace reelwright::web
