/*
 * Checks naming schemes from the outside: each test compiles a scheme, renders it against a set of
 * bindings, and compares the text or the failure with a known answer. Compiling and rendering fail
 * at different times, so the tests assert first that a scheme compiled and only then look at what
 * it renders. The later tests cover the failures that depend on size and work, where one
 * placeholder stays within its own bound but the whole name does not. The last one shares a
 * compiled scheme between threads.
 */
#include "core/format/naming_scheme.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace reelwright::format {
namespace {

// One scheme and its answer. An empty string would never match as an answer, since a rendering
// that produced nothing is a failure and not an empty text.
struct RenderCase {
  const char* scheme;
  const char* expected;  // nullptr: rendering fails with EmptyValue
};

// The names are chosen to be easily confused: "show name" contains the separate binding "name",
// and "season number" exists while "season" and "number" do not, so {season-number} has nothing to
// subtract. "empty" is present but holds no text, which must render just like a missing binding.
NamingBindings sample() {
  return {{"n", "Show"},           {"show name", "The Harbour"},
          {"season number", "1"},  {"name", "lower"},
          {"s00e00", "S01E02"},    {"t", "Pilot"},
          {"empty", ""},           {"episode", "5"},
          {"title", "the harbour"}};
}

// Covers the choice between binding and script, and what each adds to the text. For example {let x
// = 1; x}{x + 1} gives "1": the second script cannot see the x of the first, fails, and adds
// nothing.
TEST(NamingScheme, RendersKnownAnswers) {
  const RenderCase cases[] = {
      {"{n} - {s00e00} - {t}", "Show - S01E02 - Pilot"},
      {"a{}b", "ab"},
      {"{show name}", "The Harbour"},
      {"{ show name }", "The Harbour"},
      {"{ season number }x", "1x"},
      {"{season-number}", nullptr},  // a script: season minus number, both unknown
      {"{true}", nullptr},           // a binding named true
      {"{n}{x}", "Show"},
      {"{x}", nullptr},
      {"{empty}", nullptr},            // an empty text adds nothing
      {"{Name}", nullptr},             // case matters
      {"{let x = 1; x}{x + 1}", "1"},  // nothing passes between placeholders
      {"{{n}}", "Show"},               // a script: a block that reads n
      {"{ name }", "lower"},           // a plain name with spaces is a script
      {"{n.to_upper()}", "SHOW"},
      {"{title.sort_name()} {pad(episode, 3)}", "harbour, the 005"},
      {"{n + \" \" + 7}", "Show 7"},
      {"{if n == \"Show\" { \"yes\" } else { \"no\" }}", "yes"},
      {"{n.replace(\"o\", \"0\")}{n}", "Sh0wShow"},  // changes stay in their placeholder
      {"{let x = n; x.replace(\"S\", \"s\"); x}", "show"},
      {"{n.frobnicate()}-", "-"},  // an unknown function adds nothing
      {"", nullptr},
      {"{}", nullptr},
      {"Ünïcödé {n}", "Ünïcödé Show"},
  };
  for (const auto& c : cases) {
    // Compiling must succeed even for the rows that expect nullptr, such as "" and {x}, because
    // whether a name comes out empty is known only once the bindings are.
    auto compiled = compile_naming_scheme(c.scheme);
    ASSERT_TRUE(compiled) << c.scheme << ": " << compiled.error().display();
    auto rendered = render_naming_scheme(*compiled, sample());
    if (c.expected) {
      ASSERT_TRUE(rendered) << c.scheme << ": " << rendered.error().display();
      EXPECT_EQ(*rendered, c.expected) << c.scheme;
    } else {
      // The streamed value is read only when the assertion fails, which is when there is a text to
      // read.
      ASSERT_FALSE(rendered) << c.scheme << " gave " << *rendered;
      EXPECT_EQ(rendered.error().kind, FormatError::Kind::EmptyValue);
      EXPECT_EQ(rendered.error().expression, c.scheme);
    }
  }
}

// Compiling sees no bindings, so a placeholder is classified by its spelling alone: { a b }
// becomes the binding "a b", with its outer spaces dropped, although no such binding exists here.
TEST(NamingScheme, ClassifiesPlaceholders) {
  auto compiled = compile_naming_scheme("x{n}{s00e00}{show name}{ a b }{n.len()}{année}{x²}");
  ASSERT_TRUE(compiled);
  std::vector<std::string> shape;
  for (const auto& p : compiled->parts) {
    if (auto* l = std::get_if<SchemePart::Literal>(&p.part))
      shape.push_back("L:" + l->text);
    else if (auto* b = std::get_if<SchemePart::Binding>(&p.part))
      shape.push_back("B:" + b->name);
    else
      shape.push_back("E");
  }
  // Parts keep the order of the scheme, and a script shows only as "E". The letters é and ² may
  // stand in a binding name, so they do not turn a placeholder into a script.
  EXPECT_EQ(shape, (std::vector<std::string>{"L:x", "B:n", "B:s00e00", "B:show name", "B:a b", "E",
                                             "B:année", "B:x²"}));
  EXPECT_EQ(compiled->source, "x{n}{s00e00}{show name}{ a b }{n.len()}{année}{x²}");
}

// A caller may gather only the bindings a scheme reads, so the list must never miss one. The test
// checks the list itself and then renders with the reduced set to show that the result is
// unchanged.
TEST(NamingScheme, BindingNamesCoverWhatARenderingReads) {
  struct Case {
    const char* scheme;
    bool any;           // a name made at run time: every binding counts
    const char* reads;  // one name read, or nullptr
    const char* skips;  // one sample name not read, or nullptr
  };
  // The last names in the table are hidden on purpose: inside a template string, in a closure
  // body, or as the argument of a script function. The Fn row joins "is_def" and "_var" at run
  // time, so no identifier gives the call away and `any` has to be set.
  const Case cases[] = {
      {"{n} - {s00e00}", false, "s00e00", "t"},
      {"{ show name }/{season number}", false, "show name", "n"},
      {"{n.replace(\"o\", \"0\")}", false, "n", "name"},
      {"{`${t} (${episode})`}", false, "episode", "n"},
      {"{let f = |x| x + t; f(n)}", false, "t", "s00e00"},
      {"{fn f(x) { x + 1 } f(episode.parse_int())}", false, "episode", "t"},
      {"{n += \"!\"; n}{n}", false, "n", "t"},
      {"{if is_def_var(\"t\") { t } else { n }}", true, "t", nullptr},
      {"{\"t\".is_def_var()}", true, "t", nullptr},
      {"{let f = Fn(\"is_def\" + \"_var\"); f(\"title\")}", true, "title", nullptr},
      {"{1 + 1}", false, nullptr, "n"},
  };
  const NamingBindings all = sample();
  for (const auto& c : cases) {
    const auto scheme = compile_naming_scheme(c.scheme);
    ASSERT_TRUE(scheme) << c.scheme;
    const SchemeBindingNames names = scheme_binding_names(*scheme);
    EXPECT_EQ(names.any, c.any) << c.scheme;
    if (c.reads) {
      EXPECT_TRUE(names.reads(c.reads)) << c.scheme;
    }
    // Rows with `any` set have no name to skip, because reads then has to say yes to every name.
    if (c.skips) {
      EXPECT_FALSE(names.reads(c.skips)) << c.scheme;
    }
    // The bindings it reads alone render what the whole set renders.
    NamingBindings read;
    // With `any` set this copies the whole sample, so the comparison below holds for those rows
    // too.
    for (const auto& [name, value] : all)
      if (names.reads(name)) read.emplace(name, value);
    const auto full = render_naming_scheme(*scheme, all);
    const auto part = render_naming_scheme(*scheme, read);
    // Both renderings must agree on success before either is dereferenced. When both fail,
    // comparing the displayed text covers the kind of failure and the scheme at once.
    ASSERT_EQ(full.has_value(), part.has_value()) << c.scheme;
    if (full)
      EXPECT_EQ(*part, *full) << c.scheme;
    else
      EXPECT_EQ(part.error().display(), full.error().display()) << c.scheme;
  }
}

// Brace errors come from splitting the scheme and have fixed messages. Errors inside a placeholder
// come from the engine, so here only the presence of a position is checked.
TEST(NamingScheme, SyntaxErrors) {
  struct Case {
    const char* scheme;
    const char* message;  // nullptr: the engine's message, checked for its place
  };
  // In {a}} the first closing brace ends the placeholder and the second has no partner, while in
  // {a{b} the inner pair closes and the outer brace stays open. Quotes do not shield a brace: the
  // third-last group of rows starts with one whose placeholder ends at the quoted brace, leaving
  // an unfinished string for the engine to reject.
  const Case cases[] = {
      {"abc}", "unexpected '}'"},
      {"{a}}", "unexpected '}'"},
      {"{abc", "missing '}'"},
      {"{a{b}", "missing '}'"},
      {"{\"}\"}", nullptr},
      {"{show name.to_upper()}", nullptr},
      {"{n} and {release group} then {a +}", nullptr},
  };
  for (const auto& c : cases) {
    auto compiled = compile_naming_scheme(c.scheme);
    ASSERT_FALSE(compiled) << c.scheme;
    const FormatError& e = compiled.error();
    EXPECT_EQ(e.kind, FormatError::Kind::Syntax);
    EXPECT_EQ(e.expression, c.scheme);
    if (c.message) {
      EXPECT_EQ(e.message, c.message);
    } else {
      EXPECT_NE(e.message.find("(line 1, position "), std::string::npos) << e.message;
    }
    EXPECT_EQ(e.display(),
              std::string("syntax error in expression `") + c.scheme + "`: " + e.message);
  }
}

// Positions count from 1 within the placeholder, not within the scheme: in "show name.to_upper()"
// the word "name" starts at position 6, though it is the seventh character once the brace is
// counted.
TEST(NamingScheme, ErrorTexts) {
  auto bad = compile_naming_scheme("{show name.to_upper()}");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message,
            "unexpected 'name': statements are separated by ';' (line 1, position 6)");
  // The line number follows the break inside the script, and the position starts again there: "  a
  // +" has five characters, so its end is at position 6.
  auto multi = compile_naming_scheme("{let a = 1;\n  a +}");
  ASSERT_FALSE(multi);
  EXPECT_EQ(multi.error().message, "unexpected end of expression (line 2, position 6)");
  // An empty scheme is valid and compiles to no parts. Only rendering finds that there is nothing
  // to show.
  auto empty = compile_naming_scheme("");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->parts.empty());
  auto rendered = render_naming_scheme(*empty, {});
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().display(), "expression yields empty value: ");
}

