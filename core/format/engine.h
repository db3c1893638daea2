// The naming expression engine: compiles scripts and evaluates them against
// a scheme's bindings, with registered host functions.
//
// script_engine() builds the process's one engine on first use (thread-safe)
// and never changes it afterwards, so any thread may compile and evaluate
// with it at once; every evaluation keeps its state to itself.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/common/result.h"
#include "core/format/ast.h"
#include "core/format/value.h"

namespace reelwright::format {

// What a registered function accepts for one parameter.
enum class ParamKind : std::uint8_t {
  Any,
  Bool,
  Int,
  Float,
  Number,  // Int or Float
  Char,
  Text,
  TextOrChar,
  Array,
  Map,
  Fn,
  Range,
  Timestamp,
};

class Evaluator;

// What a registered function may ask of the evaluation that calls it. Only
// valid during the call.
class CallContext {
 public:
  explicit CallContext(Evaluator& evaluator) : ev_(evaluator) {}

  // Calls a function value (a closure or Fn("name")) with `args`.
  [[nodiscard]] Result<Value> call(const Value& fn, std::span<Value> args);
  // Whether calling the function value `fn` with `count` arguments reaches
  // a function: a closure of that many parameters, or a function of that
  // name and arity.
  [[nodiscard]] bool accepts(const Value& fn, std::size_t count) const;
  [[nodiscard]] bool has_variable(std::string_view name) const;
  // arity < 0: any arity.
  [[nodiscard]] bool has_function(std::string_view name, int arity) const;
  // Counts `ops` against the evaluation's operation budget.
  [[nodiscard]] Status charge(std::uint64_t ops);
  // Equality as scripts see it (values_equal), each element compared
  // costing one operation; failure when the operations run out.
  [[nodiscard]] Result<bool> equal(const Value& a, const Value& b);
  // "line L, position P" of the call, preceded by the module's path when the
  // call is in an imported script.
  [[nodiscard]] std::string position() const;

 private:
  Evaluator& ev_;
};

using NativeBody = Result<Value> (*)(CallContext&, std::span<Value>);

struct NativeFunction {
  std::vector<ParamKind> params;
  NativeBody body = nullptr;
  // Called in method form on a variable, the function's change to its first
  // argument is written back to the variable (text and array methods).
  bool updates_receiver = false;
  int group = 0;
};

// The overloads of one name, in the order calls try them.
struct NativeOverloads {
  std::vector<NativeFunction> overloads;
  // The function reaches the caller's variables, or a function that may, by
  // a name it is given at run time (is_def_var, Fn): a script calling it may
  // read any binding.
  bool names_at_run_time = false;
};

// A compiled script; immutable, shared by every rendering that uses it.
using CompiledScript = std::shared_ptr<const Program>;

class ScriptEngine {
 public:
  ScriptEngine() = default;
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Adds a host function. Only while the engine is being built.
  void register_function(std::string_view name, std::initializer_list<ParamKind> params,
                         NativeBody body, bool updates_receiver = false);

  // Compiles `script` as a whole (statements and function declarations).
  // Failure: the fault followed by " (line L, position P)".
  [[nodiscard]] Result<CompiledScript> compile(std::string_view script,
                                               std::string origin = {}) const;

  // Evaluates a compiled script in a scope holding `bindings` as variables;
  // changes the script makes to them stay inside this evaluation. The value
  // of the last statement, or of a top-level return. Failure: the reason
  // (unknown variable or function, wrong kinds, a raised error, a limit).
  // Uses up to about 1.5 MiB of the calling thread's stack.
  [[nodiscard]] Result<Value> evaluate(const CompiledScript& script,
                                       const NamingBindings& bindings) const;
  // The same within `max_operations` (the engine's own limit when that is
  // lower); `used` receives the operations the evaluation took, which may
  // pass the bound by the step that crossed it.
  [[nodiscard]] Result<Value> evaluate(const CompiledScript& script, const NamingBindings& bindings,
                                       std::uint64_t max_operations, std::uint64_t& used) const;

  // The overloads registered under `name`, or nullptr.
  [[nodiscard]] const NativeOverloads* find(std::string_view name) const;

  // Marks the registered `name` as reaching names at run time (above). Only
  // while the engine is being built.
  void mark_names_at_run_time(std::string_view name);

  // Called once after the registrations: registered naming functions win over
  // standard functions of the same name and parameter kinds.
  void finish_building();
  // Registrations after this call form the group that wins.
  void begin_naming_group() { group_ = 1; }

 private:
  std::unordered_map<std::string, NativeOverloads, BindingHash, std::equal_to<>> functions_;
  int group_ = 0;
};

// The process's engine: standard functions, then the naming functions.
// Built once, on first use; immutable afterwards.
[[nodiscard]] const ScriptEngine& script_engine();

// Whether `value` matches `kind`.
[[nodiscard]] bool matches_kind(ParamKind kind, const Value& value);

}  // namespace reelwright::format
