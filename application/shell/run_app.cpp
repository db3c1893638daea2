#include "application/shell/run_app.h"

#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "application/config/app_config.h"
#include "application/config/embedded_files.h"
#include "application/runtime.h"
#include "core/platform/stack_thread.h"

namespace reelwright::shell {
namespace {

constexpr std::size_t kContextStack = 8 * 1024 * 1024;

[[noreturn]] void die(const std::string& line) {
  std::fputs((line + "\n").c_str(), stderr);
  std::fflush(stderr);
  std::_Exit(101);
}

}  // namespace

void run_app() { run_app(ShellOptions{}); }

void run_app(const ShellOptions& given) {
  std::optional<Result<config::AppContext>> built;
  auto started = platform::run_on_thread_with_stack(
      kContextStack, [&built, files = config::embedded_page_files()]() mutable {
        built.emplace(config::generated_context(std::move(files)));
      });
  if (!started) die(fmt::format("unable to create thread with 8MiB stack: {}", started.error()));
  if (!built || !*built)
    die(fmt::format("the generated application context failed during its creation: {}",
                    built ? built->error() : std::string("the builder ended without a result")));

  // The context lives until the process ends: the window serves from it.
  static const config::AppContext* const context = new config::AppContext(std::move(**built));
  // So does the runtime every command call is handed. It is never destroyed:
  // the process ends with _Exit, so tasks still running are abandoned, not
  // joined.
  Runtime* const runtime = new Runtime(0, 16, given.short_jobs);
  ShellOptions options = given;
  options.app.runtime = runtime;
  auto ran = run_window(*context, options);
  if (!ran) die(fmt::format("error while running {}: {}", config::kProductName, ran.error()));

  // The window is gone. A rename or undo still running finishes and saves
  // its history first; any other background work is abandoned, not joined.
  runtime->wait_for_file_work();
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(0);
}

}  // namespace reelwright::shell
