// What the window (or a test) hands the command layer for one call from the page.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "application/app_handle.h"

namespace reelwright::commands {

// Where a long answer that is one JSON array may be cut into pieces: the
// offsets of commas between its elements, in order, the first at least
// kAnswerPieceSize bytes past the opening bracket and each next one at least
// that far past the one before. An answer that is an object whose last
// member is such an array is cut in that array: its first offset is then the
// array's opening bracket. Its writer knows them as it writes, so whoever
// hands the answer over in pieces need not look for them again.
using AnswerCuts = std::vector<std::size_t>;

// What the page parses in one task, a few milliseconds of it.
inline constexpr std::size_t kAnswerPieceSize = std::size_t{256} << 10;

// Answers one page call exactly once. Copies share the call: the first
// resolve or reject wins and every later one is ignored; when the last copy
// goes without an answer, the call is rejected then. Thread-safe; the
// sink runs on the answering thread, so a shell posts to its main loop there.
class Reply {
 public:
  // ok = true: `json` is the result; ok = false: `json` is the rejection value.
  using Sink = std::function<void(bool ok, std::string json)>;
  // A sink that also takes the cuts of a list's answer (none for any other).
  using ListSink = std::function<void(bool ok, std::string json, AnswerCuts cuts)>;

  explicit Reply(Sink sink);
  explicit Reply(ListSink sink);

  void resolve(std::string json) const;
  // Resolves with a JSON array (or an object that ends in one) and where it
  // may be cut; a plain Sink gets the text alone.
  void resolve_list(std::string json, AnswerCuts cuts) const;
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
