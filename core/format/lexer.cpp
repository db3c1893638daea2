/*
 * Turns script text into tokens on demand, one per call to `next()`. A stack of modes decides how
 * the text is read: with a template on top, `next()` hands over to `template_part()`, otherwise it
 * skips blanks and comments and branches on the next character. The start of a token is recorded
 * before its characters are consumed, and `make()` and `error()` stamp that recorded position on
 * what they return. Helpers report bad input as an Error token, and `next()` then stays on it, so
 * one error ends the reading.
 */
#include "core/format/lexer.h"

#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>

#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

bool is_ident_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// ASCII only, so a letter such as 'é' can stand in strings, templates and comments but not in a
// name. The '\0' that `peek()` gives past the end fails all three tests, which is what stops the
// loops built on them.
bool is_ident_char(char c) { return is_ident_start(c) || is_digit(c); }

// How each token of a fixed spelling is written; error texts name tokens by
// this table. Keywords come first, shortest first, so that `keyword` looks
// only at those of the name's length.
struct Spelling {
  Tok kind;
  std::string_view text;
};

constexpr Spelling kSpellings[] = {
    {Tok::Fn, "fn"},
    {Tok::As, "as"},
    {Tok::In, "in"},
    {Tok::If, "if"},
    {Tok::Let, "let"},
    {Tok::For, "for"},
    {Tok::Loop, "loop"},
    {Tok::Else, "else"},
    {Tok::True, "true"},
    {Tok::Const, "const"},
    {Tok::Throw, "throw"},
    {Tok::Break, "break"},
    {Tok::While, "while"},
    {Tok::False, "false"},
    {Tok::Return, "return"},
    {Tok::Import, "import"},
    {Tok::Switch, "switch"},
    {Tok::Continue, "continue"},
    // punctuation
    {Tok::LParen, "("},
    {Tok::RParen, ")"},
    {Tok::LBracket, "["},
    {Tok::RBracket, "]"},
    {Tok::LBrace, "{"},
    {Tok::RBrace, "}"},
    {Tok::MapOpen, "#{"},
    {Tok::Comma, ","},
    {Tok::Semicolon, ";"},
    {Tok::Colon, ":"},
    {Tok::ColonColon, "::"},
    {Tok::Dot, "."},
    {Tok::DotDot, ".."},
    {Tok::DotDotEq, "..="},
    {Tok::Arrow, "=>"},
    {Tok::Coalesce, "??"},
    {Tok::OrOr, "||"},
    {Tok::AndAnd, "&&"},
    {Tok::Pipe, "|"},
    {Tok::Bang, "!"},
    {Tok::Assign, "="},
    {Tok::EqEq, "=="},
    {Tok::NotEq, "!="},
    {Tok::Lt, "<"},
    {Tok::Le, "<="},
    {Tok::Gt, ">"},
    {Tok::Ge, ">="},
    {Tok::Plus, "+"},
    {Tok::Minus, "-"},
    {Tok::Star, "*"},
    {Tok::Slash, "/"},
    {Tok::Percent, "%"},
    {Tok::StarStar, "**"},
    {Tok::PlusAssign, "+="},
    {Tok::MinusAssign, "-="},
    {Tok::StarAssign, "*="},
    {Tok::SlashAssign, "/="},
    {Tok::PercentAssign, "%="},
    {Tok::TemplateStart, "`"},
    {Tok::TemplateEnd, "`"},
    {Tok::InterpOpen, "${"},
    {Tok::InterpClose, "}"},
};

// The number of keyword rows at the head of `kSpellings`, and the length of the longest one. A new
// keyword must go among those of its own length and raise the count; a longer one than "continue"
// must raise the length too.
constexpr std::size_t kKeywordCount = 18;
constexpr std::size_t kLongestKeyword = 8;

// kKeywordsOfLength[n] .. kKeywordsOfLength[n + 1]: the keywords n letters long.
constexpr auto kKeywordsOfLength = [] {
  // Entry n is the index of the first keyword with at least n letters, or `kKeywordCount` if there
  // is none. Here first[5] is 9 ("const") and first[6] is 14 ("return"), so five-letter words are
  // compared with rows 9 to 13. The two extra slots keep n + 1 a valid index when n is the longest
  // length.
  std::array<std::size_t, kLongestKeyword + 2> first{};
  for (std::size_t n = 0; n <= kLongestKeyword + 1; ++n) {
    std::size_t i = 0;
    while (i < kKeywordCount && kSpellings[i].text.size() < n) ++i;
    first[n] = i;
  }
  return first;
}();

