// OMDb's dates and episode numbers are outside input: no text may crash the
// readers, and every date read comes out in year-month-day form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/web/air_date.h"
#include "core/web/lookup_steps.h"
#include "core/web/omdb_records.h"

namespace {

// The length is a minimum, so a year of five digits passes too.
bool is_digits(std::string_view s, std::size_t at_least) {
  if (s.size() < at_least) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

// All readers get the same raw bytes, which need not be UTF-8 or end in a null. The episode list
// is built only when they decode as a season answer.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto date = reelwright::web::parse_air_date(text)) {
    const std::string_view d = *date;
    const std::size_t first = d.find('-');
    // Without any hyphen, first + 1 wraps to 0, this search finds nothing either, and the check
    // below aborts. A third hyphen would land in the day part and fail is_digits.
    const std::size_t second = d.find('-', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos ||
        !is_digits(d.substr(0, first), 4) ||
        !is_digits(d.substr(first + 1, second - first - 1), 2) ||
        !is_digits(d.substr(second + 1), 2))
      std::abort();
  }
  (void)reelwright::web::read_omdb_episode_number(text);
  if (auto season = reelwright::web::omdb::read_season_response(text))
    (void)reelwright::web::omdb_episode_records(std::move(*season));
  return 0;
}
