// The standard functions about the script itself and its surroundings:
// type_of, is_def_var, is_def_fn, Fn, print, debug, timestamp, elapsed.
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers them on `engine` while it is being built.
void register_script_functions(ScriptEngine& engine);

}  // namespace reelwright::format
