#include "core/matching/guess.h"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <utility>

#include "core/common/unicode.h"
#include "core/matching/patterns.h"
#include "core/platform/path_text.h"

namespace reelwright::matching {
namespace {

using unicode::is_white_space;
using unicode::next_code_point;

// The name as the patterns may read it: well-formed UTF-8, and for the TV
// and movie guesses "_" turned into " " (same length, so positions hold).
class WorkText {
 public:
  WorkText(std::string_view name, bool underscores_to_spaces) : view_(name) {
    if (!all_ascii(name) && !platform::is_valid_utf8(name)) {
      owned_ = platform::utf8_lossy(name);
      view_ = owned_;
    }
    original_ = view_;
    if (underscores_to_spaces && view_.find('_') != std::string_view::npos) {
      // A file name fits the inline buffer; only longer texts allocate.
      char* out = spaced_inline_.data();
      if (view_.size() > spaced_inline_.size()) {
        spaced_.resize(view_.size());
        out = spaced_.data();
      }
      std::replace_copy(view_.begin(), view_.end(), out, '_', ' ');
      view_ = std::string_view(out, view_.size());
    }
  }
  WorkText(const WorkText&) = delete;
  WorkText& operator=(const WorkText&) = delete;

  // The text the patterns run on.
  std::string_view searched() const { return view_; }
  // The name itself (repaired when it had to be), before any replacement.
  std::string_view name() const { return original_; }

 private:
  std::string owned_;
  std::array<char, 256> spaced_inline_;
  std::string spaced_;
  std::string_view view_;
  std::string_view original_;
};

std::string_view slice(std::string_view text, Span span) {
  return text.substr(span.begin, span.end - span.begin);
}

// Only ASCII digits parse; the patterns' \d also takes other decimal digits.
std::optional<std::int32_t> parse_int32(std::string_view digits) {
  // The patterns' numbers are a few ASCII digits, which cannot overflow.
  if (!digits.empty() && digits.size() <= 9 &&
      std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    std::int32_t value = 0;
    for (const char c : digits) value = value * 10 + (c - '0');
    return value;
  }
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string lower_case(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Drops trailing white space, "(", "[" and "{" (closing brackets stay) from
// a cleaned title, whose only white space is single ASCII spaces.
std::string_view trim_end_title(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    const char last = text[end - 1];
    if (!(last == '(' || last == '[' || last == '{' || last == ' ')) break;
    --end;
  }
  return text.substr(0, end);
}

struct Spelling {
  std::string_view key;
  std::string_view spelling;
};

constexpr std::array<Spelling, 14> kSources = {{
    {"webdl", "WEB-DL"},
    {"webrip", "WEBRip"},
    {"web", "WEB"},
    {"bluray", "BluRay"},
    {"bdrip", "BDRip"},
    {"brrip", "BRRip"},
    {"hddvd", "HDDVD"},
    {"dvdscr", "DVDSCR"},
    {"dvdrip", "DVDRip"},
    {"dvd", "DVD"},
    {"hdtv", "HDTV"},
    {"pdtv", "PDTV"},
    {"sdtv", "SDTV"},
    {"dsr", "DSR"},
}};

constexpr std::array<Spelling, 8> kVideoCodecs = {{
    {"x264", "x264"},
    {"x265", "x265"},
    {"h264", "H.264"},
    {"h265", "H.265"},
    {"hevc", "HEVC"},
    {"xvid", "XviD"},
    {"divx", "DivX"},
    {"avc", "AVC"},
}};

constexpr std::array<Spelling, 10> kAudioCodecs = {{
    {"dtshd", "DTS-HD"},
    {"dts", "DTS"},
    {"ddp51", "DDP5.1"},
    {"ddp", "DDP"},
    {"eac3", "EAC3"},
    {"ac3", "AC3"},
    {"truehd", "TrueHD"},
    {"flac", "FLAC"},
    {"aac", "AAC"},
    {"mp3", "MP3"},
}};

template <std::size_t N>
std::optional<std::string> canonical_tag(const SearchText& stem, Pattern pattern,
                                         std::string_view removed,
                                         const std::array<Spelling, N>& table) {
  const auto match = find_pattern(pattern, stem);
  if (!match) return std::nullopt;
  const std::string_view text = slice(stem.text(), match->whole);
  std::string key = lower_case(text);
  std::erase_if(key, [&](char c) { return removed.find(c) != std::string_view::npos; });
  for (const Spelling& row : table)
    if (row.key == key) return std::string(row.spelling);
  // Reachable only when case folding let a non-ASCII letter match.
  return std::string(text);
}

}  // namespace

namespace {

// What each byte is to a title: kept, white space (ASCII's White_Space,
// dots and underscores), a dash, or part of a character beyond ASCII.
enum class TitleByte : unsigned char { kKept, kSpace, kDash, kHigh };
constexpr auto kTitleBytes = [] {
  std::array<TitleByte, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 0x80) {
      table[c] = TitleByte::kHigh;
    } else if (c == '.' || c == '_' || c == ' ' || (c >= '\t' && c <= '\r')) {
      table[c] = TitleByte::kSpace;
    } else if (c == '-') {
      table[c] = TitleByte::kDash;
    }
  }
  return table;
}();

TitleByte title_byte(char c) { return kTitleBytes[static_cast<unsigned char>(c)]; }

}  // namespace

