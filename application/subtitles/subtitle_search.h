// Searching the subtitle service by title, season, episode, year and language,
// and the rows the Subtitles screen lists.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/app_handle.h"
#include "core/common/result.h"
#include "core/web/opensubtitles_records.h"

namespace reelwright::subtitles {

// One downloadable hit.
struct SubtitleSearchRow {
  std::uint64_t file_id = 0;  // the hit's first file
  std::string release{};
  std::string language{};  // empty when the service gave none
  std::int64_t download_count = 0;
  bool hearing_impaired = false;
  bool hd = false;
  bool moviehash_match = false;
  std::optional<std::string> uploader{};
  bool operator==(const SubtitleSearchRow&) const = default;
};

// One row per hit that carries a file, in the answer's order. Never fails.
[[nodiscard]] std::vector<SubtitleSearchRow> to_subtitle_rows(
    std::vector<web::opensubtitles::SearchHit> hits);

// Needs only the stored API key (else its "Add ... first." text, nothing
// sent). The query is sent as given; a blank language searches "en"; season,
// episode and year are sent each only when given. Other failures are the
// service error texts. Blocks on one request: run it on a worker.
[[nodiscard]] Result<std::vector<SubtitleSearchRow>> search_subtitles(
    const AppHandle& app, std::string_view query, std::optional<std::uint32_t> season,
    std::optional<std::uint32_t> episode, std::optional<std::uint32_t> year,
    std::string_view language);

// The eight keys in their listed order; "uploader" null when absent.
void to_json(nlohmann::ordered_json& out, const SubtitleSearchRow& row);

}  // namespace reelwright::subtitles
