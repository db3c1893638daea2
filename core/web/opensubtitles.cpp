/*
 * Talks to the subtitle service in steps: search for files, log in for a token, ask for a download
 * with that token and a file id, then fetch the text behind the returned link. The first three
 * start from service_request, which adds the key header, and decode a JSON answer; the fetch
 * builds a bare request. All of them send through exchange, which turns failures into
 * OpenSubtitlesError and masks the secrets it is given. Nothing is remembered between calls, so
 * the caller carries the token, file id and link along.
 */
#include "core/web/opensubtitles.h"

#include <fmt/format.h>

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/json/json_text.h"
#include "core/platform/path_text.h"
#include "core/web/catalogue_get.h"
#include "core/web/error_body.h"

namespace reelwright::web {
namespace {

using Error = OpenSubtitlesError;

constexpr std::string_view kApiKeyHeader = "Api-Key";

std::unexpected<Error> network(std::string message) {
  return std::unexpected(Error{Error::Network{std::move(message)}});
}

// An answer that arrived but cannot be read is reported as Network with a fixed text, so nothing
// from the body gets into the message.
std::unexpected<Error> decode_error() { return network(std::string(kDecodeError)); }

bool is_http_link(std::string_view link) {
  auto starts_with_nocase = [&](std::string_view prefix) {
    if (link.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      char c = link[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts_with_nocase("https://") || starts_with_nocase("http://");
}

// Sends `request` and returns the body of a success answer. `login` turns 401
// into LoginFailed. An API error body is cut to a few KiB, with every secret
// in `secrets` masked in whatever form the service echoes it back, and so is
// a network failure's text.
std::expected<std::string, Error> exchange(const HttpClient& client, const HttpRequest& request,
                                           bool login,
                                           std::initializer_list<std::string_view> secrets) {
  auto response = client.send(request);
  if (!response)
    return network(
        mask_secrets(response.error().message, std::span(secrets.begin(), secrets.size())));
  // This must come before the general error path, or a refused login would end up as Api. For the
  // other calls `login` is false, and a 401 stays an Api error with its status.
  if (login && response->status == 401) return std::unexpected(Error{Error::LoginFailed{}});
  // Size is tested before body_failed, so an overlong body is reported as such even when both
  // flags are set. The request's own bound tells the cases apart: kMaxSubtitleBytes means the
  // subtitle fetch and gives TooLarge, any other gives AnswerTooLarge. The JSON calls'
  // kAnswerLimit must therefore differ from kMaxSubtitleBytes.
  if (response->status >= 200 && response->status <= 299) {
    // Passing a bound is no fault of the connection.
    if (response->body_too_large && request.max_body_bytes == kMaxSubtitleBytes)
      return std::unexpected(Error{Error::TooLarge{}});
    if (response->body_too_large) return std::unexpected(Error{Error::AnswerTooLarge{}});
    if (response->body_failed) return decode_error();
    return std::move(response->body);
  }
  // An error body that broke off is dropped, while one cut at the size bound is kept, since its
  // beginning can still explain the error. The status is reported either way.
  std::string body =
      response->body_failed && !response->body_too_large
          ? std::string()
          : error_body_text(response->body, std::span(secrets.begin(), secrets.size()));
  return std::unexpected(Error{Error::Api{response->status, std::move(body)}});
}

// Common start of the JSON calls. `path` must begin with a slash because base_url ends without
// one: "/api/v1" and "/login" join to "/api/v1/login".
HttpRequest service_request(const OpenSubtitlesClient& client, std::string method,
                            std::string_view path) {
  HttpRequest request;
  request.method = std::move(method);
  request.url = client.base_url + std::string(path);
  // This sets the whole header list, so further headers have to be appended after this function
  // returns, as the download request does.
  request.headers = {{std::string(kApiKeyHeader), client.api_key.text()}};
  request.max_body_bytes = kAnswerLimit;
  // The key must not follow a redirect to another host.
  request.credential_headers = {std::string(kApiKeyHeader)};
  return request;
}

}  // namespace

// Tests the alternatives one by one; the last return stands for LoginFailed, the only one left. A
// new alternative needs its own test above it, or it would be shown as a failed login.
std::string OpenSubtitlesError::display() const {
  if (const auto* n = std::get_if<Network>(&value))
    return fmt::format("network error talking to OpenSubtitles: {}", n->message);
  if (const auto* a = std::get_if<Api>(&value))
    return fmt::format("OpenSubtitles API error (status {}): {}", a->status, a->body);
  // The size is spelled out in the text, so it has to change together with kMaxSubtitleBytes (16u
  // << 20 is 16777216 bytes, or 16 MiB).
  if (std::holds_alternative<TooLarge>(value))
    return "OpenSubtitles sent a subtitle file larger than 16 MiB";
  if (std::holds_alternative<AnswerTooLarge>(value))
    return "OpenSubtitles sent an answer too large to read";
  return "OpenSubtitles login failed: check the username and password in Fetch Data Settings";
}

std::string opensubtitles_error_text(const OpenSubtitlesError& error) {
  if (std::holds_alternative<OpenSubtitlesError::LoginFailed>(error.value))
    return "OpenSubtitles login failed - check the username and password in Fetch Data "
           "Settings.";
  return error.display();
}

OpenSubtitlesClient opensubtitles_client_new(std::string api_key, OpenSubtitlesOptions options) {
  return OpenSubtitlesClient{std::move(api_key), std::move(options.base_url),
                             HttpClient(std::move(options.http))};
}

std::expected<std::vector<opensubtitles::SearchHit>, OpenSubtitlesError> opensubtitles_search(
    const OpenSubtitlesClient& client, std::span<const QueryPair> pairs) {
  HttpRequest request = service_request(client, "GET", "/subtitles");
  request.query.assign(pairs.begin(), pairs.end());
  auto body = exchange(client.client, request, false, {client.api_key.text()});
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = opensubtitles::read_search_response(*body);
  if (!record) return decode_error();
  // A member of a local is not moved implicitly on return, so without std::move the whole list of
  // hits would be copied.
  return std::move(record->data);
}

std::expected<std::string, OpenSubtitlesError> opensubtitles_login(
    const OpenSubtitlesClient& client, std::string_view username, std::string_view password) {
  HttpRequest request = service_request(client, "POST", "/login");
  // ordered_json keeps insertion order, so the user name is written before the password.
  nlohmann::ordered_json login = nlohmann::ordered_json::object();
  login["username"] = std::string(username);
  login["password"] = std::string(password);
  request.json_body = json::compact_text(login);
  // The user name is a credential too: no error text may carry it.
  auto body = exchange(client.client, request, true, {client.api_key.text(), password, username});
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = opensubtitles::read_login_response(*body);
  if (!record) return decode_error();
  return std::move(record->token);
}

std::expected<opensubtitles::DownloadResponseBody, OpenSubtitlesError>
opensubtitles_request_download(const OpenSubtitlesClient& client, std::string_view token,
                               std::uint64_t file_id) {
  HttpRequest request = service_request(client, "POST", "/download");
  // Appended to the key header from service_request, so this request carries both the key and the
  // session token.
  request.headers.push_back({"Authorization", "Bearer " + std::string(token)});
  nlohmann::ordered_json ask = nlohmann::ordered_json::object();
  // Stored as an unsigned 64-bit number, so the id goes out as a JSON number and not as a string.
  ask["file_id"] = file_id;
  request.json_body = json::compact_text(ask);
  // The token is listed beside the key so that an error body echoing it is masked too.
  auto body = exchange(client.client, request, false, {client.api_key.text(), token});
  if (!body) return std::unexpected(std::move(body.error()));
  auto record = opensubtitles::read_download_response(*body);
  if (!record) return decode_error();
  return std::move(*record);
}

std::expected<std::string, OpenSubtitlesError> opensubtitles_fetch_text(
    const OpenSubtitlesClient& client, std::string_view link) {
  // The service chooses the link; a file: or ftp: address must never be read.
  if (!is_http_link(link)) return network("builder error");
  // Built by hand instead of through service_request, so neither the key nor the token goes to the
  // host the link names.
  HttpRequest request;
  request.url = std::string(link);
  // Text is never shorter than the bytes it was read from.
  request.max_body_bytes = kMaxSubtitleBytes;
  // The key is not sent here but is still masked in any error text.
  auto body = exchange(client.client, request, false, {client.api_key.text()});
  if (!body) return std::unexpected(std::move(body.error()));
  // A stray byte becomes U+FFFD, which takes three bytes in UTF-8. A file of 6 MiB of such bytes
  // passes the download bound but grows to 18 MiB, so the size is checked again after the
  // conversion.
  std::string text = platform::utf8_lossy(*body);
  if (text.size() > kMaxSubtitleBytes) return std::unexpected(Error{Error::TooLarge{}});
  return text;
}

}  // namespace reelwright::web
