/*
 * Runs the subtitle client over loopback HTTP against a scripted server and compares the requests
 * it sends, the records it reads and its error texts. Tests that step through several answers
 * share one `reply`, which the server's handler captures by reference: the test assigns it, makes
 * one call, then checks the result, so the assignment has to come before the call. Error cases
 * compare the full text, which makes any change of wording or masking show up here. Where one
 * server's handler names a second server, the second is declared first so that its address exists
 * and outlives the handler.
 */
#include "core/web/opensubtitles.h"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

#include "core/web/catalogue_get.h"
#include "core/web/error_body.h"
#include "tests/host/fake_http_server.h"

namespace reelwright::web {
namespace {

using opensubtitles::SearchHit;
using testing::FakeHttpServer;
using testing::FakeReply;
using testing::RecordedRequest;

// Expected whenever a successful status arrives with a body that can't be read: bad JSON, a broken
// record rule, or fewer bytes than Content-Length promised.
const std::string kDecode = "network error talking to OpenSubtitles: error decoding response body";

// API calls are resolved below `url` + "/api/v1", while the fetch call takes a complete URL; that
// is why tests pass `server.url() + "/f.srt"` to it and see no prefix on its target.
OpenSubtitlesClient client_at(const std::string& url, std::string key = "k3y") {
  HttpOptions http;
  http.proxy = ProxySettings{};  // no proxy of the environment may divert loopback
  return opensubtitles_client_new(std::move(key), OpenSubtitlesOptions{url + "/api/v1", http});
}

std::string text_of(const OpenSubtitlesError& e) { return opensubtitles_error_text(e); }

// Makes one call of each operation and then compares the recorded requests by position, so the
// order of the calls and the order of `expected` must stay the same.
TEST(OpenSubtitlesClient, SendsTheFourRequestForms) {
  // Each target gets a minimal answer its reader accepts; a call that failed to read its answer
  // would stop the test before the requests are compared.
  FakeHttpServer server([](const RecordedRequest& r) {
    if (r.target.starts_with("/api/v1/subtitles")) return FakeReply::json(200, R"({"data":[]})");
    if (r.target == "/api/v1/login") return FakeReply::json(200, R"({"token":"tok"})");
    if (r.target == "/api/v1/download") return FakeReply::json(200, R"({"link":"x"})");
    return FakeReply::json(200, "subtitle");
  });
  OpenSubtitlesClient client = client_at(server.url());
  // The space and the ampersand show the query's form encoding ("Law+%26+Order"), and the year "0"
  // shows that a zero is sent rather than dropped.
  const QueryPair pairs[] = {{"query", "Law & Order"}, {"languages", "pt-BR"}, {"year", "0"}};
  ASSERT_TRUE(opensubtitles_search(client, pairs));
  ASSERT_TRUE(opensubtitles_login(client, "me", "p\"w\\"));
  // The largest 64-bit value has to arrive digit for digit; a detour through a double or a signed
  // integer would change it.
  ASSERT_TRUE(
      opensubtitles_request_download(client, "tok", std::numeric_limits<std::uint64_t>::max()));
  ASSERT_TRUE(opensubtitles_fetch_text(client, server.url() + "/file/1.srt?sig=a%20b"));

  auto seen = server.requests();
  // Has to be an ASSERT, since the loop below indexes four entries.
  ASSERT_EQ(seen.size(), 4u);
  struct Expected {
    std::string method, target, body;
    bool key, bearer;
  };
  // The fetch row keeps "%20" as given, so a link is not encoded again, and it carries neither key
  // nor bearer. Only the download request carries both.
  const Expected expected[] = {
      {"GET", "/api/v1/subtitles?query=Law+%26+Order&languages=pt-BR&year=0", "", true, false},
      {"POST", "/api/v1/login", R"({"username":"me","password":"p\"w\\"})", true, false},
      {"POST", "/api/v1/download", R"({"file_id":18446744073709551615})", true, true},
      {"GET", "/file/1.srt?sig=a%20b", "", false, false},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    const RecordedRequest& r = seen[i];
    const Expected& e = expected[i];
    EXPECT_EQ(r.method, e.method) << e.target;
    EXPECT_EQ(r.target, e.target);
    EXPECT_EQ(r.body, e.body) << e.target;
    EXPECT_EQ(r.header("accept"), "*/*");
    EXPECT_FALSE(r.header("user-agent").has_value());
    EXPECT_FALSE(r.header("accept-encoding").has_value());
    EXPECT_FALSE(r.header("cookie").has_value());
    // Whole optionals are compared, so a header sent with an empty value doesn't pass for one that
    // was not sent.
    EXPECT_EQ(r.header("api-key"), e.key ? std::optional<std::string>("k3y") : std::nullopt)
        << e.target;
    EXPECT_EQ(r.header("authorization"),
              e.bearer ? std::optional<std::string>("Bearer tok") : std::nullopt)
        << e.target;
    if (e.method == "POST") {
      EXPECT_EQ(r.header("content-type"), "application/json");
    }
  }
}

TEST(OpenSubtitlesRecords, SearchAnswers) {
  FakeReply reply;
  FakeHttpServer server([&](const RecordedRequest&) { return reply; });
  OpenSubtitlesClient client = client_at(server.url());
  // Wraps the text of an attributes object into a one-record answer, so a row shows only the
  // members it is about.
  auto hit = [](std::string attributes) {
    return R"({"data":[{"id":"1","type":"subtitle","attributes":{)" + attributes + "}}]}";
  };
  struct Case {
    std::string body;
    bool readable;
  };
  // Absent and null are different things here: `hd` may be missing but not null, whereas
  // `language`, `uploader` and the uploader's name may be null. `release` and a listed file's
  // `file_id` must be present. Integers are judged by how they are written, so 1.0 fails although
  // it is whole, and 18446744073709551616 fails for being one above the 64-bit maximum. Unlisted
  // members such as `rank` may hold anything, but a listed key given twice fails.
  const Case cases[] = {
      {R"({"total_count":0,"data":[]})", true},
      {R"({"data":[]} )"
       "\n",
       true},
      {hit(R"("release":"R","hd":false)"), true},
      {hit(R"("release":"R","hd":null)"), false},
      {hit(R"("release":"R","language":null,"uploader":null)"), true},
      {hit(R"("release":"R","uploader":{"name":null,"rank":"x"})"), true},
      {hit(R"("release":"R","uploader":"someone")"), false},
      {hit(R"("language":"en")"), false},
      {hit(R"("release":null)"), false},
      {hit(R"("release":"R","files":null)"), false},
      {hit(R"("release":"R","files":[{"file_id":-1}])"), false},
      {hit(R"("release":"R","files":[{"file_id":1.5}])"), false},
      {hit(R"("release":"R","files":[{"file_id":1.0}])"), false},
      {hit(R"("release":"R","files":[{"file_id":18446744073709551616}])"), false},
      {hit(R"("release":"R","files":[{"cd_number":1}])"), false},
      {hit(R"("release":"R","download_count":"5")"), false},
      {hit(R"("release":"R","hd":true,"hd":true)"), false},
      {hit(R"("release":"R","hearing_impaired":1)"), false},
      {R"({"data":[{"attributes":null}]})", false},
      {R"({"data":[{}]})", false},
      {R"({"data":null})", false},
      {R"({"total_count":0})", false},
      {R"({"data":[],"data":[]})", false},
      {R"([])", false},
      {"", false},
      {R"({"data":[]} x)", false},
  };
  for (const Case& c : cases) {
    reply = FakeReply::json(200, c.body);
    auto got = opensubtitles_search(client, {});
    // Checked in both directions: a row marked unreadable that suddenly parses fails just like the
    // opposite.
    EXPECT_EQ(got.has_value(), c.readable) << c.body;
    if (!got) {
      EXPECT_EQ(text_of(got.error()), kDecode) << c.body;
    }
  }

  reply = FakeReply::json(200, R"({"data":[
      {"attributes":{"release":"Full","language":"pt-BR","download_count":-7,
       "hearing_impaired":true,"hd":true,"moviehash_match":true,"uploader":{"name":"U"},
       "files":[{"file_id":18446744073709551615,"file_name":"a"},{"file_id":2}]}},
      {"attributes":{"release":"Bare \u00e9","extra":{"deep":[1,{"x":null}]}}}]})");
  auto got = opensubtitles_search(client, {});
  ASSERT_TRUE(got.has_value()) << text_of(got.error());
  ASSERT_EQ(got->size(), 2u);
  const opensubtitles::SearchAttributes& full = (*got)[0].attributes;
  // The values follow the declaration order of the fields, so reordering the struct means
  // reordering this list. The count is signed (-7), and the `file_name` in the answer leaves no
  // trace in the record.
  EXPECT_EQ(full,
            (opensubtitles::SearchAttributes{"Full",
                                             "pt-BR",
                                             -7,
                                             true,
                                             true,
                                             true,
                                             opensubtitles::UploaderInfo{"U"},
                                             {{std::numeric_limits<std::uint64_t>::max()}, {2}}}));
  EXPECT_EQ((*got)[1].attributes, (opensubtitles::SearchAttributes{.release = "Bare \xC3\xA9"}));
}

