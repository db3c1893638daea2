// The command table: one row per named command, registered by each command
// family in its own file, and the helpers a command answers with.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "application/commands/args.h"
#include "application/commands/command_call.h"
#include "core/json/json_text.h"
#include "core/platform/fresh_memory.h"

namespace reelwright::commands {

// Runs one command: reads its arguments from `args`, does the work, and
// answers through `call.reply` (synchronous commands before returning).
using Handler = void (*)(const CommandCall& call, const Args& args);
// Runs one command from its arguments' text, without the general readers'
// tree, when it can: true when it has answered, false to leave the call to
// the row's Handler (which gives the complaints). For a command that
// thousands of calls a keystroke reach.
using TextHandler = bool (*)(const CommandCall& call);

struct CommandRow {
  std::string_view name;
  bool asynchronous = false;
  Handler run = nullptr;
  TextHandler run_from_text = nullptr;
};

class CommandTable {
 public:
  void add(CommandRow row);
  // Exact, byte-for-byte match; null when the name is not a command.
  const CommandRow* find(std::string_view name) const;
  const std::vector<CommandRow>& rows() const { return rows_; }

 private:
  std::vector<CommandRow> rows_;
  // Row positions by name: the preview looks a name up thousands of times a
  // keystroke. A name added twice keeps its first row.
  std::unordered_map<std::string_view, std::size_t> by_name_;
};

// The table of every command, built once; immutable afterwards.
const CommandTable& command_table();

void answer(const CommandCall& call, const nlohmann::ordered_json& value);
// A text, answered as its JSON string.
void answer_text(const CommandCall& call, std::string_view text);
void answer_null(const CommandCall& call);
void answer_error(const CommandCall& call, const std::string& message);
// A Status: null on success, the message otherwise.
void answer_status(const CommandCall& call, const Status& status);

// Room left after a list's text for whoever frames it on its way out.
inline constexpr std::size_t kAnswerSpare = 256;

// A row type that writes its own compact JSON text (`append_json(out, row)`,
// found beside the type), byte for byte what its JSON value would give.
template <typename Row>
concept WritesJsonText = requires(std::string& out, const Row& row) {
  append_json(out, row);
};

// The text of a JSON array written an element at a time, with the places
// where it may be cut into pieces (AnswerCuts) marked as its commas go in.
struct ListText {
  std::string text = "[";
  AnswerCuts cuts;
  std::size_t piece_start = 1;  // where the piece since the last cut began

  // Before every element but the first.
  void separate() {
    if (text.size() - piece_start >= kAnswerPieceSize) {
      cuts.push_back(text.size());
      piece_start = text.size() + 1;
    }
    text += ',';
  }
};

// A list of rows (each convertible to JSON), answered with the text answer()
// gives the whole array, built one row at a time: the JSON document of every
// row at once, some 30 MB beside its text for a listing of 50,000 files, is
// never held, and rows that write their own text build no value at all.
template <typename Rows>
void answer_list(const CommandCall& call, const Rows& rows) {
  ListText list;
  std::string& text = list.text;
  // A listing's text is megabytes of fresh memory: mapped a stretch at a
  // time, not faulted in page by page.
  platform::MappedAhead ahead;
  for (const auto& row : rows) {
    if (text.size() > 1) {
      list.separate();
    } else if constexpr (WritesJsonText<std::remove_cvref_t<decltype(row)>>) {
      // Room for every row at twice the first one's size, so that the text
      // is not copied as it grows; rows of a list are alike, and room that
      // is never written is never given memory.
      std::string first;
      append_json(first, row);
      text.reserve(2 + 2 * (first.size() + 1) * std::size(rows) + kAnswerSpare);
    }
    if constexpr (WritesJsonText<std::remove_cvref_t<decltype(row)>>) {
      ahead.before_writing(text);
      append_json(text, row);
    } else
      text += json::compact_text(nlohmann::ordered_json(row));
  }
  text += ']';
  call.reply.resolve_list(std::move(list.text), std::move(list.cuts));
}

// Each command family registers its rows.
void register_store_commands(CommandTable& table);
void register_guess_commands(CommandTable& table);
void register_file_commands(CommandTable& table);
void register_preview_commands(CommandTable& table);
void register_dialog_commands(CommandTable& table);
void register_subtitle_commands(CommandTable& table);
void register_metadata_commands(CommandTable& table);

}  // namespace reelwright::commands
