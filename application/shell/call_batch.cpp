#include "application/shell/call_batch.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "application/commands/dispatcher.h"
#include "application/shell/delivery_arguments.h"
#include "core/json/json.h"
#include "core/platform/path_text.h"

namespace reelwright::shell {

namespace {

// Bytes that end a run the scanner skips: inside a value, what opens or
// closes a string or a bracket; inside a string, its end, an escape or a
// control character. Every other byte is passed over at one test each.
struct Stops {
  bool value[256] = {};
  bool element[256] = {};  // the value's and a comma: between an array's elements
  bool string[256] = {};
  constexpr Stops() {
    for (char c : {'"', '[', ']', '{', '}'}) value[static_cast<unsigned char>(c)] = true;
    for (int c = 0; c < 256; ++c) element[c] = value[c];
    element[static_cast<unsigned char>(',')] = true;
    for (int c = 0; c < 0x20; ++c) string[c] = true;
    string[static_cast<unsigned char>('"')] = true;
    string[static_cast<unsigned char>('\\')] = true;
  }
};
constexpr Stops kStops;

constexpr std::uint64_t kHigh = 0x8080808080808080ULL;  // the top bit of each byte

// The first byte from `at` on that is a quote, a backslash or a control
// character. The strings of a batch are short (keys, names, a file's
// bindings): a table lookup a byte beats wider steps here.
std::size_t string_stop(std::string_view text, std::size_t at) {
  while (at < text.size() && !kStops.string[static_cast<unsigned char>(text[at])]) ++at;
  return at;
}

bool is_space(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The same stop, eight bytes a step, for the strings of a large answer: a
// listing's are paths, dozens of bytes long. In each word, a byte that is a
// quote, a backslash or below 0x20 gets its top bit set; a byte above such a
// one may too, by the borrow, so the lowest flag is the first stop.
std::size_t string_stop_wide(std::string_view text, std::size_t at) {
  static_assert(std::endian::native == std::endian::little);
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  while (at + 8 <= text.size()) {
    std::uint64_t w;
    std::memcpy(&w, text.data() + at, 8);
    const std::uint64_t quote = w ^ (kOnes * '"');
    const std::uint64_t backslash = w ^ (kOnes * '\\');
    const std::uint64_t found = (((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                 ((w - kOnes * 0x20) & ~w)) &
                                kHigh;
    if (found) return at + static_cast<std::size_t>(std::countr_zero(found) >> 3);
    at += 8;
  }
  return string_stop(text, at);
}

// Past the string whose opening quote is at `at`, escapes and all; npos when
// it never ends or holds a control character.
template <std::size_t (*kStop)(std::string_view, std::size_t)>
std::size_t past_string(std::string_view text, std::size_t at) {
  ++at;  // the opening quote
  while (at < text.size()) {
    at = kStop(text, at);
    if (at == text.size()) break;
    const char c = text[at++];
    if (c == '"') return at;
    if (static_cast<unsigned char>(c) < 0x20) break;
    if (c == '\\' && at < text.size()) ++at;
  }
  return std::string_view::npos;
}

// Whether the elements on both sides of the comma at `at` hold something:
// `[1,,2]` cut between its commas would read as two good pieces.
bool between_elements(std::string_view text, std::size_t at) {
  std::size_t before = at;
  while (before > 0 && is_space(text[before - 1])) --before;
  std::size_t after = at + 1;
  while (after < text.size() && is_space(text[after])) ++after;
  return before > 0 && text[before - 1] != '[' && text[before - 1] != ',' && after < text.size() &&
         text[after] != ']' && text[after] != ',';
}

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
  bool raw_value(std::string_view& out) {
    skip_space();
    const std::size_t start = at_;
    if (at_ == text_.size()) return false;
    const char first = text_[at_];
    if (first == '"') {
      if (!skip_string()) return false;
    } else if (first == '[' || first == '{') {
      closers_.clear();
      do {
        while (at_ < text_.size() && !kStops.value[static_cast<unsigned char>(text_[at_])]) ++at_;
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
    out = text_.substr(start, at_ - start);
    return true;
  }
  // A JSON string as a view into the text when it holds no escape (a
  // command's name always), else decoded into a string of `store`.
  bool string_view(std::string_view& out, std::deque<std::string>& store) {
    skip_space();
    if (at_ == text_.size() || text_[at_] != '"') return false;
    const std::size_t end = string_stop(text_, at_ + 1);
    if (end < text_.size() && text_[end] == '"') {
      out = text_.substr(at_ + 1, end - at_ - 1);
      at_ = end + 1;
      return true;
    }
    std::string& decoded = store.emplace_back();
    if (!string(decoded)) return false;
    out = decoded;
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
      at_ = string_stop(text_, at_);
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
  // Past one string; false when it never ends or holds a control character.
  bool skip_string() {
    at_ = past_string<string_stop>(text_, at_);
    if (at_ != std::string_view::npos) return true;
    at_ = text_.size();
    return false;
  }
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
  // ASCII, as names mostly are: a unit a byte.
  while (units + 8 <= utf8.size()) {
    std::uint64_t w;
    std::memcpy(&w, utf8.data() + units, 8);
    if (w & kHigh) break;
    units += 8;
  }
  utf8.remove_prefix(units);
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // a sequence starts
    if (byte >= 0xF0) ++units;           // beyond U+FFFF: a surrogate pair
  }
  return units;
}

// An answer's entry in the index: `json` is valid UTF-8.
void append_index(DeliveryWriter& to, std::uint64_t id, bool ok, std::string_view json) {
  std::string& index = to.texts.index;
  char digits[24];
  if (!index.empty()) index += ',';
  // The calls of a batch mostly answer in their order: their entries then
  // need no id of their own.
  if (id != to.previous_id + 1) {
    // The ids stay below 2^53, so their difference is that of the integers.
    const auto step = static_cast<std::int64_t>(id - to.previous_id);
    const auto step_end = std::to_chars(digits, digits + sizeof digits, step).ptr;
    index.append(digits, step_end);
    index += ' ';
  }
  to.previous_id = id;
  index += ok ? "1 " : "0 ";
  const auto length_end = std::to_chars(digits, digits + sizeof digits, utf16_length(json)).ptr;
  index.append(digits, length_end);
}

// One answer onto the texts of a delivery: `json` is valid UTF-8.
void append_answer(DeliveryWriter& to, std::uint64_t id, bool ok, std::string_view json) {
  // The value is a JSON text, and so an element of the array as it stands.
  to.texts.answers += to.texts.answers.empty() ? '[' : ',';
  to.texts.answers += json;
  append_index(to, id, ok, json);
}

}  // namespace

bool read_call_batch(std::string_view json, CallBatch& batch) {
  batch.calls_.clear();
  batch.decoded_names_.clear();
  Scanner in(json);
  auto refuse = [&] {
    batch.calls_.clear();
    return false;
  };
  std::uint64_t id = 0;
  if (!in.take('[') || !in.unsigned_number(id)) return refuse();
  while (in.take(',')) {
    std::string_view name;
    // A run names at least one call.
    if (!in.take('[') || !in.string_view(name, batch.decoded_names_) || !in.take(','))
      return refuse();
    do {
      PageCall& call = batch.calls_.emplace_back();
      call.id = id++;
      call.name = name;
      if (!in.raw_value(call.arguments_json)) return refuse();
    } while (in.take(','));
    if (!in.take(']')) return refuse();
  }
  if (!in.take(']') || !in.done()) return refuse();
  return true;
}

std::vector<std::size_t> array_piece_cuts(std::string_view json, std::size_t piece_size) {
  const std::size_t n = json.size();
  std::size_t at = 0;
  while (at < n && is_space(json[at])) ++at;
  if (at == n || json[at] != '[') return {};
  ++at;
  std::vector<std::size_t> cuts;
  std::size_t due = at + piece_size;  // the next cut is the first comma from here on
  // The open brackets, innermost last, kept apart from the call stack so
  // that no nesting depth can exhaust it.
  std::string closers = "]";
  while (!closers.empty()) {
    // Only the array's own commas are cuts; inside its elements they are
    // passed over with the rest.
    const bool* stops = closers.size() == 1 ? kStops.element : kStops.value;
    while (at < n && !stops[static_cast<unsigned char>(json[at])]) ++at;
    if (at == n) return {};
    const char c = json[at];
    if (c == '"') {
      at = past_string<string_stop_wide>(json, at);
      if (at == std::string_view::npos) return {};
      continue;
    }
    if (c == ',') {
      if (at >= due) {
        if (!between_elements(json, at)) return {};
        cuts.push_back(at);
        due = at + 1 + piece_size;
      }
    } else if (c == '[') {
      closers += ']';
    } else if (c == '{') {
      closers += '}';
    } else {
      if (closers.back() != c) return {};
      closers.pop_back();
    }
    ++at;
  }
  while (at < n && is_space(json[at])) ++at;
  if (at != n) return {};
  return cuts;
}

bool AnswerOutbox::add(std::uint64_t id, bool ok, std::string json) {
  // Checked here, on the answering thread, rather than on the main thread
  // at delivery.
  if (!platform::is_valid_utf8(json)) json = platform::utf8_lossy(json);
  // Cut here too: the pieces are written out in their final form, so the
  // main thread copies none of them.
  std::vector<AnswerPiece> pieces;
  if (json.size() > kPieceSize) {
    const std::vector<std::size_t> cuts = array_piece_cuts(json, kPieceSize);
    if (!cuts.empty()) {
      std::vector<TextSpan> spans;
      std::size_t from = json.find('[') + 1;
      for (const std::size_t cut : cuts) {
        spans.push_back({from, cut - from});
        from = cut + 1;
      }
      // The last part, an array of the elements after the last cut, in
      // memory of its own: it joins the other answers.
      std::string last;
      // (Its own bracket and the delivery's, as for any first answer.)
      last.reserve(2 + (json.size() - from) + 1 + kDeliverySpare);
      last += '[';
      last.append(json, from);
      // The pieces are framed where they lie, in the answer's own memory:
      // fresh memory for megabytes costs more in page faults than the
      // copy itself.
      frame_pieces(json, id, spans);
      auto buffer = std::make_shared<const std::string>(std::move(json));
      for (const TextSpan& span : spans) pieces.push_back({buffer, span.offset, span.size});
      json = std::move(last);
    }
  }
  std::lock_guard lock(mutex_);
  // A call's pieces and its last part go in together, so one take has all
  // of them, the pieces first.
  std::vector<AnswerPiece>& waiting_pieces = waiting_.texts.pieces;
  if (waiting_pieces.empty())
    waiting_pieces = std::move(pieces);
  else
    std::move(pieces.begin(), pieces.end(), std::back_inserter(waiting_pieces));
  const bool was_empty = waiting_.texts.answers.empty();
  if (was_empty) {
    // The first answer becomes the delivery's text itself, bracketed where
    // it lies (a listing's text is made with room to spare, so this moves
    // it and takes no fresh memory): a listing's answer is megabytes, and
    // the main thread, which hands it over, should not be the one to copy
    // it. The spare room is for the closing bracket and the framing of the
    // delivery.
    append_index(waiting_, id, ok, json);
    json.reserve(1 + json.size() + 1 + kDeliverySpare);
    json.insert(json.begin(), '[');
    waiting_.texts.answers = std::move(json);
    return true;
  }
  append_answer(waiting_, id, ok, json);
  return false;
}

AnswerDelivery AnswerOutbox::take() {
  DeliveryWriter taken;
  {
    std::lock_guard lock(mutex_);
    std::swap(taken, waiting_);
  }
  if (!taken.texts.answers.empty()) taken.texts.answers += ']';
  return std::move(taken.texts);
}

namespace {

// A stray exception becomes the call's rejection instead of unwinding into
// the window's main loop.
template <typename Work>
void guarded(const commands::Reply& reply, const Work& work) {
  try {
    work();
  } catch (const std::exception& e) {
    reply.reject_message(fmt::format("internal error: {}", e.what()));
  } catch (...) {
    reply.reject_message("internal error");
  }
}

// Storage a batch grows is kept for the next batch, up to this much: the
// preview's batches come back every keystroke, a rare large one does not.
constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;

void drop_if_large(std::string& text) {
  if (text.capacity() > kKeptCapacity) std::string().swap(text);
}

}  // namespace

PageCalls::PageCalls(Options options) : options_(std::move(options)) {
  work_.call.app = options_.app;
}

// A call answers with its batch's reply when it answers at once; otherwise
// into the late answers, where the first of a main-loop turn arranges the
// delivery of all of them.
commands::Reply PageCalls::reply_for(std::uint64_t id) {
  return commands::Reply([this, id](bool ok, std::string json) {
    // Only the main thread reads `replying_`: it alone sets it.
    if (std::this_thread::get_id() == main_thread_ && replying_) {
      if (!platform::is_valid_utf8(json)) json = platform::utf8_lossy(json);
      append_answer(*replying_, id, ok, json);
      return;
    }
    if (late_.add(id, ok, std::move(json)) && options_.on_late_answer) options_.on_late_answer();
  });
}

void PageCalls::dispatch(const PageCall& page_call, Work& work, const commands::Reply& reply) {
  const std::string_view name = page_call.name;
  if (name.find(':') != std::string_view::npos) {
    const auto& granted = options_.permissions;
    if (std::find(granted.begin(), granted.end(), name) == granted.end()) {
      reply.reject_message(fmt::format("shell operation {} is not allowed", name));
      return;
    }
    // Listening is kept by the bridge in the page; the shell reports drag
    // events to it whether or not anyone listens.
    reply.resolve("null");
    return;
  }
  // The batch's one call record, its strings' storage reused call after
  // call; a synchronous command runs on it as it is, an asynchronous one's
  // task takes a copy.
  commands::CommandCall& call = work.call;
  call.name.assign(name);
  call.arguments_json.assign(page_call.arguments_json);
  if (options_.test_commands && options_.test_commands(call.name, call.arguments_json, reply))
    return;
  call.reply = reply;
  if (!commands::invoke_handler(std::as_const(call)))
    reply.reject_message(fmt::format("command {} not found", name));
}

void PageCalls::run_batch(std::string_view batch_text, Work& work, const commands::Reply& outcome) {
  // Refused, the batch fails every call in it in the page; taken as a batch
  // of no calls, its calls would wait for answers forever.
  if (!read_call_batch(batch_text, work.batch)) {
    outcome.reject_message("the batch of calls could not be read");
    return;
  }
  for (const PageCall& page_call : work.batch.calls()) {
    commands::Reply answer = reply_for(page_call.id);
    guarded(answer, [&] { dispatch(page_call, work, answer); });
    work.call.reply = work.idle;
  }
}

const std::string& PageCalls::answer_batch(std::string_view batch_text, bool from_own_page) {
  // The batch's own answer is known before this returns; the calls' answers
  // go with it or, given later, through the late answers.
  bool ok = true;
  std::string outcome = "null";
  commands::Reply reply([&ok, &outcome](bool answered_ok, std::string json) {
    ok = answered_ok;
    outcome = std::move(json);
  });
  // A batch that arrives while another one's calls run (a command that ran
  // the main loop) works apart from it.
  Work nested;
  Work& work = replying_ ? nested : work_;
  if (&work == &nested) nested.call.app = options_.app;
  work.at_once.texts.answers.clear();
  work.at_once.texts.index.clear();
  work.at_once.previous_id = 0;
  DeliveryWriter* outer = std::exchange(replying_, &work.at_once);
  guarded(reply, [&] {
    if (!from_own_page) {
      reply.reject_message("calls are accepted only from the application's own page");
      return;
    }
    run_batch(batch_text, work, reply);
  });
  replying_ = outer;

  // Written after every call has run, so a nested batch's reply, taken by
  // then, is not overwritten under its reader.
  const AnswerDelivery& answered = work.at_once.texts;
  drop_if_large(reply_);
  reply_.clear();
  reply_ += ok ? "[true," : "[false,";
  reply_ += outcome;
  reply_ += ']';
  if (!answered.answers.empty()) {
    reply_ += '\n';
    reply_ += answered.index;
    reply_ += '\n';
    reply_ += answered.answers;
    reply_ += ']';
  }
  drop_if_large(work.at_once.texts.answers);
  drop_if_large(work.at_once.texts.index);
  drop_if_large(work.call.arguments_json);
  if (work.batch.calls().capacity() * sizeof(PageCall) > kKeptCapacity) work.batch = CallBatch();
  return reply_;
}

}  // namespace reelwright::shell
