/*
 * Registers the array functions that scripts can call, each a lambda that receives its arguments
 * as a span and returns a value or a failure. Those that write through `a[0]` are registered with
 * a closing `true`, while the others leave the array alone and build any result separately.
 * Functions taking a callback run it through `ctx.call` and pass its failure on at once. They walk
 * a local copy of the array, and `some`, `all` and `reduce` share the helpers `first_with` and
 * `fold`. Insertion, removal and sorting charge the context for their work before they change
 * anything.
 */
#include "core/format/array_functions.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/format/engine.h"
#include "core/format/limits.h"
#include "core/format/std_function_args.h"

namespace reelwright::format {
namespace {

using P = ParamKind;
using Span = std::span<Value>;

// A function of one parameter gets the element; one of two, also its index.
bool wants_index(const CallContext& ctx, const Value& fn) {
  // One argument wins when both counts are accepted. A function accepting neither is also called
  // with one, which leaves it to the call to report the mismatch.
  return !ctx.accepts(fn, 1) && ctx.accepts(fn, 2);
}

Result<bool> test(CallContext& ctx, const Value& fn, bool with_index, const Value& item,
                  std::size_t i) {
  // Both arguments are always built, but the span's length decides whether the function sees the
  // index.
  Value args[2] = {item, Value::integer(static_cast<std::int64_t>(i))};
  auto r = ctx.call(fn, std::span(args, with_index ? 2 : 1));
  if (!r) return fail(r.error());
  // There is no conversion to bool: a function returning 1 fails here instead of counting as true.
  if (!r->is(Kind::Bool)) return fail("the function must return a bool");
  return r->as_bool();
}

// Whether some element's test gives `answer`; stops at the first.
Result<bool> first_with(CallContext& ctx, const Value& array, const Value& fn, bool answer) {
  const Value list = array;  // the function may not change what is walked
  const bool with_index = wants_index(ctx, fn);
  for (std::size_t i = 0; i < list.items().size(); ++i) {
    auto hit = test(ctx, fn, with_index, list.items()[i], i);
    if (!hit) return fail(hit.error());
    // Elements after the deciding one are never tested, so an error the function would give for
    // them does not surface.
    if (*hit == answer) return true;
  }
  return false;
}

// Folds items[from..] into `acc` with fn(acc, item).
Result<Value> fold(CallContext& ctx, const Value& array, const Value& fn, std::size_t from,
                   Value acc) {
  const Value list = array;
  for (std::size_t i = from; i < list.items().size(); ++i) {
    // `acc` is moved from here until the result is stored back, so nothing may read it in between;
    // the failure path returns `r` instead.
    Value args[2] = {std::move(acc), list.items()[i]};
    auto r = ctx.call(fn, std::span(args, 2));
    if (!r) return r;
    acc = std::move(*r);
  }
  return acc;
}

}  // namespace

void register_array_functions(ScriptEngine& e) {
  e.register_function("len", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(static_cast<std::int64_t>(a[0].items().size()));
  });
  e.register_function("is_empty", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].items().empty());
  });
  e.register_function("get", {P::Array, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    const auto& items = a[0].items();
    std::int64_t i = a[1].as_int(), n = static_cast<std::int64_t>(items.size());
    // Negative indexes count from the end: with three elements, -1 becomes 2, while -4 becomes -1
    // and gives the empty value, as 3 does.
    if (i < 0) i += n;
    if (i < 0 || i >= n) return Value();
    return items[static_cast<std::size_t>(i)];
  });
  e.register_function(
      "push", {P::Array, P::Any},
      [](CallContext&, Span a) -> Result<Value> {
        if (a[0].items().size() >= kMaxArrayLength) return fail("array too long");
        // The depth must be read before the element is moved into the array, since `a[1]` no
        // longer holds it afterwards.
        int d = a[1].depth();
        a[0].items_mut().push_back(std::move(a[1]));
        grow_depth(a[0], d);
        return Value();
      },
      true);
  e.register_function(
      "pop", {P::Array},
      [](CallContext&, Span a) -> Result<Value> {
        // `back()` on an empty vector is undefined, so an empty array answers with the empty value
        // first.
        if (a[0].items().empty()) return Value();
        auto& items = a[0].items_mut();
        Value last = std::move(items.back());
        items.pop_back();
        return last;
      },
      true);
  e.register_function(
      "insert", {P::Array, P::Int, P::Any},
      [](CallContext& ctx, Span a) -> Result<Value> {
        if (a[0].items().size() >= kMaxArrayLength) return fail("array too long");
        // The place may equal the size, which appends and charges nothing. With five elements and
        // place 2, three are charged.
        std::size_t at = clamp_index(a[1].as_int(), a[0].items().size());
        // Every element after the place moves up one.
        if (auto c = ctx.charge(a[0].items().size() - at); !c) return fail(c.error());
        int d = a[2].depth();
        auto& items = a[0].items_mut();
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(at), std::move(a[2]));
        grow_depth(a[0], d);
        return Value();
      },
      true);
  e.register_function(
      "remove", {P::Array, P::Int},
      [](CallContext& ctx, Span a) -> Result<Value> {
        std::int64_t i = a[1].as_int(), n = static_cast<std::int64_t>(a[0].items().size());
        if (i < 0) i += n;
        if (i < 0 || i >= n) return Value();
        // Every element after the place moves down one.
        if (auto c = ctx.charge(static_cast<std::uint64_t>(n - i - 1)); !c) return fail(c.error());
        auto& items = a[0].items_mut();
        // The value is taken out before `erase`, which overwrites or destroys its slot.
        Value v = std::move(items[static_cast<std::size_t>(i)]);
        items.erase(items.begin() + i);
        return v;
      },
      true);
  e.register_function("contains", {P::Array, P::Any},
                      [](CallContext& ctx, Span a) -> Result<Value> {
                        for (const Value& v : a[0].items()) {
                          auto eq = ctx.equal(v, a[1]);
                          // A failed comparison ends the search, but only if no earlier element
                          // matched.
                          if (!eq) return fail(eq.error());
                          if (*eq) return Value::boolean(true);
                        }
                        return Value::boolean(false);
                      });
  e.register_function("index_of", {P::Array, P::Any},
                      [](CallContext& ctx, Span a) -> Result<Value> {
                        const auto& items = a[0].items();
                        for (std::size_t i = 0; i < items.size(); ++i) {
                          auto eq = ctx.equal(items[i], a[1]);
                          if (!eq) return fail(eq.error());
                          if (*eq) return Value::integer(static_cast<std::int64_t>(i));
                        }
                        // No match is an ordinary answer of -1, not a failure.
                        return Value::integer(-1);
                      });
  e.register_function(
      "reverse", {P::Array},
      [](CallContext&, Span a) -> Result<Value> {
        auto& items = a[0].items_mut();
        std::reverse(items.begin(), items.end());
        return a[0];
      },
      true);
  e.register_function(
      "sort", {P::Array},
      [](CallContext& ctx, Span a) -> Result<Value> {
        const auto& items = a[0].items();
        // Everything is compared with the first element before any is moved, so a mixed array
        // fails unchanged. Arrays of zero or one element skip the check, whatever they hold.
        for (std::size_t i = 1; i < items.size(); ++i)
          if (!compare_values(items[0], items[i]))
            return fail("only numbers, texts, chars or bools of one kind can be sorted");
        // `log` is the base-two logarithm rounded up, but at least 1: five elements give 3 and a
        // charge of 15, and an empty array charges 0.
        std::size_t n = items.size(), log = 1;
        while ((std::size_t{1} << log) < n) ++log;
        if (auto c = ctx.charge(n * log); !c) return fail(c.error());
        auto& m = a[0].items_mut();
        // The stable sort keeps elements that compare equal in their earlier order.
        std::stable_sort(m.begin(), m.end(), [](const Value& x, const Value& y) {
          auto c = compare_values(x, y);
          return c && *c < 0;
        });
        return a[0];
      },
      true);
  e.register_function(
      "dedup", {P::Array},
      [](CallContext& ctx, Span a) -> Result<Value> {
        // Only neighbours are compared, each with the last one kept, so [1, 1, 2, 1] becomes [1,
        // 2, 1]. The result is built aside, and a failed comparison leaves `a[0]` untouched.
        std::vector<Value> kept;
        for (const Value& v : a[0].items()) {
          if (!kept.empty()) {
            auto eq = ctx.equal(kept.back(), v);
            if (!eq) return fail(eq.error());
            if (*eq) continue;
          }
          kept.push_back(v);
        }
        a[0] = Value::array(std::move(kept));
        return a[0];
      },
      true);
  e.register_function("filter", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    std::vector<Value> kept;
    const Value list = a[0];
    const bool with_index = wants_index(ctx, a[1]);
    for (std::size_t i = 0; i < list.items().size(); ++i) {
      // The index is the position in the source array, not among the kept elements.
      auto keep = test(ctx, a[1], with_index, list.items()[i], i);
      if (!keep) return fail(keep.error());
      if (*keep) kept.push_back(list.items()[i]);
    }
    return Value::array(std::move(kept));
  });
  e.register_function("map", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    std::vector<Value> out;
    const Value list = a[0];
    for (const Value& v : list.items()) {
      // The call takes a mutable span, so it gets a copy of the element. Unlike `filter`, `map`
      // passes no index.
      Value arg = v;
      auto r = ctx.call(a[1], std::span(&arg, 1));
      if (!r) return r;
      out.push_back(std::move(*r));
    }
    return Value::array(std::move(out));
  });
  e.register_function("reduce", {P::Array, P::Fn}, [](CallContext& ctx, Span a) {
    // With no starting value the first element serves as one, so an empty array has nothing to
    // fold and gives the empty value. Summing [1, 2, 3] starts at 1 and goes to 3, then 6; a
    // single element comes back without a call.
    if (a[0].items().empty()) return Result<Value>(Value());
    return fold(ctx, a[0], a[1], 1, a[0].items().front());
  });
  // Here the fold starts at element 0, and an empty array returns the given starting value.
  e.register_function("reduce", {P::Array, P::Fn, P::Any},
                      [](CallContext& ctx, Span a) { return fold(ctx, a[0], a[1], 0, a[2]); });
  e.register_function("some", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    auto hit = first_with(ctx, a[0], a[1], true);
    if (!hit) return fail(hit.error());
    return Value::boolean(*hit);
  });
  e.register_function("all", {P::Array, P::Fn}, [](CallContext& ctx, Span a) -> Result<Value> {
    // Looks for an element that fails the test and inverts the answer, so an empty array gives
    // true, whereas `some` gives false.
    auto miss = first_with(ctx, a[0], a[1], false);
    if (!miss) return fail(miss.error());
    return Value::boolean(!*miss);
  });
  e.register_function("join", {P::Array, P::TextOrChar}, [](CallContext&, Span a) -> Result<Value> {
    std::string sep = text_piece(a[1]), out;
    // A flag is needed because `out` can still be empty after the first element: joining two empty
    // texts with "-" must give "-".
    bool first = true;
    for (const Value& v : a[0].items()) {
      if (!first) out += sep;
      first = false;
      if (!append_display(out, v, kMaxTextBytes)) return fail("text too long");
    }
    return Value(std::move(out));
  });
  e.register_function("join", {P::Array}, [](CallContext&, Span a) -> Result<Value> {
    std::string out;
    for (const Value& v : a[0].items())
      if (!append_display(out, v, kMaxTextBytes)) return fail("text too long");
    return Value(std::move(out));
  });
}

}  // namespace reelwright::format
