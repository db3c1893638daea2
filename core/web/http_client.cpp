/*
 * Sends one GET or POST through libcurl and hands back the status and body, or an error whose text
 * names no more of the URL than its origin. The send method checks the request, borrows an idle
 * easy handle and runs one exchange per hop, with libcurl's callbacks filling a Transfer that
 * lives for that exchange. Redirects are decided here and not in libcurl, so each new address is
 * judged before credentials or a body go to it. One deadline covers the whole chain of hops. The
 * pool of idle handles is shared between threads under a mutex, while a borrowed handle belongs to
 * a single send.
 */
#include "core/web/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/platform/secrets_in_memory.h"

namespace reelwright::web {
namespace {

constexpr std::string_view kBuilderError = "builder error";

std::string send_error(std::string_view url) {
  return "error sending request for url (" + url_origin_text(url) + ")";
}

std::string redirect_error(std::string_view url) {
  return "error following redirect for url (" + url_origin_text(url) + ")";
}

// The upper-case name wins. A variable that is set but empty counts as unset, so the lower-case
// one is still tried.
std::optional<std::string> env_value(const char* upper, const char* lower) {
  for (const char* name : {upper, lower}) {
    const char* v = std::getenv(name);
    if (v != nullptr && *v != '\0') return std::string(v);
  }
  return std::nullopt;
}

// CR and LF are refused because they would end the line and start a header of the value's own
// making. The loop reads unsigned char so that bytes from 0x80 up, as in UTF-8 text, pass; as
// signed values they would fall below 0x20.
bool valid_header_value(std::string_view v) {
  for (unsigned char c : v)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
  return true;
}

// A colon or space would shift where the name ends once the line is joined as name, ": " and
// value.
bool valid_header_name(std::string_view n) {
  if (n.empty()) return false;
  for (unsigned char c : n)
    if (c <= 0x20 || c >= 0x7f || c == ':') return false;
  return true;
}

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

// The language initialises a local static once even when several threads arrive together, so
// clients may be built concurrently.
void ensure_curl_global() {
  // Built once before the first handle; libcurl needs it before any thread uses it.
  static const CurlGlobal global;
  (void)global;
}

// Either all four fields are filled or parse_url gives no ParsedUrl at all.
struct ParsedUrl {
  std::string full;    // normalised, with query
  std::string scheme;  // lower case
  std::string host;
  std::string port;
};

std::optional<std::string> url_part(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || out == nullptr) return std::nullopt;
  std::string s(out);
  curl_free(out);
  return s;
}

// A relative address fails here, as does any scheme but http and https, so callers need no check
// of their own.
std::optional<ParsedUrl> parse_url(const std::string& text) {
  CURLU* u = curl_url();
  if (u == nullptr) return std::nullopt;
  std::optional<ParsedUrl> result;
  if (curl_url_set(u, CURLUPART_URL, text.c_str(), 0) == CURLUE_OK) {
    auto full = url_part(u, CURLUPART_URL);
    auto scheme = url_part(u, CURLUPART_SCHEME);
    auto host = url_part(u, CURLUPART_HOST);
    auto port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (full && scheme && host && port && (*scheme == "http" || *scheme == "https"))
      result = ParsedUrl{*full, *scheme, *host, *port};
  }
  curl_url_cleanup(u);
  return result;
}

bool same_origin(const ParsedUrl& a, const ParsedUrl& b) {
  return a.scheme == b.scheme && a.host == b.host && a.port == b.port;
}

// Folds ASCII letters only, whatever the locale, which is what header names need.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// What the two callbacks share during one curl_easy_perform. It sits on the stack of perform, and
// the callbacks run only inside that call.
struct Transfer {
  std::string body;
  std::size_t max_body = 0;
  bool too_large = false;
  bool headers_done = false;
};

// The value of a Content-Length header line; none for another line or a
// value that is not all digits.
std::optional<std::size_t> content_length(std::string_view line) {
  constexpr std::string_view kName = "content-length:";
  if (line.size() < kName.size()) return std::nullopt;
  for (std::size_t i = 0; i < kName.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) != kName[i]) return std::nullopt;
  std::size_t at = kName.size();
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  std::size_t end = at;
  while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
  std::size_t value = 0;
  // The end pointer matters because the line is not null-terminated. No digits, or a number too
  // large for size_t, sets ec and gives none instead of a wrapped value.
  const auto [stop, ec] = std::from_chars(line.data() + at, line.data() + end, value);
  if (ec != std::errc() || stop == line.data() + at) return std::nullopt;
  return value;
}

