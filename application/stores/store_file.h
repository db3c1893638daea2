// What the three JSON stores (settings, presets, history) share: where their
// files are, how a store's text is loaded and saved, and one lock per file.
//
// A store is read on demand and written back whole, always through its
// lock, which knows the store's file: a change is one cycle under it
// (lock_store, load_store_text, parse and change, save_store_value), and a
// plain read holds it while it loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "application/app_handle.h"
#include "core/common/result.h"
#include "core/platform/atomic_file.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"
#include "core/platform/held_files.h"

namespace reelwright::stores {

enum class StoreFile { Settings, Presets, History };

// "settings.json", "presets.json", "history.json".
[[nodiscard]] std::string_view store_file_name(StoreFile file);

// The application configuration folder (the handle's, else the per-user one),
// created with every missing folder above it, joined with the store's file
// name. Fails with "couldn't resolve the app config directory: unknown path"
// or "couldn't create {folder}: {system error text}". No lock needed.
// The folder is made 0700, and refused, so that no store in it is read or
// written, when another account owns it or may write in it: "the
// configuration folder {folder} belongs to another account" or "... can be
// written by other accounts".
[[nodiscard]] Result<std::string> store_path(const AppHandle& app, StoreFile file);
[[nodiscard]] Result<std::string> settings_path(const AppHandle& app);
[[nodiscard]] Result<std::string> presets_path(const AppHandle& app);
[[nodiscard]] Result<std::string> history_file_path(const AppHandle& app);
// That check alone, for a reader that creates nothing.
[[nodiscard]] Status check_config_folder(const std::string& folder);

// A store's lock, held until it goes out of scope: the store's mutex of this
// process and an advisory lock (flock) on "<file name>.lock" beside the store,
// so a second process of the program using the same folder waits as well;
// where the volume has no file locks, the lock entry "<file name>.lock.owner"
// in its place (platform::ExclusiveLock: one lock for every volume). Move-only.
class StoreLock {
 public:
  StoreLock(std::string path, std::unique_lock<std::timed_mutex> in_process,
            platform::FileHandle lock_file, platform::ExclusiveLock lock = {});
  StoreLock(StoreLock&& other) noexcept = default;
  StoreLock& operator=(StoreLock&&) = delete;

  // The store's file, and the folder it is in.
  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] std::string folder() const;

 private:
  std::string path_;
  // Members go in reverse order: the file locks are dropped, then the mutex.
  std::unique_lock<std::timed_mutex> in_process_;
  platform::FileHandle lock_file_;
  platform::ExclusiveLock lock_;  // the lock entry, where the file's lock excludes nobody
};

// Takes the store's lock, waiting at most `app.store_lock_wait` for any other
// holder in this process or another. Not re-entrant: take it once per cycle
// and use the functions below inside it. A lock file this account may only
// read is locked through a read-only descriptor. Fails, and nothing of the
// store may then be changed, with the path operation's texts, "couldn't lock
// {store}: couldn't open {lock file}: {system error text}", "{store} is locked
// by another process", or "{store} is busy with another change of this
// program" when the wait runs out.
[[nodiscard]] Result<StoreLock> lock_store(const AppHandle& app, StoreFile file);
// The same for the store at `path`, store_path's answer already at hand.
[[nodiscard]] Result<StoreLock> lock_store(const AppHandle& app, StoreFile file, std::string path);

// The whole content of the regular file at `path` (links followed), opened
// without blocking; none when it is missing, not a regular file (a folder, a
// FIFO, a device: nothing that could go on for ever is read) or cannot be
// read. A regular file is read whole, however large: every store file the
// program writes must read back.
[[nodiscard]] std::optional<std::string> read_store_file(const std::string& path);

// Which file a load read: a save in the same lock cycle that finds the file
// unchanged need not read it again to know that its reader accepts it.
struct StoreFileStamp {
  platform::FileId id;
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const StoreFileStamp&) const = default;
};

// The locked store file's whole text when it can be read (read_store_file)
// and is valid UTF-8; none otherwise (the caller then uses the store's
// default). `stamp`, when given, receives which file that was. Never reports
// anything.
[[nodiscard]] std::optional<std::string> load_store_text(const StoreLock& lock,
                                                         StoreFileStamp* stamp = nullptr);
// The same read of the store at `path` without its lock, for a reader that
// could not have it: saves replace the file whole, so it reads whole.
[[nodiscard]] std::optional<std::string> read_store_text(const std::string& path);

// Whether a store's reader accepts `text` as its record (syntax, types,
// repeated keys: the store's own rules).
using StoreTextAccepted = bool (*)(std::string_view text);

// Saves `value` as the store's whole file, in json::store_text's layout.
// Anything at the store's path that cannot be read as a store file, or that
// `accepted` refuses, is first renamed to "<file name>.unreadable-<UTC time>"
// (with "-2", "-3", ... when that name is taken), so neither its content nor
// an earlier set-aside copy is ever lost; a folder there is left alone and
// the save fails. The new text is written to a temporary file and renamed
// into place, so the old file stays whole when the write fails; temporary
// files of earlier saves that were killed are removed first. Fails with
// "couldn't write {file}: {system error text}".
[[nodiscard]] Status save_store_value(const StoreLock& lock, const nlohmann::ordered_json& value,
                                      StoreTextAccepted accepted);

// The same with the text already in the store layout. `accepted_file`: the
// stamp of a file this lock cycle loaded and found accepted; while the file
// is still that one it is not read again.
[[nodiscard]] Status save_store_text(const StoreLock& lock, std::string_view text,
                                     StoreTextAccepted accepted,
                                     const std::optional<StoreFileStamp>& accepted_file = {});

// The same with the text written straight into the new file by `write`, for
// a store too large to be held in memory whole.
[[nodiscard]] Status save_store_content(const StoreLock& lock, const platform::ContentWriter& write,
                                        StoreTextAccepted accepted,
                                        const std::optional<StoreFileStamp>& accepted_file = {});

// The files beside the locked store named "<store file name>.XXXXXXXX.<pid>@<host><suffix>"
// (a rename batch's journal: ".journal") that no running writer holds
// (platform::take_abandoned_files), in name order. Blocks on the disk.
[[nodiscard]] std::vector<platform::AbandonedFile> take_abandoned_store_files(
    const StoreLock& lock, std::string_view suffix);
// A fresh name of that shape beside the store at `store_path`.
[[nodiscard]] std::string new_store_file_name(const std::string& store_path,
                                              std::string_view suffix);

}  // namespace reelwright::stores
