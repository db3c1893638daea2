// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace reelwright::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

  // Writes `content` to `relative` (creating folders) and returns the full path.
  std::filesystem::path write(std::string_view relative, std::string_view content) const;
  // Reads a whole file below the folder; empty when it does not exist.
  std::string read(std::string_view relative) const;

 private:
  std::filesystem::path path_;
};

}  // namespace reelwright::testing
