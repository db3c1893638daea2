// Folder creation with the missing folders above it, the checks of the
// program's own folders, and folders held open while files go into them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/common/result.h"
#include "core/platform/file_handle.h"

namespace reelwright::platform {

// Who the folders a creation makes are for: the user's media tree keeps the
// umask's modes (the user's own choice for their files); the program's own
// folders (configuration, data, the credential key's) are 0700 whatever the
// umask.
enum class NewFolders { AsUmask, Private };

// Creates `path` and every missing folder above it; a folder that already
// exists (links followed) is no error, and "" is nothing to do. Each missing
// folder is made inside the one above through that folder's handle. Fails
// with the system's error text of the first creation that failed, e.g. "File
// exists (os error 17)" when a file stands in the folder's place.
[[nodiscard]] Status create_folders(const std::string& path,
                                    NewFolders access = NewFolders::AsUmask);

// Whether the folder at `path` (links followed) may hold the program's own
// files: this account owns it and no other account may write in it, so
// nobody else can plant, swap or remove an entry there. Fails with a text
// naming it as `label` ("the configuration folder"): "{label} {path}
// belongs to another account", "{label} {path} can be written by other
// accounts", or the system's error text when it cannot be looked at.
[[nodiscard]] Status check_private_folder(const std::string& path, std::string_view label);

// A folder held open by its handle, so that what goes into it goes into
// this folder even when its path comes to name another (a folder renamed
// away and a link put in its place). Move-only.
class OpenedFolder {
 public:
  OpenedFolder(OpenedFolder&&) noexcept = default;
  OpenedFolder& operator=(OpenedFolder&&) noexcept = default;

  // A path to the entry `name` of this folder that the system resolves
  // through the handle, never through the folder's own path, for the
  // ordinary file operations (move_file, copy_file, create_symlink). Where
  // the system offers no such path (no /proc), the folder's path joined
  // with `name`.
  [[nodiscard]] std::string entry_path(std::string_view name) const;

  // None while the folder's path still leads to this folder; otherwise
  // where the system finds it now, so an answer can name where a file went.
  [[nodiscard]] std::optional<std::string> moved_to() const;

 private:
  friend Result<OpenedFolder> create_folders_opened(const std::string& path, NewFolders access);
  OpenedFolder(FileHandle fd, std::string path);

  FileHandle fd_;
  std::string path_;
  bool through_handle_ = false;
};

// create_folders, answering the folder at `path` held open. A folder it
// made is opened without following links and must be this account's: one
// swapped for a link or another account's folder between its creation and
// its opening fails with "{path} was replaced while it was being created".
// A folder that already existed, a link to one included, is followed.
[[nodiscard]] Result<OpenedFolder> create_folders_opened(const std::string& path,
                                                         NewFolders access = NewFolders::AsUmask);

}  // namespace reelwright::platform
