// Subtitle search and download: each task waits for its own requests to the
// subtitle service; a service failure rejects the call with its text.
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "application/subtitles/subtitle_download.h"
#include "application/subtitles/subtitle_search.h"

namespace reelwright::commands {

namespace {

// Arguments are read one after another and the first bad one ends the call, so no request goes out
// unless all of them have been read.
void search_subtitles(const CommandCall& call, const Args& args) {
  auto query = args.required("query", read_text);
  if (!query) return answer_error(call, query.error());
  // Two layers: the outer result tells whether the argument read well, and the value inside may
  // still be empty. A null season passes and reaches the search without a number, while -1 is
  // refused.
  auto season = args.optional("season", read_u32);
  if (!season) return answer_error(call, season.error());
  auto episode = args.optional("episode", read_u32);
  if (!episode) return answer_error(call, episode.error());
  auto year = args.optional("year", read_u32);
  if (!year) return answer_error(call, year.error());
  auto language = args.required("language", read_text);
  if (!language) return answer_error(call, language.error());
  auto rows = subtitles::search_subtitles(call.app, *query, *season, *episode, *year, *language);
  if (!rows) return answer_error(call, rows.error());
  // An explicit array makes a search without hits answer [] and not null.
  Json out = Json::array();
  for (const auto& row : *rows) out.push_back(row);
  answer(call, out);
}

void download_subtitle(const CommandCall& call, const Args& args) {
  // Only a JSON integer will do: 1.0 is refused as a floating point number.
  auto file_id = args.required("fileId", read_u64);
  if (!file_id) return answer_error(call, file_id.error());
  auto video = args.required("videoPath", read_text);
  if (!video) return answer_error(call, video.error());
  auto language = args.required("language", read_text);
  if (!language) return answer_error(call, language.error());
  auto saved = subtitles::download_subtitle(call.app, *file_id, *video, *language);
  if (!saved) return answer_error(call, saved.error());
  answer(call, Json(*saved));
}

}  // namespace

// Both rows are marked asynchronous because their handlers wait for the service before they
// return.
void register_subtitle_commands(CommandTable& table) {
  table.add({"search_subtitles", true, search_subtitles});
  table.add({"download_subtitle", true, download_subtitle});
}

}  // namespace reelwright::commands
