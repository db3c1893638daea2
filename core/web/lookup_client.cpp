#include "core/web/lookup_client.h"

namespace reelwright::web {
namespace {

constexpr Catalogue catalogue_of(const TmdbClient&) { return Catalogue::Tmdb; }
constexpr Catalogue catalogue_of(const TvmazeClient&) { return Catalogue::Tvmaze; }
constexpr Catalogue catalogue_of(const OmdbClient&) { return Catalogue::Omdb; }

}  // namespace

std::string_view display_name(const TvLookupClient& client) {
  return std::visit([](const auto& c) { return catalogue_display_name(catalogue_of(c)); }, client);
}

std::string_view display_name(const MovieLookupClient& client) {
  return std::visit([](const auto& c) { return catalogue_display_name(catalogue_of(c)); }, client);
}

}  // namespace reelwright::web
