#include "core/web/http_client.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "tests/host/fake_http_server.h"

namespace reelwright::web {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::RecordedRequest;

// No proxy from the developer's environment may divert loopback requests.
HttpOptions direct() {
  HttpOptions o;
  o.proxy = ProxySettings{};
  return o;
}

TEST(FormUrlencode, EncodesPairsInOrder) {
  struct Case {
    std::vector<QueryPair> pairs;
    std::string expected;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"query", "Breaking Bad"}}, "query=Breaking+Bad"},
      {{{"q", "Law & Order: SVU"}}, "q=Law+%26+Order%3A+SVU"},
      {{{"s", "a~b*c-d.e_f \xC3\xA9"}}, "s=a%7Eb*c-d.e_f+%C3%A9"},
      {{{"s", "x"}, {"type", "series"}, {"apikey", "k=1&2"}}, "s=x&type=series&apikey=k%3D1%262"},
      {{{"a+b", "/?#"}}, "a%2Bb=%2F%3F%23"},
  };
  for (const Case& c : cases) EXPECT_EQ(form_urlencode(c.pairs), c.expected) << c.expected;
}

TEST(HttpClient, SendsOnlyTheListedHeaders) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(200, "{}"); });
  HttpClient client(direct());
  HttpRequest req;
  req.url = server.url() + "/search";
  req.query = {{"q", "a b"}};
  req.headers = {{"authorization", "Bearer t\tok"}};
  auto got = client.send(req);
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(got->body, "{}");
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].target, "/search?q=a+b");
  std::vector<std::string> names;
  for (const auto& [k, v] : seen[0].headers) names.push_back(k);
  EXPECT_EQ(names, (std::vector<std::string>{"Host", "accept", "authorization"}));
  EXPECT_EQ(seen[0].header("accept"), "*/*");
  EXPECT_EQ(seen[0].header("authorization"), "Bearer t\tok");
}

TEST(HttpClient, PostsJsonBody) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(201, "ok"); });
  HttpClient client(direct());
  HttpRequest req;
  req.method = "POST";
  req.url = server.url() + "/login";
  req.headers = {{"Api-Key", "k"}};
  req.json_body = R"({"username":"u"})";
  auto got = client.send(req);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->status, 201);
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].body, R"({"username":"u"})");
  EXPECT_EQ(seen[0].header("content-type"), "application/json");
  EXPECT_FALSE(seen[0].header("expect").has_value());
}

TEST(HttpClient, ControlCharacterInHeaderIsRefusedBeforeSending) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(200, "{}"); });
  HttpClient client(direct());
  for (std::string bad :
       {std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3), std::string("a\x7f")}) {
    HttpRequest req;
    req.url = server.url() + "/x";
    req.headers = {{"authorization", "Bearer " + bad}};
    auto got = client.send(req);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().kind, HttpErrorKind::Builder);
    EXPECT_EQ(got.error().message, "builder error");
  }
  EXPECT_EQ(server.connections(), 0);
}

TEST(HttpClient, UnparsableUrlIsABuilderError) {
  HttpClient client(direct());
  for (std::string url : {"not a url", "ftp://127.0.0.1/x", ""}) {
    HttpRequest req;
    req.url = url;
    auto got = client.send(req);
    ASSERT_FALSE(got.has_value()) << url;
    EXPECT_EQ(got.error().message, "builder error");
  }
}