// A chunk that would pass the limit is dropped whole, so the body never exceeds max_body, while
// one of exactly that size is accepted. With a limit of 10 and 8 bytes held, a chunk of 2 is kept
// and a chunk of 3 ends the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::size_t n = size * count;
  if (t->body.size() + n > t->max_body) {
    t->too_large = true;
    return 0;  // aborts the transfer
  }
  t->body.append(data, n);
  return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    // The blank line after an interim answer has already set this. Without the reset, a connection
    // closed inside the real headers would pass for a complete answer.
    t->headers_done = false;
    // Interim answers (100 Continue) are followed by the real one.
    t->body.clear();
  } else if (line == "\r\n" || line == "\n") {
    t->headers_done = true;
  } else if (const auto length = content_length(line); length && *length <= t->max_body) {
    // Room for the whole body at once: grown by doubling, a large answer is
    // held twice while it is copied, and its last step may reserve nearly
    // twice its size. Only a hint, kept within the body limit; room that is
    // never written is never given memory.
    t->body.reserve(*length);
  }
  // Any other count would make libcurl abort the transfer.
  return size * count;
}

struct EasyDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;

// The lines may carry a credential ("authorization: Bearer ..."): wiped
// before libcurl frees them.
struct SlistDeleter {
  void operator()(curl_slist* s) const {
    for (curl_slist* at = s; at; at = at->next)
      if (at->data) platform::wipe_bytes(at->data, std::string_view(at->data).size());
    curl_slist_free_all(s);
  }
};

void wipe_headers(std::vector<HttpHeader>& headers) {
  for (HttpHeader& h : headers) platform::wipe_secret(h.value);
}
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// Other 3xx answers, such as 304, go back to the caller as ordinary responses.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// The mutex guards the idle list alone; options and proxy are set in the constructor and only read
// afterwards.
struct HttpClient::Impl {
  HttpOptions options;
  ProxySettings proxy;
  std::mutex mutex;
  // Idle handles, each keeping its own open connections for reuse.
  std::vector<Easy> idle;

  // Takes the handle returned last, or makes a new one outside the lock. The result is null when
  // libcurl cannot create one, which send checks.
  Easy take() {
    {
      std::lock_guard lock(mutex);
      if (!idle.empty()) {
        Easy e = std::move(idle.back());
        idle.pop_back();
        return e;
      }
    }
    return Easy(curl_easy_init());
  }

  void give_back(Easy e) {
    std::lock_guard lock(mutex);
    idle.push_back(std::move(e));
  }

  // The proxy for the URL's scheme goes before the general one. An empty result, passed to
  // CURLOPT_PROXY, tells libcurl to use no proxy even if the environment names one.
  std::string proxy_for(const ParsedUrl& url) const {
    const std::optional<std::string>& specific = url.scheme == "https" ? proxy.https : proxy.http;
    if (specific) return *specific;
    if (proxy.all) return *proxy.all;
    return {};
  }

  struct Single {
    long status = 0;
    bool timed_out = false;
    bool headers_done = false;
    bool body_failed = false;
    bool body_too_large = false;
    std::string body;
    std::optional<std::string> location;
  };

