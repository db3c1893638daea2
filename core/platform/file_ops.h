// The file operations the rename executor and undo are built on. Every
// failure carries its kind so callers can tell "the target exists" from
// other faults; `text()` gives the message users see. Paths are UTF-8 text;
// a path holding a NUL fails every operation with invalid_name before the
// system sees it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"
#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"
#include "core/platform/os_error.h"

namespace reelwright::platform {

// Whether an operation may take the place of a file already at the target.
enum class Overwrite { Refuse, Replace };

// Renames `from` to `to` on one file system; never copies across file
// systems (cross_device surfaces as the error). A link is renamed, not its target.
// Refuse: fails with exists when anything is at `to`, decided atomically, so
// a file that appears at the last moment is never replaced: by the kernel's
// no-replace rename, else a hard link (then the old name goes), else a claim
// of `to` made exclusively (a link whose text names this process, see
// is_claim) that the file is then renamed over; no_safe_move where the volume
// has none of these (no links at all).
[[nodiscard]] OsStatus move_file(std::string_view from, std::string_view to, Overwrite overwrite);

// Copies the whole content of the regular file `from` (links followed) to
// `to`, with its permission bits and times; `from` as open_regular_file
// takes it. Only the data extents are written, so holes stay holes. The data
// goes to a file with no name in the target's folder and is flushed to the
// disk before it is named `to`, so a copy that fails, is killed or loses
// its power leaves nothing behind, never names a file that is not whole, and
// never harms a file it was to replace. Where the file system has no unnamed
// files, a hidden ".reelwright-unfinished-copy-XXXXXXXX.<pid>@<host>" beside
// `to` stands in, removed on every failure and held (held_files.h) while the
// copy runs; one left by a killed copy goes with remove_abandoned_copies.
// Refuse: fails with exists when anything is at `to` by the final step.
[[nodiscard]] OsStatus copy_file(std::string_view from, std::string_view to, Overwrite overwrite);

// Whether a file made in a folder keeps the permission bits it is made with,
// as the process's file mode mask leaves them: no access list the folder
// hands down decides them instead, and the volume's own driver, not a
// server of its own (FUSE), applies them. Looked up once for many copies
// into the folder, so that a copy whose bits the mask leaves whole is made
// with them and need not set them a second time; a default (none looked up)
// sets every copy's bits. The mask is read as the system reports it, never
// by setting it and putting it back, which would race with the process's
// other threads making files. Blocks on the disk.
class FolderModes {
 public:
  FolderModes() = default;
  [[nodiscard]] static FolderModes of(std::string_view folder);

  // Whether a new file there given the bits `mode` (of 0777) keeps them.
  [[nodiscard]] bool keeps(std::uint32_t mode) const;

 private:
  bool known_ = false;
  std::uint32_t mask_ = 0;
};

// copy_file in two steps, so that a batch flushes the data of a group of
// copies at once, one wait on the disk for many files: the data is written
// first, to a file with no name (or held, as copy_file says) in `folder`,
// then named. Removed when it goes out of scope unnamed. Move-only.
class PreparedCopy {
 public:
  // Where the volume has no unnamed files: `held` writes the hidden held
  // stand-in (as copy_file says); `none` writes nothing and fails with
  // not_supported, for a caller that must record a copy before any file of
  // it has a name, but may write an unnamed one first.
  enum class Fallback : std::uint8_t { held, none };

  // Copies the content, permission bits and times of `from` (links
  // followed, as open_regular_file takes it) into a new file in `folder`;
  // `modes`: what FolderModes::of(folder) found.
  [[nodiscard]] static OsResult<PreparedCopy> prepare(std::string_view from,
                                                      std::string_view folder,
                                                      Fallback fallback = Fallback::held,
                                                      const FolderModes& modes = {});
  PreparedCopy(PreparedCopy&& other) noexcept;
  PreparedCopy& operator=(PreparedCopy&&) = delete;
  ~PreparedCopy();