// Checks at compile time what the length index relies on: keyword lengths do not decrease, and the
// boundary between "continue" and "(" falls exactly at `kKeywordCount`. A misplaced row breaks the
// build instead of making a keyword read as a name.
constexpr bool keywords_in_order() {
  for (std::size_t i = 1; i < kKeywordCount; ++i)
    if (kSpellings[i].text.size() < kSpellings[i - 1].text.size()) return false;
  return kSpellings[kKeywordCount - 1].kind == Tok::Continue &&
         kSpellings[kKeywordCount].kind == Tok::LParen;
}
static_assert(keywords_in_order());

Tok keyword(std::string_view w) {
  // Must come before the table lookup, since a longer word would index past the end of
  // `kKeywordsOfLength`.
  if (w.size() > kLongestKeyword) return Tok::Ident;
  for (std::size_t i = kKeywordsOfLength[w.size()]; i < kKeywordsOfLength[w.size() + 1]; ++i) {
    // Byte by byte: most candidates differ in the first letter, and a call
    // to memcmp for each would cost more than the whole comparison.
    std::string_view k = kSpellings[i].text;
    std::size_t at = 0;
    while (at < w.size() && k[at] == w[at]) ++at;
    if (at == w.size()) return kSpellings[i].kind;
  }
  return Tok::Ident;
}

// 99 is above every base in use, so a test such as `digit_value(c) < base` both rejects characters
// that are no digits and picks out the digits of that base.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

std::string shown(char32_t c) {
  std::string s;
  if (c < 0x20 || c == 0x7F)
    s = fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
  else
    append_utf8(s, c);
  return s;
}

}  // namespace

// Returns the first row of that kind. Several kinds may share a spelling, as RBrace and
// InterpClose do with "}", so the table cannot be used the other way round to find a kind from its
// text.
std::string_view token_spelling(Tok kind) {
  for (const Spelling& s : kSpellings)
    if (s.kind == kind) return s.text;
  return {};
}

// The one place where `pos_`, `line_` and `column_` move, which keeps them in step. A column
// counts one decoded character, not one byte, so a two-byte 'é' advances it by 1.
char32_t Lexer::advance() {
  char32_t c = next_scalar(src_, pos_);
  if (c == '\n') {
    ++line_;
    column_ = 1;
  } else {
    ++column_;
  }
  return c;
}

// Uses the position saved at the start of the token, not the current one, so whoever begins a
// token must set `tok_line_` and `tok_column_` first.
Token Lexer::make(Tok kind) const {
  Token t;
  t.kind = kind;
  t.line = tok_line_;
  t.column = tok_column_;
  return t;
}

Token Lexer::error(std::string message) const {
  Token t = make(Tok::Error);
  t.text = std::move(message);
  return t;
}

// Returns false only for a block comment that is never closed, with the error in `err`. Otherwise
// the position is left at the first character of a token or at the end of the text.
bool Lexer::skip_space_and_comments(Token& err) {
  while (pos_ < src_.size()) {
    char c = peek();
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      advance();
    } else if (c == '/' && peek(1) == '/') {
      while (pos_ < src_.size() && peek() != '\n') advance();
    } else if (c == '/' && peek(1) == '*') {
      // Saved here so that an unterminated comment is reported where it opens rather than at the
      // end of the text. `next()` overwrites the pair when the skipping succeeds.
      tok_line_ = line_;
      tok_column_ = column_;
      advance();
      advance();
      int depth = 1;
      while (depth > 0) {
        if (pos_ >= src_.size()) {
          err = error("unterminated comment");
          return false;
        }
        if (peek() == '*' && peek(1) == '/') {
          advance();
          advance();
          --depth;
        } else if (peek() == '/' && peek(1) == '*') {
          advance();
          advance();
          ++depth;
        } else {
          advance();
        }
      }
    } else if (static_cast<unsigned char>(c) >= 0x80) {
      // Decodes through a copy of the position, so a character that is not white space is left
      // unread for `next()` to report.
      std::size_t at = pos_;
      if (!is_white_space(next_scalar(src_, at))) return true;
      advance();
    } else {
      return true;
    }
  }
  return true;
}

