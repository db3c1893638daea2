// Any scheme: it compiles or fails with Syntax, and rendering it ends with a
// text within the name's bound, EmptyValue, TooLong or TooCostly, within the engine's limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/format/naming_scheme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace reelwright::format;
  std::string_view scheme(reinterpret_cast<const char*>(data), size);
  auto compiled = compile_naming_scheme(scheme);
  if (!compiled) {
    if (compiled.error().kind != FormatError::Kind::Syntax) __builtin_trap();
    (void)compiled.error().display();
    return 0;
  }
  static const NamingBindings bindings{{"n", "The Harbour"},         {"t", "Pilot: Part 1"},
                                       {"s00e00", "S01E02"},         {"episode", "2"},
                                       {"show name", "The Harbour"}, {"empty", ""}};
  auto rendered = render_naming_scheme(*compiled, bindings);
  if (!rendered && rendered.error().kind == FormatError::Kind::Syntax) __builtin_trap();
  if (rendered && rendered->size() > kMaxRenderedBytes) __builtin_trap();
  return 0;
}
