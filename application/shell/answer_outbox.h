// Answers on their way to the page (the wire is described in call_batch.h):
// the texts of a delivery as its answers are added one after another, and
// the outbox that gathers the answers given after their batch's reply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "application/commands/command_call.h"
#include "application/shell/answer_delivery.h"

namespace reelwright::shell {

// Makes an answer's text fit the wire: bytes that are not UTF-8 become
// U+FFFD (the page takes the answers as a text, which must be UTF-8), and a
// raw line feed becomes a carriage return, so that it cannot pass for the
// end of the answer's line: both are white space to JSON and neither may
// stand raw in a string, so what the text means, or that it does not read,
// is unchanged. False when the text's length changed (and so the places of
// its cuts).
bool fit_for_delivery(std::string& json);

// The texts of a delivery while its answers are added one after another:
// the array of values is open (its closing bracket not yet written) from the
// first answer on.
struct DeliveryWriter {
  AnswerDelivery texts;
  std::uint64_t previous_id = 0;  // the id the next entry's step is taken from

  // One answer, whose text fits the wire (fit_for_delivery), on its own
  // line of the array.
  void add(std::uint64_t id, bool ok, std::string_view json);
  // Empty again, its texts' storage kept.
  void clear();
  // The index entry alone, for an answer whose text is put in place apart.
  void add_index(std::uint64_t id, bool ok);
};

// Answers gathered from any thread and handed over in order, all at once.
class AnswerOutbox {
 public:
  // Adds one answer: `json` is the result (ok) or the rejection value, made
  // to fit the wire here, on the answering thread. Returns true when the
  // outbox was empty, that is when the caller must arrange a `take` on the
  // thread that delivers.
  // An answer with cuts (a list's, or an object's whose last member is a
  // list, commands::AnswerCuts) is cut here into its pieces, framed for the
  // page where they lie (frame_pieces), so that the page reads it a piece a
  // task; the pieces wait in the outbox ahead of the answer's last part, the
  // answer with only the elements after the last cut.
  bool add(std::uint64_t id, bool ok, std::string json, commands::AnswerCuts cuts = {});
  // Every answer added so far, and the pieces of those that came in pieces;
  // the outbox is empty afterwards.
  [[nodiscard]] AnswerDelivery take();

  // Spare capacity kept after the text of a delivery of one answer, so that
  // whoever frames it for the page (a few dozen bytes) need not copy it.
  static constexpr std::size_t kDeliverySpare = 128;

 private:
  std::mutex mutex_;
  DeliveryWriter waiting_;
};

}  // namespace reelwright::shell