TEST(HttpClient, BrokenAnswers) {
  struct Case {
    const char* name;
    FakeReply reply;
    bool send_error;  // else: status arrived, body unreadable
  };
  auto stall = [](std::string bytes) {
    FakeReply r = FakeReply::broken(std::move(bytes));
    r.stall = std::chrono::milliseconds(8000);
    return r;
  };
  const Case cases[] = {
      {"closed before status line", FakeReply::broken(""), true},
      {"garbage status line", FakeReply::broken("SPAM\r\n\r\n"), true},
      {"closed inside headers", FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Le"), true},
      {"short body", FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{}"), false},
      {"stall before status line", stall(""), true},
      {"stall inside body", stall("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{"), false},
  };
  for (const Case& c : cases) {
    FakeReply reply = c.reply;
    FakeHttpServer server([&](const RecordedRequest&) { return reply; });
    HttpOptions o = direct();
    o.low_speed_time = std::chrono::milliseconds(1000);
    HttpClient client(o);
    HttpRequest req;
    req.url = server.url() + "/p";
    req.query = {{"apikey", "secret"}};
    auto got = client.send(req);
    if (c.send_error) {
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().kind, HttpErrorKind::Send) << c.name;
      EXPECT_EQ(got.error().message, "error sending request for url (" + server.url() + "/)")
          << c.name;
    } else {
      ASSERT_TRUE(got.has_value()) << c.name;
      EXPECT_EQ(got->status, 200) << c.name;
      EXPECT_TRUE(got->body_failed) << c.name;
    }
  }
}

TEST(HttpClient, UnreachableHostIsASendErrorWithoutQuery) {
  HttpClient client(direct());
  HttpRequest req;
  const std::string base = "http://127.0.0.1:" + std::to_string(testing::unused_loopback_port());
  req.url = base;
  req.query = {{"apikey", "secret"}};
  auto got = client.send(req);
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message, "error sending request for url (" + base + "/)");
}

TEST(HttpClient, ADrippingServerIsCutOffAtTheTotalDeadline) {
  // A byte every 20 ms never trips the low-speed limit; the total deadline
  // ends the request, whether it is still in the headers or in the body.
  struct Case {
    const char* name;
    std::chrono::milliseconds total;
  };
  const Case cases[] = {{"in the headers", std::chrono::milliseconds(300)},
                        {"in the body", std::chrono::milliseconds(2000)}};
  for (const Case& c : cases) {
    FakeReply drip = FakeReply::broken("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                                       std::string(2000, ' '));
    drip.drip = std::chrono::milliseconds(20);
    FakeHttpServer server([&](const RecordedRequest&) { return drip; });
    HttpOptions o = direct();
    o.total_timeout = c.total;
    const auto start = std::chrono::steady_clock::now();
    auto got =
        HttpClient(o).send(HttpRequest{.url = server.url() + "/search", .query = {{"q", "x"}}});
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().kind, HttpErrorKind::Send) << c.name;
    EXPECT_EQ(got.error().message, "error sending request for url (" + server.url() + "/)")
        << c.name;
    // The drip itself would go on for 40 s.
    EXPECT_LT(took, std::chrono::seconds(15)) << c.name;
  }
}

TEST(UrlOriginText, KeepsSchemeHostAndPortOnly) {
  struct Case {
    const char* url;
    const char* shown;
  };
  const Case cases[] = {
      {"https://api.example.org/3/search/tv?query=x", "https://api.example.org/"},
      {"http://apikey:s3cret@127.0.0.1:8080/v1/s3cret/search", "http://127.0.0.1:8080/"},
      {"https://user@host#frag", "https://host/"},
      {"http://[::1]:99?q=1", "http://[::1]:99/"},
      {"https://host", "https://host/"},
      {"not a url", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(url_origin_text(c.url), c.shown) << c.url;
}

TEST(HttpClient, OversizedBodyIsUnreadable) {
  FakeHttpServer server(
      [](const RecordedRequest&) { return FakeReply::json(200, std::string(5000, 'x')); });
  HttpOptions o = direct();
  o.max_body_bytes = 1000;
  auto got = HttpClient(o).send(HttpRequest{.url = server.url() + "/"});
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(got->body_failed);
}

TEST(HttpClient, FollowsTenRedirectsButNotEleven) {
  // /r/N redirects to /r/N-1; /r/0 answers.
  FakeHttpServer server([](const RecordedRequest& r) {
    int n = std::atoi(r.target.substr(3).c_str());
    if (n == 0) return FakeReply::json(200, "done");
    return FakeReply::redirect(302, "/r/" + std::to_string(n - 1) + "?k=secret");
  });
  HttpClient client(direct());
  auto ok = client.send(HttpRequest{.url = server.url() + "/r/10"});
  ASSERT_TRUE(ok.has_value()) << ok.error().message;
  EXPECT_EQ(ok->body, "done");
  EXPECT_EQ(server.requests().size(), 11u);

  auto too_many = client.send(HttpRequest{.url = server.url() + "/r/11"});
  ASSERT_FALSE(too_many.has_value());
  EXPECT_EQ(too_many.error().kind, HttpErrorKind::Redirect);
  EXPECT_EQ(too_many.error().message, "error following redirect for url (" + server.url() + "/)");
}

TEST(HttpClient, RedirectWithoutLocationIsReturnedAsIs) {
  FakeHttpServer server([](const RecordedRequest&) {
    FakeReply r = FakeReply::json(302, "moved");
    return r;
  });
  auto got = HttpClient(direct()).send(HttpRequest{.url = server.url() + "/"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->status, 302);
  EXPECT_EQ(got->body, "moved");
}

TEST(HttpClient, AuthorizationDroppedOnlyWhenOriginChanges) {
  FakeHttpServer other([](const RecordedRequest&) { return FakeReply::json(200, "other"); });
  FakeHttpServer server([&](const RecordedRequest& r) {
    if (r.target == "/same") return FakeReply::redirect(307, "/here");
    if (r.target == "/away") return FakeReply::redirect(301, other.url() + "/there");
    return FakeReply::json(200, "here");
  });
  HttpClient client(direct());
  const std::vector<HttpHeader> auth = {{"authorization", "Bearer tok"}, {"Api-Key", "k"}};
  ASSERT_TRUE(client.send(HttpRequest{.url = server.url() + "/same", .headers = auth}));
  ASSERT_TRUE(client.send(HttpRequest{.url = server.url() + "/away", .headers = auth}));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].target, "/here");
  EXPECT_EQ(seen[1].header("authorization"), "Bearer tok");
  auto there = other.requests();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].target, "/there");
  EXPECT_FALSE(there[0].header("authorization").has_value());
}

