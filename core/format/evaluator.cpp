/*
 * Runs compiled scripts by walking their node tree: run starts at the root, eval counts an
 * operation and guards depth for each node it visits, and eval_node passes the node to its
 * handler, which calls eval again for the children. Variables live in one shared stack, slots_,
 * where frame_ marks the part the running body can see; blocks, loops and calls cut the stack back
 * to the size they found. A handler returns either a value or a Flow code, so break, continue,
 * return and errors travel upwards as failed results, while flow_value_ and error_ carry the
 * matching value or message. Calls gather their arguments, resolve the name and then enter
 * call_script, call_value or call_native. Anything pointing into slots_ must be looked up again
 * after script code has run, since that code pushes and erases slots.
 */
#include "core/format/evaluator.h"

#include <fmt/format.h>

#include <cmath>
#include <fstream>

#include "core/format/limits.h"
#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

// Recursion of the tree walker across all calls, counted in levels and in
// stack bytes: frames differ a lot between builds (sanitisers make them
// several times larger), and running out of stack would end the process.
constexpr int kMaxEvalDepth = 2048;
// One mebibyte, 1048576 bytes, measured from the address that run records. Whichever of the two
// limits is passed first stops the evaluation with an ordinary error.
constexpr std::uintptr_t kMaxEvalStack = std::uintptr_t{1} << 20;

// The address is approximate, which is enough because just the distance between two results is
// used.
std::uintptr_t stack_here() { return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)); }

// Scripts imported with `import "name"` are read from "name" + this.
constexpr std::string_view kScriptExtension = ".rws";

// Arguments of one call; most calls have few, so they live on the stack.
class Args {
 public:
  // Up to four arguments use the inline array and no allocation is made; with five or more, all of
  // them go to the heap and the inline slots stay unused.
  explicit Args(std::size_t n) : n_(n) {
    if (n_ > kInline) heap_.resize(n_);
  }
  Value& operator[](std::size_t i) { return data()[i]; }
  std::span<Value> span() { return {data(), n_}; }

 private:
  static constexpr std::size_t kInline = 4;
  // Both storages are chosen by the same test on n_, so n_ must not change after construction.
  Value* data() { return n_ <= kInline ? inline_ : heap_.data(); }
  Value inline_[kInline];
  std::vector<Value> heap_;
  std::size_t n_;
};

// Builds the argument list shown in "function not found" messages, so that a call failing on its
// kinds can be told from one failing on its name.
std::string kinds_of(std::span<const Value> args) {
  std::string out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i) out += ", ";
    out += kind_name(args[i].kind());
  }
  return out;
}

const char* op_text(BinOp op) {
  switch (op) {
    case BinOp::Add:
      return "+";
    case BinOp::Sub:
      return "-";
    case BinOp::Mul:
      return "*";
    case BinOp::Div:
      return "/";
    case BinOp::Mod:
      return "%";
    case BinOp::Pow:
      return "**";
    case BinOp::Eq:
      return "==";
    case BinOp::Ne:
      return "!=";
    case BinOp::Lt:
      return "<";
    case BinOp::Le:
      return "<=";
    case BinOp::Gt:
      return ">";
    case BinOp::Ge:
      return ">=";
  }
  // Reached only by a value outside the enumeration, as the switch handles the operators without a
  // default.
  return "?";
}

bool is_number(const Value& v) { return v.is(Kind::Int) || v.is(Kind::Float); }
// Expects a number: whatever is not an Int is read as a Float. Ints beyond 2^53 in size may be
// rounded by the conversion.
double to_double(const Value& v) {
  return v.is(Kind::Int) ? static_cast<double>(v.as_int()) : v.as_float();
}

