/*
 * Checks the script functions by running scripts through the process's engine and comparing
 * display text, so expected failures are plain strings too. The output tests capture standard
 * output or replace descriptor 1, and put it back afterwards for the tests that follow.
 */
#include "core/format/script_functions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "core/format/script_cases.h"

namespace reelwright::format {
namespace {

TEST(ScriptFunctions, KnownAnswers) {
  const ScriptCase cases[] = {
      {"type_of(())", "unit"},
      {"type_of(true)", "bool"},
      {"type_of(1)", "int"},
      {"type_of(1.0)", "float"},
      {"type_of('c')", "char"},
      {R"(type_of(""))", "text"},
      {"type_of([])", "array"},
      {"type_of(#{})", "map"},
      {"type_of(|| 1)", "fn"},
      {"type_of(1..2)", "range"},
      {"type_of(timestamp())", "timestamp"},
      {"elapsed(timestamp()) >= 0.0", "true"},

      {R"(is_def_var("n"))", "true"},
      {R"(is_def_var("show name"))", "true"},  // there, though no script can name it
      {R"(let x = 1; is_def_var("x"))", "true"},
      {R"(is_def_var("x"))", "false"},
      {R"(is_def_fn("pad"))", "true"},
      {R"(is_def_fn("pad", 2))", "true"},
      {R"(is_def_fn("pad", 5))", "false"},
      {R"(is_def_fn("pad", -1))", "false"},
      {R"(fn f(a) { a } is_def_fn("f", 1) && !is_def_fn("f", 2))", "true"},
      {R"(is_def_fn("nope"))", "false"},

      {R"(Fn("pad"))", "Fn(pad)"},
      {R"(Fn("pad").call(5, 3))", "005"},
      {R"(fn twice(x) { x * 2 } Fn("twice").call(4))", "8"},
      {R"(Fn("nope").call(1))", "error: function not found: nope(int)"},
      {R"(Fn("1x"))", "error: '1x' is not a function name"},
      {R"(Fn(""))", "error: '' is not a function name"},
      {R"(Fn("a b"))", "error: 'a b' is not a function name"},
      {R"(Fn("pad") == Fn("pad"))", "true"},
  };
  expect_scripts(cases, {{"n", "The Harbour"}, {"show name", "The Harbour"}});
}

TEST(ScriptFunctions, PrintAndDebugWriteToStandardOutput) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(run_script("print(\"hello\")"), "");
  EXPECT_EQ(run_script("debug(\"x\"); 1"), "1");
  EXPECT_EQ(run_script("print([1, \"a\"]); print(())"), "");
  std::string out = ::testing::internal::GetCapturedStdout();
  // print shows a top-level text bare, while debug quotes it, as print does inside an array. The
  // last empty line is print(()), since unit displays as nothing.
  EXPECT_EQ(out, "hello\n[line 1, position 1] \"x\"\n[1, \"a\"]\n\n");
}

TEST(ScriptFunctions, PrintSurvivesAClosedStandardOutput) {
  // Flushes what is already buffered while descriptor 1 still leads to the real output.
  std::fflush(stdout);
  int saved = dup(1);
  ASSERT_GE(saved, 0);
  close(1);
  EXPECT_EQ(run_script("print(\"lost\"); 2"), "2");
  // Restored before pipe(), which takes the lowest free descriptors and could otherwise be given 1
  // itself.
  dup2(saved, 1);
  close(saved);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);  // nobody reads: the write fails with EPIPE
  std::fflush(stdout);
  saved = dup(1);
  dup2(fds[1], 1);
  close(fds[1]);
  // Such a write also raises SIGPIPE, which ends the process by default, so getting "3" shows that
  // the signal was not fatal either.
  EXPECT_EQ(run_script("print(\"lost\"); 3"), "3");
  // Anything still buffered goes to the broken pipe, not to the restored output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
}

}  // namespace
}  // namespace reelwright::format
