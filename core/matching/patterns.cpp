#include "core/matching/patterns.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdlib>
#include <memory>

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

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;

CodePtr compile(std::string_view stored) {
  const std::string pattern = to_pcre2_pattern(stored);
  int error = 0;
  PCRE2_SIZE offset = 0;
  // No global CASELESS: each pattern carries its own (?i), and three are
  // case-sensitive. DOLLAR_ENDONLY keeps "$" from matching before a final
  // newline.
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                    PCRE2_UTF | PCRE2_UCP | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
  if (code == nullptr) std::abort();
  // Without JIT (an unsupported CPU) the interpreter gives the same matches.
  (void)pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return CodePtr(code);
}

// Immutable once built.
struct CompiledPatterns {
  std::array<CodePtr, kStoredPatterns.size()> codes;
  CompiledPatterns() {
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = compile(kStoredPatterns[i]);
  }
};

const CompiledPatterns& compiled() {
  static const CompiledPatterns patterns;
  return patterns;
}

// Scratch space of a search: one per thread, so the shared patterns are only
// read. Three pairs cover the whole match and the two groups.
pcre2_match_data* thread_match_data() {
  thread_local const std::unique_ptr<pcre2_match_data, MatchDataFree> data(
      pcre2_match_data_create(3, nullptr));
  if (!data) std::abort();
  return data.get();
}

}  // namespace

std::string to_pcre2_pattern(std::string_view stored) {
  const std::string word(kWordClass);
  const std::string boundary =
      "(?:(?<=" + word + ")(?!" + word + ")|(?<!" + word + ")(?=" + word + "))";
  std::string out;
  out.reserve(stored.size() * 2);
  // None of the stored patterns uses \b or \s inside a character class, where
  // they would mean something else.
  for (std::size_t i = 0; i < stored.size(); ++i) {
    if (stored[i] == '\\' && i + 1 < stored.size()) {
      const char next = stored[i + 1];
      if (next == 'b') {
        out += boundary;
      } else if (next == 's') {
        out += R"(\p{White_Space})";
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

std::optional<PatternMatch> find_pattern(Pattern pattern, std::string_view text) {
  const pcre2_code* code = compiled().codes[static_cast<std::size_t>(pattern)].get();
  pcre2_match_data* data = thread_match_data();
  // The callers check the text once; checking it again for each of ten
  // searches would cost more than the searches.
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                             PCRE2_NO_UTF_CHECK, data, nullptr);
  if (rc < 0) return std::nullopt;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  const auto group = [&](int n) -> std::optional<Span> {
    if (n >= rc || ovector[2 * n] == PCRE2_UNSET) return std::nullopt;
    return Span{ovector[2 * n], ovector[2 * n + 1]};
  };
  return PatternMatch{Span{ovector[0], ovector[1]}, group(1), group(2)};
}

}  // namespace reelwright::matching
