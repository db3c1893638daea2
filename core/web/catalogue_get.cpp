#include "core/web/catalogue_get.h"

#include "core/web/error_body.h"

namespace reelwright::web {

std::expected<std::string, CatalogueFailure> catalogue_get_body(const HttpClient& client,
                                                                std::string url,
                                                                std::vector<QueryPair> pairs,
                                                                std::vector<HttpHeader> headers,
                                                                std::string_view secret) {
  HttpRequest request;
  request.url = std::move(url);
  request.query = std::move(pairs);
  request.headers = std::move(headers);
  auto response = client.send(request);
  if (!response) return std::unexpected(CatalogueNetwork{std::move(response.error().message)});
  if (response->status >= 200 && response->status <= 299) {
    if (response->body_failed) return std::unexpected(CatalogueNetwork{std::string(kDecodeError)});
    return std::move(response->body);
  }
  const std::string_view secrets[] = {secret};
  std::string body =
      response->body_failed ? std::string() : error_body_text(response->body, secrets);
  return std::unexpected(CatalogueApi{response->status, std::move(body)});
}

}  // namespace reelwright::web
