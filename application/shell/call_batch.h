// The wire between the page's bridge (bridge.js) and the program, described
// here once, and the reader of its batches.
//
// The page's command calls travel in batches: every call made in one turn of
// the page's script goes out in one message, and the answers that come in
// during one turn of the main loop go back together, so the cost of crossing
// between the page and the program is paid per batch, not per call. The wire
// is lines: JSON.stringify writes no raw line feed, and the program's answers
// hold none (answer_outbox.h), so a line feed can only ever frame.
//
// A batch (the message's "batch" text) is lines, each ended by a line feed:
//   the first call's id, in decimal digits;
//   then for each run of consecutive calls to one name, a line of ">" and the
//   name as JSON.stringify writes it, then one line per call holding its
//   arguments as JSON.stringify wrote them (not a string holding them, so
//   nothing is escaped twice).
// The calls' ids follow on from the first, one a call across the runs:
//   7
//   >"render_expression"
//   {"expression":"{n}","bindings":{"n":"A"}}
//   {"expression":"{n}","bindings":{"n":"B"}}
//   >"get_theme"
//   {}
//
// The reply to a batch message is the line [ok,value], the batch's own
// outcome (false and a message when the batch is refused whole: every call
// in it then fails in the page). When calls answered at once, two more lines
// follow it: their index, and the JSON array of their values, a line each:
//   [true,null]
//   1,2 0
//   ["A",
//   "command no_such not found"]
// The index has an entry for each answer, comma-separated, in order: "ok",
// or "step ok" when its call's id is not the previous entry's plus one (the
// first entry's previous id is 0), where step is the difference of the two
// ids (negative when it goes back) and ok is 1 (the value is the call's
// result) or 0 (its rejection value). The page parses the array in one
// JSON.parse; should that fail, it reads each line alone (the first past
// its "[", every one without its last byte, a "," or the closing "]"), so
// that an answer that does not read fails its own call only.
//
// Answers given after their batch's reply come in a delivery, the page's
// deliver(answers, index) with the same two texts. A large answer that is a
// list comes in pieces ahead of it (piece(text, id), each piece's text an
// array of some of its elements, in order), and its value in the delivery
// is an array of its last elements, which the page appends to the pieces'.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::shell {

struct PageCall {
  std::uint64_t id = 0;
  std::string_view name;            // decoded
  std::string_view arguments_json;  // the call's line: one JSON value, as the page wrote it
};

// The calls of one batch: views into the batch's text and into the batch's
// decoded names, valid while the text lives and until the next read. Kept
// from batch to batch, so that its storage is reused.
class CallBatch {
 public:
  const std::vector<PageCall>& calls() const { return calls_; }

 private:
  friend bool read_call_batch(std::string_view text, CallBatch& batch);
  std::vector<PageCall> calls_;
  std::deque<std::string> names_;  // a deque: its strings never move
};

// Reads a batch framed as above. Each call's arguments are left to the
// command, which reads them with the strict JSON reader; a run's name is read
// with it here. False for text of any other frame (no first id, a run with
// no call, an empty line, a name that is not one JSON string, a last line
// with no line feed), so that the batch is refused as a whole rather than
// taken as one of fewer calls; `batch` then holds no call.
[[nodiscard]] bool read_call_batch(std::string_view text, CallBatch& batch);

}  // namespace reelwright::shell