TEST(HttpClient, NamedCredentialHeadersDroppedOnlyWhenOriginChanges) {
  FakeHttpServer other([](const RecordedRequest&) { return FakeReply::json(200, "other"); });
  FakeHttpServer server([&](const RecordedRequest& r) {
    if (r.target == "/same") return FakeReply::redirect(302, "/here");
    if (r.target == "/away") return FakeReply::redirect(302, other.url() + "/there");
    return FakeReply::json(200, "here");
  });
  HttpClient client(direct());
  HttpRequest same;
  same.headers = {{"Api-Key", "k"}, {"X-Trace", "t"}};
  same.credential_headers = {"api-key"};
  HttpRequest away = same;
  same.url = server.url() + "/same";
  away.url = server.url() + "/away";
  ASSERT_TRUE(client.send(same));
  ASSERT_TRUE(client.send(away));
  auto seen = server.requests();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[1].header("api-key"), "k");
  auto there = other.requests();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_FALSE(there[0].header("api-key").has_value());
  EXPECT_EQ(there[0].header("x-trace"), "t");
}

TEST(FollowRedirect, NeverLeavesHttpsNorCarriesABodyToAnotherOrigin) {
  struct Case {
    const char* from;
    const char* method;
    long status;
    const char* to;
    const char* next_method;  // nullptr: not followed
  };
  const Case cases[] = {
      {"https://api.test/a", "GET", 302, "http://api.test/b", nullptr},
      {"https://api.test/a", "GET", 301, "http://cdn.test/b", nullptr},
      {"https://api.test/a", "GET", 302, "https://cdn.test/b", "GET"},
      {"http://api.test/a", "GET", 302, "https://api.test/b", "GET"},
      {"https://api.test/a", "POST", 307, "https://api.test/b", "POST"},
      {"https://api.test/a", "POST", 307, "https://cdn.test/b", nullptr},
      {"https://api.test/a", "POST", 308, "https://api.test:8443/b", nullptr},
      {"https://api.test/a", "POST", 302, "https://cdn.test/b", "GET"},
      {"https://api.test/a", "POST", 303, "https://cdn.test/b", "GET"},
  };
  for (const Case& c : cases) {
    const RedirectHop hop{
        c.method,
        c.from,
        std::string(c.method) == "POST" ? std::optional<std::string>("{}") : std::nullopt,
        {}};
    const auto next = follow_redirect(hop, c.status, c.to, {});
    SCOPED_TRACE(std::string(c.method) + " " + c.from + " -> " + c.to);
    ASSERT_EQ(next.has_value(), c.next_method != nullptr);
    if (!next) continue;
    EXPECT_EQ(next->method, c.next_method);
    EXPECT_EQ(next->body.has_value(), std::string(c.next_method) == "POST");
  }
}

