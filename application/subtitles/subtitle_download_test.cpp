/*
 * Runs the path builder on its own and then the whole download against a loopback server and a
 * temporary folder. The path tests are tables of inputs with the path or error text expected. The
 * download tests build a Fixture, which writes the settings file and points the app handle at a
 * FakeService, then check the returned value, the requests the server recorded and what lies on
 * disk. Replies are replaced before the first download call, and each table case that needs its
 * own settings or replies gets a fresh Fixture, so token numbers and request counts start again.
 */
#include "application/subtitles/subtitle_download.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <mutex>

#include "tests/host/fake_http_server.h"
#include "tests/host/temp_dir.h"

namespace reelwright::subtitles {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::RecordedRequest;
using testing::TempDir;

constexpr std::string_view kLoginFailed =
    "OpenSubtitles login failed - check the username and password in Fetch Data Settings.";
// The default settings of a Fixture. The password is an unusual string, so the failure tests can
// tell when it has been masked in an error text.
constexpr std::string_view kAllCredentials =
    R"({"opensubtitles_api_key": "the-key", "opensubtitles_username": "me",)"
    R"( "opensubtitles_password": "pa$$"})";

// A subtitle service on loopback: each login hands out a new token, the
// download answer points at the file on the same server, and each step's
// answer can be replaced.
struct FakeService {
  // The handler captures `this` and calls server.url(), which is sound because it runs only once a
  // request arrives, when the server is already constructed.
  FakeService()
      : server([this](const RecordedRequest& r) {
          // Guards the counter and the replies should handler calls overlap. Tests set the replies
          // without the lock, so they must do so before the first request.
          std::lock_guard lock(mutex);
          if (r.target == "/api/v1/login") {
            if (login) return *login;
            // Tokens are numbered from 1, so a recorded "Bearer tok-2" proves that the second
            // login's token was used.
            return FakeReply::json(200, R"({"token":"tok-)" + std::to_string(++logins) + R"("})");
          }
          if (r.target == "/api/v1/download") {
            if (download) return *download;
            return FakeReply::json(200, R"({"link":")" + server.url() +
                                            R"(/dl/file.srt","remaining":97,"allowed":100})");
          }
          // Every other target gets the file, so a test may point its download link at any path,
          // as "/f" below does.
          return file;
        }) {}

  std::mutex mutex;
  int logins = 0;
  std::optional<FakeReply> login;
  std::optional<FakeReply> download;
  FakeReply file = FakeReply::json(200, "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n");
  // Must stay the last member: it is constructed after the state its handler reads and destroyed
  // before it.
  FakeHttpServer server;
};

struct Fixture {
  explicit Fixture(std::string_view settings = kAllCredentials) {
    tmp.write("cfg/settings.json", settings);
    std::filesystem::create_directory(tmp.path() / "videos");
    // The base URL carries the "/api/v1" prefix that the handler matches on, while the download
    // link sits outside it at "/dl/file.srt".
    app.opensubtitles = service.server.url() + "/api/v1";
  }
  std::string video(std::string_view name = "Show.S01E02.mkv") const {
    return tmp.str() + "/videos/" + std::string(name);
  }
  Result<SubtitleDownloadResult> download(std::string_view video_path,
                                          std::string_view language = "en",
                                          std::uint64_t file_id = 42) {
    return download_subtitle(app, file_id, video_path, language);
  }

  // Must stay declared before `app`, whose initializer builds its folders from tmp.str().
  TempDir tmp;
  FakeService service;
  AppHandle app{.config_dir = tmp.str() + "/cfg", .data_dir = tmp.str() + "/data"};
};

TEST(SubtitleOutputPath, NamesTheFileAfterTheVideoAndLanguage) {
  struct Case {
    std::string video, language, expected;
  };
  // Only the last extension goes, so "my.movie.2001.mkv" keeps "2001", and a leading dot starts a
  // name rather than an extension. A trailing slash is ignored. The parent is checked before the
  // stem, hence "/" and "" report a missing parent; the text for "" starts with a space because
  // the path put in front is empty.
  const Case cases[] = {
      {"/videos/Show.S01E02.mkv", "en", "/videos/Show.S01E02.en.srt"},
      {"/videos/Show.S01E02.mkv", " pt-BR ", "/videos/Show.S01E02.pt-BR.srt"},
      {"/videos/Show.S01E02.mkv", "", "/videos/Show.S01E02.en.srt"},
      {"/videos/Show.S01E02.mkv", " \t ", "/videos/Show.S01E02.en.srt"},
      {"/videos/clip", "en", "/videos/clip.en.srt"},
      {"/videos/my.movie.2001.mkv", "en", "/videos/my.movie.2001.en.srt"},
      {"/videos/.hidden", "en", "/videos/.hidden.en.srt"},
      {"/videos/clip.mkv/", "en", "/videos/clip.en.srt"},
      {"clip.mkv", "en", "clip.en.srt"},
      {"/clip.mkv", "fr", "/clip.fr.srt"},
      {"/", "en", "/ has no parent directory"},
      {"", "en", " has no parent directory"},
      {"/videos/..", "en", "/videos/.. has no filename"},
  };
  for (const Case& c : cases) {
    // Path and error share one column, so a case that fails where it should succeed shows its
    // error text in the mismatch.
    auto got = subtitle_output_path(c.video, c.language);
    EXPECT_EQ(got ? *got : got.error(), c.expected) << c.video;
  }
}

