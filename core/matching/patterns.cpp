#include "core/matching/patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace reelwright::matching {
namespace {

// Exactly as the guesses are defined; to_pcre2_pattern adapts them.
constexpr std::array<std::string_view, 10> kStoredPatterns = {
    R"((?i)\bseason\s*(\d{1,4})\D{0,5}episode\s*(\d{1,3})\b)",
    R"((?i)\bs(\d{1,2})[^a-zA-Z0-9]{0,3}e(\d{1,3})\b)",
    R"(\b(\d{1,2})x(\d{2,3})\b)",
    R"(\b(19\d{2}|20\d{2})\b)",
    R"((?i)\b(720p|1080p|2160p|480p|bluray|blu-ray|web-?dl|webrip|hdtv|dvdrip|brrip|x264|x265|h264|h265|hevc)\b)",
    R"((?i)\b(480p|576p|720p|1080p|1080i|2160p|4320p)\b)",
    R"((?i)\b(web-?dl|webrip|web|blu-?ray|bdrip|brrip|hddvd|dvdscr|dvdrip|dvd|hdtv|pdtv|sdtv|dsr)\b)",
    R"((?i)\b(x264|x265|h\.?264|h\.?265|hevc|xvid|divx|avc)\b)",
    R"((?i)\b(dts-hd|dts|ddp5\.1|ddp|eac3|ac3|truehd|flac|aac|mp3)\b)",
    R"(-([A-Za-z0-9][A-Za-z0-9.]{1,14})$)",
};

// The word characters of Unicode's default word boundaries.
constexpr std::string_view kWordClass = R"([\p{Alphabetic}\p{M}\p{Nd}\p{Pc}\p{Join_Control}])";

// Two-byte prefixes that a match of each pattern can begin with, ASCII
// letters in either case; '#' stands for any ASCII digit. A pair holding a
// byte above 0x7F is always let through, since case folding and \d reach
// beyond ASCII. The release-group pattern has no entry: it is only ever tried
// at the last "-".
constexpr std::array<std::array<std::string_view, 12>, 9> kPrefixes = {{
    {"se"},
    {"s#"},
    {"##", "#x"},
    {"19", "20"},
    {"72", "10", "21", "48", "bl", "we", "hd", "dv", "br", "x2", "h2", "he"},
    {"48", "57", "72", "10", "21", "43"},
    {"we", "bl", "bd", "br", "hd", "dv", "pd", "sd", "ds"},
    {"x2", "h.", "h2", "he", "xv", "di", "av"},
    {"dt", "dd", "ea", "ac", "tr", "fl", "aa", "mp"},
}};

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;

// `stored` with each \b and \s replaced by `boundary` and `white_space`.
// None of the stored patterns uses either inside a character class, where
// they would mean something else.
std::string rewrite_escapes(std::string_view stored, std::string_view boundary,
                            std::string_view white_space) {
  std::string out;
  out.reserve(stored.size() * 2);
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\\' && i + 1 < stored.size()) {
      const char next = stored[i + 1];
      if (next == 'b') {
        out += boundary;
      } else if (next == 's') {
        out += white_space;
      } else {
        out += stored.substr(i, 2);
      }
      ++i;
    } else {
      out += stored[i];
    }
  }
  return out;
}

// The stored pattern for texts that are all ASCII, read as bytes. There
// Unicode's word characters are exactly [A-Za-z0-9_] (letters, digits and
// the connector "_"), which PCRE2's own \b takes without UCP; White_Space is
// exactly tab to carriage return and the space; and case folding, \d and \D
// meet only ASCII.
std::string to_pcre2_ascii_pattern(std::string_view stored) {
  return rewrite_escapes(stored, R"(\b)", R"([\t-\r ])");
}

enum class Form { kUnicode, kAscii };

CodePtr compile(std::string_view stored, std::uint32_t extra_options, Form form = Form::kUnicode) {
  const std::string pattern =
      form == Form::kUnicode ? to_pcre2_pattern(stored) : to_pcre2_ascii_pattern(stored);
  const std::uint32_t text_options = form == Form::kUnicode ? PCRE2_UTF | PCRE2_UCP : 0;
  int error = 0;
  PCRE2_SIZE offset = 0;
  // No global CASELESS: each pattern carries its own (?i), and three are
  // case-sensitive. DOLLAR_ENDONLY keeps "$" from matching before a final
  // newline.
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    text_options | PCRE2_DOLLAR_ENDONLY | extra_options, &error, &offset, nullptr);
  if (code == nullptr) std::abort();
  return CodePtr(code);
}

