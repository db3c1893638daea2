// The live preview: one scheme rendered against one file's bindings. The page
// calls it for every file on every change, so it stays on the main thread and
// compiles anew each time, with nothing cached between calls.
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "core/format/naming_scheme.h"

namespace reelwright::commands {

namespace {

// The bindings object straight into the engine's map: every member a text,
// the last of a repeated name standing.
Result<format::NamingBindings> read_bindings(const json::Value& value) {
  if (!value.is_object()) return fail(wrong_type(value, "a map"));
  format::NamingBindings bindings;
  bindings.reserve(value.members.size());
  for (const auto& m : value.members) {
    if (!m.second.is_string()) return fail(wrong_type(m.second, "a string"));
    bindings.insert_or_assign(m.first, format::Value(m.second.text));
  }
  return bindings;
}

void render_expression(const CommandCall& call, const Args& args) {
  auto expression = args.required("expression", read_text);
  if (!expression) return answer_error(call, expression.error());
  auto bindings = args.required("bindings", read_bindings);
  if (!bindings) return answer_error(call, bindings.error());
  auto scheme = format::compile_naming_scheme(*expression);
  if (!scheme) return answer_error(call, scheme.error().display());
  auto name = format::render_naming_scheme(*scheme, *bindings);
  if (!name) return answer_error(call, name.error().display());
  answer_text(call, *name);
}

}  // namespace

void register_preview_commands(CommandTable& table) {
  table.add({"render_expression", false, render_expression});
}

}  // namespace reelwright::commands