TEST(OpenSubtitlesRecords, LoginAndDownloadAnswers) {
  FakeReply reply;
  FakeHttpServer server([&](const RecordedRequest&) { return reply; });
  OpenSubtitlesClient client = client_at(server.url());

  // An empty optional marks an answer that must fail. The first row also shows that other members,
  // `base_url` among them, don't disturb the reading of the token.
  const std::pair<std::string, std::optional<std::string>> logins[] = {
      {R"({"user":{"allowed_downloads":20},"base_url":"elsewhere.example","token":"T","status":200})",
       "T"},
      {R"({"token":"T","token":"U"})", std::nullopt},
      {R"({"token":null})", std::nullopt},
      {R"({"status":200})", std::nullopt},
  };
  for (const auto& [body, token] : logins) {
    reply = FakeReply::json(200, body);
    auto got = opensubtitles_login(client, "u", "p");
    // Token and error text are folded into one string, so a single comparison covers both
    // outcomes.
    EXPECT_EQ(got ? *got : text_of(got.error()), token ? *token : kDecode) << body;
  }

  using opensubtitles::DownloadResponseBody;
  // Only `link` is required. A missing name reads as empty and missing counts as 0, but a null in
  // the same places fails the whole answer.
  const std::pair<std::string, std::optional<DownloadResponseBody>> downloads[] = {
      {R"({"link":"https://x/1","file_name":"a.srt","requests":3,"remaining":97,"allowed":100})",
       DownloadResponseBody{"https://x/1", "a.srt", 97, 100}},
      {R"({"link":"L"})", DownloadResponseBody{"L", "", 0, 0}},
      {R"({"file_name":"a.srt","remaining":1})", std::nullopt},
      {R"({"link":"L","remaining":null})", std::nullopt},
      {R"({"link":"L","file_name":null})", std::nullopt},
      {R"({"link":"L","allowed":1.5})", std::nullopt},
  };
  for (const auto& [body, expected] : downloads) {
    reply = FakeReply::json(200, body);
    auto got = opensubtitles_request_download(client, "T", 1);
    if (expected) {
      // ASSERT rather than EXPECT, because the next line dereferences the result.
      ASSERT_TRUE(got.has_value()) << body;
      EXPECT_EQ(*got, *expected);
    } else {
      ASSERT_FALSE(got.has_value()) << body;
      EXPECT_EQ(text_of(got.error()), kDecode) << body;
    }
  }
  // Later requests still go to the fixed base endpoint, whatever a login said.
  for (const RecordedRequest& r : server.requests()) EXPECT_TRUE(r.target.starts_with("/api/v1/"));
}

