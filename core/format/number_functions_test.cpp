/*
 * Runs short scripts through the engine and compares the displayed result, or the error message,
 * with a known answer. The scripts cover the registered number functions and also the arithmetic
 * operators, mostly at the edges of the 64-bit range. Because floats display with a decimal point,
 * an expected "2.0" instead of "2" also checks the kind of the result.
 */
#include "core/format/number_functions.h"

#include <gtest/gtest.h>

#include "core/format/script_cases.h"

namespace reelwright::format {
namespace {

// Text is no number here: to_int("5") has to fail the function lookup, since no overload takes
// text.
TEST(NumberFunctions, KnownAnswers) {
  // 3037000500 is the smallest integer whose square, 9223372037000250000, no longer fits, and 2 **
  // 63 is the first power of two that does not. The ranges ending at 9223372036854775807 check
  // that stepping past the last element does not wrap around: from ...806 with step 5 there is one
  // element. The smallest integer modulo -1 must give 0, although the plain C++ operation is
  // undefined for that pair.
  const ScriptCase cases[] = {
      {"abs(-5)", "5"},
      {"(-3).abs()", "3"},
      {"abs(-2.5)", "2.5"},
      {"abs(-9223372036854775807 - 1)", "error: integer overflow"},
      {"sign(-3)", "-1"},
      {"sign(0)", "0"},
      {"sign(2.5)", "1"},
      {"sign(-0.0)", "0"},

      {"min(1, 2)", "1"},
      {"type_of(max(1, 2))", "int"},
      {"max(1, 2.5)", "2.5"},
      {"min(3, 2.0)", "2.0"},
      {"min(2, 3.0)", "2.0"},  // mixed kinds give a float
      {"max(-1, -1)", "-1"},

      {"floor(2.7)", "2.0"},
      {"floor(-2.5)", "-3.0"},
      {"ceiling(2.1)", "3.0"},
      {"ceiling(-2.1)", "-2.0"},
      {"round(2.5)", "3.0"},
      {"round(-2.5)", "-3.0"},
      {"int(-2.7)", "-2.0"},
      {"ceiling(-0.5)", "0.0"},  // -0.0 displays as 0.0
      {"fraction(2.75)", "0.75"},
      {"fraction(-2.75)", "-0.75"},
      {"floor(5) + ceiling(5) + round(5) + int(5)", "20"},
      {"sqrt(16)", "4.0"},
      {"sqrt(2.25)", "1.5"},
      {"sqrt(-1)", "NaN"},

      {"to_int(7)", "7"},
      {"to_int(2.9)", "2"},
      {"to_int(-2.9)", "-2"},
      {"to_int(-9223372036854775808.0)", "-9223372036854775808"},
      {"to_int(9223372036854775808.0)", "error: number out of integer range"},
      {"to_int(1e19)", "error: number out of integer range"},
      {"to_int(sqrt(-1))", "error: number out of integer range"},
      {"to_int('A')", "65"},
      {"to_int('😀')", "128512"},
      {"to_int(true) + to_int(false)", "1"},
      {R"(to_int("5"))", "error: function not found: to_int(text)"},
      {"to_float(3)", "3.0"},
      {"to_float(2.5)", "2.5"},
      {"to_string(7) + to_string(-0.5)", "7-0.5"},

      {"to_hex(255)", "ff"},
      {"to_hex(0)", "0"},
      {"to_hex(-1)", "ffffffffffffffff"},
      {"to_hex(-9223372036854775807 - 1)", "8000000000000000"},
      {"is_odd(-9223372036854775807 - 1)", "false"},
      {"is_odd(-3)", "true"},
      {"is_odd(0)", "false"},
      {"is_even(-4)", "true"},
      {"is_even(0)", "true"},
      {"is_zero(0) && is_zero(0.0) && is_zero(-0.0)", "true"},
      {"is_zero(1e-300)", "false"},

      {"range(0, 3)", "0..3"},
      {"range(0, 10, 3)", "range(0, 10, 3)"},
      {"let s = []; for i in range(0, 10, 3) { s.push(i) } s", "[0, 3, 6, 9]"},
      {"let s = []; for i in range(5, 0, -2) { s.push(i) } s", "[5, 3, 1]"},
      {"let s = []; for i in range(3, 3) { s.push(i) } s", "[]"},
      {"let s = []; for i in range(9223372036854775805, 9223372036854775807, 1) { s.push(i) } s",
       "[9223372036854775805, 9223372036854775806]"},
      {"let s = []; for i in range(9223372036854775806, 9223372036854775807, 5) { s.push(i) } s",
       "[9223372036854775806]"},
      {"4 in range(0, 10, 2)", "true"},
      {"3 in range(0, 10, 2)", "false"},
      {"range(0, 3, 0)", "error: a range step cannot be zero"},

      {"9223372036854775807 + 1", "error: integer overflow"},
      {"-9223372036854775807 - 2", "error: integer overflow"},
      {"3037000500 * 3037000500", "error: integer overflow"},
      {"-(-9223372036854775807 - 1)", "error: integer overflow"},
      {"(-9223372036854775807 - 1) % -1", "0"},
      {"2 ** 62", "4611686018427387904"},
      {"2 ** 63", "error: integer overflow"},
      {"7 / 0", "error: division by zero"},
      {"7.0 % 0", "error: division by zero"},
  };
  // Rows whose expected text starts with "error: " are scripts that must fail, with the message
  // after that prefix.
  expect_scripts(cases);
}

}  // namespace
}  // namespace reelwright::format