TEST(SubtitleOutputPath, RefusesALanguageThatLeavesTheFolderOrHidesCharacters) {
  // The refused language is named in the text, what cannot be seen written out.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"../../etc/x", "../../etc/x"},
      {"en/..", "en/.."},
      {"a/b", "a/b"},
      {"a\\b", "a\\b"},
      {"..", ".."},
      {"en..", "en.."},
      {"e\nn", "e\\u{000A}n"},
      {"e\x01n", "e\\u{0001}n"},
      {"\x7f", "\\u{007F}"},
      {"en\xC2\x9B", "en\\u{009B}"},      // C1 CSI
      {"en\xE2\x80\xAE", "en\\u{202E}"},  // right-to-left override
      {"e\xE2\x80\x8Bn", "e\\u{200B}n"},  // zero-width space
      {"\xEF\xBB\xBF"
       "de",
       "\\u{FEFF}de"},  // byte order mark
  };
  for (const auto& [language, shown] : cases) {
    auto got = subtitle_output_path("/videos/clip.mkv", language);
    ASSERT_FALSE(got.has_value()) << language;
    // The quotes are part of the search, so the language must appear whole and with nothing added,
    // not merely somewhere in the text.
    EXPECT_NE(got.error().find("\"" + std::string(shown) + "\""), std::string::npos) << got.error();
  }
  // A single dot is allowed; only two in a row are refused.
  EXPECT_TRUE(subtitle_output_path("/videos/clip.mkv", "x.y").has_value());
  // Letters outside ASCII pass through byte for byte, since only control and format characters
  // count as invisible.
  EXPECT_EQ(subtitle_output_path("/videos/clip.mkv", "\xE6\x97\xA5\xE6\x9C\xAC").value(),
            "/videos/clip.\xE6\x97\xA5\xE6\x9C\xAC.srt");
}

TEST(DownloadSubtitle, LogsInRequestsFetchesAndWrites) {
  Fixture f;
  f.service.file = FakeReply::json(200, "caf\xE9 \xEF\xBB\xBFok\n");
  f.tmp.write("videos/Show.S01E02.en.srt", "an older, longer subtitle file");
  // The largest 64-bit unsigned id, which would change on its way through a signed integer or a
  // double; the request body below must show every digit. The padded " en " must be trimmed before
  // it reaches the name.
  auto got = f.download(f.video(), " en ", 18446744073709551615u);
  ASSERT_TRUE(got.has_value()) << got.error();
  const std::string saved = f.tmp.str() + "/videos/Show.S01E02.en.srt";
  EXPECT_EQ(*got, (SubtitleDownloadResult{saved, 97, 100}));
  EXPECT_EQ(nlohmann::ordered_json(*got).dump(),
            R"({"savedPath":")" + saved + R"(","remainingDownloads":97,"allowedDownloads":100})");
  // The stray byte E9 is not valid UTF-8 and becomes U+FFFD, while a byte order mark in the middle
  // of the text is kept.
  EXPECT_EQ(f.tmp.read("videos/Show.S01E02.en.srt"), "caf\xEF\xBF\xBD \xEF\xBB\xBFok\n");
  // One entry means the older subtitle was replaced and no temporary file stayed beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.tmp.path() / "videos"), {}), 1);

  auto seen = f.service.server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].target, "/api/v1/login");
  EXPECT_EQ(seen[0].body, R"({"username":"me","password":"pa$$"})");
  EXPECT_EQ(seen[0].header("api-key"), "the-key");
  EXPECT_FALSE(seen[0].header("authorization").has_value());
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].target, "/api/v1/download");
  EXPECT_EQ(seen[1].body, R"({"file_id":18446744073709551615})");
  EXPECT_EQ(seen[1].header("api-key"), "the-key");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(seen[2].method, "GET");
  EXPECT_EQ(seen[2].target, "/dl/file.srt");
  // The link is whatever the service answered, so neither the key nor the token goes along with
  // the fetch.
  EXPECT_FALSE(seen[2].header("api-key").has_value());
  EXPECT_FALSE(seen[2].header("authorization").has_value());
}

