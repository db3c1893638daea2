/*
 * Pins down how a command line is sorted into help, not-rename, rename or invalid, and what
 * options or message come with the answer. The tests build argument lists in memory and touch no
 * files. Two helpers run the parser and unwrap one alternative of its variant, so most
 * expectations compare plain options or message text; the remaining checks ask only which
 * alternative was held.
 */
#include "core/cli/cli_args.h"

#include <gtest/gtest.h>

namespace reelwright::cli {
namespace {

using files::ConflictPolicy;
using files::RenameAction;
using Args = std::vector<std::string>;

// The expectation is non-fatal, so a list that does not parse as a Rename is reported here and the
// caller goes on with default options. The options are returned by value because the pointer
// reaches into the local variant.
CliOptions rename_options(const Args& args) {
  const CliCommand command = parse_cli_args(args);
  const auto* rename = std::get_if<Rename>(&command);
  EXPECT_NE(rename, nullptr) << "not a Rename";
  return rename ? rename->options : CliOptions{};
}

// Any other answer gives a text no expected message equals, so the caller's comparison fails and
// prints it.
std::string invalid_message(const Args& args) {
  const CliCommand command = parse_cli_args(args);
  const auto* invalid = std::get_if<Invalid>(&command);
  return invalid ? invalid->error.display() : "<not Invalid>";
}

TEST(IsCliInvocation, MatchesWholeArgumentsExactly) {
  EXPECT_TRUE(is_cli_invocation(Args{"a.mkv", "-rename"}));
  EXPECT_TRUE(is_cli_invocation(Args{"--help"}));
  EXPECT_TRUE(is_cli_invocation(Args{"x", "-h"}));
  EXPECT_FALSE(is_cli_invocation(Args{}));
  EXPECT_FALSE(is_cli_invocation(Args{"a.mkv"}));
  EXPECT_FALSE(is_cli_invocation(Args{"-Rename", "--HELP", "-H"}));
  // Near misses: an extra dash, an attached value, and a flag that is merely the end of a longer
  // argument.
  EXPECT_FALSE(is_cli_invocation(Args{"--rename", "-rename=1", "x-h"}));
}

TEST(ParseCliArgs, HelpAndNotRename) {
  struct Case {
    Args args;
    // False expects NotRename, not Invalid.
    bool help;
  };
  const Case cases[] = {
      {{"-rename", "--format", "{n}", "--help"}, true},
      // "-h" would have been the scheme; the help scan still sees it.
      {{"-rename", "--format", "-h", "a.mkv"}, true},
      {{"-rename", "--bogus", "-h"}, true},
      {{"--format", "{n}", "a.mkv"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    const CliCommand command = parse_cli_args(c.args);
    if (c.help)
      EXPECT_TRUE(std::holds_alternative<Help>(command));
    else
      EXPECT_TRUE(std::holds_alternative<NotRename>(command));
  }
}

TEST(ParseCliArgs, DefaultsAndPositionals) {
  const CliOptions o =
      rename_options({"a.mkv", "-rename", "--format", "{n} - {t}", "-", "", "-rename", "dir"});
  EXPECT_EQ(o.format, "{n} - {t}");
  // A lone dash and an empty argument are inputs, not flags, while a second "-rename" is dropped
  // rather than kept as an input.
  EXPECT_EQ(o.inputs, (Args{"a.mkv", "-", "", "dir"}));
  EXPECT_FALSE(o.test);
  EXPECT_FALSE(o.non_strict);
  EXPECT_EQ(o.action, RenameAction::Move);
  EXPECT_EQ(o.conflict, ConflictPolicy::Skip);
  EXPECT_EQ(o.db, std::nullopt);
}

TEST(ParseCliArgs, ValuedOptions) {
  // A value is taken whatever it looks like, and never read as an option.
  CliOptions o = rename_options({"-rename", "--format", "--db", "a.mkv"});
  // Were "--db" read as an option here, it would take "a.mkv" as its source and the list would be
  // rejected.
  EXPECT_EQ(o.format, "--db");
  EXPECT_EQ(o.inputs, Args{"a.mkv"});

  // The second "-rename" is the first scheme's value; the later "--format" then replaces it.
  o = rename_options({"-rename", "--format", "-rename", "--format", "{N}", "x"});
  EXPECT_EQ(o.format, "{N}");

  o = rename_options({"-rename", "--format", "{n}", "--db", "TMDB", "x", "--db", "TvMaze"});
  EXPECT_EQ(o.db, DbSource::Tvmaze);
  EXPECT_EQ(rename_options({"-rename", "--format", "f", "--db", "omdb", "x"}).db, DbSource::Omdb);

  for (const char* value : {"auto", "AUTO", "autonumber", "Auto-Number"})
    EXPECT_EQ(rename_options({"-rename", "--format", "f", "--conflict", value, "x"}).conflict,
              ConflictPolicy::AutoNumber)
        << value;
  EXPECT_EQ(rename_options({"-rename", "--format", "f", "--conflict", "OVERRIDE", "x"}).conflict,
            ConflictPolicy::Override);

  EXPECT_TRUE(rename_options({"-rename", "--format", "f", "-non-strict", "x"}).non_strict);
}

TEST(ParseCliArgs, TestStaysSetWhateverTheOrder) {
  // "test" sets its own flag and leaves the action alone, so both orders end with test on and Copy
  // chosen.
  for (const Args& args :
       {Args{"-rename", "--format", "f", "--action", "test", "--action", "copy", "x"},
        Args{"-rename", "--format", "f", "--action", "COPY", "--action", "Test", "x"}}) {
    const CliOptions o = rename_options(args);
    EXPECT_TRUE(o.test);
    EXPECT_EQ(o.action, RenameAction::Copy);
  }
  EXPECT_EQ(rename_options({"-rename", "--format", "f", "--action", "symlink", "x"}).action,
            RenameAction::Symlink);
}

TEST(ParseCliArgs, RejectionMessages) {
  struct Case {
    Args args;
    const char* message;
  };
  // Unknown values are echoed with only ASCII letters lowered, so "ÄUTO" comes back as "Äuto",
  // while unrecognized flags keep their typed case. Problems met in the walk come before the
  // closing checks: "-rename --action" reports the missing value, not the missing scheme. A bare
  // "-rename" lacks both scheme and input, and the scheme is reported.
  const Case cases[] = {
      {{"-rename", "--format"}, "--format needs a value"},
      {{"-rename", "--format", "f", "x", "--db"}, "--db needs a value"},
      {{"-rename", "--action"}, "--action needs a value"},
      {{"-rename", "--conflict"}, "--conflict needs a value"},
      {{"-rename", "--db", "TheTVDB"},
       "unknown --db source \"thetvdb\" (expected tmdb, tvmaze, or omdb)"},
      {{"-rename", "--action", "Rename"},
       "unknown --action \"rename\" (expected move, copy, symlink, or test)"},
      {{"-rename", "--conflict", "ÄUTO"},
       "unknown --conflict \"Äuto\" (expected skip, auto-number, or override)"},
      {{"-rename", "--format=x", "a"}, "unrecognized flag \"--format=x\""},
      {{"-rename", "-format", "x", "a"}, "unrecognized flag \"-format\""},
      {{"-rename", "--Format", "x", "a"}, "unrecognized flag \"--Format\""},
      // The first problem wins; the later missing value is never reached.
      {{"-rename", "-x", "--format"}, "unrecognized flag \"-x\""},
      {{"-rename", "a.mkv"}, "-rename needs --format \"<naming scheme>\""},
      {{"-rename"}, "-rename needs --format \"<naming scheme>\""},
      {{"-rename", "--format", "{n}"}, "-rename needs at least one input file or folder"},
  };
  for (const auto& c : cases) EXPECT_EQ(invalid_message(c.args), c.message);
}

}  // namespace
}  // namespace reelwright::cli
