// What every command and store operation may reach. Handed in by the door
// (window, command line or test); nothing here is read from the environment.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "application/dialog_service.h"
#include "core/web/catalogue_endpoints.h"

namespace reelwright {

class Runtime;

struct AppHandle {
  // The async runtime tasks and blocking jobs run on; null: Runtime::shared().
  Runtime* runtime = nullptr;

  // The application configuration folder. None: the per-user folder named by
  // the identifier, resolved by the platform layer on each use.
  std::optional<std::string> config_dir = std::nullopt;
  // The program's per-user data folder, which holds the key that protects
  // stored credentials. None: resolved by the platform layer on each use.
  std::optional<std::string> data_dir = std::nullopt;
  // Where the catalogue clients send their requests.
  web::CatalogueEndpoints catalogue = {};
  // The native dialogs; none where no window exists (command line, most tests).
  std::shared_ptr<DialogService> dialogs = nullptr;
  // Where the subtitle client sends its requests.
  std::string opensubtitles = std::string(web::kOpenSubtitlesBaseUrl);
  // How long a store operation waits for its store's lock before it fails
  // ("... is locked by another process"); tests shorten it.
  std::chrono::milliseconds store_lock_wait = std::chrono::seconds(10);
};

}  // namespace reelwright
