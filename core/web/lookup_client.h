// The catalogue chosen in the settings: for TV series one of three clients,
// for movies one of two (TVmaze has no movie catalogue).
#pragma once

#include <string_view>
#include <variant>

#include "core/web/omdb.h"
#include "core/web/tmdb.h"
#include "core/web/tvmaze.h"

namespace reelwright::web {

using TvLookupClient = std::variant<TmdbClient, TvmazeClient, OmdbClient>;
using MovieLookupClient = std::variant<TmdbClient, OmdbClient>;

// "TMDB", "TVmaze" or "OMDb", as messages write the service's name.
[[nodiscard]] std::string_view display_name(const TvLookupClient& client);
[[nodiscard]] std::string_view display_name(const MovieLookupClient& client);

}  // namespace reelwright::web
