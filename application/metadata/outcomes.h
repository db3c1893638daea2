// The outcome variants that the TV and movie lookups share, and the two
// batch steps they run alike.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "application/runtime.h"

namespace reelwright::metadata {

// The catalogue answered, but holds nothing for the item.
struct NotFound {
  bool operator==(const NotFound&) const = default;
};

struct LookupFailed {
  std::string error;  // the service error's text, or the batch-wide message
  bool operator==(const LookupFailed&) const = default;
};

// Runs `batch()` as one task on `runtime` and hands its rows to `done` on the
// task's thread. A batch that cannot complete (out of memory or the like)
// hands over an empty list, so the caller always gets its answer.
template <typename Rows, typename Batch>
void spawn_batch(Runtime& runtime, Batch batch, std::function<void(Rows)> done) {
  runtime.spawn([batch = std::move(batch), done = std::move(done)]() mutable {
    Rows rows;
    try {
      rows = batch();
    } catch (...) {
      rows.clear();
    }
    done(std::move(rows));
  });
}

// Every item failed with `message`, in item order, without any request.
template <typename Row, typename Item>
std::vector<Row> fail_all_items(std::vector<Item> items, const std::string& message) {
  std::vector<Row> rows;
  rows.reserve(items.size());
  for (Item& item : items) rows.push_back({std::move(item.id), LookupFailed{message}});
  return rows;
}

}  // namespace reelwright::metadata