TEST(OpenSubtitlesClient, FailureTexts) {
  FakeReply reply;
  FakeHttpServer server([&](const RecordedRequest&) { return reply; });
  OpenSubtitlesClient client = client_at(server.url(), "k3y");

  reply = FakeReply::json(401, R"({"message":"Invalid username/password"})");
  auto login = opensubtitles_login(client, "me", "secret-pw");
  ASSERT_FALSE(login.has_value());
  // A 401 to a login becomes its own error kind and the service's message is left out. The rows
  // below show that a 401 to a search or a download request stays a plain API error with its body.
  EXPECT_EQ(login.error(), OpenSubtitlesError{OpenSubtitlesError::LoginFailed{}});
  // `display()` and the text function word this error differently: a colon and no full stop here,
  // a dash and a full stop below.
  EXPECT_EQ(login.error().display(),
            "OpenSubtitles login failed: check the username and password in Fetch Data Settings");
  EXPECT_EQ(text_of(login.error()),
            "OpenSubtitles login failed - check the username and password in Fetch Data "
            "Settings.");

  struct Case {
    FakeReply reply;
    int operation;  // 0 search, 1 login, 2 download request, 3 fetch
    std::string text;
  };
  // With an error status, a body that breaks off is dropped but the status survives, hence the
  // empty text after 500. With status 200 a short body is a decoding error; the "abc" row proves
  // this for files, where any complete text would have been accepted. When the server sends no
  // answer at all, the text names the origin followed by "/" and leaves out path and query. The
  // stray byte E9 is shown as U+FFFD.
  const Case cases[] = {
      {FakeReply::json(403, "blocked"), 1, "OpenSubtitles API error (status 403): blocked"},
      {FakeReply::json(429, ""), 0, "OpenSubtitles API error (status 429): "},
      {FakeReply::json(401, R"({"message":"bad key"})"), 0,
       R"(OpenSubtitles API error (status 401): {"message":"bad key"})"},
      {FakeReply::json(401, "token expired"), 2,
       "OpenSubtitles API error (status 401): token expired"},
      {FakeReply::json(410, "gone \xE9"), 3,
       "OpenSubtitles API error (status 410): gone \xEF\xBF\xBD"},
      // An echoed credential never reaches the text.
      {FakeReply::json(400, "key k3y pw secret-pw user someone"), 1,
       "OpenSubtitles API error (status 400): key *** pw *** user ***"},
      {FakeReply::json(400, "token T0K"), 2, "OpenSubtitles API error (status 400): token ***"},
      {FakeReply::broken("HTTP/1.1 500 Oops\r\nContent-Length: 40\r\n\r\nshort"), 0,
       "OpenSubtitles API error (status 500): "},
      {FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\n{}"), 0, kDecode},
      {FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nabc"), 3, kDecode},
      {FakeReply::broken(""), 1,
       "network error talking to OpenSubtitles: error sending request for url (" + server.url() +
           "/)"},
      {FakeReply::broken(""), 0,
       "network error talking to OpenSubtitles: error sending request for url (" + server.url() +
           "/)"},
  };
  for (const Case& c : cases) {
    reply = c.reply;
    std::string got;
    // The search whose connection breaks must not show this value in its error text.
    const QueryPair pairs[] = {{"query", "secret query"}};
    switch (c.operation) {
      case 0: {
        auto r = opensubtitles_search(client, pairs);
        // An unexpected success yields "<ok>", which matches no expected text and so fails the row
        // instead of being skipped.
        got = r ? "<ok>" : text_of(r.error());
        break;
      }
      case 1: {
        auto r = opensubtitles_login(client, "someone", "secret-pw");
        got = r ? "<ok>" : text_of(r.error());
        break;
      }
      case 2: {
        auto r = opensubtitles_request_download(client, "T0K", 5);
        got = r ? "<ok>" : text_of(r.error());
        break;
      }
      default: {
        auto r = opensubtitles_fetch_text(client, server.url() + "/f.srt");
        got = r ? "<ok>" : text_of(r.error());
      }
    }
    EXPECT_EQ(got, c.text);
  }
}

// The server would answer 200, so a request that did go out would end in a different error or a
// success, and would also be counted at the end.
TEST(OpenSubtitlesClient, UnsafeKeyOrLinkIsRefusedBeforeSending) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(200, "{}"); });
  const std::string builder = "network error talking to OpenSubtitles: builder error";
  // The CR LF in the key would begin a second header if it were written out as it stands.
  auto search = opensubtitles_search(client_at(server.url(), "k\r\nX-Injected: 1"), {});
  ASSERT_FALSE(search.has_value());
  EXPECT_EQ(text_of(search.error()), builder);

  OpenSubtitlesClient client = client_at(server.url());
  // Covers schemes other than http(s), in either letter case, a link without scheme or host, an
  // empty one, and an http link with an empty host.
  for (const std::string link : {"file:///etc/passwd", "ftp://127.0.0.1/x.srt", "FILE:///x",
                                 "/relative.srt", "", "http://"}) {
    auto got = opensubtitles_fetch_text(client, link);
    ASSERT_FALSE(got.has_value()) << link;
    EXPECT_EQ(text_of(got.error()), builder) << link;
  }
  // Counts connections, not requests, and comes last so that it covers the search as well as each
  // link.
  EXPECT_EQ(server.connections(), 0);
}

