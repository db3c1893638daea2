/*
 * Fills one engine with the standard functions by passing it to each family's registration in
 * turn; a family not called here is not registered by this function.
 */
#include "core/format/std_functions.h"

#include "core/format/array_functions.h"
#include "core/format/map_functions.h"
#include "core/format/number_functions.h"
#include "core/format/script_functions.h"
#include "core/format/text_functions.h"

namespace reelwright::format {

void register_standard_functions(ScriptEngine& e) {
  register_text_functions(e);
  register_number_functions(e);
  register_array_functions(e);
  register_map_functions(e);
  register_script_functions(e);
}

}  // namespace reelwright::format