// Classes of the second byte of a match: ASCII letters folded (0-25),
// digits (26-35), ".", any byte above 0x7F, anything else.
constexpr int kSecondDot = 36;
constexpr int kSecondHigh = 37;
constexpr int kSecondOther = 38;
constexpr auto kSecondClass = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) {
    if (c >= 'a' && c <= 'z') {
      table[c] = static_cast<unsigned char>(c - 'a');
    } else if (c >= 'A' && c <= 'Z') {
      table[c] = static_cast<unsigned char>(c - 'A');
    } else if (c >= '0' && c <= '9') {
      table[c] = static_cast<unsigned char>(26 + c - '0');
    } else if (c == '.') {
      table[c] = kSecondDot;
    } else if (c >= 0x80) {
      table[c] = kSecondHigh;
    } else {
      table[c] = kSecondOther;
    }
  }
  return table;
}();

// Which byte pairs may open a match: per first byte, a mask of second-byte
// classes. Small enough to stay in the first-level cache for all nine.
class PairFilter {
 public:
  explicit PairFilter(const std::array<std::string_view, 12>& prefixes) {
    // Lead bytes only: a search must never start inside a character.
    for (std::size_t a = 0xC0; a < 256; ++a) masks_[a] = ~std::uint64_t{0};
    for (std::string_view prefix : prefixes) {
      if (prefix.size() != 2) continue;
      for (const char a : variants(prefix[0])) {
        std::uint64_t& mask = masks_[static_cast<unsigned char>(a)];
        mask |= std::uint64_t{1} << kSecondHigh;
        for (const char b : variants(prefix[1]))
          mask |= std::uint64_t{1} << kSecondClass[static_cast<unsigned char>(b)];
      }
    }
  }
  bool allows(unsigned char a, unsigned char b) const { return (masks_[a] >> kSecondClass[b]) & 1; }

 private:
  static std::string variants(char c) {
    if (c == '#') return "0123456789";
    if (c >= 'a' && c <= 'z') return {c, static_cast<char>(c - 'a' + 'A')};
    return {c};
  }
  std::array<std::uint64_t, 256> masks_{};
};

// Immutable once built. Each pattern is compiled anchored: the search below
// tries it only where a match can start, and PCRE2 decides there.
// Each has a Unicode form and a form for ASCII texts.
struct CompiledPatterns {
  std::array<CodePtr, kStoredPatterns.size()> codes, ascii_codes;
  std::array<bool, kStoredPatterns.size()> jit{}, ascii_jit{};
  std::vector<PairFilter> filters;
  CompiledPatterns() {
    for (std::size_t i = 0; i < codes.size(); ++i) {
      codes[i] = compile(kStoredPatterns[i], PCRE2_ANCHORED);
      ascii_codes[i] = compile(kStoredPatterns[i], PCRE2_ANCHORED, Form::kAscii);
      // Without JIT (an unsupported CPU) the interpreter gives the same
      // matches, only slower.
      jit[i] = pcre2_jit_compile(codes[i].get(), PCRE2_JIT_COMPLETE) == 0;
      ascii_jit[i] = pcre2_jit_compile(ascii_codes[i].get(), PCRE2_JIT_COMPLETE) == 0;
    }
    filters.reserve(kPrefixes.size());
    for (const auto& prefixes : kPrefixes) filters.emplace_back(prefixes);
  }
};

const CompiledPatterns& compiled() {
  static const CompiledPatterns patterns;
  return patterns;
}

// The plain unanchored patterns, for find_pattern_reference only.
struct ReferencePatterns {
  std::array<CodePtr, kStoredPatterns.size()> codes;
  ReferencePatterns() {
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = compile(kStoredPatterns[i], 0);
  }
};

// Scratch space of a search: one per thread, so the shared patterns are only
// read. Three pairs cover the whole match and the two groups. A plain
// pointer, not an owner: where thread-locals are emulated (mingw-w64's
// emutls) one with a destructor crashes as its thread ends. The searching
// threads (the main thread and the pools') live as long as the process, and
// a thread that ends sooner leaves its few hundred bytes behind.
pcre2_match_data* thread_match_data() {
  thread_local pcre2_match_data* data = nullptr;
  if (data == nullptr) {
    data = pcre2_match_data_create(3, nullptr);
    if (data == nullptr) std::abort();
  }
  return data;
}

std::optional<PatternMatch> read_match(int rc, pcre2_match_data* data) {
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  const auto group = [&](int n) -> std::optional<Span> {
    if (n >= rc || ovector[2 * n] == PCRE2_UNSET) return std::nullopt;
    return Span{ovector[2 * n], ovector[2 * n + 1]};
  };
  return PatternMatch{Span{ovector[0], ovector[1]}, group(1), group(2)};
}

