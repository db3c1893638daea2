// Turning dropped or picked paths into the list of files to work on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright {

// One input file.
struct FileEntry {
  std::string path;  // the full path as text, U+FFFD for what is not UTF-8
  std::string name;  // the file name before its last "."; the whole path text
                     // when the path has no file name
  std::string ext;   // after the last ".", lower-cased; "" when there is none
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// Keys "path", "name", "ext".
void to_json(nlohmann::ordered_json& out, const FileEntry& entry);
// Appends the entry's compact JSON text to `out`, byte for byte what
// to_json gives written compactly, without building the value: a listing
// answers tens of thousands of entries.
void append_json(std::string& out, const FileEntry& entry);

// The entry of one path (its bytes need not be UTF-8). Touches no file.
[[nodiscard]] FileEntry file_entry_from_path(std::string_view path);

// Whether a folder walk leaves out the entry named `name` (and, for a
// folder, everything below it): a valid UTF-8 name that begins with ".".
[[nodiscard]] bool skip_hidden_entries(std::string_view name);

// One entry per distinct path text, sorted stably by lower-cased name. A
// folder (a link to one is followed) stands for every regular file below
// it, hidden entries and links met inside left out; a file (or a link to
// one) stands for itself; anything else is dropped. Never fails: what cannot
// be read is left out silently. Blocks: run it on the blocking pool.
[[nodiscard]] std::vector<FileEntry> collect_file_entries(const std::vector<std::string>& paths);

// The blocking job behind dropped paths: collect_file_entries on the
// calling pool thread; the paths are released when it returns.
[[nodiscard]] std::vector<FileEntry> expand_paths_job(std::vector<std::string> paths);

}  // namespace reelwright
