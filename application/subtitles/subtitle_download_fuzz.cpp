// A subtitle's language comes from the service and becomes part of a file
// name: whatever its bytes, the name given is one entry inside the video's
// folder holding no control or format character, and a refusal's text holds
// none either (it reaches the page).
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "application/subtitles/subtitle_download.h"
#include "core/common/unicode.h"
#include "core/platform/path_text.h"

namespace {

// Valid UTF-8 with no C0, DEL, C1 or Cf character.
bool visible_text(std::string_view text) {
  if (!reelwright::platform::is_valid_utf8(text)) return false;
  for (std::size_t at = 0; at < text.size();) {
    const auto type =
        u_charType(static_cast<UChar32>(reelwright::unicode::next_code_point(text, at)));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kFolder = "/videos/", kStem = "Show.S01E02";
  const std::string_view language(reinterpret_cast<const char*>(data), size);
  const auto path =
      reelwright::subtitles::subtitle_output_path("/videos/Show.S01E02.mkv", language);
  if (!path) {
    if (!visible_text(path.error())) std::abort();
    return 0;
  }
  const std::string_view p = *path;
  if (!p.starts_with(kFolder)) std::abort();
  const std::string_view name = p.substr(kFolder.size());
  if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos)
    std::abort();
  if (!name.starts_with(std::string(kStem) + ".") || !name.ends_with(".srt")) std::abort();
  const std::string_view code = name.substr(kStem.size() + 1, name.size() - kStem.size() - 5);
  if (code.empty() || code.find("..") != std::string_view::npos || !visible_text(code))
    std::abort();
  return 0;
}
