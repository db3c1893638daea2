/*
 * Checks the script engine from source text to displayed result: how values are written out, what
 * the language means, where compile errors point, and which limits stop a script. Most tests pass
 * a script to run_script, which returns either the displayed value or a text starting with "error:
 * ". Tests of compile messages and of overload order call script_engine() directly, and the import
 * test writes its modules to a temporary directory first.
 */
#include "core/format/engine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <string>

#include "core/format/script_cases.h"
#include "tests/host/temp_dir.h"

namespace reelwright::format {
namespace {

// Looks only at the prefix, so compile and evaluation failures count alike, whatever the reason.
bool fails(std::string_view script) { return run_script(script).starts_with("error: "); }

// The processor time this process has used: the work done, which a loaded
// machine does not stretch as it stretches the clock on the wall.
std::chrono::duration<double> processor_time() {
  // The cast comes before the division, which would drop fractions of a second if clock_t is an
  // integer type.
  return std::chrono::duration<double>(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
}

void check(std::initializer_list<ScriptCase> cases, const NamingBindings& bindings = {}) {
  expect_scripts(std::span(cases.begin(), cases.size()), bindings);
}

TEST(ScriptEngine, DisplayTexts) {
  // A text or char shows bare on its own but quoted inside an array or map, and unit shows as
  // nothing on its own but as () inside an array. Map keys come out sorted, so the result does not
  // depend on the order they were written in. A whole float keeps its .0, which tells it from an
  // integer.
  check({
      {"7", "7"},
      {"-7", "-7"},
      {"25.0", "25.0"},
      {"0.0", "0.0"},
      {"-0.0", "0.0"},
      {"23.976", "23.976"},
      {"0.1 + 0.2", "0.30000000000000004"},
      {"1e13", "1e13"},
      {"9999999827968.0", "9999999827968.0"},
      {"9999999827969.0", "9.999999827969e12"},
      {"1.5e-14", "1.5e-14"},
      {"1e-13", "0.0000000000001"},
      {"-2.5e20", "-2.5e20"},
      {"true", "true"},
      {"false", "false"},
      {"'x'", "x"},
      {"()", ""},
      {"[\"a\", \"b\"]", "[\"a\", \"b\"]"},
      {"[1, 2.0, 'c', (), [\"q\\\"\\n\"]]", "[1, 2.0, 'c', (), [\"q\\\"\\n\"]]"},
      {"#{b: 1, a: \"x\"}", "#{\"a\": \"x\", \"b\": 1}"},
      {"1..3", "1..3"},
      {"Fn(\"pad\")", "Fn(pad)"},
  });
}

TEST(ScriptEngine, FloatBoundsUseExponentForm) {
  // The two bounds themselves are written out; beyond them, exponent form.
  EXPECT_EQ(run_script("9999999827968.5"), "9.9999998279685e12");
  // The bound applies to the magnitude, so the sign does not change the form.
  EXPECT_EQ(run_script("-9999999827968.0"), "-9999999827968.0");
  EXPECT_EQ(run_script("10000000000000.0"), "1e13");
  // This is the lower bound itself, still written out; one less in the last digit, on the next
  // line, switches to exponent form.
  EXPECT_EQ(run_script("9.9999998245167e-14"), "0.000000000000099999998245167");
  EXPECT_EQ(run_script("9.9999998245166e-14"), "9.9999998245166e-14");
}

TEST(ScriptEngine, Language) {
  // episode is the text "5", not a number, so the scripts compare it with "5". A binding may have
  // a name such as "show name" that a script cannot write as a variable.
  NamingBindings b{{"n", "The Harbour"}, {"episode", "5"}, {"show name", "x"}};
  // Powers group from the right, so 2 ** 3 ** 2 is 2 ** 9 = 512, and the remainder takes the sign
  // of the left side, so -7 % 3 is -1. Comparing a number with a text for order gives false rather
  // than an error. A final semicolon keeps the value of an expression, but a let has none to give.
  // The mixed literals add up as 255 + 7 + 1 + 1000 = 1263.
  check(
      {
          {"let x = 1; x", "1"},
          {"let x = 1;", ""},
          {"let x = 1; x;", "1"},
          {"const k = 2; k * 3", "6"},
          {"let x = 5; x += 2; x", "7"},
          {"\"S\" + 1", "S1"},
          {"1 + \"S\"", "1S"},
          {"1 + 2.5", "3.5"},
          {"7 / 2", "3"},
          {"-7 % 3", "-1"},
          {"2 ** 10", "1024"},
          {"2 ** 3 ** 2", "512"},
          {"1 + 2 * 3", "7"},
          {"(1 + 2) * 3", "9"},
          {"1 < 2.5 && \"a\" < \"b\"", "true"},
          {"1 == 1.0", "true"},
          {"1 == \"1\"", "false"},
          {"1 < \"a\"", "false"},
          {"!(1 > 2) || false", "true"},
          {"() ?? \"dflt\"", "dflt"},
          {"2 in [1, 2]", "true"},
          {"\"arb\" in n", "true"},
          {"3 in 1..3", "false"},
          {"3 in 1..=3", "true"},
          {"if episode == \"5\" { \"five\" } else { \"other\" }", "five"},
          {"if false { 1 } else if true { 2 } else { 3 }", "2"},
          {"if false { 1 }", ""},
          {"switch 3 { 1 => \"a\", 2 | 3 => \"b\", _ => \"c\" }", "b"},
          {"switch 9 { 1..5 => \"low\", _ => \"high\" }", "high"},
          {"let s = 0; for i in 1..=4 { s += i } s", "10"},
          {"let s = \"\"; for c, i in \"abc\" { s += `${i}${c}` } s", "0a1b2c"},
          {"let i = 0; while i < 3 { i += 1 } i", "3"},
          {"let i = 0; loop { i += 1; if i > 4 { break i * 10 } }", "50"},
          {"let s = 0; for i in 0..10 { if i % 2 == 0 { continue } s += i } s", "25"},
          {"fn twice(x) { x * 2 } twice(21)", "42"},
          {"twice(4); fn twice(x) { x * 2 }", "8"},  // hoisted
          {"fn f(a) { a } fn f(a, b) { a + b } f(1) + f(2, 3)", "6"},
          {"fn f(x) { return x + 1; 99 } f(1)", "2"},
          {"return 5; 6", "5"},
          {"fn g() { n } g()", "error: unknown variable 'n'"},  // functions see parameters only
          {"let add = |a, b| a + b; add.call(2, 3)", "5"},
          {"let k = 10; let f = |x| x + k; f(1)", "11"},
          {"[1, 2, 3].map(|x| x * x)", "[1, 4, 9]"},
          {"[1, 2, 3, 4].filter(|x| x % 2 == 0).len()", "2"},
          {"[1, 2, 3].reduce(|a, x| a + x)", "6"},
          {"let f = Fn(\"pad\"); f.call(7, 3)", "007"},
          {"let a = [1, 2]; a.push(3); a", "[1, 2, 3]"},
          {"let a = [1, 2]; let b = a; b.push(3); a", "[1, 2]"},  // values, not references
          {"let m = #{a: 1}; m.b = 2; m.a + m.b", "3"},
          {"let m = #{a: [1]}; m.a.push(2); m", "#{\"a\": [1, 2]}"},
          {"let a = [[1], [2]]; a[1][0] = 5; a", "[[1], [5]]"},
          {"let s = \"abc\"; s[1] = 'X'; s", "aXc"},
          {"n[0]", "T"},
          {"n[-1]", "r"},
          {"[1, 2, 3][-1]", "3"},
          {"`${n} (${1 + 1})`", "The Harbour (2)"},
          {"n.len", "11"},
          {"type_of(1.0) + type_of(n)", "floattext"},
          {"is_def_var(\"n\") && !is_def_var(\"nope\")", "true"},
          {"is_def_fn(\"pad\", 2)", "true"},
          {"let x = n; x.replace(\"Harbour\", \"Port\"); x", "The Port"},
          {"n.replace(\".\", \" \")", "The Harbour"},
          {"n; n", "The Harbour"},
          {"// comment\n/* block */ 1", "1"},
          {"0xff + 0o7 + 0b1 + 1_000", "1263"},
          {"-9223372036854775808", "-9223372036854775808"},
          {"\"\\u{e9}\\x41\\t|\"",
           "\xC3\xA9"
           "A\t|"},
      },
      b);
}

TEST(ScriptEngine, CompileErrorsCarryTheirPlace) {
  const ScriptCase cases[] = {
      {"show name", "unexpected 'name': statements are separated by ';' (line 1, position 6)"},
      {"season number",
       "unexpected 'number': statements are separated by ';' (line 1, position 8)"},
      {"a\nb", "unexpected 'b': statements are separated by ';' (line 2, position 1)"},
      {"1 +", "unexpected end of expression (line 1, position 4)"},
      {"\"abc", "unterminated string (line 1, position 1)"},
      {"9223372036854775808", "integer literal out of range (line 1, position 1)"},
      {"x = ", "unexpected end of expression (line 1, position 5)"},
      {"1 = 2",
       "the left side of an assignment must be a variable, an index or a property (line 1, "
       "position 3)"},
      {"break", "'break' outside a loop (line 1, position 1)"},
      {"if true { fn f() {} }",
       "functions can only be declared at the top level (line 1, position 11)"},
      {"é", "unexpected character 'é' (line 1, position 1)"},
      {"'ab'", "a character literal holds exactly one character (line 1, position 1)"},
      {"`${1 2}`", "expected '}' but found number (line 1, position 6)"},
      {"#{1: 2}", "expected a map key but found number (line 1, position 3)"},
      {"let = 1", "expected a variable name but found '=' (line 1, position 5)"},
  };
  for (const ScriptCase& c : cases) {
    // Compiles directly, so the message is compared as the engine returns it, without the "error:
    // " prefix of run_script.
    auto compiled = script_engine().compile(c.script);
    ASSERT_FALSE(compiled) << c.script;
    EXPECT_EQ(compiled.error(), c.expected) << c.script;
  }
}

TEST(ScriptEngine, NestingLimitsAreCompileErrors) {
  std::string deep(200, '(');
  deep += "1" + std::string(200, ')');
  auto compiled = script_engine().compile(deep);
  ASSERT_FALSE(compiled);
  EXPECT_TRUE(compiled.error().starts_with("expression nested too deeply")) << compiled.error();

  std::string shallow(50, '(');
  shallow += "1" + std::string(50, ')');
  EXPECT_EQ(run_script(shallow), "1");

  // A long sum has no brackets, yet its tree can grow as deep as the sum is long, so it needs a
  // limit as well. The same goes for a run of minus signs. The brackets in the last case are never
  // closed, so what matters there is that compile returns at all instead of using up the stack.
  std::string chain = "0";
  for (int i = 0; i < 100000; ++i) chain += "+1";
  EXPECT_FALSE(script_engine().compile(chain));
  EXPECT_FALSE(script_engine().compile(std::string(100000, '-') + "1"));
  EXPECT_FALSE(script_engine().compile(std::string(100000, '[')));
}

TEST(ScriptEngine, EvaluationFailures) {
  // The integer cases step just outside 64 bits: -9223372036854775807 - 2 is one below the
  // smallest value, and the smallest value divided by -1 is one above the largest. Several loops
  // grow a value by size or by nesting, including closures that capture the previous closure, and
  // must end in an error rather than exhaust memory or the stack. In UTF-8 é takes two bytes, so
  // padding to 600000 characters makes nearly 1.2 million bytes.
  const char* scripts[] = {
      "nope",
      "nope(1)",
      "\"a\".pad(\"3\")",
      "9223372036854775807 + 1",
      "-9223372036854775807 - 2",
      "(-9223372036854775807 - 1) / -1",
      "1 / 0",
      "1 % 0",
      "1.0 / 0.0",
      "2 ** -1",
      "2 ** 64",
      "[1][1]",
      "\"ab\"[5]",
      "1 && true",
      "if 1 { 2 }",
      "throw \"boom\"",
      "const k = 1; k = 2",
      "loop { }",
      "let i = 0; while true { i += 1 }",
      "fn f(x) { f(x) } f(1)",
      "let f = |x| x.call(x); f.call(f)",
      "\"x\".repeat(2000000)",
      "let s = \"x\"; loop { s = s + s }",
      "let a = []; for i in 0..200000 { a.push(i) } a.len()",
      "let a = []; loop { a = [a] }",
      "let m = #{}; loop { m = #{x: m} }",
      "let f = || 1; loop { let g = f; f = || g.call() }",
      "let a = [[]]; loop { a[0].push(a) }",
      "pad(1, 2000000)",
      "pad_with(1, 600000, \"é\")",
      "import \"/definitely/not/here\"",
      "range(0, 10, 0)",
  };
  // The script runs a second time only when the check fails, to show what it gave.
  for (const char* s : scripts) EXPECT_TRUE(fails(s)) << s << " gave " << run_script(s);
}

TEST(ScriptEngine, DeepRecursionFailsInsteadOfOverflowingTheStack) {
  // `lists` puts the recursive call inside 30 array literals, so every call adds 30 levels of
  // evaluation and 200 calls would nest about 6000. A limit on the number of calls alone would not
  // see that depth. `body` sets 58 nested sums beside the call instead.
  std::string body = "x", lists = "f(x - 1)";
  for (int i = 0; i < 58; ++i) body = "(" + body + " + 1)";
  for (int i = 0; i < 30; ++i) lists = "[" + lists + "]";
  for (const std::string& s : {"fn f(x) { if x > 0 { f(x - 1) + " + body + " } else { 0 } } f(200)",
                               "fn f(x) { if x > 0 { " + lists + " } else { 0 } } f(200)"})
    EXPECT_TRUE(fails(s)) << s;
}

TEST(ScriptEngine, BigValuesCostTheirSize) {
  // Copying a 1 MiB text over and over must end in the operation limit,
  // quickly, rather than copying a terabyte.
  const auto start = processor_time();
  EXPECT_TRUE(fails("let s = \"x\".repeat(1000000); let t = 0; loop { t += s.len() }"));
  EXPECT_TRUE(fails("let s = \"x\".repeat(1000000); loop { s.contains(\"y\") }"));
  // The value -1 is not in the array, so each search goes through all 99999 elements.
  EXPECT_TRUE(fails("let a = []; for i in 0..99999 { a.push(i) } loop { a.contains(-1) }"));
  // The push brings b to exactly 100000 elements, which is still allowed, so the loop has to end
  // by its operations: b needs a copy of its own each round because a keeps the old elements.
  EXPECT_TRUE(fails("let a = []; for i in 0..99999 { a.push(i) } loop { let b = a; b.push(1) }"));
  EXPECT_LT(processor_time() - start, std::chrono::seconds(10));
}

TEST(ScriptEngine, ImportsScriptFiles) {
  reelwright::testing::TempDir dir;
  // Scripts import this as "lib", without the extension. shout calls helper, which the importing
  // script does not declare, so the call has to find it inside the module: "hi" becomes HI, then
  // !, then 42 from the module's variable.
  dir.write("lib.rws",
            "fn shout(x) { x.to_upper() + helper() } fn helper() { \"!\" } let answer = 42;");
  dir.write("bad.rws", "1 +");
  std::string base = dir.str();
  EXPECT_EQ(run_script("import \"" + base + "/lib\" as m; m::shout(\"hi\") + m::answer"), "HI!42");
  EXPECT_TRUE(run_script("import \"" + base + "/bad\" as m; 1").starts_with("error: module "));
  EXPECT_TRUE(fails("import \"" + base + "/missing\" as m; 1"));
  // A module that imports itself must end in an error, not in endless loading.
  dir.write("self.rws", "import \"" + base + "/self\" as me;");
  EXPECT_TRUE(fails("import \"" + base + "/self\" as m; 1"));
}

TEST(ScriptEngine, NamingFunctionsWinOverStandardOnes) {
  // Both groups may register the same name; the naming group is tried first.
  const NativeOverloads* pad = script_engine().find("pad");
  // Stops the test here when the name is missing, before the pointer is followed.
  ASSERT_NE(pad, nullptr);
  EXPECT_EQ(pad->overloads.front().group, 1);
  const NativeOverloads* len = script_engine().find("len");
  ASSERT_NE(len, nullptr);
  // The naming group sorts first, so a 0 at the front means that len has no naming overload at
  // all.
  EXPECT_EQ(len->overloads.front().group, 0);
}

}  // namespace
}  // namespace reelwright::format
