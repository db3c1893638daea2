/*
 * Gives scripts their functions on maps, each registered as a lambda that takes the map as `a[0]`
 * and its other arguments after it. The readers go through `entries()`; `set` and `remove` change
 * the map through `entries_mut()` and are registered with a final `true`.
 */
#include "core/format/map_functions.h"

#include <vector>

#include "core/format/engine.h"
#include "core/format/limits.h"

namespace reelwright::format {

void register_map_functions(ScriptEngine& e) {
  using P = ParamKind;
  using Span = std::span<Value>;
  e.register_function("len", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(static_cast<std::int64_t>(a[0].entries().size()));
  });
  e.register_function("is_empty", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].entries().empty());
  });
  e.register_function("keys", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    std::vector<Value> keys;
    for (const auto& [k, v] : a[0].entries()) keys.emplace_back(k);
    return Value::array(std::move(keys));
  });
  e.register_function("values", {P::Map}, [](CallContext&, Span a) -> Result<Value> {
    std::vector<Value> values;
    for (const auto& [k, v] : a[0].entries()) values.push_back(v);
    return Value::array(std::move(values));
  });
  e.register_function("contains", {P::Map, P::Text}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].entries().contains(a[1].as_text()));
  });
  e.register_function("get", {P::Map, P::Text}, [](CallContext&, Span a) -> Result<Value> {
    auto it = a[0].entries().find(a[1].as_text());
    // A missing key gives the unit value, not an error, so a script cannot tell it from a key that
    // holds unit without calling `contains`.
    if (it == a[0].entries().end()) return Value();
    return it->second;
  });
  e.register_function(
      "set", {P::Map, P::Text, P::Any},
      [](CallContext&, Span a) -> Result<Value> {
        // Replacing the value of an existing key does not grow the map, so it is allowed even at
        // the limit of 100,000 entries.
        if (a[0].entries().size() >= kMaxArrayLength && !a[0].entries().contains(a[1].as_text()))
          return fail("map too large");
        // Has to be read before the value is moved into the map on the next line.
        int d = a[2].depth();
        a[0].entries_mut().insert_or_assign(a[1].as_text(), std::move(a[2]));
        grow_depth(a[0], d);
        return Value();
      },
      true);
  e.register_function(
      "remove", {P::Map, P::Text},
      [](CallContext&, Span a) -> Result<Value> {
        // A missing key returns unit before `entries_mut()` is called, so the map is not touched.
        if (!a[0].entries().contains(a[1].as_text())) return Value();
        auto& m = a[0].entries_mut();
        auto it = m.find(a[1].as_text());
        // Moved out first, because erasing the entry destroys the value it holds.
        Value v = std::move(it->second);
        m.erase(it);
        return v;
      },
      true);
}

}  // namespace reelwright::format