  // The original as its open read it: the copy has its size and times.
  [[nodiscard]] const FileInfo& source() const { return source_; }

  // Starts writing its data out without waiting, so that a group's flushes
  // that follow find one commit of the file system to wait for, not one each.
  void start_sync();
  // Flushes its data to the disk, once.
  [[nodiscard]] OsStatus sync();
  // Flushes the data of `copies` together: one syncfs for each volume whose
  // file system flushes a volume at once, each copy's own flush elsewhere
  // (a FUSE volume) or where that failed. One left unflushed is flushed
  // when it is named.
  static void sync_together(std::span<PreparedCopy* const> copies);
  // Names it `to`, in `folder`, flushed first: as copy_file's final step.
  // Under Refuse, exists leaves it whole for another name.
  [[nodiscard]] OsStatus publish(std::string_view to, Overwrite overwrite);

 private:
  static OsResult<PreparedCopy> create(std::string_view folder, Fallback fallback,
                                       std::uint32_t mode);
  PreparedCopy(FileHandle fd, std::string named, std::string folder);

  FileHandle fd_;
  FileInfo source_;
  FileHandle lock_;    // keeps a named one's lock once fd_ is closed
  std::string named_;  // empty while the file has no name
  std::string folder_;
  bool synced_ = false;
};

// Removes the unfinished copies in `folder` (today's names and the six-letter
// ones of earlier versions) that held_files.h finds abandoned, and what a
// killed take-away left there. Nothing is reported. Blocks on the disk.
void remove_abandoned_copies(std::string_view folder);

// Whether the volume holding the existing file `file` offers a way to move
// onto a name without risking replacing what is there (a no-replace rename,
// a hard link or a symbolic link): false where it has no links at all, and
// move_file's Refuse fails with no_safe_move. One rule there: nothing is
// moved onto a name, override included, so nothing is replaced either and
// a batch never records what its Undo could not move back. Blocks on the
// disk.
[[nodiscard]] bool offers_safe_moves(std::string_view file);

// Whether the entry at `at` is a claim a no-replace move or copy puts at
// its target until it renames over it: nobody's file, and taken while its
// maker lives.
[[nodiscard]] bool is_claim(std::string_view at);

// Removes the claim at `at` when its maker is gone (writer_gone; a claim of
// an earlier version, which named none, counts as gone), so the name is
// free again; true when one was removed, false when there is none to
// remove; the error when taking it away failed. Anything else there stays.
OsResult<bool> remove_dead_claim(std::string_view at);

// Finishes a no-replace move by hard link that was cut short between its
// two steps: while `source` and `target` are still two names of the file
// `taken` (the one the move took; by its number on the volume alone, which a
// volume mounted again keeps while its own number may change), the source
// name goes. True when it went. Blocks on the disk.
bool finish_linked_move(std::string_view source, std::string_view target, const FileId& taken);

// Flushes what was renamed, copied or removed in `folders` so that it
// outlives a power cut: a few folders each by itself, more by flushing each
// volume that holds one of them once (syncfs); a copy's data must be on the
// disk already (it is before it is named). Folders that cannot be opened
// are passed over. Fails with "couldn't flush the volume of {folder} to its
// disk: {system error text}" for the first that reported an error (a write
// the volume lost, as a failing disk or a full network share does), after
// flushing the others. Blocks on the disk.
[[nodiscard]] Status sync_volumes(const std::vector<std::string>& folders);

// Creates a symbolic link at `link` whose stored target is `target` as
// given. Fails with exists when anything is at `link`.
[[nodiscard]] OsStatus create_symlink(std::string_view target, std::string_view link);

// Removes the file or link at `path` (never a folder); write protection on
// the file itself does not stop it.
[[nodiscard]] OsStatus remove_file(std::string_view path);

// The absolute path with every link and "."/".." resolved; the file must exist.
[[nodiscard]] OsResult<std::string> canonical_path(std::string_view path);

}  // namespace reelwright::platform
