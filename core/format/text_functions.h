// The standard text functions (len, to_upper, sub_string, split, replace,
// parse_int, ...). Characters are Unicode scalar values throughout; methods
// that change a text also update the variable they are called on.
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers them on `engine` while it is being built.
void register_text_functions(ScriptEngine& engine);

}  // namespace reelwright::format
