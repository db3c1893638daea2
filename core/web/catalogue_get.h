// The one way a catalogue request becomes a record or a service failure:
// a 2xx body is read whole and parsed as the record; any other status is the
// service's API error with the body as text; no usable answer is its network
// error with the HTTPS client's short description.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/result.h"
#include "core/web/catalogue_error.h"
#include "core/web/http_client.h"

namespace reelwright::web {

inline constexpr std::string_view kDecodeError = "error decoding response body";

// Sends one GET to `url` with `pairs` as its query and `headers`, and returns
// the body of a success answer. An API error body is cut to a few KiB, with
// `secret` masked in every form an echo may take.
// Blocks: run it on a worker.
[[nodiscard]] std::expected<std::string, CatalogueFailure> catalogue_get_body(
    const HttpClient& client, std::string url, std::vector<QueryPair> pairs,
    std::vector<HttpHeader> headers, std::string_view secret);

// Reads a complete success body into a record; any failure makes the whole
// body unreadable.
template <typename Record>
using BodyReader = Result<Record> (*)(std::string_view body);

template <Catalogue C, typename Record>
[[nodiscard]] std::expected<Record, CatalogueError<C>> catalogue_read(
    std::expected<std::string, CatalogueFailure> body, BodyReader<Record> read) {
  if (!body) return std::unexpected(CatalogueError<C>{std::move(body.error())});
  Result<Record> record = read(*body);
  if (!record)
    return std::unexpected(CatalogueError<C>{CatalogueNetwork{std::string(kDecodeError)}});
  return std::move(*record);
}

}  // namespace reelwright::web
