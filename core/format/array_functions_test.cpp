/*
 * Runs short scripts through the engine and compares the displayed value, or the error text, with
 * the expected one. The scripts look at arrays from three sides: the answers of the operations and
 * what they leave in the variable they are called on, the bound on length, and the operations
 * charged for copying and shifting. A script depends on no other, so cases can be added or moved
 * freely.
 */
#include "core/format/array_functions.h"

#include <gtest/gtest.h>

#include "core/format/script_cases.h"

namespace reelwright::format {
namespace {

// A negative position counts from the end, so insert(-1, 9) on [1, 2] lands before the last
// element and gives [1, 9, 2]. Insert clamps a position outside the array to the nearest end,
// while remove and get answer unit and brackets fail. The smallest 64-bit integer has its own
// cases, as its negation does not fit in 64 bits.
TEST(ArrayFunctions, KnownAnswers) {
  // Texts sort by code point, so the emoji comes after U+FFFD; an order by UTF-16 units would put
  // it before U+E000. dedup drops only equal neighbours, and 1 equals 1.0, so [1, 1, 2, 1, 1.0]
  // becomes [1, 2, 1].
  const ScriptCase cases[] = {
      {"[].len()", "0"},
      {"[1, [2, 3]].len()", "2"},
      {"[].is_empty() && ![()].is_empty()", "true"},

      {"let a = [1]; a.push(2); a", "[1, 2]"},
      {"let a = [1, 2]; a.pop()", "2"},
      {"let a = [1, 2]; a.pop(); a", "[1]"},
      {"let a = []; type_of(a.pop())", "unit"},
      {"let a = [1, 2]; a.insert(0, 0); a", "[0, 1, 2]"},
      {"let a = [1, 2]; a.insert(-1, 9); a", "[1, 9, 2]"},
      {"let a = [1, 2]; a.insert(10, 9); a", "[1, 2, 9]"},
      {"let a = [1, 2]; a.insert(-10, 9); a", "[9, 1, 2]"},
      {"let a = [1, 2]; a.insert(-9223372036854775807 - 1, 0); a", "[0, 1, 2]"},
      {"let a = [1, 2]; type_of(a.remove(-9223372036854775807 - 1))", "unit"},
      {"let a = [1, 2, 3]; a.remove(0)", "1"},
      {"let a = [1, 2, 3]; a.remove(-1); a", "[1, 2]"},
      {"let a = [1, 2]; `${type_of(a.remove(2))} ${type_of(a.remove(-3))} ${a}`",
       "unit unit [1, 2]"},
      {"let a = [1]; let b = a; b.push(2); a", "[1]"},

      {"[1, 2].get(-1)", "2"},
      {"type_of([1].get(1))", "unit"},
      {"[1, 2][-2]", "1"},
      {"[1, 2][2]", "error: index 2 out of range"},
      {"[][-1]", "error: index -1 out of range"},

      {R"([1, "a", [2]].contains([2]))", "true"},
      {"[1].contains(1.0)", "true"},
      {R"([1].contains("1"))", "false"},
      {"[5, 6, 5].index_of(5)", "0"},
      {"[5, 6].index_of(6.0)", "1"},
      {"[].index_of(1)", "-1"},

      {"[1, 2, 3].reverse()", "[3, 2, 1]"},
      {"let a = [1, 2]; a.reverse(); a", "[2, 1]"},
      {"[3, 1, 2].sort()", "[1, 2, 3]"},
      {R"(["b", "a", "B", "é"].sort())", R"(["B", "a", "b", "é"])"},
      {"[2, 1.5, 1].sort()", "[1, 1.5, 2]"},
      {R"(["😀", "\u{fffd}", "\u{e000}"].sort())", "[\"\uE000\", \"\uFFFD\", \"😀\"]"},
      {"[true, false].sort()", "[false, true]"},
      {"['b', 'a'].sort()", "['a', 'b']"},
      {"[].sort()", "[]"},
      {R"([1, "a"].sort())",
       "error: only numbers, texts, chars or bools of one kind can be sorted"},
      {"[[1], [0]].sort()", "error: only numbers, texts, chars or bools of one kind can be sorted"},
      {"[1, 1, 2, 1, 1.0].dedup()", "[1, 2, 1]"},
      {"[].dedup()", "[]"},
      {"let a = [1, 1]; a.dedup(); a", "[1]"},

      {"[1, 2, 3, 4].filter(|x| x > 2)", "[3, 4]"},
      {R"([1, 2, 3].filter(Fn("is_odd")))", "[1, 3]"},
      {R"(fn first(x, i) { i == 0 } [7, 8].filter(Fn("first")))", "[7]"},
      {"[5, 6, 7].filter(|x, i| i != 1)", "[5, 7]"},
      {"[1].filter(|x| 1)", "error: the function must return a bool"},
      {"[1].filter(|| true)", "error: the closure takes 0 arguments, not 1"},
      {"[1, 2].map(|x| x * 10)", "[10, 20]"},
      {"[].map(|x| x)", "[]"},
      {"[1, 2, 3].reduce(|a, x| a + x)", "6"},
      {"type_of([].reduce(|a, x| a + x))", "unit"},
      {"[1, 2].reduce(|a, x| a + x, 10)", "13"},
      {"[].reduce(|a, x| a, 5)", "5"},
      {R"(["a", "b"].reduce(|s, x| s + x, ""))", "ab"},
      {"[1, 2].some(|x| x > 1)", "true"},
      {"[].some(|x| true)", "false"},
      {"[3, 4].some(|x, i| i == 1)", "true"},
      {"[1, 2].all(|x| x > 1)", "false"},
      {"[1, 2].all(|x, i| x > i)", "true"},
      {"[].all(|x| false)", "true"},

      {R"(["a", 1, 'c', 2.0].join("-"))", "a-1-c-2.0"},
      {R"(["a", "b"].join('|'))", "a|b"},
      {R"([].join(","))", ""},
      {R"(["a"].join(", "))", "a"},
      {R"([[1], ()].join("/"))", "[1]/"},
      {"[1, 2].join()", "12"},

      {"[1] + [2, 3]", "[1, 2, 3]"},
      {"[] + []", "[]"},
      {"let a = [1]; a += [2]; a", "[1, 2]"},
      {"let a = [1]; let b = a; b += [2]; a", "[1]"},
      {"let a = [1]; a += a; a", "[1, 1]"},
      {"[1] + 2", "error: '+' cannot combine array and int"},
  };
  expect_scripts(cases);
}

// Arrays stop at 100,000 elements, wherever they are built.
TEST(ArrayFunctions, ArraysStayWithinTheBound) {
  // Splitting gives one piece more than there are separators: 99999 commas make exactly 100000
  // elements, and 100000 commas make one too many.
  const ScriptCase cases[] = {
      {R"("x".repeat(100000).chars().len())", "100000"},
      {R"("x".repeat(100001).chars())", "error: array too long"},
      {R"(",".repeat(99999).split(",").len())", "100000"},
      {R"(",".repeat(100000).split(","))", "error: array too long"},
      {R"(let a = "x".repeat(100000).chars(); a.push(1))", "error: array too long"},
      {R"(let a = "x".repeat(100000).chars(); a.insert(0, 1))", "error: array too long"},
      {R"(let a = "x".repeat(50000).chars(); (a + a).len())", "100000"},
      {R"(let a = "x".repeat(50000).chars(); a + a + [1])", "error: array too long"},
  };
  expect_scripts(cases);
}

// Copying or shifting an element costs one operation, so a loop that copies
// a long array over and over runs out of operations after a few rounds
// instead of running for minutes; work that copies nothing stays cheap.
TEST(ArrayFunctions, CopiesAndShiftsCostAnOperationAnElement) {
  // Starts 10 elements below the bound, so ten one-element additions end exactly at 100000 and
  // never fail for length.
  const std::string big = R"(let a = "x".repeat(99990).chars(); )";
  // The first four loops copy or shift about 99990 elements a round, close to a million in ten
  // rounds; `b += [1]` must copy because a still needs the old elements. The last three work at
  // the end of a, where nothing has to move.
  const ScriptCase cases[] = {
      {"for i in 0..10 { let b = a + [1] } \"done\"", "error: operation limit reached"},
      {"for i in 0..10 { let b = a; b += [1] } \"done\"", "error: operation limit reached"},
      {"for i in 0..10 { a.insert(0, 1) } \"done\"", "error: operation limit reached"},
      {"for i in 0..10 { a.remove(0) } \"done\"", "error: operation limit reached"},
      {"for i in 0..10 { a += [1] } a.len()", "100000"},
      {"for i in 0..10 { a.insert(a.len(), 1) } a.len()", "100000"},
      {"for i in 0..10 { a.remove(-1) } a.len()", "99980"},
  };
  // The message shows the short script without the prefix that was run before it.
  for (const ScriptCase& c : cases)
    EXPECT_EQ(run_script(big + std::string(c.script)), c.expected) << c.script;
}

}  // namespace
}  // namespace reelwright::format
