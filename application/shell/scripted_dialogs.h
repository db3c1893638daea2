// The test build's dialogs: answers read from a script file, one JSON line per
// dialog in the order the program opens them, and a log of what was opened.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "application/dialog_service.h"

namespace reelwright::shell {

// The answer line `line` gives a dialog: the picked paths ({"paths": [...]},
// an empty list being a cancel) or the saved path ({"path": "..."}, null a
// cancel). Any other shape is a cancel.
std::vector<std::string> scripted_picks(const std::string& line);
std::optional<std::string> scripted_save(const std::string& line);

class ScriptedDialogService final : public DialogService {
 public:
  // `script`: the file of answer lines, read afresh as each dialog opens (a
  // test may add lines while the program runs); none: every dialog is
  // cancelled. `log`: the file each opened dialog appends
  // {"kind": "files"|"folder"|"save", "defaultName": text or null} to.
  ScriptedDialogService(std::optional<std::string> script, std::optional<std::string> log)
      : script_(std::move(script)), log_(std::move(log)) {}

  void open_files(PickCallback done) override;
  void choose_folder(PickCallback done) override;
  void save_file(std::string default_name, SaveCallback done) override;

 private:
  // Counts the dialog, logs it and answers its line of the script ("" when none).
  std::string open(const char* kind, const std::optional<std::string>& default_name);

  std::optional<std::string> script_;
  std::optional<std::string> log_;
  std::mutex mutex_;
  std::size_t opened_ = 0;
};

}  // namespace reelwright::shell
