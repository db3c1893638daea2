// Parses a script of the naming expression language into a Program.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/common/result.h"
#include "core/format/ast.h"

namespace reelwright::format {

// The program of `source`, with calls to script functions resolved (calls
// to registered functions are left for the engine). On failure: the fault,
// then " (line L, position P)" counted in characters within `source`.
// Nesting deeper than kMaxNesting is a failure, so no input can make the
// parser or the evaluator recurse without bound.
[[nodiscard]] Result<std::shared_ptr<Program>> parse_script(std::string_view source,
                                                            std::string origin);

}  // namespace reelwright::format
