// Runs with "--db" in process, against loopback catalogues.
#include "application/cli/run_cli.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>

#include "application/stores/settings.h"
#include "core/platform/file_handle.h"
#include "tests/host/fake_http_server.h"
#include "tests/host/temp_dir.h"

namespace reelwright::cli {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpServer;
using testing::FakeReply;
using testing::RecordedRequest;
using testing::TempDir;

// What one run left behind: both streams as text and the exit code, which stays -1 until run_cli
// has answered.
struct Streams {
  std::string out;
  std::string err;
  int code = -1;
};

// Answers each target from a table, 404 otherwise.
FakeHttpServer::Handler routes(std::map<std::string, FakeReply> table) {
  // The table moves into the closure, so the handler owns it after this function returns. Targets
  // match exactly, query string included: "/search/shows?q=show" would not find the entry for
  // "q=Show".
  return [table = std::move(table)](const RecordedRequest& request) {
    const auto found = table.find(request.target);
    return found != table.end() ? found->second : FakeReply::json(404, "{}");
  };
}

// The request targets in the order the server lists them, so one comparison checks count, order
// and spelling.
std::vector<std::string> targets(const FakeHttpServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) out.push_back(r.target);
  return out;
}

// Runs the command line against a fake server with two temporary folders. `tree` holds the files
// to rename; `home` holds the settings and the captured streams, which therefore never turn up
// among the inputs.
class CliOnline : public ::testing::Test {
 protected:
  void SetUp() override {
    // The credential is read from the per-user settings, as a real run does.
    setenv("XDG_CONFIG_HOME", (home.path() / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() / "data").c_str(), 1);
  }
  void TearDown() override {
    // Environment variables belong to the whole process, so they are cleared to keep later tests
    // from pointing at this folder.
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
  }

  void save_tmdb_token(const std::string& token) {
    // These folders must be the ones the settings code reaches through the two variables set in
    // SetUp, or the run would not find the token.
    const AppHandle app{.config_dir = (home.path() / "config/com.reelwright.app").string(),
                        .data_dir = (home.path() / "data/com.reelwright.app").string()};
    // ASSERT_TRUE needs a function returning void, and a failure leaves only this helper, not the
    // calling test.
    ASSERT_TRUE(stores::save_tmdb_token(app, token).has_value());
  }

  Streams run(std::vector<std::string> args, const web::CatalogueEndpoints& catalogue) {
    const fs::path out = home.path() / "out", err = home.path() / "err";
    const platform::OpenOptions create{.access = platform::Access::write,
                                       .create = platform::Create::create_or_truncate};
    // Truncated on opening, so a second run within a test would see only its own output.
    auto o = platform::open_file(out.string(), create);
    auto e = platform::open_file(err.string(), create);
    EXPECT_TRUE(o && e);
    // "@/" stands for the tree: "@/a.mkv" becomes a.mkv inside it. Both characters are dropped,
    // because joining a path that starts with a slash would replace the tree's path instead of
    // extending it.
    for (auto& a : args)
      if (a.starts_with("@/")) a = (tree.path() / a.substr(2)).string();
    Streams s;
    s.code = run_cli(
        args,
        CliEnvironment{CliOutput(platform::TextOutput(*o), platform::TextOutput(*e)), catalogue});
    // `o` and `e` are still open here, so the text must have reached the files by the time run_cli
    // returned.
    s.out = home.read("out");
    s.err = home.read("err");
    return s;
  }

  TempDir tree;
  TempDir home;
};

