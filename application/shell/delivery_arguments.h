// The arguments of the page's call that delivers answers, as GVariant.
#pragma once

#include <glib.h>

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

}  // namespace reelwright::shell
