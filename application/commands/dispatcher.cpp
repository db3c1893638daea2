#include "application/commands/dispatcher.h"

namespace reelwright::commands {

// No command is in the table yet: every call is left to the shell.
bool invoke_handler(CommandCall) { return false; }

}  // namespace reelwright::commands
