// The TV catalogue client for the source stored in the settings.
#pragma once

#include <string_view>

#include "application/app_handle.h"
#include "core/common/result.h"
#include "core/web/lookup_client.h"

namespace reelwright::metadata {

// The texts for a catalogue chosen without its credential; the movie-client
// choice uses the same two.
inline constexpr std::string_view kNoTmdbToken =
    "No TMDB API token configured \xE2\x80\x94 open Settings to add one.";
inline constexpr std::string_view kNoOmdbKey =
    "No OMDb API key configured \xE2\x80\x94 open Settings to add one.";

// Reads the settings once for the stored TV source and, for TMDB and OMDb,
// its credential, and builds that client against `app.catalogue`'s
// endpoint. Fails with one of the two texts above when the credential is not
// set; an unreadable settings file reads as the defaults (TMDB, no token).
// Synchronous.
[[nodiscard]] Result<web::TvLookupClient> select_metadata_client(const AppHandle& app);

}  // namespace reelwright::metadata
