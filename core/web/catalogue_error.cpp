/*
 * Turns a failed catalogue request into one line of user text by testing the failure variant one
 * alternative at a time and filling in the service's display name.
 */
#include "core/web/catalogue_error.h"

#include <fmt/format.h>

namespace reelwright::web {

std::string_view catalogue_display_name(Catalogue catalogue) {
  switch (catalogue) {
    case Catalogue::Tmdb:
      return "TMDB";
    case Catalogue::Tvmaze:
      return "TVmaze";
    case Catalogue::Omdb:
      return "OMDb";
  }
  // Reached only by a value outside the enumerators; it keeps a return on every path.
  return "TMDB";
}

std::string catalogue_error_text(Catalogue catalogue, const CatalogueFailure& failure) {
  const std::string_view name = catalogue_display_name(catalogue);
  if (const auto* n = std::get_if<CatalogueNetwork>(&failure))
    return fmt::format("network error talking to {}: {}", name, n->message);
  if (const auto* a = std::get_if<CatalogueApi>(&failure))
    return fmt::format("{} API error (status {}): {}", name, a->status, a->body);
  if (const auto* m = std::get_if<CatalogueNoMatch>(&failure))
    return fmt::format("no {} match found for \"{}\"", name, m->query);
  // The alternative left is CatalogueTooLarge; one newly added to the variant would also land here
  // unless tested above.
  return fmt::format("{} sent an answer too large to read", name);
}

}  // namespace reelwright::web
