#include "application/subtitles/subtitle_client.h"

#include "application/stores/settings.h"

namespace reelwright::subtitles {

Result<web::OpenSubtitlesClient> subtitle_client(const AppHandle& app) {
  std::optional<std::string> key = stores::stored_opensubtitles_api_key(app);
  if (!key) return fail(std::string(kNoApiKey));
  return web::opensubtitles_client_new(std::move(*key),
                                       web::OpenSubtitlesOptions{.base_url = app.opensubtitles});
}

}  // namespace reelwright::subtitles
