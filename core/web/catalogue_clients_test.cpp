/*
 * Runs the TMDB, TVmaze and OMDb clients against HTTP servers inside the test and compares what
 * goes over the wire and what comes back as exact text. Small helpers build each client with its
 * base URL pointed at the test server. The first test covers the requests; the later ones cover
 * how answers, oversized bodies, failed connections and redirects turn into records or error
 * texts, and that tokens and keys do not appear in those texts.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "core/web/error_body.h"
#include "core/web/lookup_client.h"
#include "tests/host/fake_http_server.h"

namespace reelwright::web {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::RecordedRequest;

HttpOptions direct() {
  HttpOptions o;
  o.proxy = ProxySettings{};
  return o;
}

// The base URL includes the "/3" path, which is why the expected TMDB targets start with it.
TmdbClient tmdb_at(const std::string& url, std::string token = "t0k3n") {
  return tmdb_client_new(std::move(token), TmdbOptions{url + "/3", direct()});
}
TvmazeClient tvmaze_at(const std::string& url) {
  return tvmaze_client_new(TvmazeOptions{url, direct()});
}
// The default key holds an "&", which has to arrive as "k%26y"; sent raw, it would end the
// parameter early.
OmdbClient omdb_at(const std::string& url, std::string key = "k&y") {
  return omdb_client_new(std::move(key), OmdbOptions{url, direct()});
}

// Answers every request with the one body the record reader accepts as empty.
FakeReply empty_record(const RecordedRequest& r) {
  // The TVmaze calls read a JSON array and the others an object. The targets tell them apart:
  // TMDB's start with "/3/" and OMDb's with "/?".
  const bool tvmaze = r.target.starts_with("/search/shows") || r.target.starts_with("/shows/");
  return FakeReply::json(200, tvmaze ? "[]" : "{}");
}

// Sends each lookup call once per argument form and compares the recorded target character by
// character, so parameter order and encoding are both fixed.
TEST(CatalogueClients, NineRequestFormsSendExactTargets) {
  FakeHttpServer server(empty_record);
  const std::string url = server.url();
  struct Case {
    // The calls return different result types, so each is reduced to whether it succeeded.
    std::function<bool()> send;
    std::string target;
    // True for TMDB, whose token travels in a header; OMDb's key is in the query and TVmaze has
    // neither.
    bool bearer;
  };
  // Queries are form-encoded: a space becomes "+", "~" becomes "%7E", "*", "-", "." and "_" stay,
  // and "é" is sent as its two UTF-8 bytes. A missing year leaves its parameter out altogether,
  // and season -1 is passed on unchanged.
  const Case cases[] = {
      {[&] { return tmdb_search_tv(tmdb_at(url), "Breaking Bad").has_value(); },
       "/3/search/tv?query=Breaking+Bad", true},
      {[&] { return tmdb_tv_season(tmdb_at(url), 42, 1).has_value(); }, "/3/tv/42/season/1", true},
      {[&] { return tmdb_tv_season(tmdb_at(url), 42, -1).has_value(); }, "/3/tv/42/season/-1",
       true},
      {[&] { return tmdb_search_movie(tmdb_at(url), "Law & Order: SVU", {}).has_value(); },
       "/3/search/movie?query=Law+%26+Order%3A+SVU", true},
      {[&] { return tmdb_search_movie(tmdb_at(url), "The Matrix", 1999).has_value(); },
       "/3/search/movie?query=The+Matrix&primary_release_year=1999", true},
      {[&] { return tvmaze_search_shows(tvmaze_at(url), "Breaking Bad").has_value(); },
       "/search/shows?q=Breaking+Bad", false},
      {[&] { return tvmaze_show_episodes(tvmaze_at(url), 42).has_value(); }, "/shows/42/episodes",
       false},
      {[&] { return omdb_search_series(omdb_at(url), "Breaking Bad").has_value(); },
       "/?s=Breaking+Bad&type=series&apikey=k%26y", false},
      {[&] { return omdb_season(omdb_at(url), "tt0000001", 2).has_value(); },
       "/?i=tt0000001&Season=2&apikey=k%26y", false},
      {[&] { return omdb_season(omdb_at(url), "tt0000001", -1).has_value(); },
       "/?i=tt0000001&Season=-1&apikey=k%26y", false},
      {[&] { return omdb_search_movies(omdb_at(url), "a~b*c-d.e_f \xC3\xA9", {}).has_value(); },
       "/?s=a%7Eb*c-d.e_f+%C3%A9&type=movie&apikey=k%26y", false},
      {[&] { return omdb_search_movies(omdb_at(url), " The Matrix", 1999).has_value(); },
       "/?s=+The+Matrix&type=movie&y=1999&apikey=k%26y", false},
      {[&] { return omdb_movie_detail(omdb_at(url), "tt0133093").has_value(); },
       "/?i=tt0133093&apikey=k%26y", false},
  };
  std::size_t seen_before = 0;
  for (const Case& c : cases) {
    EXPECT_TRUE(c.send()) << c.target;
    auto seen = server.requests();
    // Exactly one new request per call, so a retry or an extra lookup fails here; it also
    // guarantees that back() below has an element.
    ASSERT_EQ(seen.size(), seen_before + 1) << c.target;
    const RecordedRequest& r = seen.back();
    seen_before = seen.size();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.header("accept"), "*/*");
    // The client adds neither of these two headers of its own accord.
    EXPECT_FALSE(r.header("user-agent").has_value());
    EXPECT_FALSE(r.header("accept-encoding").has_value());
    if (c.bearer)
      EXPECT_EQ(r.header("authorization"), "Bearer t0k3n") << c.target;
    else
      EXPECT_FALSE(r.header("authorization").has_value()) << c.target;
  }
}

