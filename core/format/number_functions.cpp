/*
 * Gives a script engine its functions on numbers: rounding, comparison, conversion, parity tests
 * and ranges. One name may be registered several times with different parameter kinds, so that
 * integers are handled exactly while floats take their own path. The lambdas read their arguments
 * without checking kinds again, because the registered kinds state what they accept. A value that
 * cannot be given comes back as an error result.
 */
#include "core/format/number_functions.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/format/engine.h"

namespace reelwright::format {
namespace {

using P = ParamKind;
using Span = std::span<Value>;

// The value must be an Int or a Float. An integer beyond 2^53 may be rounded, so callers that need
// the exact value keep to as_int.
double num(const Value& v) {
  return v.is(Kind::Int) ? static_cast<double>(v.as_int()) : v.as_float();
}

// Two integers are compared as integers and stay exact. If either is a float the result is a
// float, even when the integer wins: min(2, 3.0) gives 2.0.
Result<Value> min_max(Span a, bool want_max) {
  if (a[0].is(Kind::Int) && a[1].is(Kind::Int))
    return Value::integer(want_max ? std::max(a[0].as_int(), a[1].as_int())
                                   : std::min(a[0].as_int(), a[1].as_int()));
  double x = num(a[0]), y = num(a[1]);
  return Value::floating(want_max ? std::max(x, y) : std::min(x, y));
}

Result<Value> float_to_int(double d) {
  // The two limits differ because 2^63 - 1 has no exact double: the upper test refuses 2^63
  // itself, while -2^63 is both exact and a valid integer. Casting a value outside this range, or
  // NaN, would be undefined.
  if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
    return fail("number out of integer range");
  // The cast drops the fraction toward zero, so -2.9 gives -2.
  return Value::integer(static_cast<std::int64_t>(d));
}

}  // namespace

void register_number_functions(ScriptEngine& e) {
  e.register_function("abs", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    // The smallest integer has no positive counterpart in 64 bits, and std::abs is undefined for
    // it.
    if (a[0].as_int() == INT64_MIN) return fail("integer overflow");
    return Value::integer(std::abs(a[0].as_int()));
  });
  e.register_function("abs", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::fabs(a[0].as_float()));
  });
  e.register_function("sign", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    double d = num(a[0]);
    // Zero, -0.0 and NaN all fall through both comparisons and give 0.
    return Value::integer(d > 0 ? 1 : d < 0 ? -1 : 0);
  });
  e.register_function("min", {P::Number, P::Number},
                      [](CallContext&, Span a) { return min_max(a, false); });
  e.register_function("max", {P::Number, P::Number},
                      [](CallContext&, Span a) { return min_max(a, true); });
  e.register_function("floor", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::floor(a[0].as_float()));
  });
  e.register_function("ceiling", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(std::ceil(a[0].as_float()));
  });
  e.register_function("round", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    // Halves go away from zero: 2.5 gives 3.0 and -2.5 gives -3.0.
    return Value::floating(std::round(a[0].as_float()));
  });
  e.register_function("int", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    // The result stays a float, so -2.7 gives -2.0; to_int is the one that changes the kind.
    return Value::floating(std::trunc(a[0].as_float()));
  });
  e.register_function("fraction", {P::Float}, [](CallContext&, Span a) -> Result<Value> {
    double d = a[0].as_float();
    // The sign is kept: -2.75 minus -2.0 is -0.75.
    return Value::floating(d - std::trunc(d));
  });
  // Integers are already whole, so they are returned as they are and keep their kind.
  for (const char* same : {"floor", "ceiling", "round", "int"})
    e.register_function(same, {P::Int}, [](CallContext&, Span a) -> Result<Value> { return a[0]; });
  e.register_function("sqrt", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    // A negative number gives NaN and not an error.
    return Value::floating(std::sqrt(num(a[0])));
  });
  e.register_function("to_int", {P::Int},
                      [](CallContext&, Span a) -> Result<Value> { return a[0]; });
  e.register_function("to_int", {P::Float},
                      [](CallContext&, Span a) { return float_to_int(a[0].as_float()); });
  e.register_function("to_int", {P::Char}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(static_cast<std::int64_t>(a[0].as_char()));
  });
  e.register_function("to_int", {P::Bool}, [](CallContext&, Span a) -> Result<Value> {
    return Value::integer(a[0].as_bool() ? 1 : 0);
  });
  e.register_function("to_float", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    return Value::floating(num(a[0]));
  });
  e.register_function("to_hex", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    // The cast shows a negative number as its 64-bit two's complement: -1 becomes sixteen f
    // digits.
    return Value(fmt::format("{:x}", static_cast<std::uint64_t>(a[0].as_int())));
  });
  e.register_function("is_odd", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    // Compared with 0 and not with 1, because the remainder of a negative odd number is -1.
    return Value::boolean(a[0].as_int() % 2 != 0);
  });
  e.register_function("is_even", {P::Int}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(a[0].as_int() % 2 == 0);
  });
  e.register_function("is_zero", {P::Number}, [](CallContext&, Span a) -> Result<Value> {
    return Value::boolean(num(a[0]) == 0);
  });
  e.register_function("range", {P::Int, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    // The step is 1 and the end is left out, so range(0, 3) covers 0, 1 and 2.
    return Value::range(RangeValue{a[0].as_int(), a[1].as_int(), 1, false});
  });
  e.register_function("range", {P::Int, P::Int, P::Int}, [](CallContext&, Span a) -> Result<Value> {
    // A step of zero would never reach the end. Negative steps are fine: range(5, 0, -2) gives 5,
    // 3, 1.
    if (a[2].as_int() == 0) return fail("a range step cannot be zero");
    return Value::range(RangeValue{a[0].as_int(), a[1].as_int(), a[2].as_int(), false});
  });
}

}  // namespace reelwright::format
