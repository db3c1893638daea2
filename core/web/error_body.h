// What a service's failure answer may show of its body in an error text: a
// few KiB of it as UTF-8 text, with every credential the request carried
// masked however the service wrote it back.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace reelwright::web {

// Bytes of an error body kept in a failure text; a service's error page can
// be megabytes, and the text ends up on the page whole.
inline constexpr std::size_t kErrorBodyLimit = 4096;

// `text` with every occurrence of each secret, and of any run of 8 of its
// bytes in order (a secret's end or middle gives most of it away), replaced
// by "***". An occurrence counts in every form a service may echo a value
// in, mixed as it likes: raw; percent-encoded (hex digits in either case),
// with "+" for a space or not; HTML character references, named ("&quot;",
// "&amp;", "&lt;", "&gt;", "&apos;") or numeric ("&#34;", "&#x22;"); written
// in a JSON string, with or without "\u" escapes (surrogate pairs too), and
// that up to three times over, as when a request body is echoed inside a
// JSON string. Empty secrets are ignored. Only the
// text before byte `limit` is kept: the rest is cut at a character boundary
// and "…" appended, and an occurrence that begins before the cut is masked
// whole. Work is linear in min(text size, limit + secret lengths); any thread.
[[nodiscard]] std::string mask_secrets(std::string_view text,
                                       std::span<const std::string_view> secrets,
                                       std::size_t limit = std::string_view::npos);

// A failure answer's body as it goes into an error text: its bytes as UTF-8
// with U+FFFD for what is not valid, `secrets` masked, cut to
// kErrorBodyLimit bytes.
[[nodiscard]] std::string error_body_text(std::string_view body,
                                          std::span<const std::string_view> secrets);

}  // namespace reelwright::web
