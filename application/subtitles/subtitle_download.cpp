#include "application/subtitles/subtitle_download.h"

#include <fmt/format.h>

#include "application/stores/settings.h"
#include "application/subtitles/subtitle_client.h"
#include "core/common/unicode.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_text.h"
#include "core/web/opensubtitles.h"

namespace reelwright::subtitles {
namespace {

// The language becomes part of a file name: nothing in it may lead out of the
// video's folder or make a name the file system or a terminal misreads.
bool usable_in_file_name(std::string_view language) {
  if (language.find_first_of("/\\") != std::string_view::npos) return false;
  if (language.find("..") != std::string_view::npos) return false;
  for (unsigned char c : language)
    if (c < 0x20 || c == 0x7f) return false;
  return true;
}

}  // namespace

Result<std::string> subtitle_output_path(std::string_view video_path, std::string_view language) {
  const std::optional<std::string_view> folder = platform::path_parent(video_path);
  if (!folder) return fail(fmt::format("{} has no parent directory", video_path));
  const std::optional<std::string_view> stem = platform::path_stem(video_path);
  if (!stem) return fail(fmt::format("{} has no filename", video_path));
  std::string_view code = unicode::trim_white_space(language);
  if (code.empty()) code = "en";
  if (!usable_in_file_name(code))
    return fail(fmt::format(
        "can't name a subtitle file with the language \"{}\": it must not hold \"/\", \"\\\", "
        "\"..\" or a control character",
        language));
  return platform::path_join(*folder, fmt::format("{}.{}.srt", *stem, code));
}

Result<SubtitleDownloadResult> download_subtitle(const AppHandle& app, std::uint64_t file_id,
                                                 std::string_view video_path,
                                                 std::string_view language) {
  Result<web::OpenSubtitlesClient> client = subtitle_client(app);
  if (!client) return std::unexpected(client.error());
  std::optional<std::string> username = stores::stored_opensubtitles_username(app);
  if (!username) return fail(std::string(kNoLogin));
  std::optional<std::string> password = stores::stored_opensubtitles_password(app);
  if (!password) return fail(std::string(kNoLogin));
  // Worked out before the first request: a path that cannot take the file must
  // not cost one of the account's daily downloads.
  Result<std::string> target = subtitle_output_path(video_path, language);
  if (!target) return std::unexpected(target.error());

  auto token = web::opensubtitles_login(*client, *username, *password);
  if (!token) return fail(web::opensubtitles_error_text(token.error()));
  auto download = web::opensubtitles_request_download(*client, *token, file_id);
  if (!download) return fail(web::opensubtitles_error_text(download.error()));
  auto text = web::opensubtitles_fetch_text(*client, download->link);
  if (!text) return fail(web::opensubtitles_error_text(text.error()));

  if (Status written = platform::replace_file_atomically(*target, *text); !written)
    return fail(fmt::format("couldn't write {}: {}", *target, written.error()));
  return SubtitleDownloadResult{std::move(*target), download->remaining, download->allowed};
}

void to_json(nlohmann::ordered_json& out, const SubtitleDownloadResult& result) {
  out = nlohmann::ordered_json::object();
  out["savedPath"] = result.saved_path;
  out["remainingDownloads"] = result.remaining_downloads;
  out["allowedDownloads"] = result.allowed_downloads;
}

}  // namespace reelwright::subtitles
