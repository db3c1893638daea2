#include "application/commands/table.h"

namespace reelwright::commands {

void register_store_commands(CommandTable&) {}

}  // namespace reelwright::commands
