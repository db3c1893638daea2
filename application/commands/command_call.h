// What the window (or a test) hands the command layer for one call from the page.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "application/app_handle.h"

namespace reelwright::commands {

// Answers one page call exactly once. Copies share the call: the first
// resolve or reject wins and every later one is ignored; when the last copy
// goes without an answer, the call is rejected then. Thread-safe; the
// sink runs on the answering thread, so a shell posts to its main loop there.
class Reply {
 public:
  // ok = true: `json` is the result; ok = false: `json` is the rejection value.
  using Sink = std::function<void(bool ok, std::string json)>;

  explicit Reply(Sink sink);

  void resolve(std::string json) const;
  void reject(std::string json) const;
  // Rejects with `message` written as a JSON string.
  void reject_message(const std::string& message) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct CommandCall {
  std::string name;            // as the page sent it
  std::string arguments_json;  // one JSON value, normally an object
  AppHandle app;               // supplied by the shell, never read from the arguments
  Reply reply;
};

}  // namespace reelwright::commands
