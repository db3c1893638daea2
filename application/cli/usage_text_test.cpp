/*
 * Pins the usage text to a literal copy, so a change of wording, spacing or line order in
 * cli_usage_text has to be repeated here.
 */
#include "application/cli/usage_text.h"

#include <gtest/gtest.h>

#include <string>

namespace reelwright::cli {
namespace {

TEST(CliUsageText, IsExactlyTheDocumentedText) {
  // Line by line, so trailing spaces or a lost final line feed show up.
  const char* const lines[] = {
      "Reelwright - command-line rename mode",
      "",
      "Usage:",
      "  reelwright -rename --format <naming scheme> [options] <file-or-folder>...",
      "",
      "Options:",
      "  --format <expr>       Naming scheme, e.g. \"{show name} - {season number}x{episode "
      "number} - {episode name}\" (required)",
      "  --db <tmdb|tvmaze|omdb>   Resolve TV episodes online against this source before rendering "
      "names (optional;",
      "                         movies are also looked up online when this is tmdb or omdb - "
      "TVmaze has no movie catalog)",
      "  --action <move|copy|symlink|test>   What to do with each file (default: move; \"test\" "
      "prints the plan without touching anything)",
      "  --conflict <skip|auto-number|override>   What to do when a computed target already exists "
      "(default: skip)",
      "  -non-strict            Accepted for compatibility with existing rename scripts; has no "
      "effect (local",
      "                         matching has no confidence score to loosen - see the "
      "reelwright_core::cli",
      "                         module doc)",
      "  -h, --help              Show this help and exit",
      "",
      "A --db tmdb/omdb source needs the matching API token/key already saved through the app's "
      "own Fetch Data",
      "Settings at least once - the CLI never accepts a token or key as a command-line argument.",
  };
  // Each array entry is one printed line, even where its literal spans two source lines: adjacent
  // literals without a comma are joined. A comma lost between two entries would therefore merge
  // two printed lines and fail the comparison.
  std::string expected;
  // One line feed is added per entry, the last included, and an empty entry becomes a blank line.
  for (const char* line : lines) expected += std::string(line) + "\n";
  // Compared as one whole text, so extra text after the last line fails too.
  EXPECT_EQ(cli_usage_text(), expected);
}

}  // namespace
}  // namespace reelwright::cli
