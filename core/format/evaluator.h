// The tree walker behind ScriptEngine::evaluate: one Evaluator per
// evaluation, holding its scope, its operation count and its call depth.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/common/result.h"
#include "core/format/ast.h"
#include "core/format/engine.h"
#include "core/format/limits.h"
#include "core/format/value.h"

namespace reelwright::format {

class Evaluator {
 public:
  // `bindings` may be null (an imported script sees no bindings). Going past
  // `max_operations` fails the evaluation.
  Evaluator(const ScriptEngine& engine, const NamingBindings* bindings,
            std::uint64_t max_operations = kMaxOperations)
      : engine_(engine), bindings_(bindings), max_ops_(max_operations) {}

  [[nodiscard]] Result<Value> run(const CompiledScript& script);
  // The operations the evaluation has used so far.
  [[nodiscard]] std::uint64_t operations() const { return ops_; }

 private:
  friend class CallContext;

  enum class Flow : std::uint8_t { Error, Return, Break, Continue };
  using R = std::expected<Value, Flow>;

  struct Slot {
    std::string_view name;
    Value value;
    bool constant = false;
  };

  struct Step {
    bool field = false;
    Value key;
  };

  // One function activation: which program's nodes run, where its variables
  // start, and whether the bindings are visible.
  struct Frame {
    const Program* program = nullptr;
    const CompiledScript* owner = nullptr;
    std::size_t base = 0;
    bool top = false;
  };

  R eval(std::uint32_t n);
  // Dispatches on the node's kind to one of the eval_* below.
  R eval_node(const Node& nd);
  R eval_const(const Node& nd);
  R eval_var(const Node& nd);
  R eval_array(const Node& nd);
  R eval_map(const Node& nd);
  R eval_template(const Node& nd);
  R eval_block(const Node& nd);
  R eval_unary(const Node& nd);
  R eval_binary_node(const Node& nd);
  R eval_binary(BinOp op, Value a, Value b);
  R eval_logic(const Node& nd);  // && and ||
  R eval_coalesce(const Node& nd);
  R eval_range(const Node& nd);
  R eval_in(const Node& nd);
  R eval_index_node(const Node& nd);
  R eval_call_value(const Node& nd);
  R eval_module_member(const Node& nd);  // m::f(...) and m::x
  R eval_if(const Node& nd);
  R eval_loop(const Node& nd);  // while and loop
  R eval_let(const Node& nd);
  R eval_jump(const Node& nd);  // return, break, throw and continue
  // Evaluates the node's children in order into `into` (one slot each); the
  // first failure is returned, a unit value otherwise.
  R eval_children(const Node& nd, std::span<Value> into);
  R eval_call(const Node& nd);
  R eval_method(const Node& nd);
  R eval_assign(const Node& nd);
  R eval_for(const Node& nd);
  R eval_switch(const Node& nd);
  R eval_import(const Node& nd);
  R eval_index(Value base, const Value& key);
  R eval_field(const Node& nd);
  R make_closure(const Node& nd);

  R call_resolved(std::string_view name, std::uint32_t script_fn, const NativeOverloads* natives,
                  std::span<Value> args, Value* receiver);
  R call_script(const Program& program, const CompiledScript& owner, const FnDecl& decl,
                std::span<Value> args);
  R call_value(const Value& fn, std::span<Value> args);
  R call_native(const NativeFunction& f, std::span<Value> args);
  const NativeFunction* pick(const NativeOverloads* natives, std::span<const Value> args) const;
  R no_function(std::string_view name, std::span<const Value> args);

  const Value* lookup(std::string_view name) const;
  Value* lookup_mut(std::string_view name, bool& is_constant);
  R collect_path(std::uint32_t n, std::string_view& root, std::vector<Step>& steps);
  Value* navigate(Value* root, std::span<const Step> steps, bool create_last);
  bool fix_depths(Value* root, std::span<const Step> steps);
  R check_limits(Value v);

  R fail(std::string message);
  // Equality as scripts see it, each element compared costing one operation;
  // running out of operations is a failure.
  std::expected<bool, Flow> equal(const Value& a, const Value& b);
  R charge_copy(const Value& v);
  Status charge(std::uint64_t ops);
  std::string position() const;

  const ScriptEngine& engine_;
  const NamingBindings* bindings_;
  Frame frame_;
  std::vector<Slot> slots_;
  std::vector<Slot> overrides_;  // bindings the script assigned to
  Value flow_value_;             // the value carried by return and break
  std::string error_;
  std::uint64_t max_ops_;
  std::uint64_t ops_ = 0;
  int call_depth_ = 0;
  int eval_depth_ = 0;
  std::uintptr_t stack_top_ = 0;         // where this evaluation's stack use is measured from
  std::uint32_t line_ = 0, column_ = 0;  // of the call being made
};

}  // namespace reelwright::format
