// The offline guesses from a file name; synchronous, nothing read or written.
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "core/matching/guess.h"

namespace reelwright::commands {

namespace {

// The guesser is a template argument, so each instantiation is a plain function that fits in the
// table. A guess that finds nothing is still a success, answered as null; only a missing or
// wrongly typed filename is answered as an error.
template <auto Guess>
void guess_command(const CommandCall& call, const Args& args) {
  auto filename = args.required("filename", read_text);
  if (!filename) return answer_error(call, filename.error());
  auto guess = Guess(*filename);
  answer(call, guess ? to_json(*guess) : Json(nullptr));
}

}  // namespace

void register_guess_commands(CommandTable& table) {
  table.add({"guess_movie", false, guess_command<matching::split_title_year>});
  table.add({"guess_episode", false, guess_command<matching::parse_episode_numbers>});
  table.add({"guess_release_info", false, guess_command<matching::release_info>});
}

}  // namespace reelwright::commands
