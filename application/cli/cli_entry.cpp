#include "application/cli/cli_entry.h"

#include <fmt/format.h>

#include "core/cli/cli_args.h"
#include "core/platform/path_text.h"
#include "core/platform/standard_output.h"

namespace reelwright::cli {

std::optional<int> run_command_line_mode(std::span<const std::string> args,
                                         const CliEnvironment& env) {
  // The switches are ASCII, so bytes that are not UTF-8 never match one.
  if (!is_cli_invocation(args)) return std::nullopt;
  // A reader that goes away (`| head`) must not kill the run halfway through
  // its renames; the write then fails quietly instead.
  platform::keep_running_when_readers_leave();
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (platform::is_valid_utf8(args[i])) continue;
    // Guessing a replacement could rename the wrong file; name its folder instead.
    env.output.err(fmt::format(
        "error: argument {} is not valid UTF-8 text (\"{}\"); give the folder that holds it", i + 1,
        terminal_text(args[i])));
    return 2;
  }
  return run_cli(args, env);
}

}  // namespace reelwright::cli
