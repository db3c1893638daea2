// The failure of a catalogue request or lookup (TMDB, TVmaze, OMDb), shown to
// users with the service's display name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace reelwright::web {

enum class Catalogue { Tmdb, Tvmaze, Omdb };

// "TMDB", "TVmaze", "OMDb".
[[nodiscard]] std::string_view catalogue_display_name(Catalogue catalogue);

struct CatalogueNetwork {
  std::string message;
  bool operator==(const CatalogueNetwork&) const = default;
};
struct CatalogueApi {
  std::uint16_t status = 0;
  std::string body;
  bool operator==(const CatalogueApi&) const = default;
};
struct CatalogueNoMatch {
  std::string query;
  bool operator==(const CatalogueNoMatch&) const = default;
};
// A success answer larger than any the request needs: refused unread.
struct CatalogueTooLarge {
  bool operator==(const CatalogueTooLarge&) const = default;
};
using CatalogueFailure =
    std::variant<CatalogueNetwork, CatalogueApi, CatalogueNoMatch, CatalogueTooLarge>;

// "network error talking to TMDB: {message}", "TMDB API error (status {}): {body}",
// "no TMDB match found for \"{query}\"", "TMDB sent an answer too large to
// read", each with the service's name.
[[nodiscard]] std::string catalogue_error_text(Catalogue catalogue,
                                               const CatalogueFailure& failure);

template <Catalogue C>
struct CatalogueError {
  using Network = CatalogueNetwork;
  using Api = CatalogueApi;
  using NoMatch = CatalogueNoMatch;
  using TooLarge = CatalogueTooLarge;

  CatalogueFailure value;

  std::string display() const { return catalogue_error_text(C, value); }
  bool operator==(const CatalogueError&) const = default;
};

using TmdbError = CatalogueError<Catalogue::Tmdb>;
using TvmazeError = CatalogueError<Catalogue::Tvmaze>;
using OmdbError = CatalogueError<Catalogue::Omdb>;

}  // namespace reelwright::web
