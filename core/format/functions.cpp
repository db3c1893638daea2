/*
 * Gives scripts their naming functions by adding native lambdas to the engine. A lambda taking any
 * kind of value first turns it into display text, then hands that text to a helper in the unnamed
 * namespace that trims, pads, replaces or picks characters. The list functions instead share one
 * test for emptiness. Failures travel back as a failed Result, and no state is kept between calls.
 * Text is mostly walked by Unicode scalar rather than by byte, so a multi-byte letter is not cut
 * in half.
 */
#include "core/format/functions.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/format/engine.h"
#include "core/format/limits.h"
#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

using P = ParamKind;
using Span = std::span<Value>;

// The display text a function works on.
Result<std::string> text_of(const Value& v) {
  // Text comes back as it stands; other kinds are rendered first, and that rendering is what the
  // byte limit bounds.
  if (v.is(Kind::Text)) return v.as_text();
  std::string out;
  if (!append_display(out, v, kMaxTextBytes)) return fail("text too long");
  return out;
}

// Decides which values any, all_of and concat skip. Empty means unit, zero-length text or an array
// without items; a blank " " and the number 0 count as present.
bool is_empty_value(const Value& v) {
  switch (v.kind()) {
    case Kind::Unit:
      return true;
    case Kind::Text:
      return v.as_text().empty();
    case Kind::Array:
      return v.items().empty();
    default:
      return false;
  }
}

// Both views point into the text that was searched, so that text must outlive them. The article
// keeps its original case.
struct Article {
  std::string_view article;
  std::string_view rest;
};