TEST(OpenSubtitlesClient, FetchIsLossyUtf8AndRedirectsKeepTheKeyHome) {
  // Has to exist before `server`, whose handler redirects to this address.
  FakeHttpServer other([](const RecordedRequest& r) {
    if (r.target == "/to-file") return FakeReply::redirect(302, "file:///etc/passwd");
    return FakeReply::json(200,
                           "\xEF\xBB\xBF"
                           "caf\xE9\r\n");
  });
  FakeHttpServer server(
      [&](const RecordedRequest&) { return FakeReply::redirect(302, other.url() + "/elsewhere"); });
  OpenSubtitlesClient client = client_at(server.url());

  auto text = opensubtitles_fetch_text(client, other.url() + "/sub.srt");
  ASSERT_TRUE(text.has_value());
  // Byte order mark and CR LF are kept. The lone E9 is not valid UTF-8 and becomes EF BF BD, so
  // the text grows by two bytes.
  EXPECT_EQ(*text,
            "\xEF\xBB\xBF"
            "caf\xEF\xBF\xBD\r\n");

  auto to_file = opensubtitles_fetch_text(client, other.url() + "/to-file");
  ASSERT_FALSE(to_file.has_value());
  // The address in the text is the origin that sent the redirect, without its path and without the
  // refused target.
  EXPECT_EQ(text_of(to_file.error()),
            "network error talking to OpenSubtitles: error following redirect for url (" +
                other.url() + "/)");

  // A search redirected to another host reaches it without the key.
  auto search = opensubtitles_search(client, {});
  // The redirect was followed: the other host answers with plain text, which is no search record,
  // so the failure is one of decoding and not of redirecting.
  EXPECT_EQ(search ? "<ok>" : text_of(search.error()), kDecode);
  auto seen = other.requests();
  // The other server has seen, in order, the fetched file, "/to-file" and the redirected search,
  // so index 2 is the search.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2].target, "/elsewhere");
  EXPECT_FALSE(seen[2].header("api-key").has_value());
}

