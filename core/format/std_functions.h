// The engine's standard functions, family by family: text, numbers, arrays,
// maps and those about the script itself (type_of, print, Fn, ...).
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers the standard functions on `engine` while it is being built.
// print and debug write to standard output; nothing else has effects.
void register_standard_functions(ScriptEngine& engine);

}  // namespace reelwright::format
