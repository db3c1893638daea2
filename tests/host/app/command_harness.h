// Calls the command layer as the window does and waits for the one answer.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "application/app_handle.h"

namespace reelwright::testing {

struct CommandAnswer {
  bool handled = false;           // false: not a command, the shell would reject it
  bool ok = false;                // resolved (true) or rejected (false)
  std::string json;               // the result, or the rejection value
  int answers = 0;                // how many times the reply was answered
  std::vector<std::size_t> cuts;  // where a list's answer may be cut (commands::AnswerCuts)
};

// Runs `name` with `arguments_json` through invoke_handler and waits (up to
// 60 s) for the answer of an asynchronous command.
CommandAnswer call_command(const AppHandle& app, const std::string& name,
                           const std::string& arguments_json = "{}");

}  // namespace reelwright::testing
