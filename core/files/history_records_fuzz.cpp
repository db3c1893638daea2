// history.json is outside input (a hand edit, a damaged disk): any text is
// either refused or read into batches that write back to a text which reads
// again to the same batches; its two readers never differ. The history's own writer gives the JSON
// library's very text in both layouts, and so does a batch written in front
// of the others' text copied as it stands.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/files/history_records.h"
#include "core/json/json_text.h"
#include "core/platform/path_text.h"

namespace {

using reelwright::files::HistoryBatch;

bool same(const std::vector<HistoryBatch>& a, const std::vector<HistoryBatch>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!reelwright::files::same_batch(a[i], b[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The fast reader of the written shape answers only as the field tables do.
  const auto fields = reelwright::files::parse_history_by_fields(text);
  if (const auto shape = reelwright::files::parse_history_shape(text))
    if (!fields || !same(*shape, *fields)) std::abort();
  const auto batches = reelwright::files::parse_history(text);
  // The store reads only valid UTF-8; other text would be written back changed.
  if (!batches || !reelwright::platform::is_valid_utf8(text)) return 0;
  using reelwright::files::history_text;
  using reelwright::files::HistoryLayout;
  const auto tree = reelwright::files::to_json(*batches);
  const std::string written = reelwright::json::store_text(tree);
  if (history_text(*batches, HistoryLayout::Store) != written) std::abort();
  if (history_text(*batches, HistoryLayout::Compact) != reelwright::json::compact_text(tree))
    std::abort();
  const auto again = reelwright::files::parse_history(written);
  if (!again || !same(*batches, *again)) std::abort();
  // The newest batch put in front of the others' text, copied as it stands,
  // is the whole text of the batches the limit keeps.
  if (!batches->empty()) {
    const std::vector<HistoryBatch> older(batches->begin() + 1, batches->end());
    std::string stored, in_front;
    const auto append = [](std::string& to) {
      return [&to](std::string_view piece) {
        to.append(piece);
        return true;
      };
    };
    const auto spans = reelwright::files::write_history_text(older, HistoryLayout::Store,
                                                             std::size_t(-1), append(stored));
    if (!spans || stored != history_text(older, HistoryLayout::Store)) std::abort();
    const auto copied = reelwright::files::write_history_text_before(
        batches->front(), *spans, std::size_t(-1), append(in_front),
        [&](std::uint64_t begin, std::uint64_t end) {
          in_front.append(stored, begin, end - begin);
          return true;
        });
    auto kept = *batches;
    reelwright::files::keep_newest(kept);
    if (!copied || in_front != history_text(kept, HistoryLayout::Store)) std::abort();
  }
  return 0;
}
