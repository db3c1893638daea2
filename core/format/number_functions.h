// The standard number functions (abs, min, floor, to_int, to_hex, range, ...).
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers them on `engine` while it is being built.
void register_number_functions(ScriptEngine& engine);

}  // namespace reelwright::format
