// Naming-scheme presets in presets.json: slots "1" to "9", each holding one
// scheme. Every operation loads the file afresh under the presets lock.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "application/app_handle.h"
#include "core/common/result.h"

namespace reelwright::stores {

struct StoredPresets {
  // Slot text to scheme; ascending by slot text. Keys read from the file are
  // kept whatever they are.
  std::map<std::string, std::string> slots;
};

// The stored presets; none when the file is missing or unreadable. Never fails.
[[nodiscard]] StoredPresets load_presets(const AppHandle& app);

// Every stored slot with its scheme, keys that are not slot digits included.
[[nodiscard]] std::map<std::string, std::string> list_presets(const AppHandle& app);

// Stores the trimmed scheme in the slot. Fails with "Preset slots are the
// digits 1-9." (checked first), "Can't save an empty naming scheme as a
// preset." or the save's text; on those two, nothing is read or written.
[[nodiscard]] Status save_preset(const AppHandle& app, std::string_view slot,
                                 std::string_view scheme);

// Empties the slot (an empty slot is no error) and saves. Fails with "Preset
// slots are the digits 1-9." or the save's text.
[[nodiscard]] Status delete_preset(const AppHandle& app, std::string_view slot);

}  // namespace reelwright::stores