  // One exchange without following redirects; none when nothing usable arrived.
  std::optional<Single> perform(CURL* c, const std::string& method, const ParsedUrl& url,
                                const std::vector<HttpHeader>& headers,
                                const std::optional<std::string>& body, std::size_t max_body,
                                std::chrono::steady_clock::time_point deadline) {
    // Worked out afresh for each hop, so a later hop gets only what the earlier ones left.
    const auto time_left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    curl_easy_reset(c);  // keeps the connection cache
    Transfer t;
    t.max_body = max_body;
    Slist list;
    auto add = [&](const std::string& line) {
      curl_slist* next = curl_slist_append(list.get(), line.c_str());
      // Appending to a non-empty list returns the same head pointer, so ownership is released
      // first; reset alone would free the list just extended. On failure the old list is untouched
      // and still owned.
      if (next != nullptr) {
        (void)list.release();
        list.reset(next);
      }
    };
    add("accept: */*");
    for (const auto& h : headers) {
      std::string line = h.name + ": " + h.value;
      add(line);
      // libcurl has copied the line by now, and that copy is wiped by SlistDeleter.
      platform::wipe_secret(line);
    }
    if (body) {
      add("content-type: application/json");
      add("Expect:");  // no 100-continue round trip
    }
    const std::string proxy_url = proxy_for(url);
    curl_easy_setopt(c, CURLOPT_URL, url.full.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // send follows redirects itself, because follow_redirect must first decide what may travel on.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for timeouts, which does not work in a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    // Zero would mean no timeout at all, so a deadline that has just passed still gives 1 ms.
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, std::max(1L, static_cast<long>(time_left.count())));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds and reads 0 as no check: a count of 1500 becomes 1, and 400
    // would become 0 but is raised to 1.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                     std::max(1L, static_cast<long>(options.low_speed_time.count() / 1000)));
    // Set explicitly so libcurl never picks variables of its own choosing.
    curl_easy_setopt(c, CURLOPT_PROXY, proxy_url.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, proxy.no_proxy ? proxy.no_proxy->c_str() : "");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    if (method == "POST") {
      curl_easy_setopt(c, CURLOPT_POST, 1L);
      const std::string& b = body ? *body : std::string();
      // The size goes first, since libcurl copies that many bytes when the fields are set. It has
      // to copy them, because b ends with this block, before the transfer runs.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(b.size()));
      curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, b.c_str());
    } else {
      curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    }
    CURLcode rc = curl_easy_perform(c);
    // The handle goes back to the pool and outlives the list, which is freed on return, so it must
    // not keep the pointer.
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    Single s;
    // libcurl gives the same code for the low-speed limit, which leaves a
    // body unreadable; only the total deadline ends the request itself.
    // libcurl's clock starts a little after ours, hence the margin.
    s.timed_out = rc == CURLE_OPERATION_TIMEDOUT &&
                  std::chrono::steady_clock::now() + std::chrono::milliseconds(250) >= deadline;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &s.status);
    s.headers_done = t.headers_done && s.status >= 100;
    // libcurl reports success for a connection closed inside the headers.
    if (!s.headers_done || s.timed_out) return std::nullopt;
    // The headers arrived, so this is still an answer: whatever part of the body came is kept and
    // flagged, not turned into an error.
    s.body_failed = rc != CURLE_OK || t.too_large;
    s.body_too_large = t.too_large;
    s.body = std::move(t.body);
    // The string belongs to the handle and is copied before the handle is used again. libcurl has
    // already resolved a relative Location against the current URL.
    char* loc = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc != nullptr)
      s.location = std::string(loc);
    return s;
  }
};

HttpClient::HttpClient(HttpOptions options) : impl_(std::make_shared<Impl>()) {
  ensure_curl_global();
  // The environment is read once, here, and only when the options give no proxy settings. This
  // comes before options is moved from.
  impl_->proxy = options.proxy ? *options.proxy : proxy_settings_from_environment();
  impl_->options = std::move(options);
}

HttpRequest::~HttpRequest() {
  wipe_headers(headers);
  for (QueryPair& pair : query) platform::wipe_secret(pair.value);
  platform::wipe_secret(json_body);
}

RedirectHop::~RedirectHop() {
  wipe_headers(headers);
  platform::wipe_secret(url);  // its query may hold a key
  platform::wipe_secret(body);
}

