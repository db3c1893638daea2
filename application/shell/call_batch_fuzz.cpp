// Any bytes: a batch the reader takes holds calls numbered on by one, each
// with a line of its own, and written out again in the bridge's frame from
// what was read, it reads back as the same calls.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "application/shell/call_batch.h"
#include "core/json/json_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace reelwright;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  shell::CallBatch batch;
  if (!read_call_batch(text, batch)) {
    if (!batch.calls().empty()) __builtin_trap();
    return 0;
  }
  const std::vector<shell::PageCall> calls = batch.calls();
  if (calls.empty()) return 0;
  std::string again = std::to_string(calls.front().id) + "\n";
  for (std::size_t k = 0; k < calls.size(); ++k) {
    const shell::PageCall& call = calls[k];
    if (call.id != calls.front().id + k) __builtin_trap();
    if (call.arguments_json.empty() || call.arguments_json.find('\n') != std::string_view::npos ||
        call.arguments_json.front() == '>')
      __builtin_trap();
    if (k == 0 || call.name.data() != calls[k - 1].name.data())
      again += ">" + json::string_text(call.name) + "\n";
    again.append(call.arguments_json);
    again += '\n';
  }
  // The names as decoded and the arguments as they stood, both copied: the
  // batch's views go with the next read.
  std::vector<std::string> names, arguments;
  for (const shell::PageCall& call : calls) {
    names.emplace_back(call.name);
    arguments.emplace_back(call.arguments_json);
  }
  const std::uint64_t first = calls.front().id;
  if (!read_call_batch(again, batch) || batch.calls().size() != names.size()) __builtin_trap();
  for (std::size_t k = 0; k < names.size(); ++k) {
    const shell::PageCall& call = batch.calls()[k];
    if (call.id != first + k || call.name != names[k] || call.arguments_json != arguments[k])
      __builtin_trap();
  }
  return 0;
}
