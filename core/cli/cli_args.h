// The command line of the rename mode: which arguments choose it, and the
// options they carry. Pure functions of the argument list; they read nothing
// else and print nothing.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/files/rename_types.h"

namespace reelwright::cli {

// The catalogue "--db" names; the same three as the window's TV source.
enum class DbSource { Tmdb, Tvmaze, Omdb };

struct CliOptions {
  std::string format;
  std::vector<std::string> inputs;  // as typed, in argument order
  bool test = false;                // "--action test"; never cleared once set
  bool non_strict = false;          // accepted, read by nothing
  files::RenameAction action = files::RenameAction::Move;
  files::ConflictPolicy conflict = files::ConflictPolicy::Skip;
  std::optional<DbSource> db;
};

// A rejected command line; the message is shown as it is.
struct CliError {
  std::string message;
  [[nodiscard]] const std::string& display() const { return message; }
};

struct Help {};
struct NotRename {};
struct Rename {
  CliOptions options;
};
struct Invalid {
  CliError error;
};
using CliCommand = std::variant<Help, NotRename, Rename, Invalid>;

// True when an argument is exactly "-h", "--help" or "-rename".
[[nodiscard]] bool is_cli_invocation(std::span<const std::string> args);

// Help wins over everything; without "-rename" the list is NotRename; else
// the first problem met walking left to right is the Invalid answer.
[[nodiscard]] CliCommand parse_cli_args(std::span<const std::string> args);

}  // namespace reelwright::cli
