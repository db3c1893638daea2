#include "application/shell/call_batch.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace reelwright::shell {

std::vector<PageCall> read_call_batch(std::string_view json) {
  std::vector<PageCall> calls;
  nlohmann::json batch = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!batch.is_array()) return calls;
  calls.reserve(batch.size());
  for (auto& entry : batch) {
    if (!entry.is_array() || entry.size() != 3 || !entry[0].is_number_unsigned() || !entry[1].is_string() ||
        !entry[2].is_string())
      continue;
    calls.push_back({entry[0].get<std::uint64_t>(), std::move(entry[1].get_ref<std::string&>()),
                     std::move(entry[2].get_ref<std::string&>())});
  }
  return calls;
}

bool AnswerOutbox::add(std::uint64_t id, bool ok, std::string_view json) {
  std::lock_guard lock(mutex_);
  const bool was_empty = answers_.empty();
  if (!was_empty) answers_ += ',';
  // The answer is a JSON text, and so a script expression as it stands.
  fmt::format_to(std::back_inserter(answers_), "[{},{},{}]", id, ok ? "true" : "false", json);
  return was_empty;
}

std::string AnswerOutbox::take() {
  std::string answers;
  {
    std::lock_guard lock(mutex_);
    answers.swap(answers_);
  }
  if (answers.empty()) return {};
  return fmt::format("window.reelwrightBridge && window.reelwrightBridge.deliver([{}]);", answers);
}

}  // namespace reelwright::shell
