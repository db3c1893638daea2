// The page's command calls travel in batches: every call made in one turn of
// the page's script goes out in one message, and the answers that come in
// during one turn of the main loop go back together, so the cost of crossing
// between the page and the program is paid per batch, not per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::shell {

struct PageCall {
  std::uint64_t id = 0;
  std::string name;
  std::string arguments_json;  // the call's one JSON value, as the page wrote it
};

// What one delivery hands the page.
struct AnswerDelivery {
  // The answers as the JSON text of an array of [id, ok, value] triples, in
  // the order they came; "" when there is none.
  std::string answers;
  // "id ok length" of each answer, comma-separated, ok as 1 or 0 and the
  // length of its value in UTF-16 units (the page's string length): should
  // the whole text not read, the page reads each value alone, so that one
  // answer that does not read fails its own call only.
  std::string index;
};

// Reads a batch as the page's bridge writes it: a JSON array of
// [id, name, arguments] triples, the arguments a JSON value written into the
// array as it is (not as a string holding it), so no text is escaped twice.
// None for text of any other shape, so that the batch is refused as a whole
// rather than taken as one of no calls.
[[nodiscard]] std::optional<std::vector<PageCall>> read_call_batch(std::string_view json);

// Answers gathered from any thread and handed over in order, all at once.
class AnswerOutbox {
 public:
  // Adds one answer: `json` is the result (ok) or the rejection value, its
  // bytes that are not UTF-8 replaced by U+FFFD (the page takes the answers
  // as a text, which must be UTF-8). Returns true when the outbox was empty,
  // that is when the caller must arrange a `take` on the thread that
  // delivers.
  bool add(std::uint64_t id, bool ok, std::string json);
  // Every answer added so far; the outbox is empty afterwards.
  [[nodiscard]] AnswerDelivery take();

  // Spare capacity kept after the text of a delivery of one answer, so that
  // whoever frames it for the page (a few dozen bytes) need not copy it.
  static constexpr std::size_t kDeliverySpare = 128;

 private:
  std::mutex mutex_;
  AnswerDelivery waiting_;  // the triples without their brackets, and their index
};

}  // namespace reelwright::shell
