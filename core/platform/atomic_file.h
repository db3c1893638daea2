// Replacing a file's whole content so that no reader and no crash ever sees a
// half-written file.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/common/result.h"
#include "core/platform/file_handle.h"
#include "core/platform/os_error.h"

namespace reelwright::platform {

// Writes `bytes` to a new temporary file in the folder of `path`, flushes it
// to disk, renames it over `path` and flushes the folder. An existing file
// keeps its permission bits; a symbolic link at `path` to a regular file is
// followed, so the file it names is the one replaced, while a link to anything
// else (a device, a FIFO, nothing) is itself replaced. A file the caller may not write is left
// alone ("Permission denied (os error 13)"). On failure `path` is untouched, the
// temporary file is gone and the error is the system's error text
// ("Is a directory (os error 21)"). Blocks on the disk.
// The temporary file, ".<name>.XXXXXXXX.<pid>@<host>.tmp", is held under an
// flock while it is written (held_files.h).
[[nodiscard]] Status replace_file_atomically(const std::string& path, std::string_view bytes);

// The same for a file the program keeps in the user's own folders (its
// stores), written 0600 whatever the umask: a link is followed only to a
// regular file this account owns, as a dotfiles folder links them, and that
// file is replaced in its own folder; a link to anything else is itself
// replaced. A link another account made, or one in a folder another account
// may write in (where anyone could have planted it), is refused: "the link
// {path} belongs to another account", "the link's folder {folder} can be
// written by other accounts" (or "... belongs to another account"). Blocks
// on the disk.
[[nodiscard]] Status replace_own_file_atomically(const std::string& path, std::string_view bytes);

// Writes a new file's content from its start, at the file's position
// (write_all); its failure ends the replacement.
using ContentWriter = std::function<OsStatus(const FileHandle& file)>;

// replace_own_file_atomically with the content written by `write` straight
// into the new file, for content too large to be held in memory whole.
[[nodiscard]] Status replace_own_file_atomically(const std::string& path,
                                                 const ContentWriter& write);

// The same replacement for the entry at `path` itself: a symbolic link there
// is replaced by the new file and never followed, so a name the program or a
// service chose cannot be turned into a write somewhere else. For files the
// user picked, use replace_file_atomically. Blocks on the disk.
[[nodiscard]] Status replace_entry_atomically(const std::string& path, std::string_view bytes);

// Which links at `path` a replacement follows.
enum class Follow { AnyRegularFile, OwnRegularFile };

// Removes the temporary files that a replacement left beside `path` (links
// followed as `follow` says: AnyRegularFile for replace_file_atomically,
// OwnRegularFile for replace_own_file_atomically) when killed: those
// abandoned by the rules of held_files.h. Nothing is reported. Blocks on the
// disk.
void remove_abandoned_temporaries(const std::string& path, Follow follow);

}  // namespace reelwright::platform
