/*
 * Renders naming schemes through the render_expression command and checks both the success flag
 * and the exact JSON of each answer. The table runs from plain rendering and scheme errors to odd
 * argument texts. Some of these the command's direct reader declines, and the general readers must
 * then supply the answer or the complaint.
 */
#include <gtest/gtest.h>

#include "tests/host/app/command_harness.h"

namespace reelwright::commands {
namespace {

// Binding names are case-sensitive, so {N} finds nothing when only n is bound, and an empty value
// is an error rather than an empty name. A scheme of spaces is literal text and renders as itself.
TEST(PreviewCommand, RendersOrAnswersTheSchemeError) {
  AppHandle app;
  // When both arguments are wrong, the complaint names the expression, which is read first. Text
  // after the closing brace or a byte that is not UTF-8 spoils the whole text, so the complaint is
  // a missing expression, not a syntax error.
  struct Case {
    const char* args;
    bool ok;
    // Errors are JSON strings as well, hence the quotes inside each raw literal.
    const char* json;
  } cases[] = {
      {R"({"expression":"{n} - {s00e00} - {t}","bindings":{"n":"Show","s00e00":"S01E02","t":"Pilot"}})",
       true, R"("Show - S01E02 - Pilot")"},
      {R"({"expression":"{show name}/{n.to_upper()}","bindings":{"show name":"A B","n":"x"}})",
       true, R"("A B/X")"},
      {R"({"expression":"{N}","bindings":{"n":"x"}})", false,
       R"("expression yields empty value: {N}")"},
      {R"({"expression":"{n}","bindings":{}})", false, R"("expression yields empty value: {n}")"},
      {R"({"expression":"   ","bindings":{}})", true, R"("   ")"},
      {R"({"expression":"{n","bindings":{}})", false,
       R"("syntax error in expression `{n`: missing '}'")"},
      {R"({"expression":"n}","bindings":{}})", false,
       R"("syntax error in expression `n}`: unexpected '}'")"},
      {R"({"expression":"{n}","bindings":{"n":1}})", false,
       R"("invalid args `bindings` for command `render_expression`: invalid type: integer `1`, expected a string")"},
      {R"({"bindings":{}})", false,
       R"("invalid args `expression` for command `render_expression`: command render_expression missing required key expression")"},
      // What the page never writes reads as the general readers read it: the
      // last of a repeated key stands, other members are skipped, and a
      // text that is not JSON holds no arguments.
      {R"({"expression":"{n}","expression":"{e}","bindings":{"e":"x"}})", true, R"("x")"},
      {R"({"bindings":{"n":1},"expression":"{n}","bindings":{"n":"a","n":"b"}})", true, R"("b")"},
      {R"({"app":5,"more":[1,{"x":null}],"expression":"{n}\u0021","bindings":{"n":"\u00e9"}})",
       true, "\"\xc3\xa9!\""},
      {R"({"expression":3,"bindings":{"n":1}})", false,
       R"("invalid args `expression` for command `render_expression`: invalid type: integer `3`, expected a string")"},
      {R"({"expression":"{n}","bindings":null})", false,
       R"("invalid args `bindings` for command `render_expression`: invalid type: null, expected a map")"},
      {R"({"expression":"{n}","bindings":{"n":"x"}} x)", false,
       R"("invalid args `expression` for command `render_expression`: command render_expression missing required key expression")"},
      {"{\"expression\":\"{n}\",\"bindings\":{\"n\":\"\xff\"}}", false,
       R"("invalid args `expression` for command `render_expression`: command render_expression missing required key expression")"},
  };
  for (const auto& c : cases) {
    auto a = testing::call_command(app, "render_expression", c.args);
    EXPECT_EQ(a.ok, c.ok) << c.args;
    EXPECT_EQ(a.json, c.json) << c.args;
  }
}

}  // namespace
}  // namespace reelwright::commands
