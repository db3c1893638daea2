// What the three JSON stores (settings, presets, history) share: where their
// files are, how a store's text is loaded and saved, and one lock per file.
//
// A store is read on demand and written back whole. A change is one cycle
// under the store's lock: lock_store, load_store_text, parse and change,
// save_store_value. A plain read holds the lock while it loads.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "application/app_handle.h"
#include "core/common/result.h"

namespace reelwright::stores {

enum class StoreFile { Settings, Presets, History };

// "settings.json", "presets.json", "history.json".
[[nodiscard]] std::string_view store_file_name(StoreFile file);

// The application configuration folder (the handle's, else the per-user one),
// created with every missing folder above it, joined with the store's file
// name. Fails with "couldn't resolve the app config directory: unknown path"
// or "couldn't create {folder}: {system error text}". No lock needed.
[[nodiscard]] Result<std::string> store_path(const AppHandle& app, StoreFile file);
[[nodiscard]] Result<std::string> settings_path(const AppHandle& app);
[[nodiscard]] Result<std::string> presets_path(const AppHandle& app);
[[nodiscard]] Result<std::string> history_file_path(const AppHandle& app);

// Holds the store's one lock of the process. Not re-entrant: take it once per
// cycle and use the functions below inside it.
[[nodiscard]] std::unique_lock<std::mutex> lock_store(StoreFile file);

// The store file's whole text when the path operation succeeds and the file
// can be read and is valid UTF-8; none otherwise (the caller then uses the
// store's default). Never reports anything. Call it holding the lock.
[[nodiscard]] std::optional<std::string> load_store_text(const AppHandle& app, StoreFile file);

// Whether a store's reader accepts `text` as its record (syntax, types,
// repeated keys: the store's own rules).
using StoreTextAccepted = bool (*)(std::string_view text);

// The store layout: two-space indent, members in the value's order, no final
// line feed, only the required escapes, non-ASCII written as itself.
[[nodiscard]] std::string store_text(const nlohmann::ordered_json& value);

// Saves `value` as the store's whole file. An existing file that cannot be
// read, or that `accepted` refuses, is first renamed to "<file name>.unreadable"
// (replacing an older one) so that its content is never lost. The new text is
// written to a temporary file and renamed into place, so the old file stays
// whole when the write fails. Fails with the path operation's texts or
// "couldn't write {file}: {system error text}". Call it holding the lock.
[[nodiscard]] Status save_store_value(const AppHandle& app, StoreFile file,
                                      const nlohmann::ordered_json& value,
                                      StoreTextAccepted accepted);

}  // namespace reelwright::stores
