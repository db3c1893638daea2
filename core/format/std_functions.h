// The engine's standard functions: text, numbers, arrays, maps and the rest
// (type_of, print, debug, Fn, timestamp, ...).
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers the standard functions on `engine` while it is being built.
// print and debug write to standard output; nothing else has effects.
void register_standard_functions(ScriptEngine& engine);

}  // namespace reelwright::format
