/*
 * Checks which client the settings file leads to, and that the client carries the stored
 * credential and the handle's endpoint. Each test writes its own settings file in a temporary
 * directory before selecting, because the file is read during the call. The later tests also send
 * a request to a local server, to see what goes out on the wire.
 */
#include "application/metadata/select_metadata_client.h"

#include <gtest/gtest.h>

#include "tests/host/fake_http_server.h"
#include "tests/host/temp_dir.h"

namespace reelwright::metadata {
namespace {

using testing::TempDir;

// `tmp` must stay declared before `app`, whose paths are built from it during initialization. The
// settings file goes under cfg, the directory that config_dir names.
struct Fixture {
  TempDir tmp;
  AppHandle app{.config_dir = tmp.str() + "/cfg", .data_dir = tmp.str() + "/data"};
  void settings(std::string_view text) const { tmp.write("cfg/settings.json", text); }
};

TEST(SelectMetadataClient, ChoosesTheStoredSource) {
  struct Case {
    const char* settings;
    std::string expected;  // display name, or the error text
  };
  // A credential counts only for its own catalogue, so an OMDb key does not help TMDB, nor a TMDB
  // token OMDb. A key of three spaces counts as not set.
  const Case cases[] = {
      {R"({"tv_metadata_source": "tvmaze"})", "TVmaze"},
      {R"({"tv_metadata_source": "tmdb", "tmdb_token": "t"})", "TMDB"},
      {R"({"tv_metadata_source": "omdb", "omdb_api_key": "k"})", "OMDb"},
      {R"({"tv_metadata_source": "tmdb", "omdb_api_key": "k"})",
       "No TMDB API token configured \xE2\x80\x94 open Settings to add one."},
      {R"({"tv_metadata_source": "omdb", "omdb_api_key": "   "})",
       "No OMDb API key configured \xE2\x80\x94 open Settings to add one."},
      {R"({"tv_metadata_source": "omdb", "tmdb_token": "t"})",
       "No OMDb API key configured \xE2\x80\x94 open Settings to add one."},
      // Unreadable: the defaults, so TMDB without a token.
      {R"({"tv_metadata_source": "omdb", "omdb_api_key": "k", "omdb_api_key": "k"})",
       "No TMDB API token configured \xE2\x80\x94 open Settings to add one."},
      {"not json", "No TMDB API token configured \xE2\x80\x94 open Settings to add one."},
  };
  for (const Case& c : cases) {
    // A new directory for each case, so no settings carry over from the one before.
    Fixture f;
    f.settings(c.settings);
    auto got = select_metadata_client(f.app);
    EXPECT_EQ(got ? std::string(web::display_name(*got)) : got.error(), c.expected) << c.settings;
  }
}

TEST(SelectMetadataClient, UsesTheHandlesEndpointAndTheStoredCredential) {
  testing::FakeHttpServer server(
      [](const testing::RecordedRequest&) { return testing::FakeReply::json(200, "{}"); });
  Fixture f;
  // Set before the selection, which copies the endpoint into the client's options.
  f.app.catalogue.tmdb = server.url() + "/3";
  // No source is stored here, and the default, TMDB, applies; std::get below relies on that.
  f.settings(R"({"tmdb_token": "stored-token"})");
  auto got = select_metadata_client(f.app);
  ASSERT_TRUE(got.has_value()) << got.error();
  const auto& tmdb = std::get<web::TmdbClient>(*got);
  ASSERT_TRUE(web::tmdb_search_tv(tmdb, "x").has_value());
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "/3/search/tv?query=x");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer stored-token");
}

// The JSON escape decodes to a real line break, which an HTTP header value cannot hold. Selection
// still succeeds, as it checks only that a token is set; the error appears when the request is
// built, before any connection is opened.
TEST(SelectMetadataClient, StoredTokenWithLineBreakSendsNothing) {
  testing::FakeHttpServer server(
      [](const testing::RecordedRequest&) { return testing::FakeReply::json(200, "{}"); });
  Fixture f;
  f.app.catalogue.tmdb = server.url() + "/3";
  f.settings(R"({"tmdb_token": "ab\ncd"})");
  auto got = select_metadata_client(f.app);
  ASSERT_TRUE(got.has_value()) << got.error();
  auto season = web::tmdb_tv_season(std::get<web::TmdbClient>(*got), 1, 1);
  ASSERT_FALSE(season.has_value());
  EXPECT_EQ(season.error().display(), "network error talking to TMDB: builder error");
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace reelwright::metadata
