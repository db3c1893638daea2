// history.json is outside input (a hand edit, a damaged disk): any text is
// either refused or read into batches that write back to a text which reads
// again to the same batches; its two readers never differ. The history's own writer gives the JSON
// library's very text in both layouts.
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
  return 0;
}
