// The sixteen naming functions that schemes use to tidy titles and numbers
// (sort_name, pad, space, validate_file_name, ...).
#pragma once

namespace reelwright::format {

class ScriptEngine;

// Registers the naming functions on `engine` while it is being built, in
// this order: is_empty_value, any, all_of, concat, pad, pad_with, sort_name,
// sort_initial, upper_initial, lower_initial, acronym, validate_file_name,
// space, space_with, colon, colon_with. They are pure and keep no state.
void register_format_functions(ScriptEngine& engine);

}  // namespace reelwright::format
