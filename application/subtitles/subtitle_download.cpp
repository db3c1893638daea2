#include "application/subtitles/subtitle_download.h"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "application/stores/settings.h"
#include "application/subtitles/subtitle_client.h"
#include "core/common/unicode.h"
#include "core/platform/atomic_file.h"
#include "core/platform/path_text.h"
#include "core/web/opensubtitles.h"

namespace reelwright::subtitles {
namespace {

// Control characters (C0, DEL, C1) and format characters (category Cf: the
// bidirectional overrides and isolates, zero-width joiners and the like).
bool invisible(char32_t c) {
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// The language comes from the service and becomes part of a file name:
// nothing in it may lead out of the video's folder, nor make a name that
// reads as something else on screen ("en" + U+202E turns the rest around).
bool usable_in_file_name(std::string_view language) {
  if (language.find_first_of("/\\") != std::string_view::npos) return false;
  if (language.find("..") != std::string_view::npos) return false;
  for (std::size_t at = 0; at < language.size();)
    if (const char32_t c = unicode::next_code_point(language, at);
        c == static_cast<char32_t>(-1) || invisible(c))
      return false;
  return true;
}

// `language` for an error text, each invisible character written as
// "\u{202E}" so the text itself shows what was refused.
std::string shown(std::string_view language) {
  std::string out;
  for (std::size_t at = 0; at < language.size();) {
    const std::size_t start = at;
    const char32_t c = unicode::next_code_point(language, at);
    if (c == static_cast<char32_t>(-1))
      out += "\xEF\xBF\xBD";
    else if (invisible(c))
      out += fmt::format("\\u{{{:04X}}}", static_cast<std::uint32_t>(c));
    else
      out.append(language.substr(start, at - start));
  }
  return out;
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
        "\"..\", a control character or a format character",
        shown(language)));
  return platform::path_join(*folder, fmt::format("{}.{}.srt", *stem, code));
}

Result<SubtitleDownloadResult> download_subtitle(const AppHandle& app, std::uint64_t file_id,
                                                 std::string_view video_path,
                                                 std::string_view language) {
  // One read: the key and the login come from one version of the file.
  const stores::StoredSettings settings = stores::load_settings(app);
  Result<web::OpenSubtitlesClient> client = subtitle_client(app, settings);
  if (!client) return std::unexpected(client.error());
  std::optional<std::string> username = stores::usable_text(settings.opensubtitles_username);
  if (!username) return fail(std::string(kNoLogin));
  std::optional<std::string> password = stores::usable_text(settings.opensubtitles_password);
  if (!password) return fail(std::string(kNoLogin));
  // Worked out before the first request: a path that cannot take the file must
  // not cost one of the account's daily downloads.
  Result<std::string> target = subtitle_output_path(video_path, language);
  if (!target) return std::unexpected(target.error());
  // Named after a video whose name did not survive the trip as text, the
  // subtitle could land beside (or over) another video's.
  if (auto problem = platform::lossy_path_problem(video_path)) return fail(std::move(*problem));

  auto token = web::opensubtitles_login(*client, *username, *password);
  if (!token) return fail(web::opensubtitles_error_text(token.error()));
  auto download = web::opensubtitles_request_download(*client, *token, file_id);
  if (!download) return fail(web::opensubtitles_error_text(download.error()));
  auto text = web::opensubtitles_fetch_text(*client, download->link);
  if (!text) return fail(web::opensubtitles_error_text(text.error()));

  // The name is ours and the folder may come from an unpacked archive: a link
  // planted under the subtitle's name is replaced, never written through.
  if (Status written = platform::replace_entry_atomically(*target, *text); !written)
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
