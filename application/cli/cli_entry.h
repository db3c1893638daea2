// The mode choice of the process entry: the command-line rename mode when an
// argument asks for it, the window otherwise.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "application/cli/run_cli.h"

namespace reelwright::cli {

// `args`: the process's arguments without the program path, as the system
// gave their bytes. None: not command-line mode (the window opens and the
// arguments are ignored). Otherwise the run's exit code; an argument that is
// not valid UTF-8 ends the run with a message and 2, before anything else.
[[nodiscard]] std::optional<int> run_command_line_mode(std::span<const std::string> args,
                                                       const CliEnvironment& env = {});

}  // namespace reelwright::cli
