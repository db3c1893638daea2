// Any bytes: pulling a text through the reader, skipping every value,
// accepts exactly what the tree parser accepts, within the same depth limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/json.h"
#include "core/json/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace reelwright::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  Reader reader(text);
  const bool pulled = reader.skip() && reader.finish();
  if (pulled != parse(text).has_value()) __builtin_trap();
  return 0;
}
