// What the tree and the pull reader beneath it share: the kinds of JSON
// value and how deep a document may nest.
#pragma once

#include <cstddef>

namespace reelwright::json {

enum class Kind { Null, Bool, Number, String, Array, Object };

struct ParseOptions {
  // Deeper nesting than this is a parse error (no recursion a hostile
  // document can make unbounded).
  std::size_t max_depth = 128;
};

}  // namespace reelwright::json
