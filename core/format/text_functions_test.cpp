/*
 * Runs short scripts through the engine and compares each outcome with an expected text. Each case
 * pairs a script with what it should show, and a script meant to fail expects "error: " followed
 * by the message. One table fixes the ordinary answers and edge cases, the other the size limit on
 * texts. Both hand their array to expect_scripts, so a new case is just a new row.
 */
#include "core/format/text_functions.h"

#include <gtest/gtest.h>

#include "core/format/script_cases.h"

namespace reelwright::format {
namespace {

// Characters are scalar values: "é" precomposed is one, "e" with U+0301 two,
// an emoji one.
TEST(TextFunctions, KnownAnswers) {
  // Results are compared as displayed, which hides some differences, so type_of appears where the
  // kind matters: "charA" shows that 'a'.to_upper() stays a character, and "unitunit" that both
  // out-of-range get calls give unit, which displays as nothing. Cases ending in "; s" check that
  // the variable itself was changed, and an added "|" makes trailing blanks visible. Non-ASCII
  // rows tell scalar positions from byte offsets: in "😀éab" the "b" is at index 3 but at byte 7.
  // Rows with 9223372036854775807 and its negative counterpart guard the index arithmetic against
  // overflow.
  const ScriptCase cases[] = {
      {R"("".len())", "0"},
      {R"(len("abc"))", "3"},
      {R"("\u{e9}".len())", "1"},
      {R"("e\u{301}".len())", "2"},
      {R"("😀".len())", "1"},
      {R"("".is_empty())", "true"},
      {R"(" ".is_empty())", "false"},

      {R"("straße".to_upper())", "STRASSE"},
      {R"("ﬁne".to_upper())", "FINE"},
      {R"("ŉ".to_upper())", "\u02BCN"},
      {R"("𐐨".to_upper())", "\U00010400"},  // astral
      {R"("e\u{301}".to_upper())", "E\u0301"},
      {R"("ÀÉ".to_lower())", "àé"},
      {R"("İ".to_lower())", "i\u0307"},
      {R"("ΟΔΟΣ".to_lower())", "οδος"},
      {R"('ß'.to_upper())", "SS"},
      {R"(type_of('a'.to_upper()) + 'a'.to_upper())", "charA"},
      {R"(type_of('ß'.to_upper()))", "text"},
      {R"(let s = "ab"; s.to_upper(); s)", "AB"},
      {R"(let s = "AB"; s.to_lower() + s)", "abab"},

      {"\"  a b \\t\\n\".trim()", "a b"},
      {R"("\u{3000}x\u{a0}".trim())", "x"},
      {R"("   ".trim())", ""},
      {R"(" a ".trim_start() + "|")", "a |"},
      {R"(" a ".trim_end() + "|")", " a|"},
      {R"(let s = " a "; s.trim(); s + "|")", "a|"},

      {R"("abc".contains(""))", "true"},
      {R"("abc".contains('b'))", "true"},
      {R"("abc".contains("d"))", "false"},
      {R"("\u{e9}".contains("e"))", "false"},
      {R"("e\u{301}".contains("e"))", "true"},
      {R"("abc".starts_with(""))", "true"},
      {R"("ab".starts_with("abc"))", "false"},
      {R"("abc".ends_with('c'))", "true"},

      {R"("abcabc".index_of("c"))", "2"},
      {R"("abc".index_of("x"))", "-1"},
      {R"("😀éab".index_of("b"))", "3"},
      {R"("abcabc".index_of('a', 1))", "3"},
      {R"("abcabc".index_of("a", -3))", "3"},
      {R"("abc".index_of("a", -10))", "0"},
      {R"("abc".index_of("a", 10))", "-1"},
      {R"("abc".index_of("", 1))", "1"},

      {R"("abcdef".sub_string(2))", "cdef"},
      {R"("abcdef".sub_string(1, 3))", "bcd"},
      {R"("abcdef".sub_string(-2))", "ef"},
      {R"("abcdef".sub_string(4, 10))", "ef"},
      {R"("abcdef".sub_string(10))", ""},
      {R"("abcdef".sub_string(1, -1))", ""},
      {R"("abc".sub_string(-10, 2))", "ab"},
      {R"("😀é€".sub_string(1, 1))", "é"},
      {R"("abc".sub_string(0, 9223372036854775807))", "abc"},
      {R"("abc".sub_string(-9223372036854775807 - 1))", "abc"},
      {R"("abc".sub_string("1"))", "error: function not found: sub_string(text, text)"},

      {R"("abcdef".truncate(3))", "abc"},
      {R"("ab".truncate(5))", "ab"},
      {R"("abc".truncate(-1))", ""},
      {R"("😀😀".truncate(1))", "😀"},
      {R"(let s = "abc"; s.truncate(1); s)", "a"},

      {R"("a.b.c".replace(".", " "))", "a b c"},
      {R"("aaa".replace("a", "aa"))", "aaaaaa"},
      {R"("abc".replace("", "x"))", "abc"},
      {R"("abc".replace('b', 'B'))", "aBc"},
      {R"("ab".replace("ab", ""))", ""},
      {R"(let s = "a-b"; s.replace("-", "+"); s)", "a+b"},
      {R"("a-b-c".remove("-"))", "abc"},
      {R"("abc".remove('b'))", "ac"},
      {R"("abc".remove(""))", "abc"},

      {R"("a,b,,c".split(","))", R"(["a", "b", "", "c"])"},
      {R"("".split(","))", R"([""])"},
      {R"("a->b".split("->"))", R"(["a", "b"])"},
      {R"("a,b".split(','))", R"(["a", "b"])"},
      {R"("abc".split(""))", "['a', 'b', 'c']"},
      {R"(" a \u{3000} b ".split())", R"(["a", "b"])"},
      {R"("".split())", "[]"},
      {R"("".split(""))", "[]"},
      {R"("a😀".chars())", "['a', '😀']"},
      {R"("".chars())", "[]"},

      {R"("abc".get(0))", "a"},
      {R"("abc".get(-1))", "c"},
      {R"("😀x".get(1))", "x"},
      {R"(type_of("abc".get(3)) + type_of("abc".get(-4)))", "unitunit"},
      {R"("😀x"[1])", "x"},
      {R"("abc"[-3])", "a"},
      {R"("abc"[3])", "error: index 3 out of range"},
      {R"("abc"[-4])", "error: index -4 out of range"},
      {R"(""[0])", "error: index 0 out of range"},
      {R"(type_of("abc".get(9223372036854775807)))", "unit"},
      {R"(type_of("abc".get(-9223372036854775807 - 1)))", "unit"},
      {R"(let s = "a😀c"; s[1] = 'b'; s[-1] = 'é'; s)", "abé"},
      {R"(let s = "ab"; s[2] = 'c')", "error: index 2 out of range"},
      {R"(let s = "ab"; s[0] = "c")", "error: only a char can be stored in a text"},

      {R"("abc".reverse())", "cba"},
      {R"("a😀b".reverse())", "b😀a"},
      {R"("".reverse())", ""},
      {R"("e\u{301}x".reverse())", "x\u0301e"},  // by scalar: the mark moves with it

      {R"("ab".repeat(3))", "ababab"},
      {R"("ab".repeat(0))", ""},
      {R"("ab".repeat(-1))", ""},
      {R"("".repeat(5))", ""},

      {R"(to_string(25.0))", "25.0"},
      {R"(to_string([1, "a"]))", R"([1, "a"])"},
      {R"(to_string(()))", ""},
      {R"(type_of(7.to_string()))", "text"},
      {R"(to_debug("a\"b"))", R"("a\"b")"},
      {R"(to_debug('x'))", "'x'"},
      {R"(to_debug(()))", "()"},

      {R"("42".parse_int())", "42"},
      {R"(" -7 ".parse_int())", "-7"},
      {R"("+5".parse_int())", "5"},
      {R"("9223372036854775807".parse_int())", "9223372036854775807"},
      {R"("-9223372036854775808".parse_int())", "-9223372036854775808"},
      {R"("9223372036854775808".parse_int())",
       R"(error: integer out of range: "9223372036854775808")"},
      {R"("12a".parse_int())", R"(error: cannot read an integer from "12a")"},
      {R"("".parse_int())", R"(error: cannot read an integer from "")"},
      {R"("+-1".parse_int())", R"(error: cannot read an integer from "+-1")"},
      {R"("ff".parse_int(16))", "255"},
      {R"("-101".parse_int(2))", "-5"},
      {R"("Z".parse_int(36))", "35"},
      {R"("1".parse_int(1))", "error: radix 1 is not between 2 and 36"},
      {R"("1".parse_int(37))", "error: radix 37 is not between 2 and 36"},
      {R"("1".parse_int(-16))", "error: radix -16 is not between 2 and 36"},

      {R"("1.5".parse_float())", "1.5"},
      {R"(" -2 ".parse_float())", "-2.0"},
      {R"("1e3".parse_float())", "1000.0"},
      {R"("abc".parse_float())", R"(error: cannot read a number from "abc")"},
      {R"("1e999".parse_float())", R"(error: cannot read a number from "1e999")"},
  };
  // The get method and the index operator differ on purpose in these rows: past either end, get
  // gives unit while brackets give an error. A change to one must not carry over to the other.
  expect_scripts(cases);
}

// Texts stop at 1 MiB, wherever they are built.
TEST(TextFunctions, TextsStayWithinTheBound) {
  // The bound counts bytes, not characters: "é" takes two, so 524288 copies fill 1048576 bytes
  // exactly and one more fails. Replacing "a" by "bb" doubles the size: 500000 letters end at
  // 1000000 bytes and fit, while 600000 would need 1200000. The "ŉ" row starts within the bound at
  // 400000 * 2 = 800000 bytes, but each letter upper-cases to a two-byte mark and an "N", three
  // bytes in all, so the result would need 1200000. The repeat count of 9223372036854775807 would
  // overflow a plain multiplication by the text's size.
  const ScriptCase cases[] = {
      {R"("x".repeat(1048576).len())", "1048576"},
      {R"("x".repeat(1048577))", "error: text too long"},
      {R"("ab".repeat(9223372036854775807))", "error: text too long"},
      {R"("é".repeat(524288).len())", "524288"},
      {R"("é".repeat(524289))", "error: text too long"},
      {R"("x".repeat(1048576) + "y")", "error: text too long"},
      {R"("a".repeat(500000).replace("a", "bb").len())", "1000000"},
      {R"("a".repeat(600000).replace("a", "bb"))", "error: text too long"},
      {R"("ŉ".repeat(400000).to_upper())", "error: text too long"},
  };
  // Passing rows that build large texts end in len(), so the expected value stays a short number.
  // It counts scalars, which is why the full "é" text reports 524288 and not 1048576.
  expect_scripts(cases);
}

}  // namespace
}  // namespace reelwright::format