// Three episodes of one series cost one search and one listing together, and the movie costs no
// request.
TEST_F(CliOnline, TvmazeAsksForEachSeasonOncePerRunAndNeverForMovies) {
  FakeHttpServer server(routes({
      {"/search/shows?q=Show", FakeReply::json(200, R"([{"show":{"id":7,"name":"The Show"}}])")},
      {"/shows/7/episodes",
       FakeReply::json(200, R"([{"season":2,"number":1,"name":"Pilot","airdate":"2020-01-05"},
                                {"season":2,"number":2,"name":"Two","airdate":null}])")},
  }));
  tree.write("Show.S02E01.mkv", "");
  tree.write("Show.S02E02.mkv", "");
  tree.write("Show.S02E05.mkv", "");  // not in the listing: keeps its guesses
  tree.write("Film.2010.mkv", "");
  const Streams s = run({"-rename", "--db", "tvmaze", "--action", "test", "--format",
                         "{n} - {s00e00} - {t}{airdate}", "@/"},
                        {.tvmaze = server.url()});
  const std::string d = tree.str();
  // Fields without a value render as nothing while the scheme's separators stay, hence "Film -  -
  // .mkv". The null airdate of episode 2 vanishes the same way, and episode 5 keeps "Show" instead
  // of the catalogue's "The Show".
  EXPECT_EQ(s.out, d + "/Film.2010.mkv  ->  Film -  - .mkv\n" +  //
                       d + "/Show.S02E01.mkv  ->  The Show - S02E01 - Pilot2020-01-05.mkv\n" + d +
                       "/Show.S02E02.mkv  ->  The Show - S02E02 - Two.mkv\n" + d +
                       "/Show.S02E05.mkv  ->  Show - S02E05 - .mkv\n" +
                       "4 file(s) would be renamed (--action test: nothing was touched)\n");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.code, 0);
  EXPECT_EQ(targets(server),
            (std::vector<std::string>{"/search/shows?q=Show", "/shows/7/episodes"}));
}

// With the server answering 500, names are built from the file names alone and nothing reaches the
// error stream. The failed search for "Show" is not repeated for the second episode, so three
// files make two requests.
TEST_F(CliOnline, FailedLookupsAreSilentKeptAndExact) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(500, "down"); });
  tree.write("Show.S01E01.mkv", "");
  tree.write("Show.S01E02.mkv", "");
  tree.write("show.S01E03.mkv", "");  // another series text: its own lookup
  const Streams s =
      run({"-rename", "--db", "tvmaze", "--action", "test", "--format", "{n}{s00e00}{t}", "@/"},
          {.tvmaze = server.url()});
  const std::string d = tree.str();
  EXPECT_EQ(s.out, d + "/Show.S01E01.mkv  ->  ShowS01E01.mkv\n" + d +
                       "/Show.S01E02.mkv  ->  ShowS01E02.mkv\n" + d +
                       "/show.S01E03.mkv  ->  showS01E03.mkv\n" +
                       "3 file(s) would be renamed (--action test: nothing was touched)\n");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(targets(server),
            (std::vector<std::string>{"/search/shows?q=Show", "/search/shows?q=show"}));
}

TEST_F(CliOnline, TmdbUsesTheSavedTokenAndLooksUpEveryMovie) {
  save_tmdb_token("tok-secret-123");
  FakeHttpServer server([](const RecordedRequest& r) {
    // Matched by prefix, because the query differs between the files.
    if (r.target.starts_with("/search/movie"))
      return FakeReply::json(
          200, R"({"results":[{"id":1,"title":"The Film","release_date":"2010-07-16"}]})");
    return FakeReply::json(404, "{}");
  });
  tree.write("a/Film.2009.mkv", "");
  tree.write("b/Film.mkv", "");
  tree.write("c/Film.mkv", "");
  // No --action is given, so the files are really renamed, and the report shows full target paths
  // where the listing shows bare names.
  const Streams s = run({"-rename", "--db", "tmdb", "--format", "{n} ({y}) {airdate}", "@/"},
                        {.tmdb = server.url()});
  const std::string d = tree.str();
  // A year in the file name wins over the catalogue's: Film.2009 stays 2009 although the release
  // date says 2010. The two files without a year take 2010 from that date.
  EXPECT_EQ(s.out, d + "/a/Film.2009.mkv  ->  " + d + "/a/The Film (2009) 2010-07-16.mkv\n" + d +
                       "/b/Film.mkv  ->  " + d + "/b/The Film (2010) 2010-07-16.mkv\n" + d +
                       "/c/Film.mkv  ->  " + d + "/c/The Film (2010) 2010-07-16.mkv\n" +
                       "3 renamed, 0 unchanged, 0 skipped, 0 failed\n");
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.code, 0);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 3u);  // nothing shared between movie files
  EXPECT_EQ(requests[0].target, "/search/movie?query=Film&primary_release_year=2009");
  // Without a year in the name no year parameter is sent, and the extension is part of the search
  // text.
  EXPECT_EQ(requests[1].target, "/search/movie?query=Film+mkv");
  for (const auto& r : requests) EXPECT_EQ(r.header("Authorization"), "Bearer tok-secret-123");
  // The token belongs in the request header and must not show up in the printed report.
  EXPECT_EQ(s.out.find("tok-secret"), std::string::npos);
}

}  // namespace
}  // namespace reelwright::cli
