// Turning bytes from the system (arguments, file names) into valid UTF-8 text.
#pragma once

#include <string>
#include <string_view>

namespace reelwright::platform {

// `bytes` unchanged when it is valid UTF-8; otherwise each maximal invalid
// subsequence becomes U+FFFD, as the Unicode standard recommends.
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

}  // namespace reelwright::platform
