// Reading a folder's entries: the one way the program lists a folder.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/platform/file_identity.h"
#include "core/platform/os_error.h"

namespace reelwright::platform {

// What an entry is, as the folder itself says; a link is never followed.
enum class EntryKind : std::uint8_t { unknown, regular, directory, symlink, other };

// One entry of a folder. `name` stays valid until the reader's next call.
struct DirEntry {
  std::string_view name;
  EntryKind kind = EntryKind::unknown;
};

// An open folder read entry by entry, in the order the system lists them.
// Move-only; the folder is closed when it goes out of scope. One thread at
// a time.
class FolderReader {
 public:
  // Opens the folder at `path` (UTF-8 text). `follow_links` false: a link at
  // the path itself fails as not a folder rather than leading to the folder
  // it names, so a folder swapped for a link after it was listed is not
  // entered. Fails with the system's error: not_a_directory for what is no
  // folder, invalid_name for a path holding a NUL.
  [[nodiscard]] static OsResult<FolderReader> open(std::string_view path, bool follow_links);

  FolderReader(FolderReader&& other) noexcept;
  FolderReader& operator=(FolderReader&& other) noexcept;
  FolderReader(const FolderReader&) = delete;
  FolderReader& operator=(const FolderReader&) = delete;
  ~FolderReader();

  // The folder's own identity, for a walk's check that it never enters one
  // folder twice.
  [[nodiscard]] const FileId& id() const { return id_; }

  // The next entry, or none at the end; "." and ".." are never returned.
  // Where the folder gives no kind the entry itself is examined (a link not
  // followed); the kind stays unknown only when that fails (the entry went
  // away meanwhile). Fails with the system's error, after which the listing
  // is to be taken as ended.
  [[nodiscard]] OsResult<std::optional<DirEntry>> next();

 private:
  FolderReader(void* stream, const FileId& id) : stream_(stream), id_(id) {}

  void* stream_ = nullptr;  // the system's listing of the open folder
  FileId id_;
};

}  // namespace reelwright::platform
