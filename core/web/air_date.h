// OMDb writes dates as "20 Jan 2008"; everything else in the program uses
// year-month-day text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace reelwright::web {

// "20 Jan 2008" -> "2008-01-20": exactly three words split at white space,
// a day, an English three-letter month abbreviation in any letter case, and a
// year. The year is padded to four digits and the month and day to two; the
// day is not range-checked. None for a blank text, "N/A" in any case, and
// every other form. Pure; any thread may call it.
[[nodiscard]] std::optional<std::string> parse_air_date(std::string_view text);

}  // namespace reelwright::web
