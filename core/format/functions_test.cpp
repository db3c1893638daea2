/*
 * Checks the naming functions from the outside, by compiling and evaluating small scripts on the
 * shared engine. One helper turns any outcome into a string, so values, unit and failures can all
 * be compared with plain text. A table pins exact answers, and two further tests cover the
 * method-call form and arguments that are not text.
 */
#include "core/format/functions.h"

#include <gtest/gtest.h>

#include <string>

#include "core/format/engine.h"

namespace reelwright::format {
namespace {

// Runs `script` with the binding v = `input`: the display text of the
// result, "()" for unit, or "error".
std::string call(std::string_view script, const char* input) {
  // A script that does not compile gives a longer message than "error", so a typo in a row cannot
  // pass as an expected evaluation failure.
  auto compiled = script_engine().compile(script);
  if (!compiled) return "compile error: " + compiled.error();
  NamingBindings b{{"v", input}};
  auto r = script_engine().evaluate(*compiled, b);
  if (!r) return "error";
  // Unit gets its own spelling so that a row can tell it from empty text, as any([]) needs.
  if (r->is_unit()) return "()";
  return display_text(*r);
}

// One row of the table. Rows whose script does not read v leave the input empty.
struct Case {
  const char* script;
  const char* input;
  const char* expected;
};

TEST(NamingFunctions, KnownAnswers) {
  // Some literals are split after a hex escape because the escape would otherwise swallow
  // following letters that are hex digits, such as the "ac" of "ach". The large repeat counts sit
  // around the size bound: 524289 colons doubled make 1048578 bytes, two more than 1 MiB, while
  // 349525 copies of "x:" end one byte below it. Rows calling concat, any and all_of on v expect
  // an error because v is text, not an array.
  const Case cases[] = {
      {"sort_name(v)", "The Harbour", "Harbour, The"},
      {"sort_name(v)", "the harbour", "harbour, the"},
      {"sort_name(v)", "An Apple", "Apple, An"},
      {"sort_name(v)", "A Team", "Team, A"},
      {"sort_name(v)", "Anna", "Anna"},
      {"sort_name(v)", "Theater", "Theater"},
      {"sort_name(v)", "The", "The"},
      {"sort_name(v)", "The ", ", The"},
      {"sort_name(v)", "The  Harbour", " Harbour, The"},
      {"sort_name(v)", "\xC3\x89lan", "\xC3\x89lan"},
      {"sort_initial(v)", "The Harbour", "H"},
      {"sort_initial(v)",
       "\xC3\x9F"
       "ach",
       "SS"},
      {"sort_initial(v)", "", ""},
      {"sort_initial(v)", "The ", ""},
      {"upper_initial(v)", "the harbour", "The harbour"},
      {"upper_initial(v)", "", ""},
      {"lower_initial(v)", "The Harbour", "the Harbour"},
      {"acronym(v)", "(24) hours of rain", "2HOR"},
      {"acronym(v)",
       "\xC3\xBC"
       "ber alles",
       "\xC3\xBC"
       "A"},
      {"acronym(v)", "  -- x  ", "X"},
      {"pad(5, 3)", "", "005"},
      {"pad(v, 2)", "123", "123"},
      {"pad(v, 0)", "x", "x"},
      {"pad(v, -3)", "x", "x"},
      {"pad((), 2)", "", "00"},
      {"pad_with(7, 3, \" \")", "", "  7"},
      {"pad_with(7, 3, \"\")", "", "007"},
      {"pad_with(7, 3, \"ab\")", "", "aa7"},
      {"pad(v, 2)", "\xC3\xA9", "0\xC3\xA9"},
      {"pad(v, 3)", "", "000"},
      {"pad(\"3\", \"3\")", "", "error"},  // the width must be an integer
      {"validate_file_name(v)", "Rock/Pop: Live?", "Rock Pop Live"},
      {"validate_file_name(v)", "Mr. Night...", "Mr. Night"},
      {"validate_file_name(v)", "...", ""},
      {"validate_file_name(v)", "Name .", "Name "},
      {"validate_file_name(v)", ".hidden\t\"x\"  ", ".hidden x"},
      {"space(v)", "The.Harbour_UK", "The Harbour UK"},
      {"space(v)", "a - b", "a - b"},
      {"space(v)", "..a__b..", "a b"},
      {"space_with(v, \".\")", "The Harbour", "The.Harbour"},
      {"space_with(v, \"abc\")", "x", "x"},
      {"space_with(v, \"a\")", "a.b", "b"},  // a separator standing in the text is trimmed too
      {"colon(v)", "Night Train: Part Two", "Night Train - Part Two"},
      {"colon_with(v, \"\")", "a:b", "ab"},
      {"colon_with(v, \" — \")", "a:b:", "a — b — "},
      // The result counts each colon as its replacement, up to the 1 MiB bound.
      {"colon_with(\":\".repeat(600000), \"a\").len()", "", "600000"},
      {"colon_with(\":\".repeat(600000), \"\").len()", "", "0"},
      {"colon_with(\"x:\".repeat(349525), \"ab\").len()", "", "1048575"},
      {"colon_with(\":\".repeat(524289), \"ab\")", "", "error"},
      {"colon(\":\".repeat(524289))", "", "error"},
      {"is_empty_value(v)", " ", "false"},
      {"is_empty_value(0)", "", "false"},
      {"is_empty_value(v)", "", "true"},
      {"is_empty_value([])", "", "true"},
      {"is_empty_value(())", "", "true"},
      {"any([\"\", \"\"])", "", "()"},
      {"any([])", "", "()"},
      {"any([(), [], v, \"b\"])", "a", "a"},
      {"any([\"\", [1]])", "", "[1]"},
      {"all_of([\"a\", \"\", \"b\"])", "", "[\"a\", \"b\"]"},
      {"concat([\"A\", \"\", \"B\"])", "", "AB"},
      {"concat([1, (), 2.5, [], 'c'])", "", "12.5c"},
      {"concat(v)", "AB", "error"},
      {"any(v)", "AB", "error"},
      {"all_of(v)", "AB", "error"},
  };
  // The message names the script and its input, since the failing line would be the same for every
  // row.
  for (const Case& c : cases)
    EXPECT_EQ(call(c.script, c.input), c.expected) << c.script << " with v = \"" << c.input << "\"";
}

// The receiver of a method call takes the place of the first argument, so v.pad(4) must equal
// pad(v, 4). The input has a leading article, a colon and several words, which gives most of these
// functions something to change.
TEST(NamingFunctions, BothCallFormsAgree) {
  const char* pairs[][2] = {
      {"v.upper_initial()", "upper_initial(v)"},
      {"v.sort_name()", "sort_name(v)"},
      {"v.pad(4)", "pad(v, 4)"},
      {"v.pad_with(6, \"-\")", "pad_with(v, 6, \"-\")"},
      {"v.space_with(\"_\")", "space_with(v, \"_\")"},
      {"v.colon()", "colon(v)"},
      {"v.acronym()", "acronym(v)"},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(call(p[0], "the dark: sea"), call(p[1], "the dark: sea")) << p[0];
    // Two failing calls would both return "error" and compare equal, so the first form must also
    // be shown to succeed.
    EXPECT_NE(call(p[0], "the dark: sea"), "error") << p[0];
  }
}

// Numbers, booleans and arrays are rendered before the function works on them: 2.5 is three
// characters long, so a width of 5 adds two zeros.
TEST(NamingFunctions, NonTextValuesUseTheirDisplayText) {
  EXPECT_EQ(call("pad(2.5, 5)", ""), "002.5");
  EXPECT_EQ(call("upper_initial(true)", ""), "True");
  EXPECT_EQ(call("colon([1])", ""), "[1]");
  EXPECT_EQ(call("space(\"a.b\".len())", ""), "3");
}

}  // namespace
}  // namespace reelwright::format
