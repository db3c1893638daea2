#include "application/shell/answer_outbox.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>
#include <utility>
#include <vector>

#include "application/shell/delivery_arguments.h"
#include "core/platform/path_text.h"

namespace reelwright::shell {
namespace {

// Where the elements of the array that `cuts` cut begin in `json`: past the
// answer's opening bracket (an array), or past the bracket of its last member
// (an object's), which is then the first cut; 0 unless the rest are commas
// inside that array, in order, at least one. They come from the answer's own
// writer; a text changed after it wrote them goes whole rather than cut at
// the wrong places.
std::size_t elements_start(std::string_view json, const commands::AnswerCuts& cuts) {
  if (json.size() < 2 || cuts.empty()) return 0;
  auto cut = cuts.begin();
  std::size_t after = 1;
  std::size_t end = json.size() - 1;  // the array's closing bracket
  if (json.front() == '{' && json.back() == '}') {
    end = json.size() - 2;
    if (*cut == 0 || *cut >= end || json[*cut] != '[' || json[end] != ']') return 0;
    after = *cut++ + 1;
  } else if (json.front() != '[' || json.back() != ']') {
    return 0;
  }
  const std::size_t start = after;
  if (cut == cuts.end()) return 0;
  for (; cut != cuts.end(); ++cut) {
    if (*cut <= after || *cut >= end || json[*cut] != ',') return 0;
    after = *cut + 1;
  }
  return start;
}

}  // namespace

bool fit_for_delivery(std::string& json) {
  const std::size_t size = json.size();
  if (!platform::is_valid_utf8(json)) json = platform::utf8_lossy(json);
  // Answers are written compact, with no line feed: one search finds none.
  char* const end = json.data() + json.size();
  for (char* at = json.data(); (at = static_cast<char*>(std::memchr(at, '\n', end - at)));)
    *at++ = '\r';
  return json.size() == size;
}

void DeliveryWriter::add_index(std::uint64_t id, bool ok) {
  std::string& index = texts.index;
  if (!index.empty()) index += ',';
  // The calls of a batch mostly answer in their order: their entries then
  // need no id of their own.
  if (id != previous_id + 1) {
    // The ids stay below 2^53, so their difference is that of the integers.
    char digits[24];
    const auto step = static_cast<std::int64_t>(id - previous_id);
    const auto end = std::to_chars(digits, digits + sizeof digits, step).ptr;
    index.append(digits, end);
    index += ' ';
  }
  previous_id = id;
  index += ok ? '1' : '0';
}

void DeliveryWriter::add(std::uint64_t id, bool ok, std::string_view json) {
  // The value is a JSON text, and so an element of the array as it stands;
  // the line feed after its comma starts the next one's line.
  if (texts.answers.empty())
    texts.answers += '[';
  else
    texts.answers += ",\n";
  texts.answers += json;
  add_index(id, ok);
}

void DeliveryWriter::clear() {
  texts.answers.clear();
  texts.index.clear();
  texts.pieces.clear();
  previous_id = 0;
}

bool AnswerOutbox::add(std::uint64_t id, bool ok, std::string json, commands::AnswerCuts cuts) {
  // Made to fit here, on the answering thread, rather than on the main
  // thread at delivery.
  if (!fit_for_delivery(json)) cuts.clear();
  // Cut here too: the pieces are written out in their final form, so the
  // main thread copies none of them.
  std::vector<AnswerPiece> pieces;
  if (const std::size_t start = elements_start(json, cuts); start > 0) {
    std::vector<TextSpan> spans;
    std::size_t from = start;
    for (const std::size_t cut : cuts) {
      if (cut < start) continue;  // an object's bracket
      spans.push_back({from, cut - from});
      from = cut + 1;
    }
    // The last part, the answer with only the elements after the last cut
    // (the page puts the pieces' ahead of them), in memory of its own: it
    // joins the other answers.
    std::string last;
    // (Its own text and the delivery's bracket, as for any first answer.)
    last.reserve(start + (json.size() - from) + 1 + kDeliverySpare);
    last.append(json, 0, start);
    last.append(json, from);
    // The pieces are framed where they lie, in the answer's own memory:
    // fresh memory for megabytes costs more in page faults than the copy
    // itself.
    frame_pieces(json, id, spans);
    auto buffer = std::make_shared<const std::string>(std::move(json));
    for (const TextSpan& span : spans) pieces.push_back({buffer, span.offset, span.size});
    json = std::move(last);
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
    waiting_.add_index(id, ok);
    json.reserve(1 + json.size() + 1 + kDeliverySpare);
    json.insert(json.begin(), '[');
    waiting_.texts.answers = std::move(json);
    return true;
  }
  waiting_.add(id, ok, json);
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

}  // namespace reelwright::shell
