// The program's one command handler: the page's named-command calls arrive here.
#pragma once

#include "application/commands/command_call.h"

namespace reelwright::commands {

// Handles one call: false when `call.name` is not a command (the shell then
// rejects it with its own text); true when the command has answered or will
// answer through `call.reply`. Runs on the main thread; asynchronous commands
// return at once and answer later from their task on `call.app.runtime`, and
// are rejected with "couldn't start the command's task" when the handle names
// no runtime.
bool invoke_handler(CommandCall&& call);
// The same for a call its caller keeps (the window's batch path, which
// reuses one record for its calls): a synchronous command runs on it as it
// is, an asynchronous command's task gets its own copy.
bool invoke_handler(const CommandCall& call);

}  // namespace reelwright::commands