// "The", "An" or "A" (any ASCII case) followed by one space.
std::optional<Article> strip_leading_article(std::string_view t) {
  // The space must stand right after the article, so "Theater" and a bare "The" do not match, and
  // the order of this list does not matter.
  for (std::string_view a : {"the", "an", "a"}) {
    if (t.size() <= a.size() || t[a.size()] != ' ') continue;
    bool same = true;
    for (std::size_t i = 0; i < a.size() && same; ++i) {
      char c = t[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      same = c == a[i];
    }
    // The rest may be empty: "The " yields "The" and "", which sort_name turns into ", The".
    if (same) return Article{t.substr(0, a.size()), t.substr(a.size() + 1)};
  }
  return std::nullopt;
}

// The first scalar of `t` mapped by `map`, and the byte length it had.
template <typename Map>
std::string map_first(std::string_view t, Map map, std::size_t& first_len) {
  std::size_t at = 0;
  (void)next_scalar(t, at);
  // This is the length in the source, not in the mapped text, since the two can differ: the two
  // bytes of "ß" become "SS", and callers need the source offset to append what follows.
  first_len = at;
  return map(t.substr(0, at));
}

// The scalar that a separator or fill text stands for: its first, or
// `fallback` when it is empty.
std::string first_scalar_or(std::string_view t, std::string_view fallback) {
  if (t.empty()) return std::string(fallback);
  std::size_t at = 0;
  (void)next_scalar(t, at);
  return std::string(t.substr(0, at));
}

// Pads on the left. Width counts scalars, not bytes, so "é" padded to 2 gets one "0" although it
// already takes two bytes. Text that is wide enough is returned uncut.
Result<Value> pad_text(const Value& v, std::int64_t width, std::string_view fill_text) {
  auto t = text_of(v);
  if (!t) return fail(t.error());
  const std::size_t n = scalar_count(*t);
  // A negative width becomes 0 here; cast directly, it would turn into a huge unsigned number.
  const std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  if (n >= w) return Value(std::move(*t));
  const std::string fill = first_scalar_or(fill_text, "0");
  // The early return above guarantees w > n, so this cannot wrap. Testing count on its own first
  // also keeps the product in the next check from overflowing.
  const std::size_t count = w - n;
  // Checked before building, so a huge width fails instead of allocating.
  if (count > kMaxTextBytes || count * fill.size() + t->size() > kMaxTextBytes)
    return fail("pad width too large");
  std::string out;
  out.reserve(count * fill.size() + t->size());
  for (std::size_t i = 0; i < count; ++i) out += fill;
  out += *t;
  return Value(std::move(out));
}

// Turns each run of dots, underscores and white space into one separator, then trims separators
// from both ends. With a space, "..a__b.." becomes " a b " and then "a b".
std::string space_with(std::string_view t, std::string_view sep) {
  const std::string c = first_scalar_or(sep, " ");
  std::string out;
  out.reserve(t.size());
  bool in_run = false;
  for (std::size_t at = 0; at < t.size();) {
    std::size_t start = at;
    char32_t ch = next_scalar(t, at);
    if (ch == '.' || ch == '_' || is_white_space(ch)) {
      if (!in_run) out += c;
      in_run = true;
    } else {
      out.append(t.substr(start, at - start));
      in_run = false;
    }
  }
  // Trimming compares text, so it also removes letters equal to the separator: "a.b" with "a"
  // becomes "aab", then "b". The separator must not be empty, or these loops would never end; the
  // " " fallback above ensures that.
  std::string_view r = out;
  while (r.starts_with(c)) r.remove_prefix(c.size());
  while (r.ends_with(c)) r.remove_suffix(c.size());
  return std::string(r);
}

// Works in two passes: forbidden and control characters become spaces, then runs of white space
// shrink to one. "Rock/Pop: Live?" becomes "Rock Pop  Live " and then "Rock Pop Live".
std::string validate_file_name(std::string_view t) {
  std::string spaced;
  spaced.reserve(t.size());
  for (std::size_t at = 0; at < t.size();) {
    std::size_t start = at;
    char32_t c = next_scalar(t, at);
    switch (c) {
      case '"':
      case '*':
      case '/':
      case ':':
      case '<':
      case '>':
      case '?':
      case '\\':
      case '|':
        spaced.push_back(' ');
        break;
      default:
        if (c <= 0x20)
          spaced.push_back(' ');
        else
          spaced.append(t.substr(start, at - start));
    }
  }
  std::string joined;
  joined.reserve(spaced.size());
  bool pending_space = false;
  for (std::size_t at = 0; at < spaced.size();) {
    std::size_t start = at;
    char32_t c = next_scalar(spaced, at);
    if (is_white_space(c)) {
      // A space is only noted here and written when another character follows, which drops white
      // space at both ends.
      pending_space = !joined.empty();
      continue;
    }
    if (pending_space) joined.push_back(' ');
    pending_space = false;
    joined.append(spaced, start, at - start);
  }
  while (!joined.empty() && joined.back() == '.') joined.pop_back();
  // Text made of dots alone ends up empty.
  return joined;
}

// Takes the first letter or digit of each word, skipping leading punctuation, so "(24) hours of
// rain" gives "2HOR" and a word like "--" adds nothing. Only ASCII letters are raised to upper
// case; "ü" stays as it is.
std::string acronym(std::string_view t) {
  std::string out;
  bool in_word = false, taken = false;
  for (std::size_t at = 0; at < t.size();) {
    std::size_t start = at;
    char32_t c = next_scalar(t, at);
    if (is_white_space(c)) {
      in_word = false;
      continue;
    }
    if (!in_word) {
      in_word = true;
      taken = false;
    }
    if (!taken && (is_alphabetic(c) || is_numeric(c))) {
      taken = true;
      if (c >= 'a' && c <= 'z')
        out.push_back(static_cast<char>(c - 'a' + 'A'));
      else
        out.append(t.substr(start, at - start));
    }
  }
  return out;
}

// `find` must not be empty, or the search would never advance. Scanning resumes after the match in
// the source, so a replacement that itself contains `find` is not replaced again.
std::string replace_all(std::string_view t, std::string_view find, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = t.find(find, from)) != std::string_view::npos;
       from = at + find.size()) {
    out.append(t.substr(from, at - from));
    out.append(with);
  }
  out.append(t.substr(from));
  return out;
}

