// Fetch Data and the episode browser: the catalogue is chosen from the
// settings on every call, and every lookup failure becomes an outcome in the
// answer rather than a rejection.
#include "application/commands/records.h"
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "application/metadata/movie_lookup.h"
#include "application/metadata/select_metadata_client.h"
#include "application/metadata/series_lookup.h"
#include "application/metadata/tv_batch.h"
#include "application/runtime.h"
#include "application/stores/settings.h"
#include "core/common/unicode.h"
#include "core/json/json_text.h"
#include "core/web/omdb.h"
#include "core/web/tmdb.h"

namespace reelwright::commands {

namespace {

// The movie catalogue of the settings with its credential, from one read of
// the file; the TV source plays no part.
Result<web::MovieLookupClient> select_movie_client(const AppHandle& app) {
  const stores::StoredSettings settings = stores::load_settings(app);
  if (settings.movie_metadata_source == stores::MovieMetadataSource::Omdb) {
    auto key = stores::usable_text(settings.omdb_api_key);
    if (!key) return fail(std::string(metadata::kNoOmdbKey));
    return web::MovieLookupClient(
        web::omdb_client_new(std::move(*key), web::OmdbOptions{.base_url = app.catalogue.omdb}));
  }
  auto token = stores::usable_text(settings.tmdb_token);
  if (!token) return fail(std::string(metadata::kNoTmdbToken));
  return web::MovieLookupClient(
      web::tmdb_client_new(std::move(*token), web::TmdbOptions{.base_url = app.catalogue.tmdb}));
}

Result<std::vector<metadata::FetchQuery>> read_fetch_queries(const json::Value& v) {
  return read_list<metadata::FetchQuery>(v, read_fetch_query);
}

Result<std::vector<metadata::MovieFetchQuery>> read_movie_queries(const json::Value& v) {
  return read_list<metadata::MovieFetchQuery>(v, read_movie_fetch_query);
}

void fetch_metadata(const CommandCall& call, const Args& args) {
  auto items = args.required("items", read_fetch_queries);
  if (!items) return answer_error(call, items.error());
  auto client = metadata::select_metadata_client(call.app);
  if (!client)
    return answer_list(call, metadata::fail_all_episode_items(std::move(*items), client.error()));
  metadata::spawn_metadata_batch(
      *call.app.runtime, std::move(*client), std::move(*items),
      [call](std::vector<metadata::EpisodeFetchResult> rows) { answer_list(call, rows); });
}

void fetch_movie_metadata(const CommandCall& call, const Args& args) {
  auto items = args.required("items", read_movie_queries);
  if (!items) return answer_error(call, items.error());
  auto client = select_movie_client(call.app);
  if (!client)
    return answer_list(call, metadata::fail_all_movie_items(std::move(*items), client.error()));
  metadata::spawn_movie_batch(
      *call.app.runtime, std::move(*client), std::move(*items),
      [call](std::vector<metadata::MovieFetchResult> rows) { answer_list(call, rows); });
}

Json browse_failed(const std::string& error) {
  Json j = Json::object();
  j["status"] = "failed";
  j["error"] = error;
  return j;
}

// {"status":"found","seriesName":...,"episodes":[...]}, written straight
// into one text of about its final size: a season of a long-running show can
// be a 30 MB answer, which a document of one object per episode would make
// several times larger.
std::string found_text(const metadata::SeasonListing& listing) {
  std::size_t size = listing.series_name.size() + 64;
  for (const auto& e : listing.episodes)
    size += e.title.size() + (e.air_date ? e.air_date->size() : 4) + 56;
  std::string text;
  text.reserve(size + kAnswerSpare);
  text += R"({"status":"found","seriesName":)";
  json::append_string_text(text, listing.series_name);
  text += R"(,"episodes":[)";
  for (std::size_t i = 0; i < listing.episodes.size(); ++i) {
    if (i > 0) text += ',';
    metadata::append_json(text, listing.episodes[i]);
  }
  text += "]}";
  return text;
}

void browse_episodes(const CommandCall& call, const Args& args) {
  auto query = args.required("seriesQuery", read_text);
  if (!query) return answer_error(call, query.error());
  auto season = args.required("season", read_i32);
  if (!season) return answer_error(call, season.error());
  std::string trimmed(unicode::trim_white_space(*query));
  if (trimmed.empty()) return answer(call, browse_failed("Enter a series name to search for."));
  auto client = metadata::select_metadata_client(call.app);
  if (!client) return answer(call, browse_failed(client.error()));
  auto listing = metadata::fetch_series_episodes(*client, trimmed, *season);
  if (!listing) return answer(call, browse_failed(listing.error()));
  call.reply.resolve(found_text(*listing));
}

}  // namespace

void register_metadata_commands(CommandTable& table) {
  table.add({"fetch_metadata", true, fetch_metadata});
  table.add({"fetch_movie_metadata", true, fetch_movie_metadata});
  table.add({"browse_episodes", true, browse_episodes});
}

}  // namespace reelwright::commands