// What a careless service may write back after a refused login: the request
// body as received, that body inside a JSON string, the password in JSON with
// \u escapes, and both credentials form-encoded.
std::string login_echo(const std::string& body, const std::string& user, const std::string& pw) {
  using nlohmann::json;
  const QueryPair form[] = {{"u", user}, {"p", pw}};
  return "raw " + body + " string " + json(body).dump() + " ascii " + json(pw).dump(-1, ' ', true) +
         " form " + form_urlencode(form);
}

TEST(OpenSubtitlesClient, AnEchoedLoginIsMaskedInEveryForm) {
  // Chosen so that the encodings differ from the raw text: letters outside ASCII, a space, which
  // form encoding writes as "+", and a quote and a backslash, which JSON escapes.
  const std::string user = "b\xC3\xB6 b", pw = "p\xC3\xA4\"ss\\word";
  // Echoes the body exactly as received, so the masking is tested on what the client really sent.
  FakeHttpServer server([&](const RecordedRequest& r) {
    return FakeReply::json(403, login_echo(r.body, user, pw) + " key k3y");
  });
  auto login = opensubtitles_login(client_at(server.url()), user, pw);
  ASSERT_FALSE(login.has_value());
  // `ordered_json` keeps username before password as in the request; plain `json` sorts its keys
  // and would put password first.
  const std::string masked_body =
      nlohmann::ordered_json{{"username", "***"}, {"password", "***"}}.dump();
  // Expected text comes from the same helper, fed with the masks: only the credential itself is
  // replaced, and the quotes, "u=" and "p=" around it stay.
  EXPECT_EQ(text_of(login.error()), "OpenSubtitles API error (status 403): " +
                                        login_echo(masked_body, "***", "***") + " key ***");
}

TEST(OpenSubtitlesClient, AnHtmlPageEchoingTheLoginShowsNoneOfIt) {
  // A 403 page that writes the password back as character references, named
  // and numeric, and a run of it long enough to give most of it away.
  const std::string pw = "Pa\"ss&<w0rd>!";
  // The user name has only its first letter as a reference (&#x73; is "s"), so plain and encoded
  // characters mix within one word. The last fragment is 8 of the password's 13 characters. The
  // outer &quot; pair belongs to the page and must survive the masking.
  FakeHttpServer server([&](const RecordedRequest&) {
    return FakeReply::json(
        403,
        "<p>no &quot;Pa&quot;ss&amp;&lt;w0rd&gt;!&quot; for "
        "&#x73;omeone</p><p>Pa&#34;ss&#38;&#60;w0rd&#62;&#33;</p><i>ss&amp;&lt;w0rd</i>");
  });
  auto login = opensubtitles_login(client_at(server.url()), "someone", pw);
  ASSERT_FALSE(login.has_value());
  EXPECT_EQ(text_of(login.error()),
            "OpenSubtitles API error (status 403): <p>no &quot;***&quot; for "
            "***</p><p>***</p><i>***</i>");
}