// Declares `name` as a reference to a local copy of the display text, which the caller may move
// from. It expands to several statements and may return from the enclosing function, so it cannot
// be the body of an unbraced if.
#define TEXT_OR_FAIL(name, value)               \
  auto name##_r = text_of(value);               \
  if (!name##_r) return fail(name##_r.error()); \
  std::string& name = *name##_r

}  // namespace

void register_format_functions(ScriptEngine& e) {
  e.register_function("is_empty_value", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(is_empty_value(a[0]));
  });
  // Returns the first non-empty item itself, not its text, or unit when there is none.
  e.register_function("any", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    for (const Value& v : a[0].items())
      if (!is_empty_value(v)) return v;
    return Value();
  });
  e.register_function("all_of", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    std::vector<Value> kept;
    for (const Value& v : a[0].items())
      if (!is_empty_value(v)) kept.push_back(v);
    return Value::array(std::move(kept));
  });
  // Empty items are skipped before display, so [1, (), 2.5, [], 'c'] gives "12.5c".
  e.register_function("concat", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    std::string out;
    for (const Value& v : a[0].items())
      if (!is_empty_value(v) && !append_display(out, v, kMaxTextBytes))
        return fail("text too long");
    return Value(std::move(out));
  });
  // The declared kinds let the body read a[1] as an integer without checking; a text width such as
  // "3" is refused before it gets here.
  e.register_function("pad", {P::Any, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    return pad_text(a[0], a[1].as_int(), "0");
  });
  e.register_function("pad_with", {P::Any, P::Int, P::Text},
                      [](CallContext&, Span a) -> Result<Value> {
                        return pad_text(a[0], a[1].as_int(), a[2].as_text());
                      });
  e.register_function("sort_name", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    auto art = strip_leading_article(t);
    if (!art) return Value(std::move(t));
    std::string out(art->rest);
    out += ", ";
    out += art->article;
    return Value(std::move(out));
  });
  e.register_function("sort_initial", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    auto art = strip_leading_article(t);
    std::string_view rest = art ? art->rest : std::string_view(t);
    // Checked after the article is gone, because "The " leaves nothing to map.
    if (rest.empty()) return Value("");
    std::size_t len;
    return Value(map_first(rest, to_upper_full, len));
  });
  e.register_function("upper_initial", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    if (t.empty()) return Value("");
    std::size_t len;
    std::string out = map_first(t, to_upper_full, len);
    // Appends from the source length of the first scalar, leaving the rest of the text untouched.
    out.append(t, len);
    return Value(std::move(out));
  });
  e.register_function("lower_initial", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    if (t.empty()) return Value("");
    std::size_t len;
    std::string out = map_first(t, to_lower_full, len);
    out.append(t, len);
    return Value(std::move(out));
  });
  e.register_function("acronym", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    return Value(acronym(t));
  });
  e.register_function("validate_file_name", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    return Value(validate_file_name(t));
  });
  e.register_function("space", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    return Value(space_with(t, " "));
  });
  e.register_function("space_with", {P::Any, P::Text}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    return Value(space_with(t, a[1].as_text()));
  });
  // The replacement has no trailing space, so the one usually following a colon is kept: "Night
  // Train: Part Two" becomes "Night Train - Part Two".
  e.register_function("colon", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    return Value(replace_all(t, ":", " -"));
  });
  e.register_function("colon_with", {P::Any, P::Text}, [](CallContext&, Span a) -> Result<Value> {
    TEXT_OR_FAIL(t, a[0]);
    const std::string& with = a[1].as_text();
    // A long replacement multiplies the text; refuse before building it.
    // Each colon gives way to the replacement.
    std::size_t colons = 0;
    for (char c : t) colons += c == ':';
    // Computes the exact result size. For 349525 copies of "x:" with "ab" that is 699050 - 349525
    // + 699050 = 1048575 bytes, which still fits.
    if (t.size() - colons + colons * with.size() > kMaxTextBytes) return fail("text too long");
    return Value(replace_all(t, ":", with));
  });
}

}  // namespace reelwright::format