Token Lexer::next() {
  if (done_) return last_;
  Token t;
  // Inside a template's text, blanks and comment signs are content, so this test has to come
  // before anything is skipped.
  if (!modes_.empty() && modes_.back() == Mode::Template) {
    t = template_part();
  } else {
    Token err;
    if (!skip_space_and_comments(err)) {
      t = err;
    } else {
      tok_line_ = line_;
      tok_column_ = column_;
      if (pos_ >= src_.size()) {
        // The end of the text with a mode still open means that a "${" was not closed. Template
        // text that runs out is caught in `template_part()`.
        t = modes_.empty() ? make(Tok::End) : error("unterminated template text");
      } else {
        char c = peek();
        // Consumes the characters before making the token; the token still carries its start,
        // because `make()` reads the saved position. In the cases below the longer spelling is
        // tested first, so that "..=" does not come out as ".." and "=".
        auto op = [&](Tok kind, int len) {
          for (int i = 0; i < len; ++i) advance();
          return make(kind);
        };
        if (is_ident_start(c)) {
          std::size_t start = pos_;
          while (is_ident_char(peek())) advance();
          std::string_view word = src_.substr(start, pos_ - start);
          t = make(keyword(word));
          // Set for keywords as well as names. It is a view into the source, so it is valid only
          // as long as the source text is.
          t.lexeme = word;
        } else if (is_digit(c)) {
          t = number();
        } else {
          switch (c) {
            case '"':
              t = quoted('"');
              break;
            case '\'':
              t = quoted('\'');
              break;
            case '`':
              advance();
              modes_.push_back(Mode::Template);
              t = make(Tok::TemplateStart);
              break;
            case '(':
              t = op(Tok::LParen, 1);
              break;
            case ')':
              t = op(Tok::RParen, 1);
              break;
            case '[':
              t = op(Tok::LBracket, 1);
              break;
            case ']':
              t = op(Tok::RBracket, 1);
              break;
            case '{':
              // `interp_braces_` holds one counter for each open "${". Template mode does not get
              // this far, so a non-empty `modes_` has an interpolation on top and `back()` is its
              // counter.
              if (!modes_.empty()) ++interp_braces_.back();
              t = op(Tok::LBrace, 1);
              break;
            case '}':
              // With no inner brace open, this "}" ends the interpolation and uncovers the
              // template below it. In `${ {x} }` the counter goes 0, 1, 0: the first "}" is an
              // RBrace and the second an InterpClose.
              if (!modes_.empty() && interp_braces_.back() == 0) {
                modes_.pop_back();
                interp_braces_.pop_back();
                t = op(Tok::InterpClose, 1);
              } else {
                if (!modes_.empty()) --interp_braces_.back();
                t = op(Tok::RBrace, 1);
              }
              break;
            case '#':
              if (peek(1) == '{') {
                // A map literal closes with a plain "}", so its opening has to be counted like
                // "{"; otherwise the map's end would close the interpolation.
                if (!modes_.empty()) ++interp_braces_.back();
                t = op(Tok::MapOpen, 2);
              } else {
                advance();
                t = error("unexpected character '#'");
              }
              break;
            case ',':
              t = op(Tok::Comma, 1);
              break;
            case ';':
              t = op(Tok::Semicolon, 1);
              break;
            case ':':
              t = peek(1) == ':' ? op(Tok::ColonColon, 2) : op(Tok::Colon, 1);
              break;
            case '.':
              if (peek(1) == '.')
                t = peek(2) == '=' ? op(Tok::DotDotEq, 3) : op(Tok::DotDot, 2);
              else
                t = op(Tok::Dot, 1);
              break;
            case '?':
              if (peek(1) == '?') {
                t = op(Tok::Coalesce, 2);
              } else {
                advance();
                t = error("unexpected character '?'");
              }
              break;
            case '|':
              t = peek(1) == '|' ? op(Tok::OrOr, 2) : op(Tok::Pipe, 1);
              break;
            case '&':
              if (peek(1) == '&') {
                t = op(Tok::AndAnd, 2);
              } else {
                advance();
                t = error("unexpected character '&'");
              }
              break;
            case '!':
              t = peek(1) == '=' ? op(Tok::NotEq, 2) : op(Tok::Bang, 1);
              break;
            case '=':
              t = peek(1) == '='   ? op(Tok::EqEq, 2)
                  : peek(1) == '>' ? op(Tok::Arrow, 2)
                                   : op(Tok::Assign, 1);
              break;
            case '<':
              t = peek(1) == '=' ? op(Tok::Le, 2) : op(Tok::Lt, 1);
              break;
            case '>':
              t = peek(1) == '=' ? op(Tok::Ge, 2) : op(Tok::Gt, 1);
              break;
            case '+':
              t = peek(1) == '=' ? op(Tok::PlusAssign, 2) : op(Tok::Plus, 1);
              break;
            case '-':
              t = peek(1) == '=' ? op(Tok::MinusAssign, 2) : op(Tok::Minus, 1);
              break;
            case '*':
              t = peek(1) == '*'   ? op(Tok::StarStar, 2)
                  : peek(1) == '=' ? op(Tok::StarAssign, 2)
                                   : op(Tok::Star, 1);
              break;
            case '/':
              t = peek(1) == '=' ? op(Tok::SlashAssign, 2) : op(Tok::Slash, 1);
              break;
            case '%':
              t = peek(1) == '=' ? op(Tok::PercentAssign, 2) : op(Tok::Percent, 1);
              break;
            default: {
              // Takes a whole character rather than a byte, so that the message can show one of
              // several bytes intact.
              char32_t u = advance();
              t = error(fmt::format("unexpected character '{}'", shown(u)));
            }
          }
        }
      }
    }
  }
  // Latches the token so that later calls return it again without touching the position or the
  // modes, which an error may have left in the middle of a construct.
  if (t.kind == Tok::End || t.kind == Tok::Error) {
    done_ = true;
    last_ = t;
  }
  return t;
}

