// Tokens of the naming expression language.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reelwright::format {

enum class Tok : std::uint8_t {
  End,
  Error,
  Int,
  Float,
  String,
  Char,
  Ident,
  // keywords
  Let,
  Const,
  Fn,
  Return,
  Throw,
  Break,
  Continue,
  Import,
  As,
  While,
  Loop,
  For,
  In,
  If,
  Else,
  Switch,
  True,
  False,
  // punctuation
  LParen,
  RParen,
  LBracket,
  RBracket,
  LBrace,
  RBrace,
  MapOpen,  // #{
  Comma,
  Semicolon,
  Colon,
  ColonColon,
  Dot,
  DotDot,
  DotDotEq,
  Arrow,  // =>
  Coalesce,
  OrOr,
  AndAnd,
  Pipe,
  Bang,
  Assign,
  EqEq,
  NotEq,
  Lt,
  Le,
  Gt,
  Ge,
  Plus,
  Minus,
  Star,
  Slash,
  Percent,
  StarStar,
  PlusAssign,
  MinusAssign,
  StarAssign,
  SlashAssign,
  PercentAssign,
  // `text ${expr} text`
  TemplateStart,
  TemplateText,
  InterpOpen,
  InterpClose,
  TemplateEnd,
};

struct Token {
  Tok kind = Tok::End;
  std::uint32_t line = 1;
  std::uint32_t column = 1;
  std::string_view lexeme;      // identifiers: the name, a view into the source
  std::string text;             // strings, template text, character; Error: the message
  std::uint64_t int_value = 0;  // Int: up to 2^63, so that -9223372036854775808 reads
  double float_value = 0;
};

// How a token of this kind is written ("let", "+=", "#{", "${"); empty for
// the kinds without a fixed spelling (numbers, strings, characters, names,
// template text, the end, an error).
[[nodiscard]] std::string_view token_spelling(Tok kind);

// Reads tokens one at a time from a script text, which must outlive it.
class Lexer {
 public:
  explicit Lexer(std::string_view source) : src_(source) {}

  // The next token; Tok::Error (with the message in `text`) and Tok::End are
  // returned again by every later call.
  [[nodiscard]] Token next();

 private:
  enum class Mode : std::uint8_t { Code, Template, Interp };

  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < src_.size() ? src_[pos_ + ahead] : '\0';
  }
  char32_t advance();
  bool skip_space_and_comments(Token& error);
  Token make(Tok kind) const;
  Token error(std::string message) const;
  Token number();
  Token quoted(char quote);
  Token template_part();
  bool escape(std::string& out, Token& err);

  std::string_view src_;
  std::size_t pos_ = 0;
  std::uint32_t line_ = 1, column_ = 1;
  std::uint32_t tok_line_ = 1, tok_column_ = 1;
  std::vector<Mode> modes_;
  std::vector<int> interp_braces_;
  bool done_ = false;
  Token last_;
};

}  // namespace reelwright::format
