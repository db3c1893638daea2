// The subtitle client a subtitle command builds for its one call, from the
// stored API key and the handle's endpoint.
#pragma once

#include <string_view>

#include "application/app_handle.h"
#include "core/common/result.h"
#include "core/web/opensubtitles.h"

namespace reelwright::subtitles {

inline constexpr std::string_view kNoApiKey =
    "Add a free OpenSubtitles API key in Fetch Data Settings first.";

// Reads the settings afresh; fails with kNoApiKey when no key is stored (none,
// or only white space). Sends nothing.
[[nodiscard]] Result<web::OpenSubtitlesClient> subtitle_client(const AppHandle& app);

}  // namespace reelwright::subtitles
