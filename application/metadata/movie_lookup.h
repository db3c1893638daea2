// The movie half of Fetch Data: one movie found by title (and year) on TMDB
// or OMDb, and a batch of such lookups.
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "application/metadata/outcomes.h"
#include "core/web/lookup_client.h"

namespace reelwright {
class Runtime;
}

namespace reelwright::metadata {

// One item of a movie batch.
struct MovieFetchQuery {
  std::string id;                    // the caller's key, handed back unchanged
  std::string title_query;           // used exactly as given
  std::optional<std::int32_t> year;  // only narrows the search request
};

struct MovieFound {
  std::string title;  // the catalogue's title, not the query
  std::optional<std::string> release_date;
  bool operator==(const MovieFound&) const = default;
};

// NotFound: no entry of the search answer matched the title.
using MovieLookupOutcome = std::variant<MovieFound, NotFound, LookupFailed>;

struct MovieFetchResult {
  std::string id;
  MovieLookupOutcome outcome;
  bool operator==(const MovieFetchResult&) const = default;
};

// Searches for `title_query` (sent and scored as given, the year sent only
// when given) and picks the best-matching entry. TMDB: one request, the
// winner's release_date as given. OMDb: the search, then the winner's detail
// request, its "Released" through parse_air_date. Every service error folds
// into failed with its text. Blocks until the answers are read: call it from
// a runtime task or a plain thread.
[[nodiscard]] MovieLookupOutcome lookup_movie(const web::MovieLookupClient& client,
                                              std::string_view title_query,
                                              std::optional<std::int32_t> year);

// lookup_movie for each item in turn, one row per item in item order; no
// cache, so repeated items repeat their requests. Never fails as a whole.
// Blocks: run it as a task.
[[nodiscard]] std::vector<MovieFetchResult> resolve_movie_metadata(
    web::MovieLookupClient client, std::vector<MovieFetchQuery> items);

// Starts resolve_movie_metadata as one task on `runtime` and hands its rows
// to `done` on the task's thread; an empty list if the batch cannot complete.
void spawn_movie_batch(Runtime& runtime, web::MovieLookupClient client,
                       std::vector<MovieFetchQuery> items,
                       std::function<void(std::vector<MovieFetchResult>)> done);

// Every item failed with `message`, in item order, without any request.
[[nodiscard]] std::vector<MovieFetchResult> fail_all_movie_items(std::vector<MovieFetchQuery> items,
                                                                 const std::string& message);

// {"status":"found","title":..,"releaseDate":.. or null}, {"status":"notFound"},
// {"status":"failed","error":..}.
void to_json(nlohmann::ordered_json& out, const MovieLookupOutcome& outcome);
// {"id":..,"outcome":{..}}
void to_json(nlohmann::ordered_json& out, const MovieFetchResult& row);

}  // namespace reelwright::metadata