int match_at(const pcre2_code* code, bool jit, std::string_view text, std::size_t start,
             pcre2_match_data* data) {
  // The callers check the text once; checking it again for each of ten
  // searches would cost more than the searches. The direct JIT entry skips
  // the rest of pcre2_match's per-call checks.
  if (jit)
    return pcre2_jit_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start, 0,
                           data, nullptr);
  return pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), start,
                     PCRE2_NO_UTF_CHECK, data, nullptr);
}

}  // namespace

std::string to_pcre2_pattern(std::string_view stored) {
  const std::string word(kWordClass);
  const std::string boundary =
      "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
  return rewrite_escapes(stored, boundary, R"(\p{White_Space})");
}

// Which bytes may open a match (ASCII letters and digits, and lead bytes of
// non-ASCII characters), and which are ASCII word characters.
constexpr auto kStartable = [] {
  std::array<std::uint64_t, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0xC0;
  return table;
}();
constexpr auto kAsciiWord = [] {
  std::array<std::uint64_t, 256> table{};
  for (int c = 0; c < 128; ++c)
    table[c] =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  return table;
}();

namespace {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// The high bit of each byte of `w` (all below 0x80) that lies in [lo, hi].
std::uint64_t bytes_within(std::uint64_t w, unsigned char lo, unsigned char hi) {
  const std::uint64_t at_least_lo = w + kOnes * (0x80u - lo);
  const std::uint64_t above_hi = w + kOnes * (0x7Fu - hi);
  return at_least_lo & ~above_hi & kHighs;
}

// Bit i set where byte i of `highs` (a mask of high bits) is.
unsigned byte_bits(std::uint64_t highs) {
  return static_cast<unsigned>(((highs >> 7) * 0x0102040810204080ULL) >> 56);
}

// The start bits of an ASCII text of `size` bytes copied into `padded` with
// eight bytes of zeros after it, eight bytes at a time: a letter or digit
// with no word character ([A-Za-z0-9_]) before it, below `last`. The same
// bits as the byte loop gives such a text; the zeros are neither.
void ascii_start_bits(const unsigned char* padded, std::size_t size, std::size_t last,
                      std::uint64_t* bits) {
  unsigned after_word = 0;
  for (std::size_t block = 0; block * 64 < size; ++block) {
    std::uint64_t acc = 0;
    for (std::size_t at = block * 64; at < block * 64 + 64 && at < size; at += 8) {
      std::uint64_t w;
      std::memcpy(&w, padded + at, 8);
      if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
      const std::uint64_t digits = bytes_within(w, '0', '9');
      const std::uint64_t letters = bytes_within(w | kOnes * 0x20, 'a', 'z');
      const std::uint64_t underscores = bytes_within(w, '_', '_');
      const unsigned start = byte_bits(digits | letters);
      const unsigned word = byte_bits(digits | letters | underscores);
      acc |= std::uint64_t{start & ~((word << 1) | after_word) & 0xFFu} << (at & 63);
      after_word = (word >> 7) & 1u;
    }
    // Every match is longer than one byte, so the last byte starts none.
    if (block * 64 + 64 > last) acc &= last % 64 == 0 ? 0 : ~std::uint64_t{0} >> (64 - last % 64);
    if (block * 64 < last) bits[block] = acc;
  }
}

}  // namespace

bool all_ascii(std::string_view text) {
  // Eight bytes at a time.
  std::uint64_t seen = 0;
  std::size_t at = 0;
  for (std::uint64_t w; at + 8 <= text.size(); at += 8) {
    std::memcpy(&w, text.data() + at, 8);
    seen |= w;
  }
  for (; at < text.size(); ++at) seen |= static_cast<unsigned char>(text[at]);
  return (seen & kHighs) == 0;
}

SearchText::SearchText(std::string_view text) : text_(text), ascii_(all_ascii(text)) {
  // Every match is longer than one byte, so the last byte starts none.
  words_ = text.empty() ? 0 : (text.size() - 1 + 63) / 64;
}

std::span<const std::uint64_t> SearchText::start_bits() const {
  if (!found_) find_start_bits();
  return std::span<const std::uint64_t>(overflow_.empty() ? inline_.data() : overflow_.data(),
                                        words_);
}