TEST(CatalogueClients, AnswersBecomeRecordsOrErrors) {
  // The handler reads this variable by reference and the loop below replaces it before each
  // request. It is declared before the server, so it is destroyed after it.
  FakeReply reply;
  FakeHttpServer server([&](const RecordedRequest&) { return reply; });
  const std::string decode = "network error talking to TMDB: error decoding response body";
  struct Case {
    FakeReply reply;
    std::string error;  // empty: the record is read
  };
  // White space after the JSON is accepted, but other trailing text is not. A byte that is not
  // UTF-8 shows as U+FFFD. The broken replies promise 20 bytes and send fewer: with status 404 the
  // status is still reported, with an empty body, while with 200 the answer counts as undecodable.
  const Case cases[] = {
      {FakeReply::json(200, R"({"results":[{"id":1,"name":"A"}]})"), ""},
      {FakeReply::json(200, "{}\n"), ""},
      {FakeReply::json(200, "{}x"), decode},
      {FakeReply::json(200, ""), decode},
      {FakeReply::json(200, "null"), decode},
      {FakeReply::json(200, R"({"results":null})"), decode},
      {FakeReply::json(401, R"({"status_code":7,"status_message":"Invalid API key"})"),
       R"(TMDB API error (status 401): {"status_code":7,"status_message":"Invalid API key"})"},
      {FakeReply::json(500, "bad \xFF byte"), "TMDB API error (status 500): bad \xEF\xBF\xBD byte"},
      {FakeReply::json(401, "token t0k3n is wrong"),
       "TMDB API error (status 401): token *** is wrong"},
      {FakeReply::broken("HTTP/1.1 404 Not Found\r\nContent-Length: 20\r\n\r\nshort"),
       "TMDB API error (status 404): "},
      {FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Length: 20\r\n\r\n{}"), decode},
  };
  // One client serves all cases, so a broken reply must not spoil the requests after it.
  TmdbClient client = tmdb_at(server.url());
  for (const Case& c : cases) {
    reply = c.reply;
    auto got = tmdb_search_tv(client, "x");
    if (c.error.empty()) {
      EXPECT_TRUE(got.has_value()) << c.reply.body;
    } else {
      // Stops the test on an unexpected success, as error() may only be read from a failed result.
      ASSERT_FALSE(got.has_value()) << c.reply.body;
      EXPECT_EQ(got.error().display(), c.error);
    }
  }
}

TEST(CatalogueClients, ErrorTextsPerService) {
  // An empty body still gives the full prefix, with nothing after the colon.
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(404, ""); });
  auto tv = tvmaze_show_episodes(tvmaze_at(server.url()), 1);
  ASSERT_FALSE(tv.has_value());
  EXPECT_EQ(tv.error().display(), "TVmaze API error (status 404): ");
  // These error values are built directly, because only their wording is under test.
  EXPECT_EQ((TvmazeError{CatalogueNoMatch{"Lost"}}.display()),
            "no TVmaze match found for \"Lost\"");
  EXPECT_EQ((OmdbError{CatalogueNetwork{"builder error"}}.display()),
            "network error talking to OMDb: builder error");

  // The OMDb key is echoed by the service and travels in the query.
  FakeHttpServer echo([](const RecordedRequest& r) { return FakeReply::json(401, r.target); });
  // The echo server sends the request target back as its error body, so the key returns inside the
  // text and has to be masked there.
  auto om = omdb_movie_detail(omdb_at(echo.url(), "sekrit"), "tt1");
  ASSERT_FALSE(om.has_value());
  EXPECT_EQ(om.error().display(), "OMDb API error (status 401): /?i=tt1&apikey=***");
  // ... also when the key had to be encoded on its way there.
  om = omdb_movie_detail(omdb_at(echo.url(), "k&y \xC3\xA9"), "tt1");
  ASSERT_FALSE(om.has_value());
  EXPECT_EQ(om.error().display(), "OMDb API error (status 401): /?i=tt1&apikey=***");

  // A service's error page of megabytes becomes a text of a few KiB.
  FakeHttpServer huge(
      [](const RecordedRequest&) { return FakeReply::json(500, std::string(20u << 20, 'x')); });
  // The server sends 20 MiB; the text keeps the first kErrorBodyLimit bytes and ends with an
  // ellipsis, U+2026.
  auto big = tmdb_search_tv(tmdb_at(huge.url()), "Lost");
  ASSERT_FALSE(big.has_value());
  EXPECT_EQ(big.error().display(),
            "TMDB API error (status 500): " + std::string(kErrorBodyLimit, 'x') + "\xE2\x80\xA6");
}