// Called at a digit. A sign is not part of the literal, and letters or digits stuck to the end
// make the whole run one invalid literal, so "12ab" is not read as 12 and a name.
Token Lexer::number() {
  std::size_t start = pos_;
  int base = 10;
  // The prefix letters are lower case only. "0X1F" falls through to the decimal branch, which
  // reads 0, meets the X and reports an invalid literal.
  if (peek() == '0' && (peek(1) == 'x' || peek(1) == 'o' || peek(1) == 'b')) {
    base = peek(1) == 'x' ? 16 : peek(1) == 'o' ? 8 : 2;
    advance();
    advance();
    std::uint64_t v = 0;
    bool any = false, overflow = false;
    while (digit_value(peek()) < base || peek() == '_') {
      char c = static_cast<char>(advance());
      if (c == '_') continue;
      any = true;
      std::uint64_t d = static_cast<std::uint64_t>(digit_value(c));
      // Tests before multiplying whether v * base + d would pass 64 bits. The flag is needed
      // because v wraps afterwards and could end up looking like a small, valid number.
      if (v > (UINT64_MAX - d) / static_cast<std::uint64_t>(base)) overflow = true;
      v = v * static_cast<std::uint64_t>(base) + d;
    }
    if (is_ident_char(peek())) {
      while (is_ident_char(peek())) advance();
      return error("invalid number literal");
    }
    // Catches a prefix with no digit after it, such as "0x" or "0x_".
    if (!any) return error("invalid number literal");
    if (overflow || v > static_cast<std::uint64_t>(INT64_MAX))
      return error("integer literal out of range");
    Token t = make(Tok::Int);
    t.int_value = v;
    return t;
  }
  std::string digits;
  while (is_digit(peek()) || peek() == '_') {
    char c = static_cast<char>(advance());
    if (c != '_') digits.push_back(c);
  }
  bool is_float = false;
  // The dot belongs to the number only if a digit follows. "1..5" therefore gives 1, "..", 5, and
  // a method call on an integer such as "1.len()" keeps its dot.
  if (peek() == '.' && is_digit(peek(1))) {
    is_float = true;
    digits.push_back(static_cast<char>(advance()));
    while (is_digit(peek()) || peek() == '_') {
      char c = static_cast<char>(advance());
      if (c != '_') digits.push_back(c);
    }
  }
  // An exponent needs a digit after the "e" and its optional sign. Without one the "e" is left in
  // place and the check below rejects the literal, as with "2e".
  if ((peek() == 'e' || peek() == 'E') &&
      (is_digit(peek(1)) || ((peek(1) == '+' || peek(1) == '-') && is_digit(peek(2))))) {
    is_float = true;
    digits.push_back(static_cast<char>(advance()));
    if (peek() == '+' || peek() == '-') digits.push_back(static_cast<char>(advance()));
    while (is_digit(peek())) digits.push_back(static_cast<char>(advance()));
  }
  if (is_ident_char(peek())) {
    while (is_ident_char(peek())) advance();
    (void)start;
    return error("invalid number literal");
  }
  if (is_float) {
    double d = 0;
    auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec != std::errc() || std::isinf(d)) return error("float literal out of range");
    Token t = make(Tok::Float);
    t.float_value = d;
    return t;
  }
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // One more than INT64_MAX is let through, unlike in the prefixed forms, because the minus sign
  // of the lowest integer is a separate token. 9223372036854775808 passes here and
  // 9223372036854775809 does not.
  if (ec != std::errc() || v > static_cast<std::uint64_t>(INT64_MAX) + 1)
    return error("integer literal out of range");
  Token t = make(Tok::Int);
  t.int_value = v;
  return t;
}

