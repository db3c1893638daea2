/*
 * Runs the subtitle search end to end against a local fake HTTP server. Each fixture writes a
 * settings file into a temporary folder and points the service address at that server, so the
 * tests can check both what was sent and what came back. They cover a missing key, the exact
 * request target, the conversion of hits to rows, and the error texts.
 */
#include "application/subtitles/subtitle_search.h"

#include <gtest/gtest.h>

#include "tests/host/fake_http_server.h"
#include "tests/host/temp_dir.h"

namespace reelwright::subtitles {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::RecordedRequest;
using testing::TempDir;

struct Fixture {
  explicit Fixture(std::string_view settings, const FakeHttpServer& server) {
    tmp.write("cfg/settings.json", settings);
    app.opensubtitles = server.url() + "/api/v1";
  }
  // Must stay declared before app, whose initializer calls tmp.str(); members are initialized in
  // declaration order.
  TempDir tmp;
  AppHandle app{.config_dir = tmp.str() + "/cfg", .data_dir = tmp.str() + "/data"};
};

constexpr std::string_view kKey = R"({"opensubtitles_api_key": "the-key"})";

// Goes through the row's to_json, so a comparison covers key order and null handling as well as
// the values.
std::string compact(const std::vector<SubtitleSearchRow>& rows) {
  return nlohmann::ordered_json(rows).dump();
}

TEST(SearchSubtitles, NoStoredKeySendsNothing) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(200, "{}"); });
  // No key at all, a key of only white space, and a login without a key must all count as having
  // no key.
  for (std::string_view settings :
       {std::string_view("{}"), std::string_view(R"({"opensubtitles_api_key": " \t "})"),
        std::string_view(R"({"opensubtitles_username": "me", "opensubtitles_password": "pw"})")}) {
    Fixture f(settings, server);
    auto got = search_subtitles(f.app, "Dark", 1, 2, std::nullopt, "en");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), "Add a free OpenSubtitles API key in Fetch Data Settings first.");
  }
  // Counts connections rather than requests, so even a connection opened without sending anything
  // would fail the test.
  EXPECT_EQ(server.connections(), 0);
}

TEST(SearchSubtitles, SendsThePairsInOrder) {
  FakeHttpServer server(
      [](const RecordedRequest&) { return FakeReply::json(200, R"({"data":[]})"); });
  Fixture f(kKey, server);
  using U = std::optional<std::uint32_t>;
  struct Case {
    std::string query;
    U season, episode, year;
    std::string language;
    std::string target;
  };
  // The cases pin the encoding and the edge values: a space becomes +, and the & inside a title
  // becomes %26 so that it cannot start a new pair. An empty query is still sent as query=, season
  // 0 is not taken for absent, and the largest 32-bit year, 4294967295, arrives unchanged.
  const Case cases[] = {
      {"Dark",
       1,
       2,
       {},
       "en",
       "/api/v1/subtitles?query=Dark&languages=en&season_number=1&episode_number=2"},
      {"Heat", {}, {}, 1995, "fr", "/api/v1/subtitles?query=Heat&languages=fr&year=1995"},
      {"Heat", {}, {}, {}, " fr ", "/api/v1/subtitles?query=Heat&languages=+fr+"},
      {"Heat", {}, {}, {}, "", "/api/v1/subtitles?query=Heat&languages=en"},
      {"Heat", {}, {}, {}, "   ", "/api/v1/subtitles?query=Heat&languages=en"},
      {"", {}, {}, {}, "pt-BR", "/api/v1/subtitles?query=&languages=pt-BR"},
      {" Law & Order ",
       0,
       {},
       {},
       "en",
       "/api/v1/subtitles?query=+Law+%26+Order+&languages=en&season_number=0"},
      {"X",
       {},
       7,
       4294967295u,
       "en",
       "/api/v1/subtitles?query=X&languages=en&episode_number=7&year=4294967295"},
  };
  for (const Case& c : cases) {
    auto got = search_subtitles(f.app, c.query, c.season, c.episode, c.year, c.language);
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_TRUE(got->empty());
    auto seen = server.requests();
    ASSERT_FALSE(seen.empty());
    // The server is shared by all cases and its record grows, so the last entry belongs to the
    // call just made.
    EXPECT_EQ(seen.back().target, c.target);
    EXPECT_EQ(seen.back().header("api-key"), "the-key");
    // The settings hold a key but no login, so no authorization header is expected.
    EXPECT_FALSE(seen.back().header("authorization").has_value());
  }
  // Equal totals show that each search made exactly one request.
  EXPECT_EQ(server.requests().size(), std::size(cases));
}

TEST(SearchSubtitles, RowsKeepTheAnswersOrderAndSkipHitsWithoutFiles) {
  FakeHttpServer server([](const RecordedRequest&) {
    // A has two files and yields only the first, 101. B has an empty list and D no list, so both
    // are dropped. C stays although its file id is 0, with its null language turned into an empty
    // string and its null uploader name kept as null. The last hit repeats file 101 and still gets
    // its own row, because duplicates are not merged.
    return FakeReply::json(200, R"({"total_pages":3,"data":[
      {"attributes":{"release":"A","language":"en","download_count":12,"hearing_impaired":true,
        "hd":true,"moviehash_match":false,"uploader":{"name":"up"},
        "files":[{"file_id":101},{"file_id":102}]}},
      {"attributes":{"release":"B","files":[]}},
      {"attributes":{"release":"C","language":null,"uploader":{"name":null},"files":[{"file_id":0}]}},
      {"attributes":{"release":"D"}},
      {"attributes":{"release":"A","language":"en","files":[{"file_id":101}]}}]})");
  });
  Fixture f(kKey, server);
  auto got = search_subtitles(f.app, "q", {}, {}, {}, "en");
  ASSERT_TRUE(got.has_value()) << got.error();
  EXPECT_EQ(compact(*got),
            R"([{"fileId":101,"release":"A","language":"en","downloadCount":12,)"
            R"("hearingImpaired":true,"hd":true,"moviehashMatch":false,"uploader":"up"},)"
            R"({"fileId":0,"release":"C","language":"","downloadCount":0,)"
            R"("hearingImpaired":false,"hd":false,"moviehashMatch":false,"uploader":null},)"
            R"({"fileId":101,"release":"A","language":"en","downloadCount":0,)"
            R"("hearingImpaired":false,"hd":false,"moviehashMatch":false,"uploader":null}])");
  EXPECT_EQ(server.requests().size(), 1u);  // no further page
}

TEST(SearchSubtitles, ServiceFailuresAreTheirTexts) {
  FakeReply reply;
  // The handler captures reply by reference, so one server can give a different answer for each
  // case.
  FakeHttpServer server([&](const RecordedRequest&) { return reply; });
  Fixture f(kKey, server);
  // The first body echoes the key, which must come out as *** in the message. In the second, a
  // null hd makes the whole answer unreadable rather than defaulting to false.
  const std::pair<FakeReply, std::string> cases[] = {
      {FakeReply::json(401, "bad the-key"), "OpenSubtitles API error (status 401): bad ***"},
      {FakeReply::json(200, R"({"data":[{"attributes":{"release":"A","hd":null}}]})"),
       "network error talking to OpenSubtitles: error decoding response body"},
  };
  for (const auto& [r, text] : cases) {
    reply = r;
    auto got = search_subtitles(f.app, "secret title", {}, {}, {}, "en");
    EXPECT_EQ(got ? "<ok>" : got.error(), text);
  }
}

}  // namespace
}  // namespace reelwright::subtitles
