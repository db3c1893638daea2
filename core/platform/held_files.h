// Files the program writes under a temporary name of its own (a copy in
// progress, a store being replaced, a rename batch's journal) are held under
// an flock for as long as their writer runs. One whose lock can be taken was
// left by a process that is gone, and may be read or removed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "core/platform/file_ops.h"
#include "core/platform/unique_fd.h"

namespace reelwright::platform {

// Creates the file `path` (O_CREAT | O_EXCL | O_NOFOLLOW and `flags`, which
// must give write access) and locks it. Fails with EEXIST when the name is
// taken, or was taken away before the lock held: pick another name then.
[[nodiscard]] OsResult<UniqueFd> create_held_file(const std::filesystem::path& path, int flags,
                                                  mode_t mode);

// The regular file `path`, opened for reading and locked, when no running
// process holds it and it is still named `path`; none otherwise. Keep the
// descriptor while reading and removing it.
[[nodiscard]] std::optional<UniqueFd> take_abandoned_file(const std::filesystem::path& path);

// Removes each entry of `folder` whose name `is_ours` accepts and that
// take_abandoned_file can take. Nothing is reported: a folder that cannot be
// listed is left as it is. Blocks on the disk.
void remove_abandoned_files(const std::filesystem::path& folder,
                            const std::function<bool(std::string_view name)>& is_ours);

}  // namespace reelwright::platform