std::string clean_title(std::string_view text) {
  // One pass that writes in place: a run of white space (dots and
  // underscores count as such) becomes one space once something is kept,
  // leading dashes are skipped, and the result is cut back to its last
  // character that is neither white space nor "-", which drops the trailing
  // ones. Runs of kept ASCII bytes are copied whole; only non-ASCII bytes
  // are decoded.
  std::string out(text.size(), '\0');
  char* const base = out.data();
  char* w = base;
  std::size_t kept = 0;
  bool started = false;
  bool pending_space = false;
  const auto start_kept = [&] {
    if (pending_space && started) *w++ = ' ';
    pending_space = false;
    started = true;
  };
  for (std::size_t at = 0; at < text.size();) {
    switch (title_byte(text[at])) {
      case TitleByte::kKept: {
        std::size_t end = at + 1;
        while (end < text.size() && title_byte(text[end]) == TitleByte::kKept) ++end;
        start_kept();
        std::memcpy(w, text.data() + at, end - at);
        w += end - at;
        kept = static_cast<std::size_t>(w - base);
        at = end;
        continue;
      }
      case TitleByte::kSpace:
        pending_space = true;
        ++at;
        continue;
      case TitleByte::kDash:
        ++at;
        if (!started) continue;
        start_kept();
        *w++ = '-';
        continue;
      case TitleByte::kHigh:
        break;
    }
    const std::size_t start = at;
    if (is_white_space(next_code_point(text, at))) {
      pending_space = true;
      continue;
    }
    start_kept();
    std::memcpy(w, text.data() + start, at - start);
    w += at - start;
    kept = static_cast<std::size_t>(w - base);
  }
  out.resize(kept);
  return out;
}

std::optional<EpisodeGuess> parse_episode_numbers(std::string_view file_name) {
  const WorkText work(file_name, true);
  const SearchText search(work.searched());
  for (const Pattern pattern : {Pattern::kSeasonWords, Pattern::kSxxEyy, Pattern::kNxNN}) {
    const auto match = find_pattern(pattern, search);
    if (!match) continue;
    // The first pattern that matches decides, even when its numbers do not
    // parse.
    const auto season = parse_int32(slice(work.searched(), *match->group1));
    const auto episode = parse_int32(slice(work.searched(), *match->group2));
    if (!season || !episode) return std::nullopt;
    return EpisodeGuess{clean_title(work.name().substr(0, match->whole.begin)), *season, *episode};
  }
  return std::nullopt;
}

std::optional<MovieGuess> split_title_year(std::string_view file_name) {
  const WorkText work(file_name, true);
  const SearchText search(work.searched());
  const auto year = find_pattern(Pattern::kYear, search);
  const auto cutoff = find_pattern(Pattern::kTitleCutoff, search);
  std::size_t cut = work.searched().size();
  std::optional<std::int32_t> year_value;
  if (year && !(cutoff && cutoff->whole.begin < year->whole.begin)) {
    cut = year->whole.begin;
    year_value = parse_int32(slice(work.searched(), year->whole));
  } else if (cutoff) {
    cut = cutoff->whole.begin;
  }
  std::string title = clean_title(work.name().substr(0, cut));
  title.resize(trim_end_title(title).size());
  if (title.empty()) return std::nullopt;
  return MovieGuess{std::move(title), year_value};
}

std::optional<ReleaseInfo> release_info(std::string_view file_name) {
  const WorkText work(file_name, false);
  std::string_view stem = work.searched();
  const std::size_t dot = stem.rfind('.');
  if (dot != std::string_view::npos && dot != 0) stem = stem.substr(0, dot);
  const SearchText search(stem);

  ReleaseInfo info;
  if (const auto match = find_pattern(Pattern::kResolution, search))
    info.resolution = lower_case(slice(stem, match->whole));
  info.source = canonical_tag(search, Pattern::kSource, "- ", kSources);
  info.videoCodec = canonical_tag(search, Pattern::kVideoCodec, ". ", kVideoCodecs);
  info.audioCodec = canonical_tag(search, Pattern::kAudioCodec, " -.", kAudioCodecs);
  if (const auto match = find_pattern(Pattern::kReleaseGroup, search))
    info.group = std::string(slice(stem, *match->group1));
  if (!info.resolution && !info.source && !info.videoCodec && !info.audioCodec && !info.group)
    return std::nullopt;
  return info;
}

namespace {

// `n` in decimal, zero-padded to two digits, as "{:02}" writes it.
void append_two_digits(std::string& out, std::int32_t n) {
  if (n >= 0 && n < 100) {
    out += static_cast<char>('0' + n / 10);
    out += static_cast<char>('0' + n % 10);
    return;
  }
  const fmt::format_int digits(n);
  out.append(digits.data(), digits.size());
}

}  // namespace

std::string format_s00e00(const EpisodeGuess& guess) {
  // Written by hand: a run formats it for every file, and a format string
  // parsed each time costs several times the name itself.
  std::string out;
  out.reserve(8);
  out += 'S';
  append_two_digits(out, guess.season);
  out += 'E';
  append_two_digits(out, guess.episode);
  return out;
}

}  // namespace reelwright::matching
