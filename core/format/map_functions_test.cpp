/*
 * Runs small scripts against the map functions and compares each with its expected result, written
 * as text.
 */
#include "core/format/map_functions.h"

#include <gtest/gtest.h>

#include "core/format/script_cases.h"

namespace reelwright::format {
namespace {

TEST(MapFunctions, KnownAnswers) {
  // Each row is a script and its result or error text. The rows also pin behaviour that is easy to
  // lose: keys come out sorted ("E", "e", "é"), whatever order they were written in, a missing key
  // reads as unit, and setting a key on a copy `n` leaves the original `m` as it was.
  const ScriptCase cases[] = {
      {"#{}", "#{}"},
      {"#{}.len()", "0"},
      {"#{a: 1, b: 2}.len()", "2"},
      {"#{}.is_empty() && !#{a: ()}.is_empty()", "true"},
      {"#{b: 1, a: 2}.keys()", R"(["a", "b"])"},
      {"#{b: 1, a: 2}.values()", "[2, 1]"},
      {R"(#{"é": 1, e: 2, E: 3}.keys())", R"(["E", "e", "é"])"},
      {R"(#{a: 1}.contains("a"))", "true"},
      {R"(#{a: 1}.contains("A"))", "false"},
      {R"("a" in #{a: 1})", "true"},
      {R"(#{a: 1}.get("a"))", "1"},
      {R"(type_of(#{a: 1}.get("z")))", "unit"},
      {R"(#{a: 1}["a"] + #{a: 2}.a)", "3"},
      {"type_of(#{a: 1}.z)", "unit"},
      {"#{a: 1}.get(1)", "error: function not found: get(map, int)"},
      {R"(let m = #{}; m.set("k", [1]); m)", R"(#{"k": [1]})"},
      {R"(let m = #{k: 1}; m.set("k", 2); m)", R"(#{"k": 2})"},
      {R"(let m = #{}; m.set("", 0); m.keys())", R"([""])"},
      {R"(let m = #{a: 1, b: 2}; m.remove("a"))", "1"},
      {R"(let m = #{a: 1, b: 2}; m.remove("a"); m)", R"(#{"b": 2})"},
      {R"(let m = #{a: 1}; `${type_of(m.remove("z"))} ${m}`)", R"(unit #{"a": 1})"},
      {R"(let m = #{a: 1}; let n = m; n.set("b", 2); m)", R"(#{"a": 1})"},
  };
  expect_scripts(cases);
}

}  // namespace
}  // namespace reelwright::format