TEST(NamingScheme, FailingScriptsAddNothingAndEndInTime) {
  // Each of these must fail its evaluation, not hang or crash.
  const char* scripts[] = {
      "{loop {}}",
      "{fn f(x) { f(x + 1) } f(0)}",
      "{pad(n, 100000000000)}",
      "{9223372036854775807 + 1}",
      "{1 / 0}",
      "{import \"no/such/module\"}",
      "{let s = \"x\"; loop { s += s }}",
      "{let a = []; loop { a = [a] }}",
      "{let a = []; loop { a.push(a) }}",
      "{throw \"stop\"}",
  };
  for (const char* s : scripts) {
    // The leading "A" keeps the name from being empty, so a dropped script shows as plain "A" and
    // not as an EmptyValue failure.
    auto compiled = compile_naming_scheme(std::string("A") + s);
    ASSERT_TRUE(compiled) << s << ": " << compiled.error().display();
    auto rendered = render_naming_scheme(*compiled, sample());
    // One runaway script uses up its own million operations, well below the four million for the
    // whole name, so the rendering still succeeds.
    ASSERT_TRUE(rendered) << s;
    EXPECT_EQ(*rendered, "A") << s;
  }
}

TEST(NamingScheme, ANamePastTheTotalBoundFailsAtOnce) {
  // Each placeholder keeps within its own bound; together they would not.
  std::string many;
  // Each placeholder gives 1,000,000 bytes, just under its own limit of 1 MiB, so a thousand of
  // them would come to about 1 GB if rendering did not stop early.
  for (int i = 0; i < 1000; ++i) many += "{\"x\".repeat(1000000)}";
  const std::string literal(kMaxRenderedBytes + 1, 'a');
  // Exactly 65,536 bytes, which is still allowed. Adding a single "a" in front makes 65,537 and
  // must fail, and so must using the value twice.
  const std::string binding_value(kMaxRenderedBytes, 'b');
  struct Case {
    std::string scheme;
    NamingBindings bindings;
  };
  const Case cases[] = {
      {many, {}},
      {"{\"x\".repeat(70000)}", {}},
      {literal, {}},
      {"{n}{n}", {{"n", binding_value}}},
      {"a{n}", {{"n", binding_value}}},
  };
  for (const Case& c : cases) {
    auto compiled = compile_naming_scheme(c.scheme);
    // Some of these schemes run to tens of thousands of characters, so only the start goes into a
    // failure message.
    ASSERT_TRUE(compiled) << c.scheme.substr(0, 40);
    auto rendered = render_naming_scheme(*compiled, c.bindings);
    ASSERT_FALSE(rendered) << c.scheme.substr(0, 40);
    EXPECT_EQ(rendered.error().kind, FormatError::Kind::TooLong);
    EXPECT_EQ(rendered.error().display(),
              "expression yields a name longer than 64 KiB: " + c.scheme);
  }
  // Up to the bound itself the name is whole.
  auto at_bound = compile_naming_scheme("{n}");
  ASSERT_TRUE(at_bound);
  // The limit is inclusive: a name of exactly kMaxRenderedBytes is returned uncut.
  auto rendered = render_naming_scheme(*at_bound, {{"n", binding_value}});
  ASSERT_TRUE(rendered);
  EXPECT_EQ(rendered->size(), kMaxRenderedBytes);
}