TEST(HttpClient, SeeOtherTurnsPostIntoGet) {
  FakeHttpServer server([](const RecordedRequest& r) {
    if (r.target == "/post") return FakeReply::redirect(303, "/result");
    return FakeReply::json(200, r.method + ":" + r.body);
  });
  auto got = HttpClient(direct()).send(
      HttpRequest{.method = "POST", .url = server.url() + "/post", .json_body = "{}"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->body, "GET:");
}

TEST(HttpClient, ReusesConnectionsWithinAClientOnly) {
  FakeHttpServer server([](const RecordedRequest&) { return FakeReply::json(200, "{}"); });
  HttpClient one(direct());
  HttpClient copy = one;  // copies share the connections
  ASSERT_TRUE(one.send(HttpRequest{.url = server.url() + "/a"}));
  ASSERT_TRUE(copy.send(HttpRequest{.url = server.url() + "/b"}));
  ASSERT_TRUE(one.send(HttpRequest{.url = server.url() + "/c"}));
  EXPECT_EQ(server.connections(), 1);
  HttpClient two(direct());
  ASSERT_TRUE(two.send(HttpRequest{.url = server.url() + "/d"}));
  EXPECT_EQ(server.connections(), 2);
}

TEST(HttpClient, OneClientServesSeveralThreadsAtOnce) {
  FakeHttpServer server([](const RecordedRequest& r) { return FakeReply::json(200, r.target); });
  HttpClient client(direct());
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        const std::string path = "/" + std::to_string(t) + "/" + std::to_string(i);
        auto got = client.send(HttpRequest{.url = server.url() + path});
        if (got && got->body == path) ++good;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 20);
  EXPECT_LE(server.connections(), 4);
}

TEST(HttpClient, GoesThroughTheProxyUnlessExcluded) {
  FakeHttpServer proxy([](const RecordedRequest&) { return FakeReply::json(200, "via proxy"); });
  FakeHttpServer target([](const RecordedRequest&) { return FakeReply::json(200, "direct"); });
  HttpOptions o;
  o.proxy = ProxySettings{.http = proxy.url()};
  auto got = HttpClient(o).send(HttpRequest{.url = target.url() + "/x", .query = {{"q", "a"}}});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->body, "via proxy");
  auto seen = proxy.requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, target.url() + "/x?q=a");

  o.proxy = ProxySettings{.all = proxy.url(), .no_proxy = "127.0.0.1"};
  got = HttpClient(o).send(HttpRequest{.url = target.url() + "/x"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->body, "direct");

  // An https proxy setting does not apply to an http URL; ALL_PROXY does.
  o.proxy = ProxySettings{.https = "http://127.0.0.1:1", .all = proxy.url()};
  got = HttpClient(o).send(HttpRequest{.url = target.url() + "/y"});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(got->body, "via proxy");
}

TEST(ProxySettings, ReadsUpperThenLowerCase) {
  for (const char* n : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy", "ALL_PROXY",
                        "all_proxy", "NO_PROXY", "no_proxy"})
    unsetenv(n);
  setenv("HTTP_PROXY", "http://upper:1", 1);
  setenv("http_proxy", "http://lower:1", 1);
  setenv("https_proxy", "http://lower:2", 1);
  setenv("ALL_PROXY", "", 1);
  setenv("all_proxy", "socks5://lower:3", 1);
  setenv("no_proxy", "example.org", 1);
  ProxySettings p = proxy_settings_from_environment();
  EXPECT_EQ(p.http, "http://upper:1");
  EXPECT_EQ(p.https, "http://lower:2");
  EXPECT_EQ(p.all, "socks5://lower:3");
  EXPECT_EQ(p.no_proxy, "example.org");

  // A client built without explicit settings takes them from the environment.
  FakeHttpServer proxy([](const RecordedRequest&) { return FakeReply::json(200, "via proxy"); });
  setenv("HTTP_PROXY", proxy.url().c_str(), 1);
  unsetenv("no_proxy");
  auto got = HttpClient().send(HttpRequest{.url = "http://127.0.0.1:1/z"});
  ASSERT_TRUE(got.has_value()) << got.error().message;
  EXPECT_EQ(got->body, "via proxy");
  for (const char* n : {"HTTP_PROXY", "http_proxy", "https_proxy", "ALL_PROXY", "all_proxy"})
    unsetenv(n);
}

}  // namespace
}  // namespace reelwright::web