// Squares the base once per bit of the exponent and multiplies in the bits that are set. For 3 **
// 5 the result goes 1, 3, then 243 while base goes 3, 9, 81. An exponent of 0 gives 1; eval_binary
// turns negative exponents away before calling.
std::optional<std::int64_t> checked_pow(std::int64_t base, std::int64_t exp) {
  std::int64_t result = 1;
  while (exp > 0) {
    if (exp & 1)
      if (__builtin_mul_overflow(result, base, &result)) return std::nullopt;
    exp >>= 1;
    // The base is squared just when more bits remain. Squaring after the last bit could overflow
    // although the result fits, as with a base of 2^32 and an exponent of 1.
    if (exp > 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

// Tests membership by arithmetic instead of walking the range. With start 0, end 10 and step 3,
// the value 9 is inside because 9 % 3 is 0, while 8 is not; 10 is already past an exclusive end.
bool in_range(const RangeValue& r, std::int64_t v) {
  if (r.step > 0) {
    if (v < r.start || (r.inclusive ? v > r.end : v >= r.end)) return false;
  } else {
    // A falling range starts at its highest value, so both comparisons are mirrored.
    if (v > r.start || (r.inclusive ? v < r.end : v <= r.end)) return false;
  }
  // Steps of one side are all that `a..b` makes; others count from start.
  std::int64_t off;
  if (__builtin_sub_overflow(v, r.start, &off)) return false;
  return r.step == 1 || r.step == -1 || off % r.step == 0;
}

// Tells whether a node is a variable or a chain of indexes and fields that begins at one. The
// chain is followed through its base expressions, so a[0].b qualifies and f()[0] does not.
// eval_method relies on this before it calls collect_path.
bool is_target_node(const Program& p, std::uint32_t n) {
  while (true) {
    const Node& nd = p.nodes[n];
    if (nd.kind == NodeKind::Var) return true;
    if (nd.kind != NodeKind::Index && nd.kind != NodeKind::Field) return false;
    n = nd.a;
  }
}

}  // namespace

// ---- CallContext ---------------------------------------------------------

Result<Value> CallContext::call(const Value& fn, std::span<Value> args) {
  // The evaluator's result holds just a Flow code, so the message for the native caller is fetched
  // from error_.
  auto r = ev_.call_value(fn, args);
  if (!r) {
    if (r.error() == Evaluator::Flow::Return) return std::move(ev_.flow_value_);
    return reelwright::fail(ev_.error_);
  }
  return std::move(*r);
}

// A closure is judged by its declared parameters, captured variables not counted. A named function
// is searched for by name and count, in the same places as any other name.
bool CallContext::accepts(const Value& fn, std::size_t count) const {
  if (!fn.is(Kind::Fn)) return false;
  const FnData& f = *fn.fn_ptr();
  if (f.name.empty()) return f.program->closures[f.closure].param_count == count;
  return has_function(f.name, static_cast<int>(count));
}

bool CallContext::has_variable(std::string_view name) const { return ev_.lookup(name) != nullptr; }

// Looks at the functions of the running script first, then at the native ones. A negative arity
// accepts any parameter count, and the parameter kinds are not compared.
bool CallContext::has_function(std::string_view name, int arity) const {
  for (const FnDecl& f : ev_.frame_.program->functions)
    if (ev_.frame_.program->name(f.name) == name &&
        (arity < 0 || f.param_count == static_cast<std::uint32_t>(arity)))
      return true;
  if (const NativeOverloads* n = ev_.engine_.find(name))
    for (const NativeFunction& f : n->overloads)
      if (arity < 0 || f.params.size() == static_cast<std::size_t>(arity)) return true;
  return false;
}

Status CallContext::charge(std::uint64_t ops) { return ev_.charge(ops); }

Result<bool> CallContext::equal(const Value& a, const Value& b) {
  auto eq = ev_.equal(a, b);
  if (!eq) return reelwright::fail(ev_.error_);
  return *eq;
}

std::string CallContext::position() const { return ev_.position(); }

// ---- Evaluator -----------------------------------------------------------

Evaluator::R Evaluator::fail(std::string message) {
  // Flow::Error carries no text, so a handler that fails has to come through here for run or
  // CallContext::call to report the right message.
  error_ = std::move(message);
  return std::unexpected(Flow::Error);
}

// Returns a Status and leaves error_ alone, so evaluator code must pass the message on to fail.
// Spending exactly max_ops_ is still allowed. The count stays raised after a refusal, which makes
// the next eval fail as well.
Status Evaluator::charge(std::uint64_t ops) {
  ops_ += ops;
  if (ops_ > max_ops_) return reelwright::fail("operation limit reached");
  return {};
}

// Lends the remaining operations to values_equal and books what it used. With a limit of 100 and
// 90 spent, the budget is 10; if 4 are left over, ops_ becomes 96. Using up the very last
// operation also counts as running out.
std::expected<bool, Evaluator::Flow> Evaluator::equal(const Value& a, const Value& b) {
  std::uint64_t budget = ops_ < max_ops_ ? max_ops_ - ops_ : 0;
  const std::uint64_t before = budget;
  const bool eq = values_equal(a, b, budget);
  ops_ += before - budget;
  // An exhausted budget leaves the answer unknown.
  if (budget == 0) {
    fail("operation limit reached");
    return std::unexpected(Flow::Error);
  }
  return eq;
}

// Charges a text by its length, rounded down, so one shorter than kBytesPerOperation costs nothing
// here. Arrays and maps are not charged at this point; their cost arises when a shared one is
// unshared for a change. The unit value returned merely signals success.
Evaluator::R Evaluator::charge_copy(const Value& v) {
  if (v.is(Kind::Text)) {
    std::size_t n = v.as_text().size() / kBytesPerOperation;
    if (n > 0) {
      ops_ += n;
      if (ops_ > max_ops_) return fail("operation limit reached");
    }
  }
  return Value();
}

std::string Evaluator::position() const {
  if (!frame_.program->origin.empty())
    return fmt::format("{}: line {}, position {}", frame_.program->origin, line_, column_);
  return fmt::format("line {}, position {}", line_, column_);
}

// Hands the same value back if it is within the limits for its kind and for nesting, and fails
// otherwise. Results of literals, templates, joins, closures and native calls pass through here,
// so a script cannot grow a value step by step beyond what later code expects.
Evaluator::R Evaluator::check_limits(Value v) {
  switch (v.kind()) {
    case Kind::Text:
      if (v.as_text().size() > kMaxTextBytes) return fail("text too long");
      if (auto c = charge_copy(v); !c) return c;
      break;
    case Kind::Array:
      if (v.items().size() > kMaxArrayLength) return fail("array too long");
      break;
    case Kind::Map:
      if (v.entries().size() > kMaxArrayLength) return fail("map too large");
      break;
    default:
      break;
  }
  if (v.depth() > kMaxNesting) return fail("value nested too deeply");
  return v;
}

Result<Value> Evaluator::run(const CompiledScript& script) {
  // Has to be set before the first eval, which measures its stack use from this address.
  stack_top_ = stack_here();
  // The frame keeps pointers to the script and to the caller's handle, so both must outlive the
  // run. The last field marks the top frame, the one that can see overrides_ and bindings_.
  frame_ = Frame{script.get(), &script, 0, true};
  R r = eval(script->root);
  if (r) return std::move(*r);
  // A return outside any function ends the script with that value as its result.
  if (r.error() == Flow::Return) return std::move(flow_value_);
  return reelwright::fail(error_);
}

// Searches from the newest slot down to the frame's base, so an inner variable hides an outer one
// of the same name and a function cannot see its caller's variables. With 5 slots and base 3 it
// visits 4, then 3. The pointer is meant for immediate use: running script code can move or remove
// what it points to.
const Value* Evaluator::lookup(std::string_view name) const {
  for (std::size_t i = slots_.size(); i-- > frame_.base;)
    if (slots_[i].name == name) return &slots_[i].value;
  if (frame_.top) {
    // Overrides hold the changed copies of bindings, so they have to be searched before the
    // originals.
    for (std::size_t i = overrides_.size(); i-- > 0;)
      if (overrides_[i].name == name) return &overrides_[i].value;
    if (bindings_) {
      auto it = bindings_->find(name);
      if (it != bindings_->end()) return &it->second;
    }
  }
  return nullptr;
}

// Follows the same order as lookup but returns something writable. Constness is reported rather
// than enforced, so callers must test is_constant before they write. The pointer must not be kept
// while script code runs.
Value* Evaluator::lookup_mut(std::string_view name, bool& is_constant) {
  is_constant = false;
  for (std::size_t i = slots_.size(); i-- > frame_.base;)
    if (slots_[i].name == name) {
      is_constant = slots_[i].constant;
      return &slots_[i].value;
    }
  if (!frame_.top) return nullptr;
  for (std::size_t i = overrides_.size(); i-- > 0;)
    if (overrides_[i].name == name) return &overrides_[i].value;
  if (!bindings_) return nullptr;
  auto it = bindings_->find(name);
  if (it == bindings_->end()) return nullptr;
  // A binding is copied on its first change; the map itself is never written.
  overrides_.push_back(Slot{it->first, it->second, false});
  return &overrides_.back().value;
}

Evaluator::R Evaluator::eval(std::uint32_t n) {
  if (++ops_ > max_ops_) return fail("operation limit reached");
  const std::uintptr_t here = stack_here();
  // The distance is taken in whichever direction is positive, so the check does not depend on
  // which way the stack grows.
  const std::uintptr_t used = stack_top_ > here ? stack_top_ - here : here - stack_top_;
  if (++eval_depth_ > kMaxEvalDepth || used > kMaxEvalStack) {
    // This early exit skips the decrement below, so the level is given back here; otherwise each
    // refusal would leave the counter one too high.
    --eval_depth_;
    return fail("evaluation nested too deeply");
  }
  R r = eval_node(frame_.program->nodes[n]);
  --eval_depth_;
  return r;
}

// Runs the statements in order and yields the value of the last one, or unit for an empty block.
// Variables declared inside are dropped at the end by cutting slots_ back to its size on entry.
Evaluator::R Evaluator::eval_block(const Node& nd) {
  const Program& p = *frame_.program;
  const std::size_t mark = slots_.size();
  // Compared by address with the root of the running program. A module's root qualifies too,
  // because eval_import switches frame_ before evaluating it.
  const bool top_level = &nd == &p.nodes[p.root];
  Value last;
  const std::uint32_t* kids = p.children(nd);
  for (std::uint32_t i = 0; i < nd.count; ++i) {
    R r = eval(kids[i]);
    // Jumps leave through here as well as errors. The slots must go in that case too, since after
    // a break or continue the evaluation carries on outside this block.
    if (!r) {
      if (!top_level)
        slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(mark), slots_.end());
      return r;
    }
    last = std::move(*r);
  }
  // The top level keeps its variables: an imported script exports them.
  if (!top_level) slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(mark), slots_.end());
  return last;
}