void SearchText::find_start_bits() const {
  found_ = true;
  // Every pattern but the release group's opens with \b and a word
  // character, so a match starts only where no word character precedes and a
  // letter, a digit or a non-ASCII character follows. After a non-ASCII byte
  // this errs on the side of trying; PCRE2 decides.
  const std::string_view text = text_;
  std::uint64_t* bits = inline_.data();
  if (text.size() > inline_.size() * 64) {
    overflow_.assign((text.size() + 63) / 64, 0);
    bits = overflow_.data();
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t last = text.empty() ? 0 : text.size() - 1;
  // A name (nearly every one ASCII) is read eight bytes at a time from a
  // copy with room for the last eight.
  if (ascii_ && text.size() <= 256) {
    std::array<unsigned char, 256 + 8> padded;
    std::memcpy(padded.data(), bytes, text.size());
    std::memset(padded.data() + text.size(), 0, 8);
    ascii_start_bits(padded.data(), text.size(), last, bits);
    return;
  }
  std::uint64_t after_word = 0;
  for (std::size_t block = 0; block * 64 < last; ++block) {
    const std::size_t end = std::min(last, block * 64 + 64);
    std::uint64_t acc = 0;
    for (std::size_t at = block * 64; at < end; ++at) {
      const unsigned char c = bytes[at];
      acc |= (kStartable[c] & ~after_word) << (at & 63);
      after_word = kAsciiWord[c];
    }
    bits[block] = acc;
  }
}

namespace {

// The three episode patterns written out for ASCII texts, tried at a start
// the search allows (no word character before it). Each takes the path
// PCRE2's backtracking would end on: a shorter run of digits or of
// separators than the longest never leaves a match that the longest misses
// (what follows it would have to be a digit, a separator or a boundary
// where it stands), so each run is taken whole; only the run before
// "episode" is tried from the longest down. They give PCRE2's match for a
// tenth of what entering it costs, which a run over thousands of names
// pays for each.
bool ascii_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool ascii_alnum(unsigned char c) {
  return ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}
bool ascii_word(unsigned char c) { return ascii_alnum(c) || c == '_'; }
bool ascii_space(unsigned char c) { return (c >= '\t' && c <= '\r') || c == ' '; }

// Where a run of at most `most` bytes with `take` starting at `at` ends.
template <class Take>
std::size_t run_end(std::string_view t, std::size_t at, std::size_t most, Take&& take) {
  std::size_t end = at;
  while (end < t.size() && end - at < most && take(static_cast<unsigned char>(t[end]))) ++end;
  return end;
}

// Whether the letters `word` (lower case) stand at `at`, in either case.
bool letters_at(std::string_view t, std::size_t at, std::string_view word) {
  if (t.size() - std::min(at, t.size()) < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if ((static_cast<unsigned char>(t[at + k]) | 0x20) != static_cast<unsigned char>(word[k]))
      return false;
  return true;
}

bool boundary_after_word(std::string_view t, std::size_t at) {
  return at == t.size() || !ascii_word(static_cast<unsigned char>(t[at]));
}

// (?i)\bseason\s*(\d{1,4})\D{0,5}episode\s*(\d{1,3})\b
std::optional<PatternMatch> season_words_at(std::string_view t, std::size_t at) {
  if (!letters_at(t, at, "season")) return std::nullopt;
  const std::size_t first = run_end(t, at + 6, t.size(), ascii_space);
  const std::size_t first_end = run_end(t, first, 4, ascii_digit);
  if (first_end == first) return std::nullopt;
  const std::size_t gap = run_end(t, first_end, 5, [](unsigned char c) { return !ascii_digit(c); });
  for (std::size_t word = gap + 1; word-- > first_end;) {
    if (!letters_at(t, word, "episode")) continue;
    const std::size_t second = run_end(t, word + 7, t.size(), ascii_space);
    const std::size_t second_end = run_end(t, second, 3, ascii_digit);
    if (second_end == second || !boundary_after_word(t, second_end)) continue;
    return PatternMatch{{at, second_end}, Span{first, first_end}, Span{second, second_end}};
  }
  return std::nullopt;
}

// (?i)\bs(\d{1,2})[^a-zA-Z0-9]{0,3}e(\d{1,3})\b
std::optional<PatternMatch> sxxeyy_at(std::string_view t, std::size_t at) {
  if (!letters_at(t, at, "s")) return std::nullopt;
  const std::size_t first_end = run_end(t, at + 1, 2, ascii_digit);
  if (first_end == at + 1) return std::nullopt;
  const std::size_t e = run_end(t, first_end, 3, [](unsigned char c) { return !ascii_alnum(c); });
  if (!letters_at(t, e, "e")) return std::nullopt;
  const std::size_t second_end = run_end(t, e + 1, 3, ascii_digit);
  if (second_end == e + 1 || !boundary_after_word(t, second_end)) return std::nullopt;
  return PatternMatch{{at, second_end}, Span{at + 1, first_end}, Span{e + 1, second_end}};
}

// \b(\d{1,2})x(\d{2,3})\b
std::optional<PatternMatch> nxnn_at(std::string_view t, std::size_t at) {
  const std::size_t first_end = run_end(t, at, 2, ascii_digit);
  if (first_end == at || first_end == t.size() || t[first_end] != 'x') return std::nullopt;
  const std::size_t second_end = run_end(t, first_end + 1, 3, ascii_digit);
  if (second_end - (first_end + 1) < 2 || !boundary_after_word(t, second_end)) return std::nullopt;
  return PatternMatch{{at, second_end}, Span{at, first_end}, Span{first_end + 1, second_end}};
}

using HandMatch = std::optional<PatternMatch> (*)(std::string_view, std::size_t);

HandMatch ascii_hand_match(Pattern pattern) {
  switch (pattern) {
    case Pattern::kSeasonWords:
      return season_words_at;
    case Pattern::kSxxEyy:
      return sxxeyy_at;
    case Pattern::kNxNN:
      return nxnn_at;
    default:
      return nullptr;
  }
}

// The leftmost match of `by_hand` in the ASCII text `t`: tried at each byte
// that can open it (an "s" in either case, or a digit) with no word
// character before it, the bytes found eight at a time.
std::optional<PatternMatch> scan_ascii(std::string_view t, bool digit_first, HandMatch by_hand) {
  for (std::size_t at = 0; at + 1 < t.size(); at += 8) {
    std::uint64_t w = 0;
    if (at + 8 <= t.size()) {
      std::memcpy(&w, t.data() + at, 8);
      if constexpr (std::endian::native == std::endian::big) w = std::byteswap(w);
    } else {
      for (std::size_t k = at; k < t.size(); ++k)
        w |= std::uint64_t{static_cast<unsigned char>(t[k])} << (8 * (k - at));
    }
    const std::uint64_t leads =
        digit_first ? bytes_within(w, '0', '9') : bytes_within(w | kOnes * 0x20, 's', 's');
    for (unsigned bits = byte_bits(leads); bits != 0; bits &= bits - 1) {
      const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(bits));
      if (start > 0 && ascii_word(static_cast<unsigned char>(t[start - 1]))) continue;
      if (auto match = by_hand(t, start)) return match;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PatternMatch> find_pattern(Pattern pattern, const SearchText& search) {
  const CompiledPatterns& patterns = compiled();
  const auto index = static_cast<std::size_t>(pattern);
  const bool ascii = search.ascii();
  const pcre2_code* code = (ascii ? patterns.ascii_codes : patterns.codes)[index].get();
  const bool jit = (ascii ? patterns.ascii_jit : patterns.jit)[index];
  const std::string_view text = search.text();

  if (pattern == Pattern::kReleaseGroup) {
    // The group's class has no "-", so only the last "-" can start a match
    // that runs to the end.
    const std::size_t dash = text.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    pcre2_match_data* data = thread_match_data();
    return read_match(match_at(code, jit, text, dash, data), data);
  }

  if (ascii) {
    if (const HandMatch by_hand = ascii_hand_match(pattern)) {
      const bool digit_first = pattern == Pattern::kNxNN;
      return scan_ascii(text, digit_first, by_hand);
    }
  }

  // Trying PCRE2 only at the starts whose first two bytes fit gives the same
  // leftmost match as its own scan, at a fraction of the cost.
  const PairFilter& filter = patterns.filters[index];
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const auto words = search.start_bits();
  for (std::size_t k = 0; k < words.size(); ++k) {
    for (std::uint64_t bits = words[k]; bits != 0; bits &= bits - 1) {
      const std::size_t at = k * 64 + static_cast<std::size_t>(std::countr_zero(bits));
      if (!filter.allows(bytes[at], bytes[at + 1])) continue;
      pcre2_match_data* data = thread_match_data();
      const int rc = match_at(code, jit, text, at, data);
      if (rc >= 0) return read_match(rc, data);
    }
  }
  return std::nullopt;
}

std::optional<PatternMatch> find_pattern_reference(Pattern pattern, std::string_view text) {
  static const ReferencePatterns reference;  // immutable once built
  pcre2_match_data* data = thread_match_data();
  const pcre2_code* code = reference.codes[static_cast<std::size_t>(pattern)].get();
  return read_match(match_at(code, false, text, 0, data), data);
}

}  // namespace reelwright::matching