TEST(CatalogueClients, UnreachableOmdbTextHoldsNoKey) {
  // Nothing listens on this port, so the connection fails before any answer. The expected text
  // gives only scheme, host and port, although the query carried the key.
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  auto got = omdb_search_series(omdb_at(base, "sekrit"), "x");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().display(),
            "network error talking to OMDb: error sending request for url (" + base + "/)");
}

TEST(CatalogueClients, AnAnswerFarLargerThanAnyRecordIsRefused) {
  // A JSON array of zeros, well-formed and as large as the bound allows
  // plus one byte: every service refuses it by name, and nothing is read.
  std::string zeros = "[0";
  while (zeros.size() < kAnswerLimit - 1) zeros += ",0";
  zeros += "]";
  // The text grows two bytes a step, so passing the limit depends on the limit being even: 100
  // would end at 101, but 101 would also end at 101 and not exceed it. This check reports such a
  // change of the constant.
  ASSERT_GT(zeros.size(), kAnswerLimit);
  FakeHttpServer server([&](const RecordedRequest&) { return FakeReply::json(200, zeros); });
  const std::string url = server.url();
  struct Case {
    std::function<std::optional<std::string>()> send;
    std::string text;
  };
  // Generic because each service has its own result and error types. A success becomes an empty
  // optional, which never equals the expected text.
  auto failure = [](const auto& got) -> std::optional<std::string> {
    if (got) return std::nullopt;
    return got.error().display();
  };
  const Case cases[] = {
      {[&] { return failure(tmdb_search_tv(tmdb_at(url), "Lost")); },
       "TMDB sent an answer too large to read"},
      {[&] { return failure(tmdb_tv_season(tmdb_at(url), 1, 1)); },
       "TMDB sent an answer too large to read"},
      {[&] { return failure(tvmaze_search_shows(tvmaze_at(url), "Lost")); },
       "TVmaze sent an answer too large to read"},
      {[&] { return failure(omdb_season(omdb_at(url), "tt1", 1)); },
       "OMDb sent an answer too large to read"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.send(), c.text);

  // TVmaze's list of every episode of a show may be larger; a well-formed
  // one within its own bound is read.
  std::string episodes = "[";
  // Ends with a comma so that copies can be joined as they are. It is far shorter than the 1,024
  // bytes of headroom in the loop, so the finished list is larger than kAnswerLimit.
  const std::string one = R"({"season":1,"number":1,"name":"Pilot","airdate":null},)";
  while (episodes.size() + one.size() < kAnswerLimit + 1024) episodes += one;
  // Replaces the last comma, which closes the array without changing its length.
  episodes.back() = ']';
  FakeHttpServer list([&](const RecordedRequest&) { return FakeReply::json(200, episodes); });
  auto read = tvmaze_show_episodes(tvmaze_at(list.url()), 1);
  ASSERT_TRUE(read.has_value()) << read.error().display();
  // After the opening bracket the text is whole copies of `one`, so the division gives the exact
  // number of episodes.
  EXPECT_EQ(read->size(), (episodes.size() - 1) / one.size());
}

TEST(CatalogueClients, AFailedRedirectShowsNoCredentialOfItsUrl) {
  // Lower-case letters and digits only, so it can also stand in a host name and is unchanged when
  // that name is lower-cased.
  const std::string token = "9f3a7c2e41d05b6a8c7e";
  const std::string dead = "127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  struct Case {
    std::string location;
    std::string shown;  // the URL as the failure text gives it
  };
  // The token sits in the path, the query, the password, the user name and the host name in turn.
  // The first four vanish because only the origin is shown; the host is part of the origin, so
  // there the token itself is masked.
  const Case cases[] = {
      {"http://" + dead + "/v1/" + token + "/search?api_key=" + token, "http://" + dead + "/"},
      {"http://apikey:" + token + "@" + dead + "/", "http://" + dead + "/"},
      {"http://" + token + "@" + dead + "/x", "http://" + dead + "/"},
      // A host name that carries the token is masked as an echo is.
      {"http://" + token + ".localhost:" + dead.substr(dead.find(':') + 1) + "/",
       "http://***.localhost:" + dead.substr(dead.find(':') + 1) + "/"},
  };
  for (const Case& c : cases) {
    FakeHttpServer server(
        [&](const RecordedRequest&) { return FakeReply::redirect(302, c.location); });
    // The first request succeeds and the redirect is followed to a port where nothing listens, so
    // the error names the redirect's target and not the server's own URL.
    auto got = tmdb_search_tv(tmdb_at(server.url(), token), "Lost");
    ASSERT_FALSE(got.has_value()) << c.location;
    EXPECT_EQ(got.error().display(),
              "network error talking to TMDB: error sending request for url (" + c.shown + ")")
        << c.location;
  }

  // Too many hops: the text names the last one by its origin alone.
  FakeHttpServer loop([&](const RecordedRequest& r) {
    // Each hop puts 24 characters in front of the last target; cutting that to 40 keeps the
    // location at 64 at most while the loop runs.
    return FakeReply::redirect(301, "/v1/" + token + r.target.substr(0, 40));
  });
  // This client was given no token, so it has nothing to mask by; the text stays free of it
  // because the path is left out.
  auto got = tvmaze_search_shows(tvmaze_at(loop.url()), "Lost");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(
      got.error().display(),
      "network error talking to TVmaze: error following redirect for url (" + loop.url() + "/)");
}

