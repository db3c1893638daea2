// The usage text of the command-line rename mode.
#pragma once

#include <string_view>

namespace reelwright::cli {

// Every line ends with a line feed, the last included.
[[nodiscard]] std::string_view cli_usage_text();

}  // namespace reelwright::cli
