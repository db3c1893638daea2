#include "application/shell/call_batch.h"

#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "core/json/json.h"
#include "core/platform/path_text.h"

namespace reelwright::shell {

namespace {

// A forward-only reader of the batch text. The page's bridge writes it with
// JSON.stringify, and ten thousand calls make megabytes of it, so it is read
// in one pass with no document built.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool done() {
    skip_space();
    return at_ == text_.size();
  }
  bool take(char c) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // One JSON value as it stands in the text, found by its brackets and its
  // strings alone: whoever takes it reads it with a strict reader. The open
  // brackets are kept in a string, not on the call stack, so no nesting
  // depth can exhaust it.
  bool raw_value(std::string& out) {
    skip_space();
    const std::size_t start = at_;
    if (at_ == text_.size()) return false;
    const char first = text_[at_];
    if (first == '"') {
      if (!skip_string()) return false;
    } else if (first == '[' || first == '{') {
      closers_.clear();
      do {
        if (at_ == text_.size()) return false;
        const char c = text_[at_];
        if (c == '"') {
          if (!skip_string()) return false;
          continue;
        }
        if (c == '[') closers_ += ']';
        if (c == '{') closers_ += '}';
        if (c == ']' || c == '}') {
          if (closers_.back() != c) return false;
          closers_.pop_back();
        }
        ++at_;
      } while (!closers_.empty());
    } else {
      while (at_ < text_.size() && text_[at_] != ',' && text_[at_] != ']' && text_[at_] != '}' &&
             !is_space(text_[at_]))
        ++at_;
      if (at_ == start) return false;
    }
    out.assign(text_, start, at_ - start);
    return true;
  }
  bool unsigned_number(std::uint64_t& out) {
    skip_space();
    std::size_t start = at_;
    out = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
      if (at_ - start >= 16) return false;  // the page's ids stay below 2^53
      out = out * 10 + static_cast<std::uint64_t>(text_[at_++] - '0');
    }
    return at_ > start;
  }
  // A JSON string; escapes are decoded, a lone surrogate becomes U+FFFD.
  bool string(std::string& out) {
    if (!take('"')) return false;
    out.clear();
    while (at_ < text_.size()) {
      std::size_t run = at_;
      while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\' &&
             static_cast<unsigned char>(text_[at_]) >= 0x20)
        ++at_;
      out.append(text_, run, at_ - run);
      if (at_ == text_.size() || static_cast<unsigned char>(text_[at_]) < 0x20) return false;
      if (text_[at_++] == '"') return true;
      if (at_ == text_.size()) return false;
      char e = text_[at_++];
      if (auto c = json::simple_escape(e)) {
        out += *c;
        continue;
      }
      switch (e) {
        case 'u': {
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(at_, 2) == "\\u") {
            std::size_t back = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (hex4(low) && low >= 0xDC00 && low <= 0xDFFF)
              cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            else
              at_ = back;
          }
          if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
          append_utf8(out, cp);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

 private:
  // Past one string, escapes and all; false when it never ends or holds a
  // control character.
  bool skip_string() {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\' && at_ < text_.size()) ++at_;
    }
    return false;
  }
  static bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void skip_space() {
    while (at_ < text_.size() && is_space(text_[at_])) ++at_;
  }
  bool hex4(std::uint32_t& out) {
    if (text_.size() - at_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
      char c = text_[at_++];
      out <<= 4;
      if (c >= '0' && c <= '9')
        out |= static_cast<std::uint32_t>(c - '0');
      else if (c >= 'a' && c <= 'f')
        out |= static_cast<std::uint32_t>(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F')
        out |= static_cast<std::uint32_t>(c - 'A' + 10);
      else
        return false;
    }
    return true;
  }
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string closers_;  // of the brackets open in raw_value, innermost last
};

// The length of valid UTF-8 text in UTF-16 units.
std::size_t utf16_length(std::string_view utf8) {
  std::size_t units = 0;
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a sequence starts
    if (byte >= 0xF0) ++units;           // beyond U+FFFF: a surrogate pair
  }
  return units;
}

}  // namespace

std::optional<std::vector<PageCall>> read_call_batch(std::string_view json) {
  std::vector<PageCall> calls;
  Scanner in(json);
  if (!in.take('[')) return std::nullopt;
  if (in.take(']')) return in.done() ? std::optional(calls) : std::nullopt;
  do {
    PageCall call;
    if (!in.take('[') || !in.unsigned_number(call.id) || !in.take(',') || !in.string(call.name) ||
        !in.take(',') || !in.raw_value(call.arguments_json) || !in.take(']'))
      return std::nullopt;
    calls.push_back(std::move(call));
  } while (in.take(','));
  if (!in.take(']') || !in.done()) return std::nullopt;
  return calls;
}

bool AnswerOutbox::add(std::uint64_t id, bool ok, std::string json) {
  // Checked here, on the answering thread, rather than on the main thread
  // at delivery.
  if (!platform::is_valid_utf8(json)) json = platform::utf8_lossy(json);
  const std::string lead = fmt::format("[{},{},", id, ok ? "true" : "false");
  const std::string index = fmt::format("{} {} {}", id, ok ? 1 : 0, utf16_length(json));
  std::lock_guard lock(mutex_);
  const bool was_empty = waiting_.answers.empty();
  if (was_empty) {
    // The first answer becomes the delivery's text itself, framed in place:
    // a listing's answer is megabytes, and the main thread, which hands it
    // over, should not be the one to copy it. The spare room is for the
    // brackets and the framing of the delivery.
    json.reserve(json.size() + lead.size() + 3 + kDeliverySpare);
    json.insert(0, "[" + lead);
    json += ']';
    waiting_.answers = std::move(json);
    waiting_.index = index;
    return true;
  }
  // The value is a JSON text, and so an element of the array as it stands.
  fmt::format_to(std::back_inserter(waiting_.answers), ",{}{}]", lead, json);
  waiting_.index += ',';
  waiting_.index += index;
  return false;
}

AnswerDelivery AnswerOutbox::take() {
  AnswerDelivery taken;
  {
    std::lock_guard lock(mutex_);
    std::swap(taken, waiting_);
  }
  if (!taken.answers.empty()) taken.answers += ']';
  return taken;
}

}  // namespace reelwright::shell
