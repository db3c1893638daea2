/*
 * Lets scripts ask about their own surroundings, write output, measure time and make function
 * values. Each function is a lambda taking the call's context and arguments, and returning a Value
 * or a failure message. Lookups of variables and functions go through the context, while print and
 * debug build a whole line before writing it.
 */
#include "core/format/script_functions.h"

#include <fmt/format.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/format/engine.h"
#include "core/format/limits.h"
#include "core/platform/standard_output.h"

namespace reelwright::format {

void register_script_functions(ScriptEngine& e) {
  using P = ParamKind;
  using Span = std::span<Value>;
  e.register_function("type_of", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    return Value(kind_name(a[0].kind()));
  });
  e.register_function("is_def_var", {P::Text}, [](CallContext& ctx, Span a) -> Result<Value> {
    return Value::boolean(ctx.has_variable(a[0].as_text()));
  });
  e.register_function("is_def_fn", {P::Text}, [](CallContext& ctx, Span a) -> Result<Value> {
    return Value::boolean(ctx.has_function(a[0].as_text(), -1));
  });
  e.register_function(
      "is_def_fn", {P::Text, P::Int}, [](CallContext& ctx, Span a) -> Result<Value> {
        std::int64_t n = a[1].as_int();
        // Checked before the cast, so a huge count cannot wrap to a valid one, and a script's -1
        // gives false instead of matching the -1 that the one-argument form passes.
        if (n < 0 || n > 1000) return Value::boolean(false);
        return Value::boolean(ctx.has_function(a[0].as_text(), static_cast<int>(n)));
      });
  e.register_function("print", {P::Any}, [](CallContext&, Span a) -> Result<Value> {
    std::string line;
    if (!append_display(line, a[0], kMaxTextBytes)) return fail("text too long");
    line.push_back('\n');
    platform::write_standard_output(line);
    return Value();
  });
  e.register_function("debug", {P::Any}, [](CallContext& ctx, Span a) -> Result<Value> {
    std::string line = "[" + ctx.position() + "] ";
    if (!append_debug(line, a[0], kMaxTextBytes)) return fail("text too long");
    line.push_back('\n');
    platform::write_standard_output(line);
    return Value();
  });
  e.register_function("timestamp", {}, [](CallContext&, Span) -> Result<Value> {
    // The steady clock never runs backwards, so changes to the system time cannot disturb elapsed.
    return Value::timestamp(std::chrono::steady_clock::now());
  });
  e.register_function("elapsed", {P::Timestamp}, [](CallContext&, Span a) -> Result<Value> {
    std::chrono::duration<double> d = std::chrono::steady_clock::now() - a[0].as_timestamp();
    return Value::floating(d.count());
  });
  e.register_function("Fn", {P::Text}, [](CallContext&, Span a) -> Result<Value> {
    const std::string& name = a[0].as_text();
    // An empty name must fail here because the loop would not run for it. "1x" fails on its
    // leading digit, "a b" in the loop on its space.
    bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
    for (char c : name)
      ok = ok &&
           ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!ok) return fail(fmt::format("'{}' is not a function name", name.substr(0, 64)));
    // The value holds just the name; a name with no function behind it fails when called, not
    // here.
    auto fn = std::make_shared<FnData>();
    fn->name = name;
    return Value::from(std::shared_ptr<const FnData>(std::move(fn)));
  });
  // A name in a text may be a binding's, and Fn may name is_def_var.
  e.mark_names_at_run_time("is_def_var");
  e.mark_names_at_run_time("Fn");
}

}  // namespace reelwright::format
