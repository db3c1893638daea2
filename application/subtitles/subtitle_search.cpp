/*
 * Turns one search request into display rows and the rows into JSON. The search builds a client
 * from the stored settings, sends one list of query pairs, and passes the parsed hits to the row
 * conversion by move. A failure at the client or the request ends the search early with an error
 * text, so rows exist only after a readable answer.
 */
#include "application/subtitles/subtitle_search.h"

#include "application/subtitles/subtitle_client.h"
#include "core/common/unicode.h"
#include "core/web/opensubtitles.h"

namespace reelwright::subtitles {

std::vector<SubtitleSearchRow> to_subtitle_rows(std::vector<web::opensubtitles::SearchHit> hits) {
  std::vector<SubtitleSearchRow> rows;
  rows.reserve(hits.size());
  for (web::opensubtitles::SearchHit& hit : hits) {
    // The vector came in by value, so the strings below can be moved out of each hit instead of
    // copied.
    web::opensubtitles::SearchAttributes& a = hit.attributes;
    if (a.files.empty()) continue;  // nothing to download
    rows.push_back(SubtitleSearchRow{
        .file_id = a.files.front().file_id,
        .release = std::move(a.release),
        .language = std::move(a.language).value_or(std::string()),
        .download_count = a.download_count,
        .hearing_impaired = a.hearing_impaired,
        .hd = a.hd,
        .moviehash_match = a.moviehash_match,
        .uploader = a.uploader ? std::move(a.uploader->name) : std::nullopt,
    });
  }
  return rows;
}

Result<std::vector<SubtitleSearchRow>> search_subtitles(const AppHandle& app,
                                                        std::string_view query,
                                                        std::optional<std::uint32_t> season,
                                                        std::optional<std::uint32_t> episode,
                                                        std::optional<std::uint32_t> year,
                                                        std::string_view language) {
  Result<web::OpenSubtitlesClient> client = subtitle_client(app, stores::load_settings(app));
  // A client that cannot be built ends the search here, before any request is made.
  if (!client) return std::unexpected(client.error());
  // The language goes out untrimmed; only a blank one falls back.
  const std::string languages =
      unicode::trim_white_space(language).empty() ? std::string("en") : std::string(language);
  // The order of the pairs is the order of the query string, which the tests compare exactly.
  std::vector<web::QueryPair> pairs = {{"query", std::string(query)}, {"languages", languages}};
  // Tests presence, not value: season 0 is still sent as season_number=0.
  if (season) pairs.push_back({"season_number", std::to_string(*season)});
  if (episode) pairs.push_back({"episode_number", std::to_string(*episode)});
  if (year) pairs.push_back({"year", std::to_string(*year)});
  auto hits = web::opensubtitles_search(*client, pairs);
  if (!hits) return fail(web::opensubtitles_error_text(hits.error()));
  return to_subtitle_rows(std::move(*hits));
}

void to_json(nlohmann::ordered_json& out, const SubtitleSearchRow& row) {
  // An ordered_json object keeps insertion order, so the assignments below fix the key order of
  // the output.
  out = nlohmann::ordered_json::object();
  out["fileId"] = row.file_id;
  out["release"] = row.release;
  out["language"] = row.language;
  out["downloadCount"] = row.download_count;
  out["hearingImpaired"] = row.hearing_impaired;
  out["hd"] = row.hd;
  out["moviehashMatch"] = row.moviehash_match;
  out["uploader"] =
      row.uploader ? nlohmann::ordered_json(*row.uploader) : nlohmann::ordered_json(nullptr);
}

}  // namespace reelwright::subtitles
