// The page files compiled into the executable, Brotli-compressed, and the
// lookup the window's page origin answers requests with.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"

namespace reelwright::config {

struct EmbeddedFile {
  std::string_view path;                 // "/index.html", "/assets/index-....js"
  std::span<const std::uint8_t> brotli;  // the file's bytes, Brotli-compressed
};

struct ServedFile {
  std::string path;          // the table path that answered, without the leading "/"
  std::string content_type;  // by the file's extension
  std::string bytes;         // decoded
};

// Immutable once built; any thread may look files up.
class EmbeddedFileTable {
 public:
  explicit EmbeddedFileTable(std::vector<EmbeddedFile> files);

  // The file for a request path: one trailing "/" and then one leading "/"
  // removed, the empty path read as "index.html", then the path, the path +
  // ".html", the path + "/index.html", and finally "index.html" tried in
  // turn. Fails when not even "index.html" is there, or when the stored bytes
  // do not decode.
  [[nodiscard]] Result<ServedFile> lookup(std::string_view request_path) const;

  std::size_t size() const { return files_.size(); }

 private:
  const EmbeddedFile* find(std::string_view key) const;
  std::vector<EmbeddedFile> files_;  // sorted by path, leading "/" removed
};

// The content type the file name's extension implies ("text/javascript" for
// ".js"); "application/octet-stream" for anything unknown.
[[nodiscard]] std::string content_type_for(std::string_view path);

// The table of the page built into this executable. Defined by the build from
// the front end's output; only executables that show the window link it.
[[nodiscard]] EmbeddedFileTable embedded_page_files();

}  // namespace reelwright::config