TEST(DownloadSubtitle, ALinkUnderTheSubtitlesNameIsReplacedNotFollowed) {
  // An unpacked archive can ship a link under the very name the download
  // chooses, pointing at a file the user cares about.
  Fixture f;
  const auto elsewhere = f.tmp.write("home/.bashrc", "export PATH=/usr/bin\n");
  const auto entry = f.tmp.path() / "videos" / "Show.S01E02.en.srt";
  std::filesystem::create_symlink(elsewhere, entry);
  auto got = f.download(f.video());
  ASSERT_TRUE(got.has_value()) << got.error();
  // The content check alone would also pass if the write had gone through the link; this one and
  // the unchanged target below tell the two apart.
  EXPECT_FALSE(std::filesystem::is_symlink(entry));
  EXPECT_EQ(f.tmp.read("videos/Show.S01E02.en.srt"),
            "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n");
  EXPECT_EQ(f.tmp.read("home/.bashrc"), "export PATH=/usr/bin\n");
}

TEST(DownloadSubtitle, EachDownloadLogsInAgain) {
  Fixture f;
  // Leaves out "remaining" and "allowed", which must then come back as 0 rather than fail the
  // download.
  f.service.download = FakeReply::json(200, R"({"link":")" + f.service.server.url() + R"(/f"})");
  for (int i = 0; i < 2; ++i) {
    auto got = f.download(f.video(), "de");
    ASSERT_TRUE(got.has_value()) << got.error();
    EXPECT_EQ(got->remaining_downloads, 0);
    EXPECT_EQ(got->allowed_downloads, 0);
  }
  auto seen = f.service.server.requests();
  ASSERT_EQ(seen.size(), 6u);
  // Each download makes three requests, so indexes 1 and 4 are the two download requests.
  EXPECT_EQ(seen[1].header("authorization"), "Bearer tok-1");
  EXPECT_EQ(seen[4].header("authorization"), "Bearer tok-2");
}

TEST(DownloadSubtitle, MissingCredentialsSendNothing) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "Add a free OpenSubtitles API key in Fetch Data Settings first."},
      {R"({"opensubtitles_username": "me", "opensubtitles_password": "pw"})",
       "Add a free OpenSubtitles API key in Fetch Data Settings first."},
      {R"({"opensubtitles_api_key": "k", "opensubtitles_password": "pw"})", kNoLogin},
      {R"({"opensubtitles_api_key": "k", "opensubtitles_username": "me"})", kNoLogin},
      {R"({"opensubtitles_api_key": "k", "opensubtitles_username": " ",
           "opensubtitles_password": "pw"})",
       kNoLogin},
  };
  for (const auto& [settings, text] : cases) {
    Fixture f(settings);
    auto got = f.download(f.video());
    EXPECT_EQ(got ? "<ok>" : got.error(), text) << settings;
    // Counts connections rather than requests: not even an idle one may be opened.
    EXPECT_EQ(f.service.server.connections(), 0) << settings;
  }
}

TEST(DownloadSubtitle, UnusableTargetSpendsNoDownload) {
  Fixture f;
  const std::pair<std::string, std::string> cases[] = {
      {"/", "/ has no parent directory"},
      {f.video(".."), f.video("..") + " has no filename"},
  };
  for (const auto& [video, text] : cases) {
    auto got = f.download(video);
    EXPECT_EQ(got ? "<ok>" : got.error(), text);
  }
  auto bad_language = f.download(f.video(), "../../escaped");
  ASSERT_FALSE(bad_language.has_value());
  EXPECT_NE(bad_language.error().find("\"../../escaped\""), std::string::npos);
  // The language of a search row comes from the service.
  bad_language = f.download(f.video(), "en\xE2\x80\xAE");
  ASSERT_FALSE(bad_language.has_value());
  EXPECT_NE(bad_language.error().find("\"en\\u{202E}\""), std::string::npos);
  // "Clip\xFF.mkv" reaches the command as "Clip\uFFFD.mkv": its subtitle
  // would be named after no video there.
  f.tmp.write("videos/Clip\xFF.mkv", "");
  auto lossy = f.download(f.video("Clip\xEF\xBF\xBD.mkv"));
  ASSERT_FALSE(lossy.has_value());
  EXPECT_TRUE(lossy.error().starts_with(f.video("Clip\xEF\xBF\xBD.mkv") + " cannot be reached: "))
      << lossy.error();
  EXPECT_EQ(f.service.server.connections(), 0);
  EXPECT_FALSE(std::filesystem::exists(f.tmp.path() / "escaped.srt"));
}