Evaluator::R Evaluator::eval_node(const Node& nd) {
  switch (nd.kind) {
    case NodeKind::Const:
      return eval_const(nd);
    case NodeKind::Var:
      return eval_var(nd);
    case NodeKind::ArrayLit:
      return eval_array(nd);
    case NodeKind::MapLit:
      return eval_map(nd);
    case NodeKind::Template:
      return eval_template(nd);
    case NodeKind::Closure:
      return make_closure(nd);
    case NodeKind::Block:
      return eval_block(nd);
    case NodeKind::Unary:
      return eval_unary(nd);
    case NodeKind::Binary:
      return eval_binary_node(nd);
    case NodeKind::And:
    case NodeKind::Or:
      return eval_logic(nd);
    case NodeKind::Coalesce:
      return eval_coalesce(nd);
    case NodeKind::RangeLit:
      return eval_range(nd);
    case NodeKind::In:
      return eval_in(nd);
    case NodeKind::Index:
      return eval_index_node(nd);
    case NodeKind::Field:
      return eval_field(nd);
    case NodeKind::Call:
      return eval_call(nd);
    case NodeKind::Method:
      return eval_method(nd);
    case NodeKind::CallValue:
      return eval_call_value(nd);
    case NodeKind::NsCall:
    case NodeKind::NsVar:
      return eval_module_member(nd);
    case NodeKind::If:
      return eval_if(nd);
    case NodeKind::Switch:
      return eval_switch(nd);
    case NodeKind::While:
    case NodeKind::Loop:
      return eval_loop(nd);
    case NodeKind::For:
      return eval_for(nd);
    case NodeKind::Let:
      return eval_let(nd);
    case NodeKind::Assign:
      return eval_assign(nd);
    case NodeKind::Return:
    case NodeKind::Break:
    case NodeKind::Throw:
    case NodeKind::Continue:
      return eval_jump(nd);
    case NodeKind::Import:
      return eval_import(nd);
    // Arms are read directly by eval_switch, so evaluating one by itself has no effect.
    case NodeKind::Arm:
    case NodeKind::Nop:
      return Value();
  }
  return Value();
}

Evaluator::R Evaluator::eval_const(const Node& nd) {
  const Value& c = frame_.program->constants[nd.a];
  // Charged before the copy is made, so that reading a long text over and over uses up the
  // operation limit.
  if (auto r = charge_copy(c); !r) return r;
  return c;
}

Evaluator::R Evaluator::eval_var(const Node& nd) {
  const Program& p = *frame_.program;
  const Value* v = lookup(p.name(nd.a));
  if (!v) return fail(fmt::format("unknown variable '{}'", p.name(nd.a)));
  if (auto r = charge_copy(*v); !r) return r;
  return *v;
}

Evaluator::R Evaluator::eval_array(const Node& nd) {
  std::vector<Value> items;
  items.reserve(nd.count);
  const std::uint32_t* kids = frame_.program->children(nd);
  for (std::uint32_t i = 0; i < nd.count; ++i) {
    R r = eval(kids[i]);
    if (!r) return r;
    items.push_back(std::move(*r));
  }
  return check_limits(Value::array(std::move(items)));
}

Evaluator::R Evaluator::eval_map(const Node& nd) {
  const Program& p = *frame_.program;
  std::map<std::string, Value, std::less<>> entries;
  const std::uint32_t* kids = p.children(nd);
  // Children come in pairs: the first entry is an index into the name table, not a node, and the
  // second is the node of the value. If a key appears twice, the later value replaces the earlier
  // one.
  for (std::uint32_t i = 0; i + 1 < nd.count; i += 2) {
    R r = eval(kids[i + 1]);
    if (!r) return r;
    entries.insert_or_assign(std::string(p.name(kids[i])), std::move(*r));
  }
  return check_limits(Value::map(std::move(entries)));
}

Evaluator::R Evaluator::eval_template(const Node& nd) {
  std::string out;
  const std::uint32_t* kids = frame_.program->children(nd);
  for (std::uint32_t i = 0; i < nd.count; ++i) {
    R r = eval(kids[i]);
    if (!r) return r;
    // The cap applies as each piece is added, so an oversized text is refused before the remaining
    // parts are evaluated.
    if (!append_display(out, *r, kMaxTextBytes)) return fail("text too long");
  }
  return check_limits(Value(std::move(out)));
}

Evaluator::R Evaluator::eval_unary(const Node& nd) {
  R v = eval(nd.a);
  if (!v) return v;
  // Every operator other than Not is treated as negation below.
  if (static_cast<UnOp>(nd.op) == UnOp::Not) {
    if (!v->is(Kind::Bool))
      return fail(fmt::format("'!' needs a bool, not {}", kind_name(v->kind())));
    return Value::boolean(!v->as_bool());
  }
  if (v->is(Kind::Int)) {
    // The positive counterpart, 2^63, does not fit in 64 bits, and negating the value would be
    // undefined behaviour.
    if (v->as_int() == INT64_MIN) return fail("integer overflow");
    return Value::integer(-v->as_int());
  }
  if (v->is(Kind::Float)) return Value::floating(-v->as_float());
  return fail(fmt::format("'-' needs a number, not {}", kind_name(v->kind())));
}

Evaluator::R Evaluator::eval_binary_node(const Node& nd) {
  R a = eval(nd.a);
  if (!a) return a;
  R b = eval(nd.b);
  if (!b) return b;
  return eval_binary(static_cast<BinOp>(nd.op), std::move(*a), std::move(*b));
}

Evaluator::R Evaluator::eval_logic(const Node& nd) {
  const char* op = nd.kind == NodeKind::And ? "&&" : "||";
  R a = eval(nd.a);
  if (!a) return a;
  if (!a->is(Kind::Bool))
    return fail(fmt::format("'{}' needs bools, not {}", op, kind_name(a->kind())));
  // The left side alone decides when it is false for && or true for ||, and then the right side is
  // not evaluated. For && the comparison is with false, for || with true, so one test serves both.
  if (a->as_bool() == (nd.kind == NodeKind::Or)) return a;
  R b = eval(nd.b);
  if (!b) return b;
  if (!b->is(Kind::Bool))
    return fail(fmt::format("'{}' needs bools, not {}", op, kind_name(b->kind())));
  return b;
}

// The right side runs just when the left one yields unit. An error on the left is passed on, not
// replaced: an unknown variable still fails here.
Evaluator::R Evaluator::eval_coalesce(const Node& nd) {
  R a = eval(nd.a);
  if (!a || !a->is_unit()) return a;
  return eval(nd.b);
}

Evaluator::R Evaluator::eval_range(const Node& nd) {
  R a = eval(nd.a);
  if (!a) return a;
  R b = eval(nd.b);
  if (!b) return b;
  if (!a->is(Kind::Int) || !b->is(Kind::Int))
    return fail(fmt::format("a range needs ints, not {} and {}", kind_name(a->kind()),
                            kind_name(b->kind())));
  // The step is 1 whatever the order of the ends, so looping over 5..1 runs no iterations instead
  // of counting down.
  return Value::range(RangeValue{a->as_int(), b->as_int(), 1, nd.op == 1});
}

Evaluator::R Evaluator::eval_in(const Node& nd) {
  R a = eval(nd.a);
  if (!a) return a;
  R b = eval(nd.b);
  if (!b) return b;
  switch (b->kind()) {
    case Kind::Array:
      for (const Value& item : b->items()) {
        // Each comparison draws on the operation budget, so searching a large array of large
        // values cannot run unbounded.
        auto eq = equal(*a, item);
        if (!eq) return std::unexpected(eq.error());
        if (*eq) return Value::boolean(true);
      }
      return Value::boolean(false);
    case Kind::Text:
      if (a->is(Kind::Text))
        return Value::boolean(b->as_text().find(a->as_text()) != std::string::npos);
      if (a->is(Kind::Char)) {
        // The character is encoded first, so the search compares UTF-8 bytes with UTF-8 bytes.
        std::string c;
        append_utf8(c, a->as_char());
        return Value::boolean(b->as_text().find(c) != std::string::npos);
      }
      break;
    case Kind::Map:
      // Looks at the keys of the map; its values are not searched.
      if (a->is(Kind::Text)) return Value::boolean(b->entries().contains(a->as_text()));
      break;
    case Kind::Range:
      if (a->is(Kind::Int)) return Value::boolean(in_range(b->as_range(), a->as_int()));
      break;
    default:
      break;
  }
  return fail(
      fmt::format("'in' cannot look for {} in {}", kind_name(a->kind()), kind_name(b->kind())));
}

