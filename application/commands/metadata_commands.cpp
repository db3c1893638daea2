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

// {"status":"found","seriesName":...,"episodes":[...]}, written as the
// season is read, with the places where it may be cut (AnswerCuts): a season
// of a long-running show can be a 30 MB answer, which neither a list of its
// episodes held beside the catalogue's answer nor a document of one object
// per episode would keep near its size.
class FoundText final : public metadata::SeasonSink {
 public:
  void series(std::string name, std::size_t answer_bytes) override {
    std::string& text = list_.text;
    // The episodes take fewer bytes than the catalogue's answer they are read
    // from, but for bare entries (an absent date is written null): room for
    // half as many again, which is never given memory unless written.
    if (answer_bytes > 0)
      text.reserve(name.size() + answer_bytes + answer_bytes / 2 + kAnswerSpare);
    text = R"({"status":"found","seriesName":)";
    json::append_string_text(text, name);
    text += R"(,"episodes":)";
    list_.cuts.push_back(text.size());
    text += '[';
    list_.piece_start = text.size();
  }
  void episode(metadata::EpisodeInfo episode) override {
    if (any_) list_.separate();
    any_ = true;
    ahead_.before_writing(list_.text);
    metadata::append_json(list_.text, episode);
  }
  // Answers the call with the text.
  void resolve(const CommandCall& call) {
    list_.text += "]}";
    // The opening bracket alone cuts nothing.
    if (list_.cuts.size() == 1) list_.cuts.clear();
    call.reply.resolve_list(std::move(list_.text), std::move(list_.cuts));
  }

 private:
  ListText list_;
  bool any_ = false;
  // Megabytes of fresh memory: mapped a stretch at a time, not page by page.
  platform::MappedAhead ahead_;
};

void browse_episodes(const CommandCall& call, const Args& args) {
  auto query = args.required("seriesQuery", read_text);
  if (!query) return answer_error(call, query.error());
  auto season = args.required("season", read_i32);
  if (!season) return answer_error(call, season.error());
  std::string trimmed(unicode::trim_white_space(*query));
  if (trimmed.empty()) return answer(call, browse_failed("Enter a series name to search for."));
  auto client = metadata::select_metadata_client(call.app);
  if (!client) return answer(call, browse_failed(client.error()));
  FoundText found;
  if (auto read = metadata::read_series_episodes(*client, trimmed, *season, found); !read)
    return answer(call, browse_failed(read.error()));
  found.resolve(call);
}

}  // namespace

void register_metadata_commands(CommandTable& table) {
  table.add({"fetch_metadata", true, fetch_metadata});
  table.add({"fetch_movie_metadata", true, fetch_movie_metadata});
  table.add({"browse_episodes", true, browse_episodes});
}

}  // namespace reelwright::commands
