// The arguments of the page's calls that deliver answers, as GVariant.
#pragma once

#include <glib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "application/shell/call_batch.h"

namespace reelwright::shell {

// The a{sv} dictionary {"answers": s, "index": s} of `delivery`, in
// GVariant's serialised form, written around the delivery's own answer text
// and owning it. WebKit reads the arguments with "{&sv}", which makes GLib
// serialise a dictionary built the usual way, copying megabytes of a
// listing on the main thread; a dictionary that already is its serialised
// form is read in place. With the spare capacity the outbox leaves
// (AnswerOutbox::kDeliverySpare), the text is framed without being copied.
// The texts must hold no NUL byte (JSON texts and the index hold none).
// Returns a floating reference.
[[nodiscard]] GVariant* delivery_arguments(AnswerDelivery delivery);

// The serialised form of the a{sv} dictionary {"text": s, "id": s} that
// hands the page one piece of call `id`'s answer: `elements` and the id in
// decimal. Written into fresh memory by whoever calls it, so that the outbox
// can do it on the answering thread and the main thread only wraps it
// (piece_arguments). `elements` must hold no NUL byte.
[[nodiscard]] std::string piece_arguments_form(std::uint64_t id, std::string_view elements);

// The dictionary that `form` (from piece_arguments_form) is, owning it and
// read in place. Returns a floating reference.
[[nodiscard]] GVariant* piece_arguments(std::string form);

}  // namespace reelwright::shell
