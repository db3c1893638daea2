// The compiled form of a script: a flat tree of nodes that refer to each
// other by index, so a compilation makes a handful of allocations and the
// tree is walked without pointer chasing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/format/value.h"

namespace reelwright::format {

struct NativeOverloads;

inline constexpr std::uint32_t kNone = UINT32_MAX;

enum class NodeKind : std::uint8_t {
  Const,      // a = constant index
  Var,        // a = name
  ArrayLit,   // list = elements
  MapLit,     // list = (name, value node) pairs
  Template,   // list = parts
  Closure,    // a = closure index
  Block,      // list = statements
  Unary,      // op, a
  Binary,     // op, a, b
  And,        // a, b
  Or,         // a, b
  Coalesce,   // a, b
  RangeLit,   // a, b, op = 1 when inclusive
  In,         // a, b
  Index,      // a[b]
  Field,      // a.b (b = name)
  Call,       // a = name, list = args; fn = script function, natives = registered
  Method,     // a = receiver, b = name, list = args
  CallValue,  // a = callee, list = args
  NsCall,     // a = module variable name, b = function name, list = args
  NsVar,      // a = module variable name, b = name
  If,         // a = condition, b = then block, c = else or kNone
  Switch,     // a = subject, list = arms
  Arm,        // list = patterns (empty: the default arm), a = body
  While,      // a = condition, b = body
  Loop,       // a = body
  For,        // a = name, b = counter name or kNone, c = iterable, d = body
  Let,        // a = name, b = initial value or kNone, op = 1 for const
  Assign,     // op (0 plain, else the binary operator), a = target, b = value
  Return,     // a or kNone
  Throw,      // a or kNone
  Break,      // a or kNone
  Continue,
  Import,  // a = path expression, b = alias name or kNone
  Nop,     // a function declaration, hoisted out of the statement list
};

enum class BinOp : std::uint8_t { Add, Sub, Mul, Div, Mod, Pow, Eq, Ne, Lt, Le, Gt, Ge };
enum class UnOp : std::uint8_t { Neg, Not };

struct Node {
  NodeKind kind = NodeKind::Nop;
  std::uint8_t op = 0;
  std::uint32_t a = kNone, b = kNone, c = kNone, d = kNone;
  std::uint32_t list = 0, count = 0;  // children in Program::lists
  std::uint32_t line = 0, column = 0;
  // Calls, resolved when the script is compiled: the script function of
  // that name and arity, and the registered overloads of that name.
  std::uint32_t fn = kNone;
  const NativeOverloads* natives = nullptr;
};

struct FnDecl {
  std::uint32_t name = 0;                     // name index
  std::uint32_t params = 0, param_count = 0;  // name indices in lists
  std::uint32_t body = kNone;                 // Block node
};

struct ClosureDecl {
  std::uint32_t params = 0, param_count = 0;      // name indices in lists
  std::uint32_t captures = 0, capture_count = 0;  // names the body may read from outside
  std::uint32_t body = kNone;
};

struct Program {
  std::string origin;  // the module path, empty for a placeholder
  std::vector<Node> nodes;
  std::vector<std::uint32_t> lists;
  std::vector<Value> constants;
  std::vector<std::string> names;
  std::vector<FnDecl> functions;
  std::vector<ClosureDecl> closures;
  std::uint32_t root = kNone;  // Block node of the top-level statements
  // Set by the engine when a call reaches variables by a name made at run
  // time; otherwise the script reads no variable but those in `names`.
  bool names_at_run_time = false;

  std::string_view name(std::uint32_t i) const { return names[i]; }
  const std::uint32_t* children(const Node& n) const { return lists.data() + n.list; }
};

}  // namespace reelwright::format
