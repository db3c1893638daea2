// A pull reader over one JSON text, for answers too large to hold as a tree:
// the caller takes out the values it wants and skips the rest, and memory
// stays at what it takes out. Every byte is checked as strictly as parse()
// checks it, skipped values included: a byte-order mark, invalid UTF-8, a
// lone surrogate escape, a control character in a string, a malformed
// number, nesting past the depth limit and anything but white space after
// the value are all failures.
//
// One reader per text and thread; the text must outlive it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"
#include "core/json/json_kind.h"

namespace reelwright::json {

// A number as written: `literal` points into the text.
struct NumberLiteral {
  std::string_view literal;
  // Neither a fraction nor an exponent.
  bool integer = false;
};

class Reader {
 public:
  explicit Reader(std::string_view text, std::size_t max_depth = ParseOptions{}.max_depth);

  // The kind of the next value, white space before it skipped; a failure at
  // the end of the text or where no value starts.
  [[nodiscard]] Result<Kind> peek();

  // Each reads the next value, which must be of its kind.
  [[nodiscard]] Status null();
  [[nodiscard]] Result<bool> boolean();
  [[nodiscard]] Result<NumberLiteral> number();
  [[nodiscard]] Result<std::string> string();
  // The next value, whatever it is, checked whole and dropped.
  [[nodiscard]] Status skip();

  // An object: begin_object, then next_member until it gives false (the
  // closing brace); after each true, exactly one value must be read or
  // skipped. `key` receives the member's key.
  [[nodiscard]] Status begin_object();
  [[nodiscard]] Result<bool> next_member(std::string& key);
  // An array: begin_array, then next_item until it gives false; after each
  // true, exactly one value must be read or skipped.
  [[nodiscard]] Status begin_array();
  [[nodiscard]] Result<bool> next_item();

  // After the one value: only white space may follow.
  [[nodiscard]] Status finish();

  // How far into the text the reader has read: nothing before it is looked
  // at again, but for a failure's line and column.
  [[nodiscard]] std::size_t offset() const { return at_; }

 private:
  std::unexpected<std::string> error(std::string_view what) const;
  void skip_ws();
  [[nodiscard]] Status literal(std::string_view word);
  [[nodiscard]] Status enter(char open);
  [[nodiscard]] Result<bool> next(char close, std::string_view eof);
  [[nodiscard]] Status scan_string(std::string* out);
  [[nodiscard]] Status hex4(unsigned& out);

  std::string_view s_;
  std::size_t max_depth_;
  std::size_t at_ = 0;
  struct Open {
    char close;    // ']' or '}'
    bool started;  // a first element has been read
  };
  std::vector<Open> open_;
};

}  // namespace reelwright::json