Evaluator::R Evaluator::eval_index_node(const Node& nd) {
  R base = eval(nd.a);
  if (!base) return base;
  R key = eval(nd.b);
  if (!key) return key;
  return eval_index(std::move(*base), *key);
}

Evaluator::R Evaluator::eval_call_value(const Node& nd) {
  R callee = eval(nd.a);
  if (!callee) return callee;
  Args args(nd.count);
  if (R r = eval_children(nd, args.span()); !r) return r;
  // Set after the arguments, because calls inside them store their own position and a failure of
  // this call would otherwise be reported there.
  line_ = nd.line;
  column_ = nd.column;
  return call_value(*callee, args.span());
}

Evaluator::R Evaluator::eval_module_member(const Node& nd) {
  const Program& p = *frame_.program;
  const Value* m = lookup(p.name(nd.a));
  if (!m || !m->is(Kind::Module))
    return fail(fmt::format("'{}' is not an imported module", p.name(nd.a)));
  // Holds the module for the duration of the call. The variable m points to may move or disappear
  // while the arguments are evaluated, and the called function runs on the module's program.
  std::shared_ptr<const ModuleData> mod = m->module_ptr();
  std::string_view name = p.name(nd.b);
  if (nd.kind == NodeKind::NsVar) {
    auto it = mod->variables.find(name);
    if (it == mod->variables.end())
      return fail(fmt::format("module '{}' has no variable '{}'", mod->path, name));
    return it->second;
  }
  Args args(nd.count);
  if (R r = eval_children(nd, args.span()); !r) return r;
  // Functions are searched in the module's own program, by name and argument count. The call then
  // runs in a frame of that program, because the node and name indices of the body refer to it.
  const Program& mp = *mod->program;
  for (const FnDecl& f : mp.functions)
    if (mp.name(f.name) == name && f.param_count == nd.count)
      return call_script(mp, mod->program, f, args.span());
  return fail(
      fmt::format("module '{}' has no function {}({})", mod->path, name, kinds_of(args.span())));
}

Evaluator::R Evaluator::eval_if(const Node& nd) {
  R c = eval(nd.a);
  if (!c) return c;
  if (!c->is(Kind::Bool))
    return fail(fmt::format("an if condition must be a bool, not {}", kind_name(c->kind())));
  if (c->as_bool()) return eval(nd.b);
  if (nd.c != kNone) return eval(nd.c);
  return Value();
}

// Serves both loop forms: a while keeps its condition in nd.a and its body in nd.b, the endless
// form has its body in nd.a. A while whose condition turns false yields unit, and a break yields
// the value given to it. An endless loop without a break still ends, because every eval counts
// against the operation limit.
Evaluator::R Evaluator::eval_loop(const Node& nd) {
  const bool is_while = nd.kind == NodeKind::While;
  while (true) {
    if (is_while) {
      R c = eval(nd.a);
      if (!c) return c;
      if (!c->is(Kind::Bool))
        return fail(fmt::format("a while condition must be a bool, not {}", kind_name(c->kind())));
      if (!c->as_bool()) return Value();
    }
    R r = eval(is_while ? nd.b : nd.a);
    if (!r) {
      if (r.error() == Flow::Break) return std::move(flow_value_);
      if (r.error() == Flow::Continue) continue;
      // A return or an error belongs to something further out and passes through unchanged.
      return r;
    }
  }
}

// Adds a slot even if the name is already in use, so the new variable hides the old one until its
// block ends. The initial value is computed before that, so `let x = x + 1` reads the earlier x.
// Without an initial value the variable is unit.
Evaluator::R Evaluator::eval_let(const Node& nd) {
  Value v;
  if (nd.b != kNone) {
    R r = eval(nd.b);
    if (!r) return r;
    v = std::move(*r);
  }
  slots_.push_back(Slot{frame_.program->name(nd.a), std::move(v), nd.op == 1});
  return Value();
}

// Turns the jump statements into failed results that climb until a handler takes them: loops take
// break and continue, calls and run take return. A throw becomes an ordinary error with the
// displayed value as its message.
Evaluator::R Evaluator::eval_jump(const Node& nd) {
  if (nd.kind == NodeKind::Continue) return std::unexpected(Flow::Continue);
  Value v;
  if (nd.a != kNone) {
    R r = eval(nd.a);
    if (!r) return r;
    v = std::move(*r);
  }
  if (nd.kind == NodeKind::Throw) {
    std::string text = v.is_unit() ? std::string("error thrown") : std::string();
    // A value too long to display falls back to the same general text that a throw without a value
    // gets.
    if (!v.is_unit() && !append_display(text, v, kMaxTextBytes)) text = "error thrown";
    return fail(std::move(text));
  }
  // Stored after the operand has been evaluated, since calls and loops inside that operand use the
  // same field.
  flow_value_ = std::move(v);
  return std::unexpected(nd.kind == NodeKind::Return ? Flow::Return : Flow::Break);
}