TEST(OpenSubtitlesClient, ALoginIsNeverSentOnToAnotherOrigin) {
  FakeHttpServer other(
      [](const RecordedRequest&) { return FakeReply::json(200, R"({"token":"t"})"); });
  // Statuses 307 and 308 ask the client to repeat the same method and body at the new address,
  // which for a login means sending the password there.
  for (const int status : {307, 308}) {
    // The other server would hand out a valid token, so following the redirect would show up as a
    // successful login.
    FakeHttpServer server([&](const RecordedRequest&) {
      return FakeReply::redirect(status, other.url() + "/login");
    });
    auto login = opensubtitles_login(client_at(server.url()), "me", "pw");
    ASSERT_FALSE(login.has_value()) << status;
    EXPECT_EQ(text_of(login.error()),
              "network error talking to OpenSubtitles: error following redirect for url (" +
                  server.url() + "/)");
  }
  // Checked after both statuses: failing the call is not enough, the other origin must not have
  // received a request.
  EXPECT_TRUE(other.requests().empty());

  // Redirects kept on one origin still carry the login.
  FakeHttpServer home([](const RecordedRequest& r) {
    // The target is a relative path, so it resolves to the same origin. If the body got lost on
    // the way, the next line would answer 400 and the login would fail.
    if (r.target == "/api/v1/login") return FakeReply::redirect(308, "/api/v1/login2");
    if (r.body != R"({"username":"me","password":"pw"})") return FakeReply::json(400, "no login");
    return FakeReply::json(200, R"({"token":"t"})");
  });
  auto moved = opensubtitles_login(client_at(home.url()), "me", "pw");
  ASSERT_TRUE(moved.has_value()) << text_of(moved.error());
}

TEST(OpenSubtitlesClient, SizesAreBounded) {
  FakeReply reply;
  FakeHttpServer server([&](const RecordedRequest&) { return reply; });
  OpenSubtitlesClient client = client_at(server.url());

  // A 20 MiB error page reaches the text as a few KiB.
  reply = FakeReply::json(500, std::string(20u << 20, 'e'));
  auto search = opensubtitles_search(client, {});
  ASSERT_FALSE(search.has_value());
  // The limit counts the body bytes kept; the ellipsis (E2 80 A6) is added on top of it.
  EXPECT_EQ(text_of(search.error()), "OpenSubtitles API error (status 500): " +
                                         std::string(kErrorBodyLimit, 'e') + "\xE2\x80\xA6");

  // An API answer far larger than any record is refused unread.
  reply = FakeReply::json(200, "{\"data\":[" + std::string(kAnswerLimit, ' ') + "]}");
  // The body is valid JSON for an empty list and exceeds the limit by the 11 bytes around the
  // spaces, so its size alone is the reason for the refusal.
  search = opensubtitles_search(client, {});
  ASSERT_FALSE(search.has_value());
  EXPECT_EQ(text_of(search.error()), "OpenSubtitles sent an answer too large to read");

  // A subtitle file past 16 MiB, as sent or once its stray bytes are read as
  // U+FFFD (three bytes each), is refused.
  const std::string too_large = "OpenSubtitles sent a subtitle file larger than 16 MiB";
  // With 16 MiB = 16777216 bytes, the first body is one byte too long as sent. The second is only
  // 5592406 bytes as sent but 16777218 after replacement, so the limit has to hold for the
  // converted text too.
  for (const std::string& body :
       {std::string(kMaxSubtitleBytes + 1, 'a'), std::string(kMaxSubtitleBytes / 3 + 1, '\xFF')}) {
    reply = FakeReply::json(200, body);
    auto text = opensubtitles_fetch_text(client, server.url() + "/f.srt");
    ASSERT_FALSE(text.has_value());
    EXPECT_EQ(text_of(text.error()), too_large);
  }
  reply = FakeReply::json(200, std::string(kMaxSubtitleBytes / 3, '\xFF'));
  auto fits = opensubtitles_fetch_text(client, server.url() + "/f.srt");
  ASSERT_TRUE(fits.has_value());
  // Integer division rounds down: 5592405 stray bytes become 16777215, one below the limit, and
  // are accepted.
  EXPECT_EQ(fits->size(), kMaxSubtitleBytes / 3 * 3);
}

}  // namespace
}  // namespace reelwright::web
