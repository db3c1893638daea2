// The arguments of the page's calls that deliver answers, as GVariant.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/shell/answer_delivery.h"

namespace reelwright::shell {

// The a{sv} dictionary {"answers": s, "index": s} of `delivery`, in
// GVariant's serialised form, written around the delivery's own answer text
// and owning it. WebKit reads the arguments with "{&sv}", which makes GLib
// serialise a dictionary built the usual way, copying megabytes of a
// listing on the main thread; a dictionary that already is its serialised
// form is read in place. With the spare capacity the outbox leaves
// (AnswerOutbox::kDeliverySpare, answer_outbox.h), the text is framed without being copied.
// The texts must hold no NUL byte (JSON texts and the index hold none).
// Returns a floating reference.
[[nodiscard]] GVariant* delivery_arguments(AnswerDelivery delivery);

// Where a text lies in a larger one.
struct TextSpan {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Rewrites `text` in place into the serialised forms of the a{sv}
// dictionaries {"text": s, "id": s} that hand the page the pieces of call
// `id`'s answer, one after another from about where the first piece's
// elements lie: `pieces` are where each piece's elements lie in `text`, in
// order and apart, and become where each form lies. A piece's text is its elements bracketed, an
// array of its own, so that the page reads it as it came and copies none of it first. Each form
// starts at a multiple of 8 bytes, as GVariant reads data in place only
// when it is aligned. Whatever else `text` held is overwritten; it grows
// only where the pieces' framing outweighs what follows the last one. Run
// on the answering thread, so the main thread copies no piece. The pieces'
// texts must hold no NUL byte.
void frame_pieces(std::string& text, std::uint64_t id, std::vector<TextSpan>& pieces);

// The dictionary that the piece's form is, read in place; the piece's share
// of its buffer goes with it. Returns a floating reference.
[[nodiscard]] GVariant* piece_arguments(AnswerPiece piece);

}  // namespace reelwright::shell