// Tries the cases from special to general: comparisons, joining of texts and arrays, arithmetic on
// two ints, then arithmetic on floats. Int pairs have to be handled before the float case, which
// would accept them too and lose exactness. Both operands are owned here, so their storage can be
// reused.
Evaluator::R Evaluator::eval_binary(BinOp op, Value a, Value b) {
  const Kind ka = a.kind(), kb = b.kind();
  switch (op) {
    case BinOp::Eq:
    case BinOp::Ne: {
      auto eq = equal(a, b);
      if (!eq) return std::unexpected(eq.error());
      return Value::boolean(op == BinOp::Eq ? *eq : !*eq);
    }
    case BinOp::Lt:
    case BinOp::Le:
    case BinOp::Gt:
    case BinOp::Ge: {
      auto c = compare_values(a, b);
      // Values without an order make all four comparisons false, so neither a < b nor a >= b holds
      // for them.
      if (!c) return Value::boolean(false);
      bool r = op == BinOp::Lt   ? *c < 0
               : op == BinOp::Le ? *c <= 0
               : op == BinOp::Gt ? *c > 0
                                 : *c >= 0;
      return Value::boolean(r);
    }
    default:
      break;
  }
  if (op == BinOp::Add) {
    // One text is enough to turn the other operand into its displayed form. Two chars also join
    // into a text, whereas a char and an int fall through to the error at the end.
    if (ka == Kind::Text || kb == Kind::Text || (ka == Kind::Char && kb == Kind::Char)) {
      std::string out;
      if (ka == Kind::Text) {
        // Takes over the left text's buffer, so that repeated appending need not copy what is
        // already there.
        out = std::move(a.as_text());
      } else if (!append_display(out, a, kMaxTextBytes)) {
        return fail("text too long");
      }
      if (kb == Kind::Text) {
        // Checked before appending, so a result over the limit is not built first.
        if (out.size() + b.as_text().size() > kMaxTextBytes) return fail("text too long");
        out += b.as_text();
      } else if (!append_display(out, b, kMaxTextBytes)) {
        return fail("text too long");
      }
      return check_limits(Value(std::move(out)));
    }
    if (ka == Kind::Array && kb == Kind::Array) {
      if (a.items().size() + b.items().size() > kMaxArrayLength) return fail("array too long");
      // Copied: b's elements, and a's too when a is shared and is unshared first.
      if (auto c = charge(a.copy_on_write_size() + b.items().size()); !c) return fail(c.error());
      std::vector<Value>& items = a.items_mut();
      items.insert(items.end(), b.items().begin(), b.items().end());
      // The depth of b counts b itself, which is not inserted; its elements lie one level lower.
      grow_depth(a, b.depth() - 1);
      return check_limits(std::move(a));
    }
  }
  if (ka == Kind::Int && kb == Kind::Int) {
    std::int64_t x = a.as_int(), y = b.as_int(), r = 0;
    switch (op) {
      case BinOp::Add:
        if (__builtin_add_overflow(x, y, &r)) return fail("integer overflow");
        return Value::integer(r);
      case BinOp::Sub:
        if (__builtin_sub_overflow(x, y, &r)) return fail("integer overflow");
        return Value::integer(r);
      case BinOp::Mul:
        if (__builtin_mul_overflow(x, y, &r)) return fail("integer overflow");
        return Value::integer(r);
      case BinOp::Div:
        if (y == 0) return fail("division by zero");
        // The one quotient of two ints that does not fit: it would be 2^63. Other divisions drop
        // the fraction, so -7 / 2 is -3.
        if (x == INT64_MIN && y == -1) return fail("integer overflow");
        return Value::integer(x / y);
      case BinOp::Mod:
        if (y == 0) return fail("division by zero");
        // Any int divides evenly by -1. The case is answered without dividing because INT64_MIN %
        // -1 is undefined in C++.
        if (y == -1) return Value::integer(0);
        return Value::integer(x % y);
      case BinOp::Pow: {
        // 2 ** -1 is not a whole number, so it is refused rather than rounded. With a float base
        // the calculation takes the branch below, and 2.0 ** -1 gives 0.5.
        if (y < 0) return fail("a negative exponent needs a float base");
        auto p = checked_pow(x, y);
        if (!p) return fail("integer overflow");
        return Value::integer(*p);
      }
      default:
        break;
    }
  }
  // At least one side is a float by now, so an int on the other side is converted.
  if (is_number(a) && is_number(b)) {
    double x = to_double(a), y = to_double(b);
    switch (op) {
      case BinOp::Add:
        return Value::floating(x + y);
      case BinOp::Sub:
        return Value::floating(x - y);
      case BinOp::Mul:
        return Value::floating(x * y);
      case BinOp::Div:
        // Float division by zero is an error just as for ints, so it does not yield an infinity or
        // NaN.
        if (y == 0) return fail("division by zero");
        return Value::floating(x / y);
      case BinOp::Mod:
        if (y == 0) return fail("division by zero");
        // The remainder takes the sign of the left operand, as with ints: -7.5 % 2 is -1.5.
        return Value::floating(std::fmod(x, y));
      case BinOp::Pow:
        return Value::floating(std::pow(x, y));
      default:
        break;
    }
  }
  return fail(
      fmt::format("'{}' cannot combine {} and {}", op_text(op), kind_name(ka), kind_name(kb)));
}

Evaluator::R Evaluator::eval_index(Value base, const Value& key) {
  switch (base.kind()) {
    case Kind::Array:
      if (key.is(Kind::Int)) {
        const auto& items = base.items();
        std::int64_t i = key.as_int(), n = static_cast<std::int64_t>(items.size());
        // Negative indexes count from the end. In an array of 3, -1 becomes 2, while -4 becomes -1
        // and is out of range; the message shows the index as the script wrote it.
        if (i < 0) i += n;
        if (i < 0 || i >= n) return fail(fmt::format("index {} out of range", key.as_int()));
        return items[static_cast<std::size_t>(i)];
      }
      break;
    case Kind::Text:
      if (key.is(Kind::Int)) {
        const std::string& t = base.as_text();
        std::int64_t i = key.as_int();
        // Texts are indexed by character, not by byte, so the length for a negative index has to
        // be counted.
        if (i < 0) i += static_cast<std::int64_t>(scalar_count(t));
        if (i >= 0) {
          // Finding a character depends on the length of the text, so the access is charged by its
          // size, unlike an array access.
          if (auto c = charge(t.size() / kBytesPerOperation); !c) return fail(c.error());
          std::size_t at = scalar_offset(t, static_cast<std::size_t>(i));
          if (at < t.size()) return Value::character(next_scalar(t, at));
        }
        return fail(fmt::format("index {} out of range", key.as_int()));
      }
      break;
    case Kind::Map:
      if (key.is(Kind::Text)) {
        auto it = base.entries().find(key.as_text());
        // A missing key gives unit instead of an error, which lets the coalescing operator supply
        // a default. Arrays and texts fail in the comparable case.
        if (it == base.entries().end()) return Value();
        return it->second;
      }
      break;
    default:
      break;
  }
  return fail(
      fmt::format("cannot index {} with {}", kind_name(base.kind()), kind_name(key.kind())));
}

Evaluator::R Evaluator::eval_field(const Node& nd) {
  const Program& p = *frame_.program;
  R base = eval(nd.a);
  if (!base) return base;
  std::string_view name = p.name(nd.b);
  if (base->is(Kind::Map)) {
    auto it = base->entries().find(name);
    if (it == base->entries().end()) return Value();
    return it->second;
  }
  // Anything else: a property is the function of that name on the value.
  Args args(1);
  args[0] = std::move(*base);
  // Unlike eval_call, which finds its targets stored in the node, this resolves the name at run
  // time: first a script function with one parameter, then the native ones by name.
  std::uint32_t script_fn = kNone;
  for (std::size_t i = 0; i < p.functions.size(); ++i)
    if (p.name(p.functions[i].name) == name && p.functions[i].param_count == 1)
      script_fn = static_cast<std::uint32_t>(i);
  line_ = nd.line;
  column_ = nd.column;
  return call_resolved(name, script_fn, engine_.find(name), args.span(), nullptr);
}

// Returns the first overload whose parameter count and kinds all fit, so the order of registration
// decides between several that match. Null means that the name is unknown or that nothing fits.
const NativeFunction* Evaluator::pick(const NativeOverloads* natives,
                                      std::span<const Value> args) const {
  if (!natives) return nullptr;
  for (const NativeFunction& f : natives->overloads) {
    if (f.params.size() != args.size()) continue;
    bool ok = true;
    for (std::size_t i = 0; i < args.size() && ok; ++i) ok = matches_kind(f.params[i], args[i]);
    if (ok) return &f;
  }
  return nullptr;
}

Evaluator::R Evaluator::no_function(std::string_view name, std::span<const Value> args) {
  return fail(fmt::format("function not found: {}({})", name, kinds_of(args)));
}

// Runs a native function and subjects its result to the same limits as values built by the script.
// A function that updates its receiver changes args[0] in place; eval_method writes that back to
// the variable, while after a plain call the change disappears with the arguments.
Evaluator::R Evaluator::call_native(const NativeFunction& f, std::span<Value> args) {
  // A changing function on a shared array or map copies it first.
  if (f.updates_receiver)
    if (auto c = charge(args[0].copy_on_write_size()); !c) return fail(c.error());
  CallContext ctx(*this);
  Result<Value> r = f.body(ctx, args);
  if (!r) return fail(std::move(r.error()));
  // Building an array costs one operation an element.
  if (r->is(Kind::Array))
    if (auto c = charge(r->items().size()); !c) return fail(c.error());
  return check_limits(std::move(*r));
}

