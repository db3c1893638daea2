// The standard object-map functions (keys, values, get, set, remove, ...).
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers them on `engine` while it is being built.
void register_map_functions(ScriptEngine& engine);

}  // namespace reelwright::format
