// The standard array functions (push, insert, sort, filter, map, join, ...).
// Methods that change an array also update the variable they are called on.
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers them on `engine` while it is being built.
void register_array_functions(ScriptEngine& engine);

}  // namespace reelwright::format
