// What the three JSON stores (settings, presets, history) share: where their
// files are, how a store's text is loaded and saved, and one lock per file.
//
// A store is read on demand and written back whole. A change is one cycle
// under the store's lock: lock_store, load_store_text, parse and change,
// save_store_value. A plain read holds the lock while it loads.
#pragma once

#include <cstddef>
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

// A store's lock, held until it goes out of scope: the store's mutex of this
// process and an advisory lock (flock) on "<file name>.lock" beside the store,
// so a second process of the program using the same folder waits as well.
// Move-only.
class StoreLock {
 public:
  // `lock_file` is an open descriptor holding the file lock, or -1.
  StoreLock(std::unique_lock<std::mutex> in_process, int lock_file);
  StoreLock(StoreLock&& other) noexcept;
  StoreLock& operator=(StoreLock&&) = delete;
  ~StoreLock();

 private:
  // The destructor drops the file lock, then the mutex.
  std::unique_lock<std::mutex> in_process_;
  int lock_file_;
};

// Takes the store's lock, waiting for any other holder in this process or
// another. Not re-entrant: take it once per cycle and use the functions below
// inside it. When the folder or the lock file cannot be made, only this
// process's lock is held (the store's load and save then fail on their own).
[[nodiscard]] StoreLock lock_store(const AppHandle& app, StoreFile file);

// The largest store file that is read; a larger one is unreadable.
inline constexpr std::size_t kStoreSizeLimit = std::size_t{64} << 20;

// The whole content of the regular file at `path` (links followed), opened
// without blocking; none when it is missing, not a regular file (a folder, a
// FIFO, a device), larger than kStoreSizeLimit or cannot be read.
[[nodiscard]] std::optional<std::string> read_store_file(const std::string& path);

// The store file's whole text when the path operation succeeds and the file
// can be read (read_store_file) and is valid UTF-8; none otherwise (the caller
// then uses the store's default). Never reports anything. Call it holding the
// lock.
[[nodiscard]] std::optional<std::string> load_store_text(const AppHandle& app, StoreFile file);

// Whether a store's reader accepts `text` as its record (syntax, types,
// repeated keys: the store's own rules).
using StoreTextAccepted = bool (*)(std::string_view text);

// Saves `value` as the store's whole file, in json::store_text's layout.
// Anything at the store's path that cannot be read as a store file, or that
// `accepted` refuses, is first renamed to "<file name>.unreadable-<UTC time>"
// (with "-2", "-3", ... when that name is taken), so neither its content nor
// an earlier set-aside copy is ever lost; a folder there is left alone and
// the save fails. The new text is written to a temporary file and renamed
// into place, so the old file stays
// whole when the write fails. Fails with the path operation's texts or
// "couldn't write {file}: {system error text}". Call it holding the lock.
[[nodiscard]] Status save_store_value(const AppHandle& app, StoreFile file,
                                      const nlohmann::ordered_json& value,
                                      StoreTextAccepted accepted);

}  // namespace reelwright::stores
