// The one HTTPS client every catalogue and subtitle client goes through: one
// request at a time per call, HTTP/1.1, TLS verification always on, our own
// redirect loop, proxies from the environment, and the short failure
// descriptions the service error texts are built from.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::web {

struct QueryPair {
  std::string key;
  std::string value;
};

struct HttpHeader {
  std::string name;
  std::string value;
};

// The application/x-www-form-urlencoded serialisation of `pairs` in order:
// ASCII letters, digits and "*-._" kept, space as "+", every other byte as
// "%XX"; "k=v" joined by "&". Empty for no pairs.
[[nodiscard]] std::string form_urlencode(std::span<const QueryPair> pairs);

// What error texts show of `url`: its scheme, host and port only, as
// "https://host:port/". A path can carry a key ("/v1/<key>/search") as well
// as the query can, and the user name and password before the host go too.
[[nodiscard]] std::string url_origin_text(std::string_view url);

// The proxy variables, read once when a client is built.
struct ProxySettings {
  std::optional<std::string> http{};      // HTTP_PROXY / http_proxy
  std::optional<std::string> https{};     // HTTPS_PROXY / https_proxy
  std::optional<std::string> all{};       // ALL_PROXY / all_proxy
  std::optional<std::string> no_proxy{};  // NO_PROXY / no_proxy
};

// Each variable in upper case, else in lower case; empty values count as unset.
[[nodiscard]] ProxySettings proxy_settings_from_environment();

struct HttpOptions {
  // None: read from the environment when the client is built.
  std::optional<ProxySettings> proxy = std::nullopt;
  // A stalled server must not hang a batch forever.
  std::chrono::milliseconds connect_timeout{30'000};
  // Abort when fewer than one byte a second arrives for this long.
  std::chrono::milliseconds low_speed_time{60'000};
  // The whole exchange, redirects included: a server that drips a byte now
  // and then never trips the low-speed limit.
  std::chrono::milliseconds total_timeout{120'000};
  int max_redirects = 10;
  // A body larger than this counts as unreadable rather than exhausting memory.
  std::size_t max_body_bytes = 64u << 20;
};

struct HttpRequest {
  std::string method = "GET";  // "GET" or "POST"
  // Absolute http(s) URL without query; `query` is appended form-encoded.
  std::string url;
  std::vector<QueryPair> query{};
  // Sent after "accept: */*"; names as given. Values with a control character
  // other than tab refuse the request before anything is sent.
  std::vector<HttpHeader> headers{};
  // POST only: sent with "content-type: application/json".
  std::optional<std::string> json_body{};
  // Names (any letter case) of further headers that carry a credential: like
  // "authorization", they are not sent on once a redirect leaves the origin.
  std::vector<std::string> credential_headers{};
  // In place of HttpOptions::max_body_bytes for this request, when smaller.
  std::optional<std::size_t> max_body_bytes{};

  // Header and query values and the body are wiped when the request goes:
  // any of them may carry a credential.
  ~HttpRequest();
};

struct HttpResponse {
  std::uint16_t status = 0;
  std::string body;
  // The status and headers arrived but the body could not be read whole.
  bool body_failed = false;
  // ... because it was larger than allowed (body_failed is set too); `body`
  // then holds its first bytes, up to the bound.
  bool body_too_large = false;
};

enum class HttpErrorKind { Builder, Send, Redirect };

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::Send;
  // "builder error", or "error sending request for url (…)" / "error following
  // redirect for url (…)" with the failing request's url_origin_text. A
  // request past its total time is an "error sending request".
  std::string message;
};

// Move-cheap handle; copies share the client and its idle connections. Safe to
// use from several threads at once (each concurrent request gets its own
// connection).
class HttpClient {
 public:
  explicit HttpClient(HttpOptions options = {});

  // Blocks until the answer (after redirects) has been read: run it on a
  // worker. Never throws.
  [[nodiscard]] std::expected<HttpResponse, HttpError> send(const HttpRequest& request) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// The request one redirect hop leads to.
struct RedirectHop {
  std::string method;               // "GET" or "POST"
  std::string url;                  // absolute, with query
  std::optional<std::string> body;  // POST only
  std::vector<HttpHeader> headers;

  ~RedirectHop();  // wiped as a request is
};

// The hop that follows `current` after an answer with a redirect `status`
// (301, 302, 303, 307, 308) and the absolute `location` it gave: none when
// either URL is not an absolute http or https URL, when it leads from https to
// anything else, or when it would carry a body to another origin. 303, and 301
// or 302 after a POST, continue as a GET without body; a hop to another origin
// (scheme, host or port) drops "authorization" and the `credential_headers`,
// whatever their letter case. Pure: any thread.
[[nodiscard]] std::optional<RedirectHop> follow_redirect(
    const RedirectHop& current, long status, std::string_view location,
    std::span<const std::string> credential_headers);

// Whether a header may be sent: a name of visible ASCII without ":", and a
// value without control characters other than tab (so no line break can
// smuggle in a header of its own).
[[nodiscard]] bool sendable_header(const HttpHeader& header);

}  // namespace reelwright::web