TEST(NamingScheme, PlaceholdersTogetherHaveAnOperationBudget) {
  // Three runaway loops are dropped one by one, as any failing script is; a
  // fifth would take the name's whole budget, and fails the name.
  std::string three = "A", five = "A";
  for (int i = 0; i < 3; ++i) three += "{loop {}}";
  // The "B" placeholders would render on their own. They show that going over the budget fails the
  // whole name, even though some text has already been produced.
  for (int i = 0; i < 5; ++i) five += "{loop {}}{\"B\"}";
  auto compiled = compile_naming_scheme(three);
  ASSERT_TRUE(compiled);
  // Comparing the result itself with "A" also covers failure, since a result that holds an error
  // is not equal to any text.
  EXPECT_EQ(render_naming_scheme(*compiled, {}), "A");
  compiled = compile_naming_scheme(five);
  ASSERT_TRUE(compiled);
  auto rendered = render_naming_scheme(*compiled, {});
  ASSERT_FALSE(rendered);
  EXPECT_EQ(rendered.error().kind, FormatError::Kind::TooCostly);
  EXPECT_EQ(rendered.error().display(), "expression takes too long to render: " + five);
}

TEST(NamingScheme, RendersFromManyThreads) {
  auto compiled = compile_naming_scheme("{n.sort_name()} - {pad(episode, 3)}");
  ASSERT_TRUE(compiled);
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed. The elements are int because
  // those of a vector<bool> share storage and could not be written at the same time.
  std::vector<int> ok(8, 0);
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      NamingBindings b{{"n", "The Harbour"}, {"episode", std::to_string(t)}};
      for (int i = 0; i < 200; ++i) {
        auto r = render_naming_scheme(*compiled, b);
        // One is added for each correct text, so a thread ends at 200 only if no rendering failed
        // or picked up another thread's episode. With t below 8, padding to three digits always
        // gives "00" and the digit.
        ok[t] += r && *r == "Harbour, The - 00" + std::to_string(t);
      }
    });
  // The counts are read only after every thread has been joined, and the assertions run on the
  // main thread.
  for (auto& th : threads) th.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(ok[t], 200) << t;
}

}  // namespace
}  // namespace reelwright::format
