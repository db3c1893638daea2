/*
 * Turns the stored TV settings into one ready client: the source picks the branch, usable_text
 * decides whether its credential counts as set, and the handle supplies the endpoint. TVmaze takes
 * no credential, so its branch has no such check.
 */
#include "application/metadata/select_metadata_client.h"

#include "application/stores/settings.h"

namespace reelwright::metadata {

Result<web::TvLookupClient> select_metadata_client(const AppHandle& app) {
  // One read: the source and its credential come from one version of the file.
  const stores::StoredSettings settings = stores::load_settings(app);
  switch (settings.tv_metadata_source) {
    case stores::TvMetadataSource::Tmdb: {
      std::optional<std::string> token = stores::usable_text(settings.tmdb_token);
      if (!token) return fail(std::string(kNoTmdbToken));
      return web::TvLookupClient(web::tmdb_client_new(
          std::move(*token), web::TmdbOptions{.base_url = app.catalogue.tmdb}));
    }
    case stores::TvMetadataSource::Tvmaze:
      return web::TvLookupClient(
          web::tvmaze_client_new(web::TvmazeOptions{.base_url = app.catalogue.tvmaze}));
    case stores::TvMetadataSource::Omdb: {
      std::optional<std::string> key = stores::usable_text(settings.omdb_api_key);
      if (!key) return fail(std::string(kNoOmdbKey));
      return web::TvLookupClient(
          web::omdb_client_new(std::move(*key), web::OmdbOptions{.base_url = app.catalogue.omdb}));
    }
  }
  // Reached only when the source holds a value outside the three cases, since each of them
  // returns; it gives that path a defined result.
  return fail(std::string(kNoTmdbToken));
}

}  // namespace reelwright::metadata
