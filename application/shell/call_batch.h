// The page's command calls travel in batches: every call made in one turn of
// the page's script goes out in one message, and the answers that come in
// during one turn of the main loop go back together as one JSON text, so the
// cost of crossing between the page and the program is paid per batch, not
// per call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::shell {

struct PageCall {
  std::uint64_t id = 0;
  std::string name;
  std::string arguments_json;  // the call's one JSON value, as the page wrote it
};

// Reads a batch as the page's bridge writes it: a JSON array of
// [id, name, argumentsJson] triples. Text of any other shape yields no calls.
[[nodiscard]] std::vector<PageCall> read_call_batch(std::string_view json);

// Answers gathered from any thread and handed over in order, all at once.
class AnswerOutbox {
 public:
  // Adds one answer: `json` is the result (ok) or the rejection value, its
  // bytes that are not UTF-8 replaced by U+FFFD. Returns
  // true when the outbox was empty, that is when the caller must arrange a
  // `take` on the thread that delivers.
  bool add(std::uint64_t id, bool ok, std::string_view json);
  // Every answer added so far, in order, as the JSON text of an array of
  // [id, ok, value] triples, or "" when there is none; the outbox is empty
  // afterwards.
  [[nodiscard]] std::string take();

 private:
  std::mutex mutex_;
  std::string answers_;  // "[id,ok,json]" entries, comma-separated
};

}  // namespace reelwright::shell
