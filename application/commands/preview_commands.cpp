// The live preview: one scheme rendered against one file's bindings. The page
// calls it for every file on every change, so it stays on the main thread and
// compiles anew each time, with nothing cached between calls.
#include <optional>
#include <string>
#include <string_view>

#include "application/commands/results.h"
#include "application/commands/table.h"
#include "core/format/naming_scheme.h"
#include "core/json/json_reader.h"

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

void render(const CommandCall& call, std::string_view expression,
            const format::NamingBindings& bindings) {
  auto scheme = format::compile_naming_scheme(expression);
  if (!scheme) return answer_error(call, scheme.error().display());
  auto name = format::render_naming_scheme(*scheme, bindings);
  if (!name) return answer_error(call, name.error().display());
  answer_text(call, *name);
}

void render_expression(const CommandCall& call, const Args& args) {
  auto expression = args.required("expression", read_text);
  if (!expression) return answer_error(call, expression.error());
  auto bindings = args.required("bindings", read_bindings);
  if (!bindings) return answer_error(call, bindings.error());
  render(call, *expression, *bindings);
}

struct RenderArgs {
  std::string expression;
  format::NamingBindings bindings;
};

// The arguments as the page writes them, read from their text straight into
// the engine's map, with no tree between: an object holding "expression", a
// string, and "bindings", an object of strings, each key once. None for
// anything else (a key given twice, a member of another type, a text that
// does not read as JSON): the general readers then read it, and give their
// complaints. Checked as strictly as the tree's reader checks, every member
// skipped included.
std::optional<RenderArgs> read_render_args(std::string_view text) {
  json::Reader in(text);
  RenderArgs args;
  bool have_expression = false, have_bindings = false;
  auto string_next = [&in] {
    auto kind = in.peek();
    return kind && *kind == json::Kind::String;
  };
  if (!in.begin_object()) return std::nullopt;
  std::string key;
  for (;;) {
    auto more = in.next_member(key);
    if (!more) return std::nullopt;
    if (!*more) break;
    if (key == "expression") {
      if (have_expression || !string_next()) return std::nullopt;
      auto text_value = in.string();
      if (!text_value) return std::nullopt;
      args.expression = std::move(*text_value);
      have_expression = true;
    } else if (key == "bindings") {
      auto kind = in.peek();
      if (have_bindings || !kind || *kind != json::Kind::Object || !in.begin_object())
        return std::nullopt;
      for (;;) {
        auto member = in.next_member(key);
        if (!member) return std::nullopt;
        if (!*member) break;
        if (!string_next()) return std::nullopt;
        auto value = in.string();
        if (!value) return std::nullopt;
        // A repeated name: the last one stands, as read_bindings has it.
        args.bindings.insert_or_assign(key, format::Value(std::move(*value)));
      }
      have_bindings = true;
    } else if (!in.skip()) {
      return std::nullopt;
    }
  }
  if (!in.finish() || !have_expression || !have_bindings) return std::nullopt;
  return args;
}

bool render_expression_from_text(const CommandCall& call) {
  auto args = read_render_args(call.arguments_json);
  if (!args) return false;
  render(call, args->expression, args->bindings);
  return true;
}

}  // namespace

void register_preview_commands(CommandTable& table) {
  table.add({"render_expression", false, render_expression, render_expression_from_text});
}

}  // namespace reelwright::commands
