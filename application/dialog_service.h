// The native file dialogs the dialog commands open. The window supplies the
// real one; tests supply scripted answers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/common/result.h"

namespace reelwright {

class DialogService {
 public:
  // The chosen local paths as text (non-Unicode parts as U+FFFD), locations
  // that are not local paths left out. Empty when the dialog was cancelled or
  // ended without an answer.
  using PickCallback = std::function<void(std::vector<std::string> paths)>;
  // The chosen local path; none when cancelled; an error text when the dialog
  // ended without an answer or the location is not a local path.
  using SaveCallback = std::function<void(Result<std::optional<std::string>> path)>;

  virtual ~DialogService() = default;

  // Each opens its dialog with no title, filter or starting folder and calls
  // `done` exactly once, on the window's main thread. Any thread may call
  // them; none blocks.
  virtual void open_files(PickCallback done) = 0;
  virtual void choose_folder(PickCallback done) = 0;
  // Proposes `default_name`; asks before replacing an existing file.
  virtual void save_file(std::string default_name, SaveCallback done) = 0;
};

}  // namespace reelwright
