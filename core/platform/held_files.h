// Files and entries the program makes under names of its own (a copy in
// progress, a store being replaced, a rename batch's journal, a claim of a
// target name, a lock entry) carry their writer's tag (process.h: its id,
// start, pid namespace and boot, and the host's name), and one rule tells
// whether that writer is gone (writer_gone):
// - a lock that can be taken on a volume whose locks exclude proves its
//   holder gone, whatever the name says (flock may be missing on a volume,
//   ENOLCK, or granted to everyone alike, so it is trusted only where it is
//   seen to exclude);
// - an id is evidence only inside the pid namespace and the boot it was
//   given in: there, a writer is gone when no process has its id, when that
//   process is a zombie, or when it started at another time (the id was
//   given again); a namespace below this one is looked into, and one that
//   shows no process from the initial namespace has ended;
// - a writer this process cannot ask (another host, another boot, a pid
//   namespace it cannot see into) is not known gone: only its entry left
//   unchanged for kForeignHeldFileAge, by the clock of the volume it is on,
//   tells; but for a boot of this host's name that the entry is older than,
//   which has surely ended;
// - never this process's own.
// A held file that names no owner (written before names carried one) is
// abandoned when its lock can be taken where locks exclude, or after
// kForeignHeldFileAge unchanged. Whatever is removed on such a judgement is
// first taken away in one step (take_away_entry), so nothing another process
// puts at that name after the look is ever removed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_handle.h"
#include "core/platform/file_identity.h"
#include "core/platform/os_error.h"
#include "core/platform/process.h"

namespace reelwright::platform {

inline constexpr std::chrono::hours kForeignHeldFileAge{24};

// The shape of a kind of held file's names: `prefix`, eight random hex
// digits, "." this process's tag, `suffix`
// (".history.json.0c1d2e3f.4242-81234567-4026531836-5b3b1082@desk.tmp"; earlier
// versions wrote ".history.json.0c1d2e3f.4242@desk.tmp"). Views: the texts
// must outlive it.
struct HeldName {
  std::string_view prefix;
  std::string_view suffix;
};

// This process as names and entries carry it (this_writer_tag; a forked
// child is another process).
[[nodiscard]] std::string owner_tag();

// Whether the writer `owner` (a tag) of an entry in `folder` that last
// changed at `changed` (seconds since the Unix epoch, as the entry's time
// says) is surely gone by the rules above, so that no running process will
// finish or remove it. False for a text of another shape.
[[nodiscard]] bool writer_gone(std::string_view owner, std::int64_t changed,
                               std::string_view folder);

// The owner part (the tag) of a held name; none for a name without one.
[[nodiscard]] std::optional<std::string_view> owner_in_name(std::string_view name);

// Whether flock on the file at `path`, which the caller holds locked
// through another descriptor, keeps a second holder out: false on volumes
// whose locks succeed for everyone (some FUSE daemons). Blocks on the disk.
[[nodiscard]] bool lock_excludes_others(std::string_view path);

// The exclusive lock (flock) of the open file `file`, named `path`, held
// while the file is open. try_lock makes one attempt: would_block while
// another holder has it, no_locks where the volume has none; lock waits (a
// remover holds a held file's lock only while it looks). excludes() says
// whether it keeps others out: a lock the volume grants to everyone alike
// proves nothing, not even that its last holder is gone.
class FileLock {
 public:
  [[nodiscard]] static OsResult<FileLock> try_lock(const FileHandle& file, std::string_view path);
  [[nodiscard]] static OsResult<FileLock> lock(const FileHandle& file, std::string_view path);
  [[nodiscard]] bool excludes() const { return excludes_; }

