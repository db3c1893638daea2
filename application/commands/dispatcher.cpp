#include "application/commands/dispatcher.h"

#include <exception>

#include "application/commands/table.h"
#include "application/runtime.h"
#include "core/json/json.h"
#include "core/json/json_text.h"

namespace reelwright::commands {

void CommandTable::add(CommandRow row) {
  by_name_.try_emplace(row.name, rows_.size());
  rows_.push_back(row);
}

const CommandRow* CommandTable::find(std::string_view name) const {
  auto at = by_name_.find(name);
  return at == by_name_.end() ? nullptr : &rows_[at->second];
}

const CommandTable& command_table() {
  // Immutable once built; the families fill it on first use.
  static const CommandTable table = [] {
    CommandTable t;
    register_store_commands(t);
    register_guess_commands(t);
    register_file_commands(t);
    register_preview_commands(t);
    register_dialog_commands(t);
    register_subtitle_commands(t);
    register_metadata_commands(t);
    return t;
  }();
  return table;
}

void answer(const CommandCall& call, const nlohmann::ordered_json& value) {
  call.reply.resolve(json::compact_text(value));
}

void answer_text(const CommandCall& call, std::string_view text) {
  call.reply.resolve(json::string_text(text));
}

void answer_null(const CommandCall& call) { call.reply.resolve("null"); }

void answer_error(const CommandCall& call, const std::string& message) {
  call.reply.reject_message(message);
}

void answer_status(const CommandCall& call, const Status& status) {
  if (status)
    answer_null(call);
  else
    answer_error(call, status.error());
}

namespace {

constexpr const char* kNoTask = "couldn't start the command's task";

// The one filter every command runs inside: whatever happens, the call is
// answered exactly once and nothing escapes to the shell or a pool thread.
void run_command(const CommandRow& row, const CommandCall& call) noexcept {
  try {
    if (row.run_from_text && row.run_from_text(call)) return;
    // Arguments that are not one JSON object count as all absent.
    auto parsed = json::parse(call.arguments_json);
    json::Value root = parsed ? std::move(*parsed) : json::Value{};
    Args args(row.name, root);
    row.run(call, args);
  } catch (const std::exception& e) {
    answer_error(call, std::string("internal error: ") + e.what());
  } catch (...) {
    answer_error(call, "internal error");
  }
}

}  // namespace

namespace {

// `own` yields the call the task keeps: the caller's moved, or a copy.
template <typename Call>
bool dispatch(Call&& call) {
  const CommandRow* row = command_table().find(call.name);
  if (!row) return false;
  if (!row->asynchronous) {
    run_command(*row, call);
    return true;
  }
  Reply reply = call.reply;  // shared with the task's copy
  // The door owns the runtime; a handle without one cannot start a task.
  if (!call.app.runtime) {
    reply.reject_message(kNoTask);
    return true;
  }
  try {
    Runtime& runtime = *call.app.runtime;
    runtime.spawn([row, call = CommandCall(std::forward<Call>(call))] { run_command(*row, call); });
  } catch (...) {
    reply.reject_message(kNoTask);
  }
  return true;
}

}  // namespace

bool invoke_handler(CommandCall&& call) { return dispatch(std::move(call)); }

bool invoke_handler(const CommandCall& call) { return dispatch(call); }

}  // namespace reelwright::commands