TEST(CatalogueClients, AnErrorPageShowsNoRunOfTheToken) {
  // An HTML error page echoing three quarters of the token, and the token
  // as numeric character references.
  const std::string token = "eyJhbGciOiJIUzI1NiJ9.payload";
  std::string numeric;
  // Each character is written as its decimal code, so "e" becomes "&#101;".
  for (char c : token) numeric += "&#" + std::to_string(int(c)) + ";";
  FakeHttpServer server([&](const RecordedRequest&) {
    // The token has 28 characters, so three quarters are the first 21, up to and including the
    // dot. A search for the whole token would find neither this part nor the numeric form.
    return FakeReply::json(
        401, "<p>token " + token.substr(0, token.size() * 3 / 4) + "</p><p>" + numeric + "</p>");
  });
  auto got = tmdb_search_tv(tmdb_at(server.url(), token), "Lost");
  ASSERT_FALSE(got.has_value());
  // Each of the two forms collapses into a single mask, and the markup around them is kept.
  EXPECT_EQ(got.error().display(), "TMDB API error (status 401): <p>token ***</p><p>***</p>");
}

TEST(CatalogueClients, TokenWithLineBreakIsRefusedBeforeSending) {
  FakeHttpServer server(empty_record);
  // A line break inside a header value would start a new header line, so building the request has
  // to fail.
  auto got = tmdb_tv_season(tmdb_at(server.url(), "abc\r\nX-Injected: 1"), 1, 1);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().display(), "network error talking to TMDB: builder error");
  // Zero connections shows that the refusal came before the network was used at all.
  EXPECT_EQ(server.connections(), 0);
}

TEST(CatalogueClients, OneClientReusesItsConnection) {
  FakeHttpServer server(empty_record);
  // Kept in a variable because both calls must go through the same client; the second one then
  // uses the connection the first one opened.
  TvmazeClient client = tvmaze_at(server.url());
  ASSERT_TRUE(tvmaze_search_shows(client, "a").has_value());
  ASSERT_TRUE(tvmaze_show_episodes(client, 1).has_value());
  EXPECT_EQ(server.connections(), 1);
}

TEST(CatalogueClients, DefaultsAndDisplayNames) {
  // Without options, each client takes its service's public base URL.
  EXPECT_EQ(tmdb_client_new("t").base_url, kTmdbBaseUrl);
  EXPECT_EQ(tvmaze_client_new().base_url, kTvmazeBaseUrl);
  EXPECT_EQ(omdb_client_new("k").base_url, kOmdbBaseUrl);
  // The lookup types can hold different services' clients, and the name follows the one held.
  EXPECT_EQ(display_name(TvLookupClient(tvmaze_client_new())), "TVmaze");
  EXPECT_EQ(display_name(MovieLookupClient(omdb_client_new(""))), "OMDb");
  EXPECT_EQ(display_name(TvLookupClient(tmdb_client_new(""))), "TMDB");
}

}  // namespace
}  // namespace reelwright::web
