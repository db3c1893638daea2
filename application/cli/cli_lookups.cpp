/*
 * Turns the chosen catalogue into the functions a run calls for each file. cli_lookups_for gives
 * each function a client of its own. An episode call fetches the season through a cache and then
 * searches it by number, while a movie call goes straight to lookup_movie. Whatever goes wrong on
 * the way reaches the caller as none.
 */
#include "application/cli/cli_lookups.h"

#include <memory>
#include <variant>

#include "application/metadata/movie_lookup.h"
#include "application/metadata/season_cache.h"
#include "core/web/lookup_client.h"

namespace reelwright::cli {
namespace {

// One run's season memory, so the files of one season cost one lookup.
struct SeasonState {
  web::TvLookupClient client;
  metadata::SeasonCache cache;
};

std::function<std::optional<CliEpisode>(const std::string&, std::int32_t, std::int32_t)>
episode_lookup(web::TvLookupClient client) {
  // std::function copies its callable, so the state is shared: every copy then uses the same
  // client and cache.
  auto state = std::make_shared<SeasonState>(SeasonState{std::move(client), {}});
  return [state](const std::string& series, std::int32_t season,
                 std::int32_t episode) -> std::optional<CliEpisode> {
    const auto& listing = state->cache.lookup(state->client, series, season);
    if (!listing) return std::nullopt;
    for (const auto& info : listing->episodes) {
      // Goes by the episode's own number, not its position, as a listing may have gaps or start
      // elsewhere than 1.
      if (info.episode_number != episode) continue;
      return CliEpisode{listing->series_name, info.title, info.air_date};
    }
    return std::nullopt;
  };
}

std::function<std::optional<CliMovie>(const std::string&, std::optional<std::int32_t>)>
movie_lookup(web::MovieLookupClient client) {
  return [client = std::move(client)](const std::string& title,
                                      std::optional<std::int32_t> year) -> std::optional<CliMovie> {
    auto outcome = metadata::lookup_movie(client, title, year);
    // Any outcome other than a found movie gives a null pointer here.
    auto* found = std::get_if<metadata::MovieFound>(&outcome);
    if (!found) return std::nullopt;
    return CliMovie{std::move(found->title), std::move(found->release_date)};
  };
}

}  // namespace

CliLookups cli_lookups_for(DbSource db, const std::string& credential,
                           const web::CatalogueEndpoints& endpoints) {
  CliLookups lookups;
  switch (db) {
    case DbSource::Tmdb:
      lookups.episode =
          episode_lookup(web::tmdb_client_new(credential, {.base_url = endpoints.tmdb}));
      lookups.movie = movie_lookup(web::tmdb_client_new(credential, {.base_url = endpoints.tmdb}));
      break;
    case DbSource::Omdb:
      lookups.episode =
          episode_lookup(web::omdb_client_new(credential, {.base_url = endpoints.omdb}));
      lookups.movie = movie_lookup(web::omdb_client_new(credential, {.base_url = endpoints.omdb}));
      break;
    case DbSource::Tvmaze:
      // `movie` stays empty, and calling an empty std::function throws, so callers must test it
      // first.
      lookups.episode = episode_lookup(web::tvmaze_client_new({.base_url = endpoints.tvmaze}));
      break;
  }
  return lookups;
}

}  // namespace reelwright::cli
