// The command-line rename mode from its arguments to its exit code.
#pragma once

#include <span>
#include <string>

#include "application/cli/cli_output.h"
#include "core/web/catalogue_endpoints.h"

namespace reelwright::cli {

// What a run reaches besides its arguments; the defaults are the process's
// streams and the real catalogues. The credential comes from the settings
// saved by the window, never from here.
struct CliEnvironment {
  CliOutput output = CliOutput();
  web::CatalogueEndpoints catalogue = {};
};

// Parses `args` (valid UTF-8, program path excluded), gathers the files,
// compiles the scheme, resolves every file and lists or applies the plan,
// reporting through env.output (every line written when it returns). Answers 0 (help, a
// listed plan, or an applied plan with no failed file), 1 (no file, nothing
// rendered, or a failed file) or 2 (rejected command line, invalid scheme,
// missing credential). Runs on the calling thread; records no history.
[[nodiscard]] int run_cli(std::span<const std::string> args, const CliEnvironment& env = {});

}  // namespace reelwright::cli