// An HTTP status such as 404 or 500 is a normal response; errors mean a refused request, no usable
// answer or a redirect that could not be followed. Exceptions are caught and reported as send
// errors.
std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request) const {
  auto builder = [] {
    return std::unexpected(HttpError{HttpErrorKind::Builder, std::string(kBuilderError)});
  };
  try {
    if (request.method != "GET" && request.method != "POST") return builder();
    for (const auto& h : request.headers)
      if (!sendable_header(h)) return builder();
    std::string text = request.url;
    if (!request.query.empty()) text += "?" + form_urlencode(request.query);
    std::optional<ParsedUrl> url = parse_url(text);
    if (!url) return builder();

    Easy easy = impl_->take();
    if (!easy) return builder();
    RedirectHop hop{request.method, url->full, std::nullopt, request.headers};
    // A POST without a body gets an empty one, so for follow_redirect every POST has a body, and a
    // 307 to another origin is refused for it too.
    if (hop.method == "POST") hop.body = request.json_body.value_or(std::string());
    // A request can lower the client's limit but not raise it: 50 asked against 10 gives 10.
    const std::size_t max_body =
        std::min(impl_->options.max_body_bytes,
                 request.max_body_bytes.value_or(impl_->options.max_body_bytes));
    const auto deadline = std::chrono::steady_clock::now() + impl_->options.total_timeout;
    // With max_redirects at 3, three redirects are followed and a fourth gives a Redirect error.
    for (int redirects = 0;; ++redirects) {
      std::optional<Impl::Single> got;
      if (std::chrono::steady_clock::now() < deadline)
        got =
            impl_->perform(easy.get(), hop.method, *url, hop.headers, hop.body, max_body, deadline);
      // Also reached without any exchange when the deadline ran out between two hops.
      if (!got) {
        // The handle may hold a broken connection; libcurl drops it itself.
        impl_->give_back(std::move(easy));
        return std::unexpected(HttpError{HttpErrorKind::Send, send_error(url->full)});
      }
      // A redirect status without a target falls through and is returned as the answer.
      if (is_redirect(got->status) && got->location) {
        std::optional<RedirectHop> next;
        std::optional<ParsedUrl> next_url;
        if (redirects < impl_->options.max_redirects)
          next = follow_redirect(hop, got->status, *got->location, request.credential_headers);
        if (next) next_url = parse_url(next->url);
        if (!next_url) {
          impl_->give_back(std::move(easy));
          return std::unexpected(HttpError{HttpErrorKind::Redirect, redirect_error(url->full)});
        }
        hop = std::move(*next);
        url = std::move(next_url);
        continue;
      }
      impl_->give_back(std::move(easy));
      return HttpResponse{static_cast<std::uint16_t>(got->status), std::move(got->body),
                          got->body_failed, got->body_too_large};
    }
  } catch (...) {
    return std::unexpected(HttpError{HttpErrorKind::Send, send_error(request.url)});
  }
}

// Judges one step, from the current hop and not from the first request. A header dropped on the
// way from A to B therefore stays dropped if B redirects back to A. No result means the redirect
// must not be followed.
std::optional<RedirectHop> follow_redirect(const RedirectHop& current, long status,
                                           std::string_view location,
                                           std::span<const std::string> credential_headers) {
  const std::optional<ParsedUrl> from = parse_url(current.url);
  const std::optional<ParsedUrl> to = parse_url(std::string(location));
  if (!from || !to) return std::nullopt;
  // Whatever went over TLS must not continue in the clear.
  if (from->scheme == "https" && to->scheme != "https") return std::nullopt;
  RedirectHop next = current;
  next.url = to->full;
  // A 302 after a POST goes on as a GET without a body, while 307 and 308 keep both. This has to
  // precede the origin check below, which refuses a hop that still has a body.
  if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
    next.method = "GET";
    next.body.reset();
  }
  if (same_origin(*from, *to)) return next;
  // A body cannot be stripped the way a header can (the login carries the
  // user name and password in it), so none is sent on to another origin.
  if (next.body) return std::nullopt;
  // Names are compared without regard to case, as HTTP treats them. Headers that are neither
  // authorization nor listed by the caller go on to the new origin.
  std::erase_if(next.headers, [&](const HttpHeader& h) {
    if (iequals(h.name, "authorization")) return true;
    for (const std::string& name : credential_headers)
      if (iequals(h.name, name)) return true;
    return false;
  });
  return next;
}

bool sendable_header(const HttpHeader& header) {
  return valid_header_name(header.name) && valid_header_value(header.value);
}

// Pairs keep their order and duplicates stay: the key "q" with the value "a b&c" gives
// "q=a+b%26c". Bytes outside ASCII are encoded one by one, so "é" in UTF-8 becomes "%C3%A9".
std::string form_urlencode(std::span<const QueryPair> pairs) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  auto encode = [&](std::string_view s) {
    for (unsigned char c : s) {
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
          c == '-' || c == '.' || c == '_') {
        out += char(c);
      } else if (c == ' ') {
        out += '+';
      } else {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
      }
    }
  };
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += '&';
    encode(pairs[i].key);
    out += '=';
    encode(pairs[i].value);
  }
  return out;
}

std::string url_origin_text(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return std::string();
  std::string_view authority = url.substr(scheme_end + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // The last "@" counts, so a password that itself contains one is removed whole.
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);
  return std::string(url.substr(0, scheme_end)) + "://" + std::string(authority) + "/";
}

ProxySettings proxy_settings_from_environment() {
  ProxySettings p;
  p.http = env_value("HTTP_PROXY", "http_proxy");
  p.https = env_value("HTTPS_PROXY", "https_proxy");
  p.all = env_value("ALL_PROXY", "all_proxy");
  p.no_proxy = env_value("NO_PROXY", "no_proxy");
  return p;
}

}  // namespace reelwright::web
