#include "application/config/app_config.h"

#include <utility>

#include "application/config/window_icon.h"

namespace reelwright::config {

Result<AppContext> generated_context(EmbeddedFileTable files) {
  // The start page is what every unknown path falls back to; without it no
  // request could be answered, so a window would open on nothing.
  auto start = files.lookup("/index.html");
  if (!start || start->path != "index.html") return fail("the page files have no start page");

  AppConfig config{
      .product_name = std::string(kProductName),
      .version = std::string(kVersion),
      .identifier = std::string(kIdentifier),
      .windows = {WindowConfig{.label = "main",
                               .url = "index.html",
                               .title = std::string(kProductName),
                               .width = 1100,
                               .height = 720,
                               .min_width = 720,
                               .min_height = 480}},
      .frontend_dist = "../dist",
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                       "icons/icon.icns", "icons/icon.ico"},
  };
  // Only what the page uses is granted: listening for its own web view's
  // drag-and-drop events, and stopping.
  std::vector<std::string> permissions = {"event:listen", "event:unlisten"};
  return AppContext{
      .config = std::move(config),
      .package = PackageInfo{.name = std::string(kPackageName),
                             .version = std::string(kVersion),
                             .authors = "",
                             .description = ""},
      .default_window_icon = window_icon_rgba(),
      .default_window_icon_size = 16,
      .permissions = std::move(permissions),
      .files = std::move(files),
  };
}

}  // namespace reelwright::config
