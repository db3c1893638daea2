/*
 * Keeps naming schemes by slot in a JSON store. Reading turns the file's text into StoredPresets
 * through parse_presets, and text that it refuses counts as no presets. A change checks its
 * arguments first, then loads, alters the map and saves under one hold of the store lock. A plain
 * read that cannot get the lock reads the file without it.
 */
#include "application/stores/presets.h"

#include <nlohmann/json.hpp>

#include "application/stores/store_file.h"
#include "core/common/unicode.h"
#include "core/json/json.h"

namespace reelwright::stores {
namespace {

std::optional<StoredPresets> parse_presets(std::string_view text) {
  auto doc = json::parse(text);
  // A repeated "slots" member refuses the whole text, unlike a repeated key inside it.
  if (!doc || !doc->is_object() || doc->count("slots") > 1) return std::nullopt;
  StoredPresets presets;
  const json::Value* slots = doc->find_last("slots");
  // An object without "slots" is valid and simply holds no presets.
  if (!slots) return presets;
  if (!slots->is_object()) return std::nullopt;
  for (const auto& member : slots->members) {
    if (!member.second.is_string()) return std::nullopt;
    presets.slots[member.first] = member.second.text;  // a repeated key: the later wins
  }
  return presets;
}

// Gives the save the same acceptance rule that loading applies.
bool presets_text_accepted(std::string_view text) { return parse_presets(text).has_value(); }

StoredPresets presets_from_text(const std::optional<std::string>& text) {
  if (!text) return {};
  auto parsed = parse_presets(*text);
  return parsed ? std::move(*parsed) : StoredPresets{};
}

Status save_locked(const StoreLock& lock, const StoredPresets& presets) {
  nlohmann::ordered_json slots = nlohmann::ordered_json::object();
  // Only "slots" goes into the saved value; StoredPresets carries no other top-level member of the
  // file.
  for (const auto& [slot, scheme] : presets.slots) slots[slot] = scheme;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["slots"] = std::move(slots);
  return save_store_value(lock, out, presets_text_accepted);
}

Status check_slot(std::string_view slot) {
  // The size counts bytes, so a digit outside ASCII fails here, as do "10" and "".
  if (slot.size() != 1 || slot[0] < '1' || slot[0] > '9')
    return fail("Preset slots are the digits 1-9.");
  return {};
}

}  // namespace

StoredPresets load_presets(const AppHandle& app) {
  auto lock = lock_store(app, StoreFile::Presets);
  if (lock) return presets_from_text(load_store_text(*lock));
  // Saves replace the file whole, so it reads whole even unlocked.
  const auto path = presets_path(app);
  return path ? presets_from_text(read_store_text(*path)) : StoredPresets{};
}

std::map<std::string, std::string> list_presets(const AppHandle& app) {
  return load_presets(app).slots;
}

Status save_preset(const AppHandle& app, std::string_view slot, std::string_view scheme) {
  if (auto ok = check_slot(slot); !ok) return ok;
  const std::string_view trimmed = unicode::trim_white_space(scheme);
  if (trimmed.empty()) return fail("Can't save an empty naming scheme as a preset.");
  // Taken before the load and held through the save: otherwise two changes could start from the
  // same map and the later save would drop the earlier one's slot.
  auto lock = lock_store(app, StoreFile::Presets);
  if (!lock) return fail(lock.error());
  StoredPresets presets = presets_from_text(load_store_text(*lock));
  presets.slots[std::string(slot)] = std::string(trimmed);
  return save_locked(*lock, presets);
}

Status delete_preset(const AppHandle& app, std::string_view slot) {
  if (auto ok = check_slot(slot); !ok) return ok;
  auto lock = lock_store(app, StoreFile::Presets);
  if (!lock) return fail(lock.error());
  StoredPresets presets = presets_from_text(load_store_text(*lock));
  // Erasing an absent key does nothing, and the save still follows.
  presets.slots.erase(std::string(slot));
  return save_locked(*lock, presets);
}

}  // namespace reelwright::stores
