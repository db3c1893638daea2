// The built-in description of the application that window mode opens with:
// identity, the one window, what the page may ask of the shell, and the page
// files. Compiled in; nothing here is read from outside.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "application/config/embedded_files.h"
#include "core/common/result.h"

namespace reelwright::config {

inline constexpr std::string_view kProductName = "Reelwright";
inline constexpr std::string_view kVersion = "0.1.0";
inline constexpr std::string_view kIdentifier = "com.reelwright.app";
inline constexpr std::string_view kPackageName = "reelwright";

struct WindowConfig {
  std::string label;
  std::string url;  // relative to the page origin
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::string authors;
  std::string description;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // Security: no content policy, no extra headers, no local file scope.
  std::string frontend_dist;              // where the build takes the page from
  std::vector<std::string> bundle_icons;  // for installers only
};

// What the shell opens the window with. Read-only once built; it owns the
// page files.
struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::span<const std::uint8_t> default_window_icon;  // 16 x 16 RGBA
  int default_window_icon_size = 16;
  // The shell operations the page of the "main" window may call; anything
  // else it asks of the shell is refused. The program's own commands need no
  // grant.
  std::vector<std::string> permissions;
  EmbeddedFileTable files;
};

// Builds the context from the built-in values and `files`, taking the table
// over. Works on constants only; fails only if the table lacks the start page.
[[nodiscard]] Result<AppContext> generated_context(EmbeddedFileTable files);

}  // namespace reelwright::config