// Settles what a name means in a fixed order: a function of the running script, a native overload
// that fits the arguments, "call" on a function value, and last a variable holding a function. A
// variable therefore cannot replace a function that already matches. The index script_fn refers to
// the current frame's program.
Evaluator::R Evaluator::call_resolved(std::string_view name, std::uint32_t script_fn,
                                      const NativeOverloads* natives, std::span<Value> args,
                                      Value* receiver) {
  (void)receiver;
  if (script_fn != kNone)
    return call_script(*frame_.program, *frame_.owner, frame_.program->functions[script_fn], args);
  if (const NativeFunction* f = pick(natives, args)) return call_native(*f, args);
  if (name == "call" && !args.empty() && args[0].is(Kind::Fn)) {
    Value fn = args[0];
    // The function value itself is dropped from the arguments, so call(f, 1) runs f with the
    // single argument 1.
    return call_value(fn, args.subspan(1));
  }
  if (const Value* v = lookup(name); v && v->is(Kind::Fn)) {
    // Copied because v points into the variable storage, which the call changes when it adds its
    // parameters.
    Value fn = *v;
    return call_value(fn, args);
  }
  return no_function(name, args);
}

// Evaluates from left to right and stops at the first failure. The span must have room for
// nd.count values. The unit returned on success is just a signal.
Evaluator::R Evaluator::eval_children(const Node& nd, std::span<Value> into) {
  const std::uint32_t* kids = frame_.program->children(nd);
  for (std::uint32_t i = 0; i < nd.count; ++i) {
    R r = eval(kids[i]);
    if (!r) return r;
    into[i] = std::move(*r);
  }
  return Value();
}

// The arguments are evaluated in the caller's frame, before any frame switch, so they see the
// caller's variables.
Evaluator::R Evaluator::eval_call(const Node& nd) {
  const Program& p = *frame_.program;
  Args args(nd.count);
  if (R r = eval_children(nd, args.span()); !r) return r;
  line_ = nd.line;
  column_ = nd.column;
  return call_resolved(p.name(nd.a), nd.fn, nd.natives, args.span(), nullptr);
}

// Calls a function with the value before the dot as first argument. If an overload could change
// the receiver and the receiver is a variable or part of one, its value is moved out, changed and
// written back; otherwise it is evaluated like any other argument.
Evaluator::R Evaluator::eval_method(const Node& nd) {
  const Program& p = *frame_.program;
  Args args(nd.count + 1);
  // Arguments first, so that they see the receiver as it was.
  if (R r = eval_children(nd, args.span().subspan(1)); !r) return r;
  std::string_view name = p.name(nd.b);
  bool may_update = false;
  // A script function of that name takes priority, and its parameters are separate copies, so this
  // route is meant for native functions alone.
  if (nd.fn == kNone && nd.natives && is_target_node(p, nd.a))
    for (const NativeFunction& f : nd.natives->overloads) may_update |= f.updates_receiver;
  if (may_update) {
    std::string_view root;
    std::vector<Step> steps;
    if (R r = collect_path(nd.a, root, steps); !r) return r;
    bool is_constant = false;
    Value* base = lookup_mut(root, is_constant);
    // Null here means the place does not exist. The ordinary route below then evaluates the
    // receiver and yields its usual result or error.
    Value* place = base ? navigate(base, steps, false) : nullptr;
    if (place) {
      // Moved, not copied: a changing method then works on the only copy.
      args[0] = std::move(*place);
      // The overload can be picked only now, since its choice depends on the kind of the receiver.
      const NativeFunction* f = pick(nd.natives, args.span());
      // The value goes back at once if nothing is going to change it, or may not. Constants can
      // thus still be read through methods that have both changing and non-changing overloads.
      if (!f || !f->updates_receiver || is_constant) *place = args[0];
      if (f && f->updates_receiver) {
        if (is_constant) return fail(fmt::format("cannot change the constant '{}'", root));
        line_ = nd.line;
        column_ = nd.column;
        R r = call_native(*f, args.span());
        if (!r) return r;
        bool c;
        // The native function may have called back into the script and changed the variable
        // storage, so the earlier pointers are not reused.
        base = lookup_mut(root, c);
        place = base ? navigate(base, steps, false) : nullptr;
        if (!place) return fail("the receiver of a method vanished");
        // Checked before it is stored, so a receiver that has grown too large does not get back
        // into the variable.
        if (R checked = check_limits(args[0]); !checked) return checked;
        *place = std::move(args[0]);
        if (!fix_depths(base, steps)) return fail("value nested too deeply");
        return r;
      }
      line_ = nd.line;
      column_ = nd.column;
      return call_resolved(name, nd.fn, nd.natives, args.span(), nullptr);
    }
  }
  R recv = eval(nd.a);
  if (!recv) return recv;
  args[0] = std::move(*recv);
  line_ = nd.line;
  column_ = nd.column;
  return call_resolved(name, nd.fn, nd.natives, args.span(), nullptr);
}

// Splits a target such as a[i].b into the root name a and the steps i and b. It descends to the
// variable first and adds steps on the way back, which puts them in source order. Index
// expressions are evaluated here. The chain has to end in a variable, and a node that is neither
// Var nor Field is read as an index.
Evaluator::R Evaluator::collect_path(std::uint32_t n, std::string_view& root,
                                     std::vector<Step>& steps) {
  const Program& p = *frame_.program;
  const Node& nd = p.nodes[n];
  if (nd.kind == NodeKind::Var) {
    root = p.name(nd.a);
    return Value();
  }
  if (R r = collect_path(nd.a, root, steps); !r) return r;
  if (nd.kind == NodeKind::Field) {
    // A field name is stored as a text key. It reaches the same map entry as an index with that
    // text, and the flag tells the two forms apart.
    steps.push_back(Step{true, Value(std::string(p.name(nd.b)))});
    return Value();
  }
  R key = eval(nd.b);
  if (!key) return key;
  steps.push_back(Step{false, std::move(*key)});
  return Value();
}

// Follows the steps from a variable to a place inside it, or returns null if some part is missing
// or cannot be stepped into. Shared containers on the way are unshared, so writing to the result
// does not affect other values that held the same data.
Value* Evaluator::navigate(Value* v, std::span<const Step> steps, bool create_last) {
  for (std::size_t s = 0; s < steps.size(); ++s) {
    const Step& step = steps[s];
    // Unsharing copies the container; the next operation check sees the cost.
    ops_ += v->copy_on_write_size();
    if (v->is(Kind::Array) && !step.field && step.key.is(Kind::Int)) {
      auto& items = v->items_mut();
      std::int64_t i = step.key.as_int(), n = static_cast<std::int64_t>(items.size());
      if (i < 0) i += n;
      if (i < 0 || i >= n) return nullptr;
      v = &items[static_cast<std::size_t>(i)];
    } else if (v->is(Kind::Map) && step.key.is(Kind::Text)) {
      auto& entries = v->entries_mut();
      auto it = entries.find(step.key.as_text());
      if (it == entries.end()) {
        // An entry can be created just for the final step. Assigning to m.a.b adds b if it is
        // missing but requires m.a to exist; arrays are not extended at all.
        if (!create_last || s + 1 != steps.size()) return nullptr;
        if (entries.size() >= kMaxArrayLength) return nullptr;
        it = entries.emplace(step.key.as_text(), Value()).first;
      }
      v = &it->second;
    } else {
      return nullptr;
    }
  }
  return v;
}

bool Evaluator::fix_depths(Value* root, std::span<const Step> steps) {
  // Containers along the path may now hold something deeper than before.
  std::vector<Value*> chain{root};
  for (std::size_t s = 0; s < steps.size(); ++s) {
    // Advances one step at a time to collect every container on the way, which navigate alone does
    // not report.
    Value* next = navigate(chain.back(), steps.subspan(s, 1), false);
    if (!next) break;
    chain.push_back(next);
  }
  // Runs from the innermost value outwards, because a container's depth must take in the updated
  // depth of the one below it.
  for (std::size_t i = chain.size() - 1; i > 0; --i) grow_depth(*chain[i - 1], chain[i]->depth());
  return root->depth() <= kMaxNesting;
}

