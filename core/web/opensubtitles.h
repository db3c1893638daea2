// The subtitle service's client (REST API version 1): search, login, download
// request and the fetch of the subtitle file. The API key travels only in the
// "Api-Key" header, the token only in "authorization", the login only in the
// request body; none of them reaches an error text.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/platform/secrets_in_memory.h"
#include "core/web/catalogue_endpoints.h"
#include "core/web/http_client.h"
#include "core/web/opensubtitles_records.h"

namespace reelwright::web {

struct OpenSubtitlesError {
  struct Network {
    std::string message;  // the HTTPS client's short description
    bool operator==(const Network&) const = default;
  };
  struct Api {
    std::uint16_t status = 0;
    std::string body;
    bool operator==(const Api&) const = default;
  };
  struct LoginFailed {
    bool operator==(const LoginFailed&) const = default;
  };
  // The subtitle file is larger than kMaxSubtitleBytes as text.
  struct TooLarge {
    bool operator==(const TooLarge&) const = default;
  };
  // A search, login or download answer larger than kAnswerLimit.
  struct AnswerTooLarge {
    bool operator==(const AnswerTooLarge&) const = default;
  };

  std::variant<Network, Api, LoginFailed, TooLarge, AnswerTooLarge> value;

  // "network error talking to OpenSubtitles: {}", "OpenSubtitles API error
  // (status {}): {}", "OpenSubtitles login failed: check the username and
  // password in Fetch Data Settings", "OpenSubtitles sent a subtitle file
  // larger than 16 MiB", or "OpenSubtitles sent an answer too large to read".
  std::string display() const;
  bool operator==(const OpenSubtitlesError&) const = default;
};

// The text the subtitle commands answer with: the display text, except that a
// refused login reads "OpenSubtitles login failed - check the username and
// password in Fetch Data Settings.".
[[nodiscard]] std::string opensubtitles_error_text(const OpenSubtitlesError& error);

// A subtitle file is some kilobytes of text; anything past this, after the
// UTF-8 reading (which can triple a file of stray bytes), is refused.
inline constexpr std::size_t kMaxSubtitleBytes = 16u << 20;

struct OpenSubtitlesOptions {
  // An http(s) URL whose path is "/api/v1", without a trailing slash.
  std::string base_url = std::string(kOpenSubtitlesBaseUrl);
  HttpOptions http = {};
};

// One per command call; copies share one HTTPS client and its connections.
struct OpenSubtitlesClient {
  platform::SecretText api_key;  // wiped when the client goes
  std::string base_url;
  HttpClient client;
};

// Takes the key as it is; makes no request and cannot fail.
[[nodiscard]] OpenSubtitlesClient opensubtitles_client_new(std::string api_key,
                                                           OpenSubtitlesOptions options = {});

// Each sends one request (redirects aside) and blocks until its answer has been
// read: run them on a worker.

// GET base + "/subtitles" with `pairs` in order; the hits in the answer's order.
[[nodiscard]] std::expected<std::vector<opensubtitles::SearchHit>, OpenSubtitlesError>
opensubtitles_search(const OpenSubtitlesClient& client, std::span<const QueryPair> pairs);

// POST base + "/login"; the session token. Status 401 is LoginFailed.
[[nodiscard]] std::expected<std::string, OpenSubtitlesError> opensubtitles_login(
    const OpenSubtitlesClient& client, std::string_view username, std::string_view password);

// POST base + "/download" for one file with the session token.
[[nodiscard]] std::expected<opensubtitles::DownloadResponseBody, OpenSubtitlesError>
opensubtitles_request_download(const OpenSubtitlesClient& client, std::string_view token,
                               std::uint64_t file_id);

// GET of `link` exactly as given, with no credential; the body as UTF-8 text,
// invalid sequences replaced by U+FFFD, at most kMaxSubtitleBytes of it
// (TooLarge beyond). A link that is not http or https is refused before
// anything is sent ("builder error").
[[nodiscard]] std::expected<std::string, OpenSubtitlesError> opensubtitles_fetch_text(
    const OpenSubtitlesClient& client, std::string_view link);

}  // namespace reelwright::web
