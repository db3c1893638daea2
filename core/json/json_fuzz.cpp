// Any bytes: the reader either returns a tree or an error, within its depth limit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto v = reelwright::json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (v && v->is_object())
    for (const auto& m : v->members) (void)m.second.as_double();
  return 0;
}
