// Feeds arbitrary bytes to the three guesses and checks what they promise:
// the fast pattern search equals PCRE2's plain scan, and every answer keeps
// its invariants.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/common/unicode.h"
#include "core/matching/guess.h"
#include "core/matching/patterns.h"
#include "core/platform/path_text.h"

namespace {

using namespace reelwright::matching;

// Aborts rather than using assert, so a broken promise stops the fuzzer even in a build with
// NDEBUG.
void check(bool ok) {
  if (!ok) std::abort();
}

// Compares byte offsets, not matched text, so the same text found at another place counts as a
// difference.
bool same(const std::optional<PatternMatch>& a, const std::optional<PatternMatch>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  const auto eq = [](const std::optional<Span>& x, const std::optional<Span>& y) {
    // Once both sides agree on has_value, an empty x means y is empty too, so neither is
    // dereferenced.
    return x.has_value() == y.has_value() && (!x || (x->begin == y->begin && x->end == y->end));
  };
  return a->whole.begin == b->whole.begin && a->whole.end == b->whole.end &&
         eq(a->group1, b->group1) && eq(a->group2, b->group2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);

  // The searches run PCRE2 without its UTF check, so ill-formed bytes must not reach them; the
  // guesses below take any bytes.
  if (reelwright::platform::is_valid_utf8(name)) {
    const SearchText search(name);
    // Relies on kReleaseGroup being the last enumerator; a pattern added after it would not be
    // compared.
    for (int p = 0; p <= static_cast<int>(Pattern::kReleaseGroup); ++p)
      check(same(find_pattern(static_cast<Pattern>(p), search),
                 find_pattern_reference(static_cast<Pattern>(p), name)));
  }

  if (const auto episode = parse_episode_numbers(name)) {
    // The season-words pattern captures up to four digits, as in "season 2010"; episodes stop at
    // three.
    check(episode->season >= 0 && episode->season <= 9999);
    check(episode->episode >= 0 && episode->episode <= 999);
    check(reelwright::platform::is_valid_utf8(episode->seriesName));
    check(!format_s00e00(*episode).empty());
  }
  if (const auto movie = split_title_year(name)) {
    check(!movie->title.empty());
    check(reelwright::platform::is_valid_utf8(movie->title));
    // A year in non-ASCII digits cuts the title but leaves year absent.
    check(!movie->year || (*movie->year >= 1900 && *movie->year <= 2099));
  }
  if (const auto info = release_info(name)) {
    check(info->resolution || info->source || info->videoCodec || info->audioCodec || info->group);
    // One leading letter or digit plus 1 to 14 more characters, all ASCII, gives 2 to 15 bytes.
    check(!info->group || (info->group->size() >= 2 && info->group->size() <= 15));
  }
  return 0;
}
