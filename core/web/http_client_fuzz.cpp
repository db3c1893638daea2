// What a server may send back that our code acts on: a redirect's status and
// Location, and header texts. A hop never carries a credential or a body to
// another origin nor leaves https, every header of a hop may still be sent,
// and no header that may be sent holds a line break.
#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/web/http_client.h"

namespace {

using reelwright::web::HttpHeader;
using reelwright::web::RedirectHop;

bool has_line_break(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// The text up to the next NUL byte (or the end), taken off the front of `in`.
std::string take_field(std::string_view& in) {
  const std::size_t end = std::min(in.find('\0'), in.size());
  std::string field(in.substr(0, end));
  in.remove_prefix(std::min(end + 1, in.size()));
  return field;
}

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Scheme, host and port (the scheme's default when none is given).
std::string origin_of(const std::string& url) {
  CURLU* u = curl_url();
  std::string origin;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    for (auto [part, flags] : {std::pair{CURLUPART_SCHEME, 0u}, std::pair{CURLUPART_HOST, 0u},
                               std::pair{CURLUPART_PORT, unsigned{CURLU_DEFAULT_PORT}}}) {
      char* text = nullptr;
      if (curl_url_get(u, part, &text, flags) == CURLUE_OK && text) origin += text;
      origin += '|';
      curl_free(text);
    }
  }
  curl_url_cleanup(u);
  return origin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static constexpr long kStatuses[] = {301, 302, 303, 307, 308, 300, 200, 304};
  const long status = kStatuses[data[0] % 8];
  const bool post = (data[1] & 1) != 0;
  std::string_view in(reinterpret_cast<const char*>(data) + 2, size - 2);

  const std::string from = take_field(in);
  const std::string location = take_field(in);
  RedirectHop hop{post ? "POST" : "GET",
                  from.starts_with("http") ? from : "https://api.example.test/" + from,
                  post ? std::optional<std::string>("{}") : std::nullopt,
                  {{"authorization", "Bearer secret"}, {"X-Api-Key", "secret"}}};
  while (!in.empty() && hop.headers.size() < 8) {
    HttpHeader h{take_field(in), take_field(in)};
    if (reelwright::web::sendable_header(h)) {
      if (has_line_break(h.name) || has_line_break(h.value)) std::abort();
      hop.headers.push_back(std::move(h));
    }
  }
  const std::vector<std::string> credentials = {"x-api-key"};

  const auto next = reelwright::web::follow_redirect(hop, status, location, credentials);
  if (!next) return 0;
  if (next->method != "GET" && next->method != "POST") std::abort();
  if (next->method == "GET" && next->body) std::abort();
  const std::string from_origin = origin_of(hop.url);
  const std::string to_origin = origin_of(next->url);
  // Nothing that went over TLS continues in the clear, and no body leaves its origin.
  if (from_origin.starts_with("https|") && !to_origin.starts_with("https|")) std::abort();
  if (next->body && from_origin != to_origin) std::abort();
  for (const auto& h : next->headers) {
    if (!reelwright::web::sendable_header(h)) std::abort();
    const std::string name = lower(h.name);
    // Credentials stay only while the origin does.
    if ((name == "authorization" || name == "x-api-key") && from_origin != to_origin) std::abort();
  }
  return 0;
}
