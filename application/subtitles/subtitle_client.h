// The subtitle client a subtitle command builds for its one call, from the
// API key of the settings the command read and the handle's endpoint.
#pragma once

#include <string_view>

#include "application/app_handle.h"
#include "application/stores/settings.h"
#include "core/common/result.h"
#include "core/web/opensubtitles.h"

namespace reelwright::subtitles {

inline constexpr std::string_view kNoApiKey =
    "Add a free OpenSubtitles API key in Fetch Data Settings first.";

// Fails with kNoApiKey when `settings` holds no key (none, or only white
// space). Sends nothing.
[[nodiscard]] Result<web::OpenSubtitlesClient> subtitle_client(
    const AppHandle& app, const stores::StoredSettings& settings);

}  // namespace reelwright::subtitles
