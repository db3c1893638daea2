// Files the program writes under a temporary name of its own (a copy in
// progress, a store being replaced, a rename batch's journal) are held under
// an flock for as long as their writer runs, and their names say which host
// and process writes them: flock may be missing on a volume (ENOLCK) or
// local to each machine sharing it. One is abandoned, and may be read or
// removed, when
// - it names this host: its lock can be taken, or, where the volume has no
//   locks, its process is gone;
// - it names another host: it has not changed for kForeignHeldFileAge (that
//   process cannot be asked about);
// - it names no owner (written before names carried one): its lock can be
//   taken, or, without locks, it has not changed for kForeignHeldFileAge.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_ops.h"
#include "core/platform/unique_fd.h"

namespace reelwright::platform {

inline constexpr std::chrono::hours kForeignHeldFileAge{24};

// The shape of a kind of held file's names: `prefix`, eight random hex
// digits, "." this process's id "@" this host, `suffix`
// (".history.json.0c1d2e3f.4242@desk.tmp"). Views: the texts must outlive it.
struct HeldName {
  std::string_view prefix;
  std::string_view suffix;
};

// A fresh name of that shape (the file name only).
[[nodiscard]] std::string new_held_name(const HeldName& shape);

// Whether `candidate` is a name of that shape, with or without the owner
// part (names written before it carried one).
[[nodiscard]] bool is_held_name(std::string_view candidate, const HeldName& shape);

// Creates the file `path` (O_CREAT | O_EXCL | O_NOFOLLOW and `flags`, which
// must give write access) and locks it where the volume has locks. Fails
// with EEXIST when the name is taken, or was taken away before the lock
// held: pick another name then.
[[nodiscard]] OsResult<UniqueFd> create_held_file(const std::filesystem::path& path, int flags,
                                                  mode_t mode);

// The regular file `path`, opened for reading (and locked where the volume
// has locks), when it is abandoned by the rules above and still named
// `path`; none otherwise. Keep the descriptor while reading and removing it.
[[nodiscard]] std::optional<UniqueFd> take_abandoned_file(const std::filesystem::path& path);

struct AbandonedFile {
  std::string path;
  UniqueFd fd;  // holds it, as take_abandoned_file does
};

// Every entry of `folder` whose name `is_ours` accepts and that
// take_abandoned_file can take, in name order. A folder that cannot be
// listed gives none. Blocks on the disk.
[[nodiscard]] std::vector<AbandonedFile> take_abandoned_files(
    const std::filesystem::path& folder, const std::function<bool(std::string_view name)>& is_ours);

// Removes what take_abandoned_files takes. Nothing is reported.
void remove_abandoned_files(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& is_ours);

// A lock for volumes where flock fails with ENOLCK, as mail spools lock on
// such volumes: the entry `path`, made exclusively as a symbolic link whose
// text names this host and process ("4242@desk"). One whose process is gone
// from this host is taken over; one of another host only once it is older
// than kForeignHeldFileAge. Removed when the owner goes out of scope, while
// it is still this one's. Within one process, callers take it one at a time
// (the store's mutex comes first). Move-only.
class LockEntry {
 public:
  LockEntry() = default;
  LockEntry(LockEntry&& other) noexcept;
  LockEntry& operator=(LockEntry&& other) noexcept;
  ~LockEntry();

  // One attempt: the lock, or EWOULDBLOCK while another process holds it,
  // or the error that made it impossible.
  [[nodiscard]] static OsResult<LockEntry> try_take(const std::filesystem::path& path);

 private:
  explicit LockEntry(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty: holds nothing
};

}  // namespace reelwright::platform
