/*
 * Turns command-line arguments into a rename run and an exit code. run_cli answers help and
 * rejected command lines itself and hands a rename to run, which expands the inputs, compiles the
 * scheme, sets up lookups for the chosen source and then either lists the new names or executes a
 * plan. The checks come in that order, so the first to fail decides the message and the exit code.
 * While a plan executes, report is called back with its results and feeds the counts behind the
 * summary line and the exit code.
 */
#include "application/cli/run_cli.h"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "application/cli/cli_lookups.h"
#include "application/cli/cli_resolve.h"
#include "application/cli/usage_text.h"
#include "application/stores/settings.h"
#include "core/cli/cli_args.h"
#include "core/files/cli_inputs.h"
#include "core/files/rename_executor.h"

namespace reelwright::cli {
namespace {

// Tallies of one executed plan, one per outcome; only `failed` affects the exit code.
struct Counts {
  std::int32_t renamed = 0;
  std::int32_t unchanged = 0;
  std::int32_t skipped = 0;
  std::int32_t failed = 0;
};

// "{source}  ->  {target}" as a report line shows it, in `line`. Paths reach
// the terminal escaped; the files keep their native names.
void arrow_line(std::string& line, std::string_view source, std::string_view target) {
  // Cleared first because callers pass the same string for line after line.
  line.clear();
  append_terminal_text(line, source);
  line += "  ->  ";
  append_terminal_text(line, target);
}

// `line` is the caller's, kept from one result to the next.
void report(const files::RenameResult& result, Counts& counts, const CliOutput& output,
            std::string& line) {
  // A rename goes to the output stream, a conflict or failure to the error stream. An unchanged
  // file is only counted, so it shows in the summary alone.
  if (const auto* renamed = std::get_if<files::Renamed>(&result.outcome)) {
    ++counts.renamed;
    arrow_line(line, result.source, renamed->new_path);
    output.out(line);
    return;
  }
  if (std::holds_alternative<files::Unchanged>(result.outcome)) {
    ++counts.unchanged;
  } else if (const auto* skipped = std::get_if<files::SkippedConflict>(&result.outcome)) {
    ++counts.skipped;
    arrow_line(line, result.source, skipped->existing_path);
    output.err(fmt::format("skipped (target already exists): {}", line));
  } else if (const auto* failed = std::get_if<files::Failed>(&result.outcome)) {
    ++counts.failed;
    output.err(
        fmt::format("failed: {} ({})", terminal_text(result.source), terminal_text(failed->error)));
  }
}

// The saved credential `db` needs, or the line that says it is missing.
// TVmaze needs none.
Result<std::string> credential_for(DbSource db) {
  switch (db) {
    case DbSource::Tmdb:
      if (auto token = stores::cli_stored_tmdb_token()) return std::move(*token);
      return fail(
          "error: --db tmdb needs a TMDB token already saved through the app's own Fetch Data "
          "Settings");
    case DbSource::Omdb:
      if (auto key = stores::cli_stored_omdb_api_key()) return std::move(*key);
      return fail(
          "error: --db omdb needs an OMDb API key already saved through the app's own Fetch Data "
          "Settings");
    case DbSource::Tvmaze:
      break;
  }
  // Success without a credential, so the caller has to test the Result and not the text.
  return std::string();
}

// Shared by the listing and the applied plan, so both end alike when no file got a name.
int nothing_rendered(const CliOutput& output) {
  output.err("error: every file's naming scheme failed to render - nothing to rename");
  return 1;
}

int run(const CliOptions& options, const CliEnvironment& env) {
  const CliOutput& output = env.output;

  // Not const, because the applied branch moves it into resolve_cli_metadata; the test branch
  // still needs it for the source paths.
  files::CliFiles files = files::expand_cli_inputs(options.inputs);
  if (files.empty()) {
    output.err("error: no files found under the given input(s)");
    return 1;
  }

  // Compiled before the credential is looked up, so an invalid scheme is reported even when the
  // credential is missing too.
  const auto scheme = format::compile_naming_scheme(options.format);
  if (!scheme) {
    output.err(fmt::format("error: invalid --format expression: {}",
                           terminal_text(scheme.error().display())));
    return 2;
  }

  CliLookups lookups;
  if (options.db) {
    auto credential = credential_for(*options.db);
    if (!credential) {
      output.err(credential.error());
      return 2;
    }
    lookups = cli_lookups_for(*options.db, *credential, env.catalogue);
  }

  if (options.test) {
    const CliNewNames names = resolve_cli_new_names(files, *scheme, lookups, output);
    if (names.named.empty()) return nothing_rendered(output);
    std::string line;
    // `file` is an index into `files`, so `files` must keep its order until the listing is done.
    for (std::size_t k = 0; k < names.named.size(); ++k) {
      arrow_line(line, files[names.named[k].file], names.name(k));
      output.out(line);
    }
    output.out(fmt::format("{} file(s) would be renamed (--action test: nothing was touched)",
                           names.named.size()));
    return 0;
  }

  const std::vector<files::RenamePlanItem> plan =
      resolve_cli_metadata(std::move(files), *scheme, lookups, output);
  if (plan.empty()) return nothing_rendered(output);

  // The whole plan at once, so override keeps every file of the plan as the
  // window does; reported item by item as the executor finishes each, in
  // blocks of lines, every problem line at once.
  Counts counts;
  std::string line;
  files::execute_rename_plan(
      plan, options.action, options.conflict,
      [&](const files::RenameResult& result) { report(result, counts, output, line); });
  output.out(fmt::format("{} renamed, {} unchanged, {} skipped, {} failed", counts.renamed,
                         counts.unchanged, counts.skipped, counts.failed));
  // Skipped conflicts are no failure: 3 renamed and 1 skipped gives 0, while a single failed file
  // gives 1.
  return counts.failed > 0 ? 1 : 0;
}

}  // namespace

int run_cli(std::span<const std::string> args, const CliEnvironment& env) {
  const CliCommand command = parse_cli_args(args);
  if (std::holds_alternative<Help>(command)) {
    env.output.out_text(cli_usage_text());
    return 0;
  }
  if (std::holds_alternative<NotRename>(command)) return 0;
  if (const auto* invalid = std::get_if<Invalid>(&command)) {
    env.output.err(fmt::format("error: {}", terminal_text(invalid->error.display())));
    env.output.err("");
    env.output.err_text(cli_usage_text());
    return 2;
  }
  // Help, NotRename and Invalid have returned above. A further alternative of CliCommand would
  // need its own branch, since std::get throws on a mismatch.
  const int code = run(std::get<Rename>(command).options, env);
  // Placed after the call so that run's early error returns pass through the flush as well.
  env.output.flush();
  return code;
}

}  // namespace reelwright::cli
