// The page's command calls travel in batches: every call made in one turn of
// the page's script goes out in one message, and the answers that come in
// during one turn of the main loop go back together, so the cost of crossing
// between the page and the program is paid per batch, not per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "application/app_handle.h"
#include "application/commands/command_call.h"

namespace reelwright::shell {

struct PageCall {
  std::uint64_t id = 0;
  std::string_view name;            // decoded
  std::string_view arguments_json;  // the call's one JSON value, as the page wrote it
};

// The calls of one batch: views into the batch's text (a name written with
// escapes into the batch's own decoded copy), valid while the text lives and
// until the next read. Kept from batch to batch, so that its storage is
// reused.
class CallBatch {
 public:
  const std::vector<PageCall>& calls() const { return calls_; }

 private:
  friend bool read_call_batch(std::string_view json, CallBatch& batch);
  std::vector<PageCall> calls_;
  std::deque<std::string> decoded_names_;  // a deque: its strings never move
};

// One piece of a large answer: the page's arguments for it, in GVariant's
// serialised form (frame_pieces), `size` bytes at `offset` in `buffer`,
// which the pieces of one answer share.
struct AnswerPiece {
  std::shared_ptr<const std::string> buffer;
  std::size_t offset = 0;
  std::size_t size = 0;
};

// What one delivery hands the page.
struct AnswerDelivery {
  // The answers' values as the JSON text of one array, in the order they
  // came; "" when there is none.
  std::string answers;
  // One entry for each answer, comma-separated, in the same order:
  // "ok length", or "step ok length" when its call's id is not the previous
  // entry's plus one (the first entry's previous id is 0), where step is the
  // difference of the two ids (negative when it goes back), ok is 1 or 0 and
  // length is that of the value in UTF-16 units (the page's string length):
  // should the whole text not read, the page reads each value alone, so that
  // one answer that does not read fails its own call only.
  std::string index;
  // The pieces of large answers, to be handed to the page ahead of the
  // answers and in this order. A call answered in pieces has its last
  // elements, as an array, for its value above.
  std::vector<AnswerPiece> pieces;
};

// The texts of a delivery while its answers are added one after another:
// the array of values is open (its closing bracket not yet written) from the
// first answer on.
struct DeliveryWriter {
  AnswerDelivery texts;
  std::uint64_t previous_id = 0;  // the id the next entry's step is taken from
};

// Reads a batch as the page's bridge writes it: a JSON array of the first
// call's id, then one array for each run of consecutive calls to the same
// name, the name first and then each call's arguments, a JSON value written
// in as it is (not as a string holding it), so no text is escaped twice:
// [7,["render_expression",{...},{...}],["get_theme",{}]]. The calls' ids
// follow on from the first, one a call across the runs.
// False for text of any other shape, so that the batch is refused as a whole
// rather than taken as one of no calls; `batch` then holds no call.
[[nodiscard]] bool read_call_batch(std::string_view json, CallBatch& batch);

// Where a large answer that is a JSON array is cut into pieces: the offsets
// of commas between its elements, the first at least `piece_size` bytes past
// the opening bracket and each next one at least `piece_size` past the one
// before, so that a piece is `piece_size` and at most one element more. A
// scan of strings and nesting alone: the elements are not read. None when
// the text is not one array (space around it aside), when a string in it
// does not end or holds a control character, when its brackets do not
// match, or when an element beside a cut would be empty: such a text goes
// whole, and the page's reader fails its call as before.
[[nodiscard]] std::vector<std::size_t> array_piece_cuts(std::string_view json,
                                                        std::size_t piece_size);

// Answers gathered from any thread and handed over in order, all at once.
class AnswerOutbox {
 public:
  // Adds one answer: `json` is the result (ok) or the rejection value, its
  // bytes that are not UTF-8 replaced by U+FFFD (the page takes the answers
  // as a text, which must be UTF-8). Returns true when the outbox was empty,
  // that is when the caller must arrange a `take` on the thread that
  // delivers.
  // An answer of more than kPieceSize bytes that is an array is cut here,
  // on the answering thread, into pieces of about kPieceSize
  // (array_piece_cuts), so that the page reads it a piece a task; the
  // pieces wait in the outbox ahead of the answer's last part.
  bool add(std::uint64_t id, bool ok, std::string json);
  // Every answer added so far, and the pieces of those that came in pieces;
  // the outbox is empty afterwards.
  [[nodiscard]] AnswerDelivery take();

  // What the page parses in one task, at most a few milliseconds of it.
  static constexpr std::size_t kPieceSize = std::size_t{256} << 10;

  // Spare capacity kept after the text of a delivery of one answer, so that
  // whoever frames it for the page (a few dozen bytes) need not copy it.
  static constexpr std::size_t kDeliverySpare = 128;

 private:
  std::mutex mutex_;
  DeliveryWriter waiting_;
};

// The program's side of the page's calls, apart from the window: reads each
// batch, hands every call to the command handler (or to the shell's own
// operations, or to a test build's commands) and writes the batch's reply
// with the answers its calls gave at once. Built and used on the main thread;
// the answers given later may come from any thread.
class PageCalls {
 public:
  // The test build's own commands: true when `name` is one of them (it then
  // answers through `reply`).
  using TestCommands = std::function<bool(const std::string& name, const std::string& args_json,
                                          const commands::Reply& reply)>;
  struct Options {
    // The shell operations ("event:listen", ...) the page may call.
    std::vector<std::string> permissions;
    // What every command call is handed.
    AppHandle app;
    TestCommands test_commands = nullptr;
    // Runs on the answering thread when an answer given after its batch's
    // reply finds no other waiting: it arranges a take_late() on the main
    // thread.
    std::function<void()> on_late_answer = nullptr;
  };

  explicit PageCalls(Options options);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // The reply to one batch message: [ok, value] as JSON text; when calls of
  // the batch answered at once, their index and their answers' text follow,
  // each after a line feed (which neither compact JSON nor the index holds).
  // A batch that does not read is refused whole, and so is every batch when
  // `from_own_page` is false (no call of it runs). Each call is answered
  // exactly once, here or later through take_late(). The text is this
  // object's and stays until the next batch.
  [[nodiscard]] const std::string& answer_batch(std::string_view batch_text, bool from_own_page);

  // The answers given since the last take, after their batches' replies.
  [[nodiscard]] AnswerDelivery take_late() { return late_.take(); }

 private:
  // What one batch uses while its calls run, kept for the next one.
  struct Work {
    CallBatch batch;
    DeliveryWriter at_once;  // the answers given at once
    // A reply that answers nothing, held by the call record between calls,
    // so that a call's own reply goes when its call is done.
    commands::Reply idle{nullptr};
    commands::CommandCall call{{}, {}, {}, idle};
  };
  commands::Reply reply_for(std::uint64_t id);
  void dispatch(const PageCall& page_call, Work& work, const commands::Reply& reply);
  void run_batch(std::string_view batch_text, Work& work, const commands::Reply& outcome);

  Options options_;
  AnswerOutbox late_;
  Work work_;
  std::string reply_;
  // While a batch is being dispatched: where the answers given at once on the
  // main thread go, to travel back with the batch's own reply.
  DeliveryWriter* replying_ = nullptr;
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace reelwright::shell
