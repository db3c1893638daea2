/*
 * Turns the stored API key into a client aimed at the handle's endpoint; an unusable key ends the
 * call with kNoApiKey before any client is built.
 */
#include "application/subtitles/subtitle_client.h"

namespace reelwright::subtitles {

Result<web::OpenSubtitlesClient> subtitle_client(const AppHandle& app,
                                                 const stores::StoredSettings& settings) {
  std::optional<std::string> key = stores::usable_text(settings.opensubtitles_api_key);
  if (!key) return fail(std::string(kNoApiKey));
  return web::opensubtitles_client_new(std::move(*key),
                                       web::OpenSubtitlesOptions{.base_url = app.opensubtitles});
}

}  // namespace reelwright::subtitles