 private:
  explicit FileLock(bool excludes) : excludes_(excludes) {}
  bool excludes_ = false;
};

// Removes the entry at `path` (never a folder) only while it is still the
// one judged: it is first renamed in one step to a fresh hidden name beside
// it (".reelwright-gone-XXXXXXXX.<pid>@<host>"), and removed from there when
// `still_it` accepts what was taken (the entry itself, links not followed,
// and its hidden name); anything else is put back under `path` without
// replacing what may have come there since. True when
// the entry was removed, false when there was none or it was not the one
// judged; the error of a step that failed (the entry then stays, or is put
// back). Blocks on the disk.
using StillIt = std::function<bool(const FileInfo& taken, std::string_view at)>;
OsResult<bool> take_away_entry(std::string_view path, const StillIt& still_it);

// Removes the entries take_away_entry left under its hidden names in
// `folder` when killed between its two steps, where their remover is gone:
// links, lock entries and further names of a file (what it takes away);
// anything else stays. Blocks on the disk.
void remove_abandoned_take_aways(std::string_view folder);
// The same for the take-aways among `names`, a listing of `folder` made
// for more than them (is_take_away_name tells them).
void remove_abandoned_take_aways(std::string_view folder, std::span<const std::string> names);
// Whether `name` is one of take_away_entry's hidden names.
[[nodiscard]] bool is_take_away_name(std::string_view name);

// A fresh name of that shape (the file name only).
[[nodiscard]] std::string new_held_name(const HeldName& shape);

// Whether `candidate` is a name of that shape, with or without the owner
// part (names written before it carried one).
[[nodiscard]] bool is_held_name(std::string_view candidate, const HeldName& shape);

// How a held file is written: from its start, or always at its end.
enum class HeldAccess : std::uint8_t { write, append };

// Creates the file `path` for writing (never following a link, never over
// an entry already there), readable by its user only when
// `private_to_user` (else as the user's defaults allow), and locks it where
// the volume has locks. Fails with Errc::exists when the name is taken, or
// was taken away before the lock held: pick another name then.
[[nodiscard]] OsResult<FileHandle> create_held_file(std::string_view path, HeldAccess access,
                                                    bool private_to_user = true);

// The regular file `path`, opened for reading (and locked where the volume
// has locks), when it is abandoned by the rules above and still named
// `path`; none otherwise. Keep the handle while reading and removing it.
[[nodiscard]] std::optional<FileHandle> take_abandoned_file(std::string_view path);

struct AbandonedFile {
  std::string path;
  FileHandle fd;  // holds it, as take_abandoned_file does
};

// Every entry of `folder` whose name `is_ours` accepts and that
// take_abandoned_file can take, in name order. A folder that cannot be
// listed gives none. Blocks on the disk.
[[nodiscard]] std::vector<AbandonedFile> take_abandoned_files(
    std::string_view folder, const std::function<bool(std::string_view name)>& is_ours);

// Removes what take_abandoned_files takes. Nothing is reported.
void remove_abandoned_files(std::string_view folder,
                            const std::function<bool(std::string_view name)>& is_ours);
// The same for the entries named `names` of `folder`, found by a listing
// of its caller's.
void remove_abandoned_files(std::string_view folder, std::vector<std::string> names);

// A lock for volumes where flock fails with no_locks or excludes nobody, as
// mail spools lock on such volumes: the entry `path`, made exclusively as a
// symbolic link whose text is this process's tag (a small file holding it
// where the volume has no links). One whose writer is gone (writer_gone) is
// taken over by one rename of this process's entry over it, made by the one
// process that holds the right to break it (an entry of its own, made
// exclusively), so any number of processes taking over one stale entry
// never hand it to two. Removed when the owner goes out of scope, while it
// is still this one's. Within one process, callers take it one at a time
// (the store's mutex comes first). Move-only.
class LockEntry {
 public:
  LockEntry() = default;
  LockEntry(LockEntry&& other) noexcept;
  LockEntry& operator=(LockEntry&& other) noexcept;
  ~LockEntry();

  // One attempt: the lock, or would_block while another process holds it,
  // or the error that made it impossible.
  [[nodiscard]] static OsResult<LockEntry> try_take(std::string_view path);

 private:
  explicit LockEntry(std::string path) : path_(std::move(path)) {}
  std::string path_;  // empty: holds nothing
};

// One lock for every volume: the FileLock of the open file `file` (named
// `path`) where the volume's locks exclude, else the lock entry
// `entry_path`. One attempt: would_block while another process holds it.
// The file stays open while it is held. Move-only.
class ExclusiveLock {
 public:
  ExclusiveLock() = default;
  [[nodiscard]] static OsResult<ExclusiveLock> try_take(const FileHandle& file,
                                                        std::string_view path,
                                                        std::string_view entry_path);

 private:
  explicit ExclusiveLock(LockEntry entry) : entry_(std::move(entry)) {}
  LockEntry entry_;  // holds nothing where the file lock excludes
};

}  // namespace reelwright::platform
