/*
 * Keeps the table of host functions and uses it to compile and evaluate scripts. Registration
 * fills the table, finish_building puts the overloads in the order calls try them, and compile
 * then stores pointers into the table in the call nodes. Evaluation gives each run an Evaluator of
 * its own and leaves the table alone, so compiled scripts depend on the engine staying alive and
 * unchanged.
 */
#include "core/format/engine.h"

#include <algorithm>

#include "core/format/evaluator.h"
#include "core/format/functions.h"
#include "core/format/parser.h"
#include "core/format/std_functions.h"

namespace reelwright::format {

void ScriptEngine::register_function(std::string_view name, std::initializer_list<ParamKind> params,
                                     NativeBody body, bool updates_receiver) {
  auto it = functions_.find(name);
  if (it == functions_.end()) it = functions_.emplace(std::string(name), NativeOverloads{}).first;
  it->second.overloads.push_back(
      NativeFunction{std::vector<ParamKind>(params), body, updates_receiver, group_});
}

// A name that is not registered yet is ignored without a word, so this has to come after its
// registration.
void ScriptEngine::mark_names_at_run_time(std::string_view name) {
  if (auto it = functions_.find(name); it != functions_.end()) it->second.names_at_run_time = true;
}

// The higher group goes first, and the stable sort keeps registration order within a group: groups
// 0, 0, 1 become 1, 0, 0 with the two zeros still in their old order.
void ScriptEngine::finish_building() {
  for (auto& [name, fns] : functions_)
    std::stable_sort(
        fns.overloads.begin(), fns.overloads.end(),
        [](const NativeFunction& a, const NativeFunction& b) { return a.group > b.group; });
}

// The pointer survives later insertions, since std::unordered_map does not move its elements when
// it grows.
const NativeOverloads* ScriptEngine::find(std::string_view name) const {
  auto it = functions_.find(name);
  return it == functions_.end() ? nullptr : &it->second;
}

Result<CompiledScript> ScriptEngine::compile(std::string_view script, std::string origin) const {
  auto parsed = parse_script(script, std::move(origin));
  if (!parsed) return fail(std::move(parsed.error()));
  Program& program = **parsed;
  // The engine never changes after it is built, so calls can point at their
  // overloads once, here.
  for (Node& n : program.nodes) {
    // A method keeps its name in b because a holds the receiver. A name with no registered
    // function leaves natives null.
    if (n.kind == NodeKind::Call)
      n.natives = find(program.name(n.a));
    else if (n.kind == NodeKind::Method)
      n.natives = find(program.name(n.b));
    else
      continue;
    // Goes by name alone, before any overload is chosen, and one such call marks the whole
    // program.
    if (n.natives && n.natives->names_at_run_time) program.names_at_run_time = true;
  }
  return CompiledScript(std::move(*parsed));
}

Result<Value> ScriptEngine::evaluate(const CompiledScript& script,
                                     const NamingBindings& bindings) const {
  Evaluator evaluator(*this, &bindings);
  return evaluator.run(script);
}

Result<Value> ScriptEngine::evaluate(const CompiledScript& script, const NamingBindings& bindings,
                                     std::uint64_t max_operations, std::uint64_t& used) const {
  Evaluator evaluator(*this, &bindings, std::min(max_operations, kMaxOperations));
  Result<Value> value = evaluator.run(script);
  // Read after the run whether it succeeded or not, so a failed evaluation reports its cost too.
  used = evaluator.operations();
  return value;
}

bool matches_kind(ParamKind kind, const Value& v) {
  switch (kind) {
    case ParamKind::Any:
      return true;
    case ParamKind::Bool:
      return v.is(Kind::Bool);
    case ParamKind::Int:
      return v.is(Kind::Int);
    case ParamKind::Float:
      return v.is(Kind::Float);
    case ParamKind::Number:
      return v.is(Kind::Int) || v.is(Kind::Float);
    case ParamKind::Char:
      return v.is(Kind::Char);
    case ParamKind::Text:
      return v.is(Kind::Text);
    case ParamKind::TextOrChar:
      return v.is(Kind::Text) || v.is(Kind::Char);
    case ParamKind::Array:
      return v.is(Kind::Array);
    case ParamKind::Map:
      return v.is(Kind::Map);
    case ParamKind::Fn:
      return v.is(Kind::Fn);
    case ParamKind::Range:
      return v.is(Kind::Range);
    case ParamKind::Timestamp:
      return v.is(Kind::Timestamp);
  }
  return false;
}

const ScriptEngine& script_engine() {
  // Built once under the language's thread-safe static initialisation, and
  // only read afterwards.
  static const ScriptEngine* const engine = [] {
    // Never deleted, so the reference stays valid even while other static objects are destroyed at
    // exit.
    auto* e = new ScriptEngine();
    register_standard_functions(*e);
    // Must stand between the two registrations, as it affects only what is registered after it.
    e->begin_naming_group();
    register_format_functions(*e);
    e->finish_building();
    return e;
  }();
  return *engine;
}

}  // namespace reelwright::format
