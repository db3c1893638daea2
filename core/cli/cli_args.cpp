/*
 * Turns a command line into one CliCommand: NotRename, Help, Rename with its options, or Invalid
 * with a message. Help and the -rename mark are looked for across the whole list first; only then
 * does a single left-to-right pass fill CliOptions, handing each valued option to apply_value. The
 * first error ends the parse, and the required parts are checked once the pass is over.
 */
#include "core/cli/cli_args.h"

#include <fmt/format.h>

#include <algorithm>
#include <string_view>

namespace reelwright::cli {
namespace {

// Option values match without regard to ASCII letter case only; other bytes
// (accented letters included) must match as they are.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// Whole-argument, case-sensitive match at any position, option values included.
bool any_is(std::span<const std::string> args, std::initializer_list<std::string_view> names) {
  return std::any_of(args.begin(), args.end(), [&](const std::string& arg) {
    return std::find(names.begin(), names.end(), arg) != names.end();
  });
}

Invalid invalid(std::string message) { return Invalid{CliError{std::move(message)}}; }

// Compares exactly, so the caller must pass the value already lowered; the same holds for
// conflict_policy.
std::optional<DbSource> db_source(std::string_view value) {
  if (value == "tmdb") return DbSource::Tmdb;
  if (value == "tvmaze") return DbSource::Tvmaze;
  if (value == "omdb") return DbSource::Omdb;
  return std::nullopt;
}

std::optional<files::ConflictPolicy> conflict_policy(std::string_view value) {
  if (value == "skip") return files::ConflictPolicy::Skip;
  if (value == "auto" || value == "autonumber" || value == "auto-number")
    return files::ConflictPolicy::AutoNumber;
  if (value == "override") return files::ConflictPolicy::Override;
  return std::nullopt;
}

// Applies one valued option; the error message when its value is unknown.
std::optional<std::string> apply_value(CliOptions& options, std::string_view name,
                                       const std::string& value) {
  // The format is stored before any lowering, since its letters are part of the names it produces.
  if (name == "--format") {
    options.format = value;
    return std::nullopt;
  }
  const std::string lowered = ascii_lower(value);
  if (name == "--db") {
    if (auto source = db_source(lowered)) {
      options.db = source;
      return std::nullopt;
    }
    return fmt::format("unknown --db source \"{}\" (expected tmdb, tvmaze, or omdb)", lowered);
  }
  if (name == "--action") {
    // "test" sets its own flag and leaves options.action as it was, so it is handled before
    // parse_rename_action sees the value.
    if (lowered == "test") {
      options.test = true;
      return std::nullopt;
    }
    if (auto action = files::parse_rename_action(lowered)) {
      options.action = *action;
      return std::nullopt;
    }
    return fmt::format("unknown --action \"{}\" (expected move, copy, symlink, or test)", lowered);
  }
  // Reached only for --conflict, because parse_cli_args passes just four names and the other three
  // have returned by now. A new valued option needs its own branch above this line.
  if (auto policy = conflict_policy(lowered)) {
    options.conflict = *policy;
    return std::nullopt;
  }
  return fmt::format("unknown --conflict \"{}\" (expected skip, auto-number, or override)",
                     lowered);
}

}  // namespace

// Looks for the same marks as parse_cli_args, so whenever this is false the parser returns
// NotRename. The two lists must change together.
bool is_cli_invocation(std::span<const std::string> args) {
  return any_is(args, {"-h", "--help", "-rename"});
}

CliCommand parse_cli_args(std::span<const std::string> args) {
  if (args.empty()) return NotRename{};
  // Help is tested before -rename and before any validation, so "-rename --bogus -h" gives Help
  // and not an error.
  if (any_is(args, {"-h", "--help"})) return Help{};
  if (!any_is(args, {"-rename"})) return NotRename{};

  CliOptions options;
  bool format_seen = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-rename") continue;
    if (arg == "-non-strict") {
      options.non_strict = true;
      continue;
    }
    if (arg == "--format" || arg == "--db" || arg == "--action" || arg == "--conflict") {
      // The next argument is the value whatever it looks like.
      if (i + 1 == args.size()) return invalid(fmt::format("{} needs a value", arg));
      // ++i consumes the value, so it is never examined as a flag: "--format --db" sets the format
      // to "--db". A repeated --format, --db or --conflict replaces the earlier value.
      if (auto error = apply_value(options, arg, args[++i])) return invalid(std::move(*error));
      if (arg == "--format") format_seen = true;
      continue;
    }
    // The size test lets a lone "-" through as an input path.
    if (arg.size() > 1 && arg[0] == '-')
      return invalid(fmt::format("unrecognized flag \"{}\"", arg));
    options.inputs.push_back(arg);
  }
  // The flag records that --format was given, not what it held, so an empty scheme passes this
  // check.
  if (!format_seen) return invalid("-rename needs --format \"<naming scheme>\"");
  if (options.inputs.empty()) return invalid("-rename needs at least one input file or folder");
  return Rename{std::move(options)};
}

}  // namespace reelwright::cli
