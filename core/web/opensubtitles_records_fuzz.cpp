// Subtitle service answers are outside input: no body may crash or overrun a
// reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/web/opensubtitles_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  (void)reelwright::web::opensubtitles::read_search_response(body);
  (void)reelwright::web::opensubtitles::read_login_response(body);
  (void)reelwright::web::opensubtitles::read_download_response(body);
  return 0;
}
