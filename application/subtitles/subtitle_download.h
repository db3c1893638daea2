// Downloading one subtitle file and saving it as .srt beside its video.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "application/app_handle.h"
#include "core/common/result.h"

namespace reelwright::subtitles {

inline constexpr std::string_view kNoLogin =
    "Add your OpenSubtitles account login in Fetch Data Settings first - downloading needs it, "
    "even though searching doesn't.";

struct SubtitleDownloadResult {
  std::string saved_path;
  std::int64_t remaining_downloads = 0;  // as the service reported them
  std::int64_t allowed_downloads = 0;
  bool operator==(const SubtitleDownloadResult&) const = default;
};

// The video's folder joined with its file stem, ".", the trimmed language
// ("en" when blank) and ".srt". Fails with "{} has no parent directory" or
// "{} has no filename" (the path as given), or, for a language holding "/",
// "\", "..", a control character or a format character (category Cf), a text
// naming it: the file must stay one name inside the video's folder and read
// as what it is. Touches no file.
[[nodiscard]] Result<std::string> subtitle_output_path(std::string_view video_path,
                                                       std::string_view language);

// Needs the stored API key, user name and password (else their "Add ...
// first." texts), a usable target from subtitle_output_path and a video path
// that survived its trip as text (platform::lossy_path_problem); all of these
// are checked before anything is sent, since every download request counts
// against the account's daily allowance. Then logs in, requests `file_id`,
// fetches it (at most web::kMaxSubtitleBytes) and writes it, replacing the
// entry of that name in one piece, a link there included, never followed
// ("couldn't write {}: {}" when that fails). Blocks on three requests and the
// disk: run it on a worker.
[[nodiscard]] Result<SubtitleDownloadResult> download_subtitle(const AppHandle& app,
                                                               std::uint64_t file_id,
                                                               std::string_view video_path,
                                                               std::string_view language);

// {"savedPath", "remainingDownloads", "allowedDownloads"} in that order.
void to_json(nlohmann::ordered_json& out, const SubtitleDownloadResult& result);

}  // namespace reelwright::subtitles
