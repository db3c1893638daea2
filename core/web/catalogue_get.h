// The one way a catalogue request becomes a record or a service failure:
// a 2xx body is read whole and parsed as the record; any other status is the
// service's API error with the body as text; no usable answer is its network
// error with the HTTPS client's short description.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/common/result.h"
#include "core/web/catalogue_error.h"
#include "core/web/http_client.h"

namespace reelwright::web {

inline constexpr std::string_view kDecodeError = "error decoding response body";

// The largest success answer read. A search, a season or a detail record
// holds a few hundred KiB at most; TVmaze's list of every episode of a show
// runs to a few MiB for the longest-running ones.
inline constexpr std::size_t kAnswerLimit = std::size_t{8} << 20;
inline constexpr std::size_t kEpisodeListLimit = std::size_t{32} << 20;

// Sends one GET to `url` with `pairs` as its query and `headers`, and returns
// the body of a success answer; one past `answer_limit` bytes is TooLarge.
// An API error body is cut to a few KiB, and it and a network failure's text
// have `secret` masked in every form an echo may take.
// Blocks: run it on a worker.
[[nodiscard]] std::expected<std::string, CatalogueFailure> catalogue_get_body(
    const HttpClient& client, std::string url, std::vector<QueryPair> pairs,
    std::vector<HttpHeader> headers, std::string_view secret,
    std::size_t answer_limit = kAnswerLimit);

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

// As catalogue_read, for a reader that hands on what it reads as it goes
// rather than return one record: the body is `read`'s to spend (it may give
// its memory back as it reads) and is dropped on return.
template <Catalogue C>
[[nodiscard]] std::expected<void, CatalogueError<C>> catalogue_read_with(
    std::expected<std::string, CatalogueFailure> body,
    const std::function<Status(std::string& body)>& read) {
  if (!body) return std::unexpected(CatalogueError<C>{std::move(body.error())});
  if (!read(*body))
    return std::unexpected(CatalogueError<C>{CatalogueNetwork{std::string(kDecodeError)}});
  return {};
}

}  // namespace reelwright::web