// Computes the right side first, then finds the place and stores into it. In nd.op, 0 stands for
// plain assignment and any other number is a BinOp raised by one. The statement itself yields
// unit.
Evaluator::R Evaluator::eval_assign(const Node& nd) {
  const Program& p = *frame_.program;
  R v = eval(nd.b);
  if (!v) return v;
  const Node& target = p.nodes[nd.a];
  if (nd.op != 0 && target.kind == NodeKind::Var) {
    // The variable's value is moved into the operation, not copied, so that
    // `a += [x]` costs what it adds rather than a copy of `a`.
    bool is_constant = false;
    // Unknown names and constants are left to the general route below, which produces their
    // messages. The pointer stays usable across eval_binary, because that function works on its
    // operands and does not touch the variables.
    if (Value* place = lookup_mut(p.name(target.a), is_constant); place && !is_constant) {
      Value cur = std::move(*place);
      *place = Value();  // what a failure leaves; the evaluation ends there
      R r = eval_binary(static_cast<BinOp>(nd.op - 1), std::move(cur), std::move(*v));
      if (!r) return r;
      *place = std::move(*r);
      return Value();
    }
  }
  if (nd.op != 0) {
    R cur = eval(nd.a);
    if (!cur) return cur;
    v = eval_binary(static_cast<BinOp>(nd.op - 1), std::move(*cur), std::move(*v));
    if (!v) return v;
  }
  std::string_view root;
  std::vector<Step> steps;
  if (target.kind == NodeKind::Var) {
    root = p.name(target.a);
  } else if (R r = collect_path(nd.a, root, steps); !r) {
    return r;
  }
  bool is_constant = false;
  Value* base = lookup_mut(root, is_constant);
  if (!base) return fail(fmt::format("unknown variable '{}'", root));
  // Tested before navigate runs, which could otherwise unshare containers or add a map entry
  // inside a constant.
  if (is_constant) return fail(fmt::format("cannot change the constant '{}'", root));
  if (!steps.empty() && !steps.back().field && steps.back().key.is(Kind::Int)) {
    // A character of a text: the text is rebuilt around it.
    Value* text = navigate(base, std::span(steps).first(steps.size() - 1), false);
    if (text && text->is(Kind::Text)) {
      if (!v->is(Kind::Char)) return fail("only a char can be stored in a text");
      std::string& t = text->as_text();
      std::int64_t i = steps.back().key.as_int();
      if (i < 0) i += static_cast<std::int64_t>(scalar_count(t));
      // An index still negative after counting from the end is mapped to the size of the text, so
      // one test catches both directions.
      std::size_t at = i < 0 ? t.size() : scalar_offset(t, static_cast<std::size_t>(i));
      if (at >= t.size())
        return fail(fmt::format("index {} out of range", steps.back().key.as_int()));
      // next_scalar moves end past the old character, giving the bytes to replace. The lengths may
      // differ: putting a two-byte character in place of a one-byte letter makes the text one byte
      // longer.
      std::size_t end = at;
      (void)next_scalar(t, end);
      std::string c;
      append_utf8(c, v->as_char());
      t.replace(at, end - at, c);
      return Value();
    }
  }
  Value* place = navigate(base, steps, true);
  if (!place) return fail("cannot assign there: no such element");
  *place = std::move(*v);
  if (!fix_depths(base, steps)) return fail("value nested too deeply");
  return Value();
}

// Loops over array elements, range values, the characters of a text or the keys of a map. The loop
// variable and the optional counter, which starts at 0, get fresh slots in each iteration. Running
// to the end yields unit, and a break yields its value.
Evaluator::R Evaluator::eval_for(const Node& nd) {
  const Program& p = *frame_.program;
  R iterable = eval(nd.c);
  if (!iterable) return iterable;
  // The loop holds its own value, so assignments to the original variable in the body do not alter
  // what is being iterated.
  const Value it = std::move(*iterable);
  std::string_view var = p.name(nd.a);
  std::string_view counter = nd.b == kNone ? std::string_view() : p.name(nd.b);
  const std::size_t mark = slots_.size();
  std::int64_t index = 0;
  // One iteration; false ends the loop with `out` as its result.
  auto step = [&](Value item, R& out) {
    slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(mark), slots_.end());
    slots_.push_back(Slot{var, std::move(item), false});
    if (nd.b != kNone) slots_.push_back(Slot{counter, Value::integer(index), false});
    // Advanced before the body runs, so an iteration cut short by continue is counted too. The
    // slot already holds its own copy of the number.
    ++index;
    R r = eval(nd.d);
    if (r || r.error() == Flow::Continue) return true;
    // A break is used up here and becomes the result. Returns and errors are handed on as they
    // are, after the slots have been cleaned up below.
    out = r.error() == Flow::Break ? R(std::move(flow_value_)) : r;
    return false;
  };
  R out = Value();
  switch (it.kind()) {
    case Kind::Array:
      for (const Value& item : it.items())
        if (!step(item, out)) break;
      break;
    case Kind::Range: {
      const RangeValue& r = it.as_range();
      if (r.step == 0) return fail("a range step cannot be zero");
      for (std::int64_t i = r.start;;) {
        if (r.step > 0 ? (r.inclusive ? i > r.end : i >= r.end)
                       : (r.inclusive ? i < r.end : i <= r.end))
          break;
        if (!step(Value::integer(i), out)) break;
        // A range ending at INT64_MAX inclusive has no next value after its last one; the overflow
        // ends the loop instead of wrapping round to negative numbers.
        if (__builtin_add_overflow(i, r.step, &i)) break;
      }
      break;
    }
    case Kind::Text: {
      const std::string& t = it.as_text();
      // next_scalar advances at by the length of the character it reads, which is why the loop has
      // no increment.
      for (std::size_t at = 0; at < t.size();)
        if (!step(Value::character(next_scalar(t, at)), out)) break;
      break;
    }
    case Kind::Map:
      for (const auto& entry : it.entries())
        if (!step(Value(entry.first), out)) break;
      break;
    default:
      return fail(fmt::format("cannot loop over {}", kind_name(it.kind())));
  }
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(mark), slots_.end());
  return out;
}

// Tries the arms in order and evaluates the first that matches; patterns after a match are not
// evaluated. A range pattern tests whether an int subject lies inside it, and other combinations
// are compared for equality. Without a match the result is unit.
Evaluator::R Evaluator::eval_switch(const Node& nd) {
  const Program& p = *frame_.program;
  R subject = eval(nd.a);
  if (!subject) return subject;
  const std::uint32_t* arms = p.children(nd);
  for (std::uint32_t i = 0; i < nd.count; ++i) {
    const Node& arm = p.nodes[arms[i]];
    // An arm without patterns matches everything, so arms placed after it are not reached.
    bool match = arm.count == 0;
    const std::uint32_t* pats = p.children(arm);
    for (std::uint32_t k = 0; k < arm.count && !match; ++k) {
      R pat = eval(pats[k]);
      if (!pat) return pat;
      if (pat->is(Kind::Range) && subject->is(Kind::Int)) {
        match = in_range(pat->as_range(), subject->as_int());
      } else {
        auto eq = equal(*subject, *pat);
        if (!eq) return std::unexpected(eq.error());
        match = *eq;
      }
    }
    if (match) return eval(arm.a);
  }
  return Value();
}

