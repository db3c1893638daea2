// One folder's visible entries read into one buffer, and the rule both
// walks keep for folders they have already entered: the command line's
// inputs and the window's dropped folders are listed by the same code.
//
// Blocks on the file system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/platform/directory.h"
#include "core/platform/file_identity.h"
#include "core/platform/fresh_memory.h"

namespace reelwright::files {

// Whether a walk leaves out the entry named `name` (and, for a folder,
// everything below it): a valid UTF-8 name that begins with ".". A name
// that is not valid UTF-8 is never hidden.
[[nodiscard]] bool is_hidden_name(std::string_view name);

// The folders a walk has entered, by identity: a link or a bind mount that
// leads back to one would otherwise be walked forever.
class EnteredFolders {
 public:
  // False when `id` was entered already (and not left since).
  bool enter(const platform::FileId& id) { return ids_.insert(id).second; }
  // For a walk that refuses only the folders it is inside: `id`'s subtree
  // is done, and a later way to it may enter it again.
  void leave(const platform::FileId& id) { ids_.erase(id); }

 private:
  std::unordered_set<platform::FileId> ids_;
};

struct ListOptions {
  // Whether a link at the folder's own path is followed.
  bool follow_links = true;
  // Sorted by the names' bytes (unsigned), or as the system lists them.
  bool by_name = false;
  // The caller's warming of the heap (once per front door), done once the
  // count is known and before the entries are laid out: for them, and for
  // `room_per_entry` bytes an entry that the caller makes from them next.
  platform::HeapWarmth* heap = nullptr;
  std::size_t room_per_entry = 0;
};

// The visible entries of one folder, their names end to end in blocks that
// never move: a folder of 100,000 files takes a few allocations for its
// names rather than one per entry, and none of them is ever copied to grow.
// Move-only.
class FolderListing {
 public:
  struct Entry {
    const char* data;  // the name's bytes, held by the listing
    std::uint32_t size;
    platform::EntryKind kind;  // unknown only for an entry that went away
    [[nodiscard]] std::string_view name() const { return {data, size}; }
  };

  FolderListing() = default;
  FolderListing(FolderListing&&) noexcept = default;
  FolderListing& operator=(FolderListing&&) noexcept = default;

  [[nodiscard]] const platform::FileId& id() const { return id_; }
  // In the order the system listed them, or by name (list_folder).
  [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
  // The bytes of all names together.
  [[nodiscard]] std::size_t name_bytes() const { return name_bytes_; }

 private:
  friend std::optional<FolderListing> list_folder(std::string_view, const ListOptions&,
                                                  EnteredFolders&);
  platform::FileId id_;
  std::vector<platform::MappedBytes> blocks_;
  std::vector<Entry> entries_;
  std::size_t name_bytes_ = 0;
};

// Opens the folder at `path`, enters it in `entered` and reads its visible
// entries. None when it cannot be opened or was entered already; an error
// partway through the listing keeps the entries read before it.
[[nodiscard]] std::optional<FolderListing> list_folder(std::string_view path,
                                                       const ListOptions& options,
                                                       EnteredFolders& entered);

}  // namespace reelwright::files
