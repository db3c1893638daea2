// JSON text as the program writes it, in its two layouts. Values are built
// with nlohmann::ordered_json (members in the order they were set); a string
// that is not valid UTF-8 is written with U+FFFD in place of the bad bytes,
// never thrown about, so no writer fails on a file name it was handed.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace reelwright::json {

// One line with no white space: command answers, request bodies, event
// payloads, log lines.
[[nodiscard]] std::string compact_text(const nlohmann::ordered_json& value);

// The compact text of one string, byte for byte what compact_text writes for
// it, without building a value first: the live preview answers thousands of
// names a keystroke.
[[nodiscard]] std::string string_text(std::string_view text);
// The same text appended to `out`: a list answer writes its rows' strings
// one after another into one text, with no text of its own for each.
void append_string_text(std::string& out, std::string_view text);

// Where the run of bytes from `at` that a JSON string holds as they are
// ends: at the first quote, backslash or control character below U+0020, or
// at the end. `beyond_ascii` is set when a byte of the run, or of the eight
// at its end, is past ASCII. The string writer's, and a reader's of texts
// in the shape this writer gives.
[[nodiscard]] std::size_t plain_run_end(std::string_view s, std::size_t at, bool& beyond_ascii);

// The store layout: two-space indent, members in the value's order, no final
// line feed, only the required escapes, non-ASCII written as itself.
[[nodiscard]] std::string store_text(const nlohmann::ordered_json& value);

}  // namespace reelwright::json