// Appends the decoded character to `out` and returns true, or fills `err` and returns false. The
// error carries the start of the enclosing literal, not the place of the backslash.
bool Lexer::escape(std::string& out, Token& err) {
  // At the backslash.
  advance();
  if (pos_ >= src_.size()) {
    err = error("unterminated string");
    return false;
  }
  char c = static_cast<char>(advance());
  switch (c) {
    case '\\':
      out.push_back('\\');
      return true;
    case '"':
      out.push_back('"');
      return true;
    case '\'':
      out.push_back('\'');
      return true;
    case 'n':
      out.push_back('\n');
      return true;
    case 't':
      out.push_back('\t');
      return true;
    case 'r':
      out.push_back('\r');
      return true;
    case '0':
      out.push_back('\0');
      return true;
    case 'x': {
      int hi = digit_value(peek()), lo = hi < 16 ? digit_value(peek(1)) : 99;
      if (hi >= 16 || lo >= 16) {
        err = error("invalid escape \\x: two hex digits expected");
        return false;
      }
      advance();
      advance();
      // The two digits give a code point, not a raw byte, so the text stays UTF-8: \xE9 is 14 * 16
      // + 9 = 233, the letter 'é', stored as two bytes.
      append_utf8(out, static_cast<char32_t>(hi * 16 + lo));
      return true;
    }
    case 'u': {
      if (peek() != '{') {
        err = error("invalid escape \\u: expected '{'");
        return false;
      }
      advance();
      std::uint32_t v = 0;
      int n = 0;
      // Stops after six digits, which also keeps v well inside 32 bits. A seventh digit is then
      // found where "}" is due and fails the check below.
      while (digit_value(peek()) < 16 && n < 6) {
        v = v * 16 + static_cast<std::uint32_t>(digit_value(static_cast<char>(advance())));
        ++n;
      }
      // Surrogates (D800 to DFFF) and values above 10FFFF are no Unicode characters and have no
      // UTF-8 form, so they are refused before encoding.
      if (n == 0 || peek() != '}' || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
        err = error("invalid escape \\u{...}");
        return false;
      }
      advance();
      append_utf8(out, v);
      return true;
    }
    default:
      err = error(fmt::format("unknown escape '\\{}'", shown(static_cast<unsigned char>(c))));
      return false;
  }
}

// Reads both strings and character literals, which share their escapes. A line break inside the
// quotes is taken as part of the text.
Token Lexer::quoted(char quote) {
  advance();
  std::string text;
  while (true) {
    if (pos_ >= src_.size())
      return error(quote == '"' ? "unterminated string" : "unterminated character");
    char c = peek();
    if (c == quote) {
      advance();
      break;
    }
    if (c == '\\') {
      Token err;
      if (!escape(text, err)) return err;
    } else {
      append_utf8(text, advance());
    }
  }
  if (quote == '"') {
    Token t = make(Tok::String);
    t.text = std::move(text);
    return t;
  }
  // Counts characters after the escapes are decoded, so 'é' and '\n' each pass as one although
  // their byte lengths differ.
  if (text.empty() || scalar_count(text) != 1)
    return error("a character literal holds exactly one character");
  Token t = make(Tok::Char);
  t.text = std::move(text);
  return t;
}

// Returns one piece per call: the closing backquote, a "${", or the run of text up to either. Each
// call sets the token start itself, because `next()` does so only for code.
Token Lexer::template_part() {
  tok_line_ = line_;
  tok_column_ = column_;
  if (pos_ >= src_.size()) return error("unterminated template text");
  if (peek() == '`') {
    advance();
    modes_.pop_back();
    return make(Tok::TemplateEnd);
  }
  if (peek() == '$' && peek(1) == '{') {
    advance();
    advance();
    // Puts `next()` back to reading code until the matching "}". The mode and its brace counter
    // are pushed together and must be popped together.
    modes_.push_back(Mode::Interp);
    interp_braces_.push_back(0);
    return make(Tok::InterpOpen);
  }
  std::string text;
  // The checks above guarantee at least one character, so no empty TemplateText is produced. A
  // backslash has no special meaning here, and a "$" without "{" is plain text. If the source ends
  // first, the text is returned and the next call reports the error.
  while (pos_ < src_.size() && peek() != '`' && !(peek() == '$' && peek(1) == '{'))
    append_utf8(text, advance());
  Token t = make(Tok::TemplateText);
  t.text = std::move(text);
  return t;
}

}  // namespace reelwright::format
