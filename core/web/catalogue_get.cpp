/*
 * Runs one GET through the HTTP client and sorts the outcome into a body or a failure, looking
 * first for a missing response, then at the status, then at the flags that tell how reading the
 * body went.
 */
#include "core/web/catalogue_get.h"

#include "core/web/error_body.h"

namespace reelwright::web {

std::expected<std::string, CatalogueFailure> catalogue_get_body(
    const HttpClient& client, std::string url, std::vector<QueryPair> pairs,
    std::vector<HttpHeader> headers, std::string_view secret, std::size_t answer_limit) {
  HttpRequest request;
  request.url = std::move(url);
  request.query = std::move(pairs);
  request.headers = std::move(headers);
  request.max_body_bytes = answer_limit;
  const std::string_view secrets[] = {secret};
  auto response = client.send(request);
  if (!response)
    return std::unexpected(CatalogueNetwork{mask_secrets(response.error().message, secrets)});
  if (response->status >= 200 && response->status <= 299) {
    // Size is tested first, so an answer with both flags set counts as too large, not as a decode
    // error.
    if (response->body_too_large) return std::unexpected(CatalogueTooLarge{});
    if (response->body_failed) return std::unexpected(CatalogueNetwork{std::string(kDecodeError)});
    return std::move(response->body);
  }
  // Past the bound, the first bytes are still the page's start, and only a
  // few KiB of it are shown.
  std::string body = response->body_failed && !response->body_too_large
                         ? std::string()
                         : error_body_text(response->body, secrets);
  // The status survives a failed read: a 404 whose body broke off gives status 404 with empty
  // text.
  return std::unexpected(CatalogueApi{response->status, std::move(body)});
}

}  // namespace reelwright::web
