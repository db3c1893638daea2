// What one delivery of answers hands the page (the wire is described in
// call_batch.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace reelwright::shell {

// One piece of a large answer: the page's arguments for it, in GVariant's
// serialised form (frame_pieces), `size` bytes at `offset` in `buffer`,
// which the pieces of one answer share.
struct AnswerPiece {
  std::shared_ptr<const std::string> buffer;
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct AnswerDelivery {
  // The answers' values as the JSON text of one array, a line each, in the
  // order they came; "" when there is none.
  std::string answers;
  // One entry for each answer, in the same order ("ok" or "step ok").
  std::string index;
  // The pieces of large answers, to be handed to the page ahead of the
  // answers and in this order. A call answered in pieces has its last
  // elements, as an array, for its value above.
  std::vector<AnswerPiece> pieces;
};

}  // namespace reelwright::shell
