/*
 * Makes a uniquely named folder under the system's temporary directory, deletes it recursively on
 * destruction, and writes and reads files by paths relative to it.
 */
#include "tests/host/temp_dir.h"

#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace reelwright::testing {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "reelwright-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer, and path_ can only be taken
  // afterwards.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal here instead of throwing from the destructor.
  std::error_code ec;
  // Tests may leave read-only files or dangling links; remove_all copes.
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::write(std::string_view relative, std::string_view content) const {
  auto full = path_ / std::filesystem::path(std::string(relative));
  std::filesystem::create_directories(full.parent_path());
  std::ofstream out(full, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return full;
}

std::string TempDir::read(std::string_view relative) const {
  std::ifstream in(path_ / std::filesystem::path(std::string(relative)), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace reelwright::testing