// Captures variables by value at this moment, so later changes to them are not seen by the
// closure. A name that cannot be found is skipped; the body fails on it only if it gets to use it.
Evaluator::R Evaluator::make_closure(const Node& nd) {
  const Program& p = *frame_.program;
  const ClosureDecl& decl = p.closures[nd.a];
  auto fn = std::make_shared<FnData>();
  // The closure can outlive the frame that made it, and its body is stored as indices into this
  // program, so it holds on to the program itself.
  fn->program = *frame_.owner;
  fn->closure = nd.a;
  int depth = 0;
  for (std::uint32_t i = 0; i < decl.capture_count; ++i) {
    std::string_view name = p.name(p.lists[decl.captures + i]);
    if (const Value* v = lookup(name)) {
      fn->captured.emplace_back(std::string(name), *v);
      depth = std::max(depth, v->depth());
    }
  }
  // One more than the deepest captured value, so that closures capturing closures come up against
  // the nesting limit. Without captures the depth is 1; with a captured value of depth 3 it is 4.
  fn->depth = depth + 1;
  return check_limits(Value::from(std::shared_ptr<const FnData>(std::move(fn))));
}

// Runs a script function in a frame of its own. The arguments are moved into slots, so the
// caller's span is used up, and it must hold at least param_count values. The owner is kept by
// address and has to stay alive until the call returns.
Evaluator::R Evaluator::call_script(const Program& program, const CompiledScript& owner,
                                    const FnDecl& decl, std::span<Value> args) {
  if (call_depth_ >= kMaxCallDepth) return fail("call depth limit reached");
  ++call_depth_;
  const Frame saved = frame_;
  const std::size_t base = slots_.size();
  for (std::uint32_t i = 0; i < decl.param_count; ++i)
    slots_.push_back(Slot{program.name(program.lists[decl.params + i]), std::move(args[i]), false});
  // The base hides the caller's variables, and the final false hides overrides and bindings, so
  // the body sees its parameters and its own variables.
  frame_ = Frame{&program, &owner, base, false};
  R r = eval(decl.body);
  // Slots, frame and depth are restored before the result is examined, so every outcome leaves the
  // same state behind.
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(base), slots_.end());
  frame_ = saved;
  --call_depth_;
  // A return stops here and becomes the value of the call; it must not also end the function that
  // made the call.
  if (!r && r.error() == Flow::Return) return std::move(flow_value_);
  return r;
}

Evaluator::R Evaluator::call_value(const Value& fn_value, std::span<Value> args) {
  if (!fn_value.is(Kind::Fn))
    return fail(fmt::format("{} is not a function", kind_name(fn_value.kind())));
  // Keeps the function alive on its own account, as the body may overwrite the variable that held
  // it.
  std::shared_ptr<const FnData> fn = fn_value.fn_ptr();
  // A named function value is just a name, resolved at each call against the running program:
  // script functions with the right count first, then native overloads.
  if (!fn->name.empty()) {
    const Program& p = *frame_.program;
    for (const FnDecl& f : p.functions)
      if (p.name(f.name) == fn->name && f.param_count == args.size())
        return call_script(p, *frame_.owner, f, args);
    if (const NativeFunction* f = pick(engine_.find(fn->name), args)) return call_native(*f, args);
    return no_function(fn->name, args);
  }
  const Program& p = *fn->program;
  const ClosureDecl& decl = p.closures[fn->closure];
  if (args.size() != decl.param_count)
    return fail(
        fmt::format("the closure takes {} arguments, not {}", decl.param_count, args.size()));
  if (call_depth_ >= kMaxCallDepth) return fail("call depth limit reached");
  ++call_depth_;
  const Frame saved = frame_;
  const std::size_t base = slots_.size();
  // Captured values go in below the parameters, and since lookup starts at the newest slot, a
  // parameter hides a captured variable of the same name. They are copied for each call, so
  // changes made by the body do not last until the next one.
  for (const auto& [name, value] : fn->captured) slots_.push_back(Slot{name, value, false});
  for (std::uint32_t i = 0; i < decl.param_count; ++i)
    slots_.push_back(Slot{p.name(p.lists[decl.params + i]), std::move(args[i]), false});
  frame_ = Frame{&p, &fn->program, base, false};
  R r = eval(decl.body);
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(base), slots_.end());
  frame_ = saved;
  --call_depth_;
  if (!r && r.error() == Flow::Return) return std::move(flow_value_);
  return r;
}

// Reads, compiles and runs another script, then gathers its top-level variables and its program
// into a module value. Script text and running cost count against the same operation limit as the
// importing script.
Evaluator::R Evaluator::eval_import(const Node& nd) {
  const Program& p = *frame_.program;
  R path_value = eval(nd.a);
  if (!path_value) return path_value;
  if (!path_value->is(Kind::Text))
    return fail(fmt::format("import needs a text path, not {}", kind_name(path_value->kind())));
  std::string path = path_value->as_text() + std::string(kScriptExtension);
  // Imports count as calls, so modules that import each other in a circle end with an error.
  if (call_depth_ >= kMaxCallDepth) return fail("call depth limit reached");

  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(fmt::format("cannot open module '{}'", path));
  std::string source;
  char buf[16384];
  // The last read is usually short and marks the stream as failed although it delivered bytes,
  // hence the test of gcount. A file of 20000 bytes arrives as 16384 and then 3616, after which
  // the loop stops.
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    source.append(buf, static_cast<std::size_t>(in.gcount()));
    // Tested after each block, so a file that is too large is not read to its end.
    if (source.size() > kMaxTextBytes) return fail(fmt::format("module '{}' is too large", path));
    if (!in) break;
  }
  // The end of the file also ends the loop, so a real read error has to be told apart here.
  if (in.bad()) return fail(fmt::format("cannot read module '{}'", path));
  if (auto c = charge(source.size() / kBytesPerOperation); !c) return fail(c.error());
  auto compiled = engine_.compile(source, path);
  if (!compiled) return fail(fmt::format("module '{}': {}", path, compiled.error()));

  ++call_depth_;
  const Frame saved = frame_;
  const std::size_t base = slots_.size();
  // The module starts with an empty view: neither the importer's variables nor the bindings are
  // visible to it. The frame points at the local compiled, so it has to be restored before this
  // function returns.
  frame_ = Frame{compiled->get(), &*compiled, base, false};
  R r = eval((*compiled)->root);
  auto mod = std::make_shared<ModuleData>();
  mod->path = path;
  mod->program = *compiled;
  int depth = 0;
  // eval_block leaves the variables of a program's top level in place, so everything from base
  // upwards belongs to the module. When a name was declared twice, the later one wins.
  for (std::size_t i = base; i < slots_.size(); ++i) {
    depth = std::max(depth, slots_[i].value.depth());
    mod->variables.insert_or_assign(std::string(slots_[i].name), std::move(slots_[i].value));
  }
  mod->depth = depth + 1;
  slots_.erase(slots_.begin() + static_cast<std::ptrdiff_t>(base), slots_.end());
  frame_ = saved;
  --call_depth_;
  // Looked at after the clean-up, so a failing module leaves no slots behind. A top-level return
  // merely ends the module early, and what it declared up to then is still exported.
  if (!r && r.error() != Flow::Return) return r;
  // Without a name for it the module has still been run, but its variables are discarded.
  if (nd.b != kNone) {
    R m = check_limits(Value::from(std::shared_ptr<const ModuleData>(std::move(mod))));
    if (!m) return m;
    // Added as a constant, so the script cannot assign to the module's name.
    slots_.push_back(Slot{p.name(nd.b), std::move(*m), true});
  }
  return Value();
}

}  // namespace reelwright::format