TEST(DownloadSubtitle, ServiceFailuresWriteNothing) {
  struct Case {
    std::function<void(FakeService&)> arrange;
    std::string text;
    // How far the sequence got: 1 stops at the login, 2 at the download request, 3 at the file
    // itself.
    std::size_t requests;
  };
  // A 401 at the login gives the fixed login text, but at the download request it is reported as a
  // plain API error. Where a reply echoes the password or the token, the text shows "***" instead.
  const Case cases[] = {
      {[](FakeService& s) { s.login = FakeReply::json(401, "wrong pa$$"); },
       std::string(kLoginFailed), 1},
      {[](FakeService& s) { s.login = FakeReply::json(403, "pa$$ blocked"); },
       "OpenSubtitles API error (status 403): *** blocked", 1},
      {[](FakeService& s) { s.login = FakeReply::json(200, R"({"user":{}})"); },
       "network error talking to OpenSubtitles: error decoding response body", 1},
      {[](FakeService& s) { s.download = FakeReply::json(401, "token tok-1 refused"); },
       "OpenSubtitles API error (status 401): token *** refused", 2},
      {[](FakeService& s) { s.download = FakeReply::json(406, R"({"message":"quota"})"); },
       R"(OpenSubtitles API error (status 406): {"message":"quota"})", 2},
      {[](FakeService& s) {
         // The count of 2 shows that a link with another scheme is refused before a third request
         // goes out.
         s.download = FakeReply::json(200, R"({"link":"file:///etc/passwd"})");
       },
       "network error talking to OpenSubtitles: builder error", 2},
      {[](FakeService& s) { s.download = FakeReply::json(200, R"({"link":"ftp://127.0.0.1/a"})"); },
       "network error talking to OpenSubtitles: builder error", 2},
      {[](FakeService& s) { s.file = FakeReply::json(410, "gone"); },
       "OpenSubtitles API error (status 410): gone", 3},
      // 6 MiB of stray bytes would be an 18 MiB text.
      {[](FakeService& s) { s.file = FakeReply::json(200, std::string(6u << 20, '\xFF')); },
       "OpenSubtitles sent a subtitle file larger than 16 MiB", 3},
      {[](FakeService& s) {
         // Promises 99 bytes and sends 7, so a cut-off body must count as a failure and not be
         // saved as a short subtitle.
         s.file = FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\npartial");
       },
       "network error talking to OpenSubtitles: error decoding response body", 3},
  };
  for (const Case& c : cases) {
    Fixture f;
    // An existing subtitle has to survive every failure, as the write comes only after all three
    // replies are good.
    f.tmp.write("videos/Show.S01E02.en.srt", "kept");
    c.arrange(f.service);
    auto got = f.download(f.video());
    EXPECT_EQ(got ? "<ok>" : got.error(), c.text);
    EXPECT_EQ(f.service.server.requests().size(), c.requests) << c.text;
    EXPECT_EQ(f.tmp.read("videos/Show.S01E02.en.srt"), "kept") << c.text;
  }
}

TEST(DownloadSubtitle, WriteFailuresNameTheTarget) {
  Fixture f;
  const std::string missing = f.tmp.str() + "/nowhere/clip.en.srt";
  // The folder does not exist, and the download reports that instead of creating it.
  auto got = f.download(f.tmp.str() + "/nowhere/clip.mkv");
  EXPECT_EQ(got ? "<ok>" : got.error(),
            "couldn't write " + missing + ": No such file or directory (os error 2)");

  // A folder where the file should go is left as it was.
  std::filesystem::create_directory(f.tmp.path() / "videos" / "clip.en.srt");
  const std::string folder = f.video("clip.en.srt");
  got = f.download(f.video("clip.mkv"));
  ASSERT_FALSE(got.has_value());
  // Only the start is compared, leaving the system's own wording open.
  EXPECT_TRUE(got.error().starts_with("couldn't write " + folder + ": ")) << got.error();
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The folder is still the only entry, so the failed replacement left no temporary file behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.tmp.path() / "videos"), {}), 1);
}

}  // namespace
}  // namespace reelwright::subtitles
