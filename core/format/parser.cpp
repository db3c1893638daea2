/*
 * Turns the source of a script into a Program by recursive descent with one token of lookahead.
 * The tree is kept as flat arrays in which nodes, child lists, names and constants refer to one
 * another by index. Control runs from statements through expr and binary, which handles operator
 * precedence, to unary, primary and postfix, and back into blocks where the grammar nests. The
 * first error is recorded with its position, and a failure value then travels up through the
 * callers. Calls are linked to the script's own functions only after all source has been read, so
 * a function may be used before its declaration.
 */
#include "core/format/parser.h"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include "core/format/lexer.h"
#include "core/format/limits.h"
#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

// Tree height is bounded separately from recursion: a long chain such as
// a + b + c + ... is parsed by a loop but evaluated by recursion.
constexpr int kMaxHeight = 256;

// A token as error texts name it: its spelling in quotes, a name in
// quotes, or what kind of literal it is.
std::string describe_token(const Token& t) {
  // Operators, punctuation and keywords have a fixed spelling. Literals and names do not, and are
  // handled below.
  if (std::string_view s = token_spelling(t.kind); !s.empty()) return fmt::format("'{}'", s);
  switch (t.kind) {
    case Tok::End:
      return "end of expression";
    case Tok::Int:
    case Tok::Float:
      return "number";
    case Tok::String:
      return "string";
    case Tok::Char:
      return "character";
    case Tok::TemplateText:
      return "template text";
    default:
      break;
  }
  if (!t.lexeme.empty()) return fmt::format("'{}'", t.lexeme);
  return "token";
}

// Methods that parse a piece return an index, or kNone once an error has been recorded; the bool
// ones return false in that case. Callers must pass a failure on at once. Nodes are kept by index
// because adding one may move the whole vector and leave references dangling.
class Parser {
 public:
  // The Program is filled in place, so it must outlive the parser and should start out empty.
  Parser(std::string_view source, Program& program) : lex_(source), p_(program) {}

  // Meant to be called once per parser. A source without statements is valid and gives a root
  // block with an empty list.
  bool parse() {
    advance();
    std::vector<std::uint32_t> stmts;
    if (!statements(stmts, Tok::End)) return false;
    p_.root = node(NodeKind::Block, first_line_, 1);
    set_list(p_.root, stmts);
    // Has to come last, when the list of declared functions is complete.
    if (!resolve_calls()) return false;
    return true;
  }

  std::string error() const { return error_; }

 private:
  // Counts one level of recursion for as long as it lives, so that deeply nested source ends in an
  // error and not in a stack overflow. The caller must test ok and return. The destructor counts
  // down even when ok is false, because the constructor has already counted up.
  struct Depth {
    Parser& p;
    bool ok;
    explicit Depth(Parser& parser) : p(parser), ok(++parser.depth_ <= kMaxNesting) {
      if (!ok) p.fail_at(p.tok_, "expression nested too deeply");
    }
    ~Depth() { --p.depth_; }
  };

  // Records a lexer error as soon as the bad token is read, so its message wins over what the
  // parser would say about the same spot.
  void advance() {
    tok_ = lex_.next();
    if (tok_.kind == Tok::Error && error_.empty()) fail_at(tok_, tok_.text);
  }
  bool at(Tok k) const { return tok_.kind == k; }
  bool accept(Tok k) {
    if (!at(k)) return false;
    advance();
    return true;
  }
  bool failed() const { return !error_.empty(); }

  // Keeps only the first error, since later ones usually follow from it. It returns false so that
  // bool methods can return the call directly.
  bool fail_at(const Token& t, std::string_view message) {
    if (error_.empty())
      error_ = fmt::format("{} (line {}, position {})", message, t.line, t.column);
    return false;
  }
  bool unexpected() {
    // An Error token carries the lexer's own message in its text, which says more than "unexpected
    // token" would.
    if (tok_.kind == Tok::Error) return fail_at(tok_, tok_.text);
    return fail_at(tok_, fmt::format("unexpected {}", describe_token(tok_)));
  }
  bool expect(Tok k) {
    if (accept(k)) return true;
    if (tok_.kind == Tok::Error) return fail_at(tok_, tok_.text);
    return fail_at(
        tok_, fmt::format("expected '{}' but found {}", token_spelling(k), describe_token(tok_)));
  }

  // Nodes must be created here and nowhere else, because heights_ has to keep one entry for each
  // node.
  std::uint32_t node(NodeKind kind, std::uint32_t line, std::uint32_t column) {
    Node n;
    n.kind = kind;
    n.line = line;
    n.column = column;
    p_.nodes.push_back(n);
    heights_.push_back(1);
    return static_cast<std::uint32_t>(p_.nodes.size() - 1);
  }
  std::uint32_t node_at(NodeKind kind, const Token& t) { return node(kind, t.line, t.column); }

  // Height of a node from its children; false when the tree grows too tall.
  bool grow(std::uint32_t n, std::initializer_list<std::uint32_t> kids) {
    int h = 1;
    // kNone marks a child that is absent, such as a missing else branch, and adds no height.
    for (std::uint32_t k : kids)
      if (k != kNone) h = std::max(h, heights_[k] + 1);
    // The old height is kept in the maximum because set_list may already have raised it for list
    // children. This is why callers pass an empty list of kids after set_list: the call then only
    // checks the limit.
    heights_[n] = std::max(heights_[n], h);
    if (heights_[n] > kMaxHeight) {
      const Node& nd = p_.nodes[n];
      // Only the position is needed, so that the error points at the node that became too tall.
      Token t;
      t.line = nd.line;
      t.column = nd.column;
      return fail_at(t, "expression nested too deeply");
    }
    return true;
  }

  // Copies the finished list into p_.lists as one unbroken run and stores its start and length.
  // Callers gather items in a vector of their own first, since parsing a child may append lists
  // too. Heights are raised here but the limit is checked in grow. Pass node_items as false when
  // the list also holds something other than node indexes.
  void set_list(std::uint32_t n, const std::vector<std::uint32_t>& items, bool node_items = true) {
    Node& nd = p_.nodes[n];
    nd.list = static_cast<std::uint32_t>(p_.lists.size());
    nd.count = static_cast<std::uint32_t>(items.size());
    p_.lists.insert(p_.lists.end(), items.begin(), items.end());
    if (node_items)
      for (std::uint32_t k : items) heights_[n] = std::max(heights_[n], heights_[k] + 1);
  }

  // Equal literals are not merged; each gets a slot of its own.
  std::uint32_t constant(Value v) {
    p_.constants.push_back(std::move(v));
    return static_cast<std::uint32_t>(p_.constants.size() - 1);
  }

  // Stores each spelling once, so two names are equal exactly when their indexes are. The
  // duplicate checks and resolve_calls rely on this.
  std::uint32_t name(std::string_view s) {
    // A few names are searched directly. From sixteen on, a hash map takes over so that long
    // scripts do not slow down with every new name.
    if (p_.names.size() < 16) {
      for (std::size_t i = 0; i < p_.names.size(); ++i)
        if (p_.names[i] == s) return static_cast<std::uint32_t>(i);
    } else {
      // The map is filled on the first lookup that needs it, with the names stored until then.
      if (name_index_.empty())
        for (std::size_t i = 0; i < p_.names.size(); ++i)
          name_index_.emplace(p_.names[i], static_cast<std::uint32_t>(i));
      if (auto it = name_index_.find(std::string(s)); it != name_index_.end()) return it->second;
    }
    p_.names.emplace_back(s);
    auto i = static_cast<std::uint32_t>(p_.names.size() - 1);
    // Once the map exists each new name must be added to it, or the next lookup would store the
    // same name twice.
    if (!name_index_.empty()) name_index_.emplace(p_.names.back(), i);
    return i;
  }

  // Tells every closure being parsed, not only the innermost: in |x| |y| t the outer closure must
  // capture t as well, so that the inner one can get it.
  void note_use(std::uint32_t n) {
    for (auto* c : captures_) c->push_back(n);
  }

  // A value may be left out after return, throw or break when one of these tokens follows.
  bool ends_statement() const {
    return at(Tok::Semicolon) || at(Tok::RBrace) || at(Tok::End) || at(Tok::InterpClose);
  }

  // statements until `close` (not consumed)
  bool statements(std::vector<std::uint32_t>& out, Tok close) {
    while (true) {
      // Extra semicolons are empty statements and are skipped.
      while (accept(Tok::Semicolon)) {
      }
      if (failed()) return false;
      if (at(close)) return true;
      // The source ended inside a block, so expect is called for its message about the missing
      // closing token.
      if (at(Tok::End)) return expect(close);
      bool block_end = false;
      std::uint32_t s = statement(block_end);
      if (s == kNone) return false;
      // A function declaration gives a Nop, which has nothing to run and stays out of the list.
      if (p_.nodes[s].kind != NodeKind::Nop) out.push_back(s);
      // The last statement needs no semicolon; the next round sees `close` and returns.
      if (accept(Tok::Semicolon) || at(close)) continue;
      if (failed()) return false;
      // A statement that ended in a block may be followed directly by another, as in if a { b } c.
      if (block_end) continue;
      if (at(Tok::End)) return expect(close);
      return fail_at(tok_, fmt::format("unexpected {}: statements are separated by ';'",
                                       describe_token(tok_)));
    }
  }

  std::uint32_t block() {
    Depth d(*this);
    if (!d.ok) return kNone;
    Token open = tok_;
    if (!expect(Tok::LBrace)) return kNone;
    std::vector<std::uint32_t> stmts;
    // While this is above zero, function refuses declarations. It is lowered again before the
    // result is looked at, so failures keep the count right as well.
    ++blocks_;
    bool ok = statements(stmts, Tok::RBrace) && expect(Tok::RBrace);
    --blocks_;
    if (!ok) return kNone;
    std::uint32_t n = node_at(NodeKind::Block, open);
    set_list(n, stmts);
    // The list has already raised the height; this call applies the limit.
    if (!grow(n, {})) return kNone;
    return n;
  }

  // Returns an index into the names, not a node. `what` completes the message, as in "expected a
  // variable name but found '='".
  std::uint32_t identifier(std::string_view what) {
    if (!at(Tok::Ident)) {
      if (tok_.kind == Tok::Error) {
        fail_at(tok_, tok_.text);
      } else {
        fail_at(tok_, fmt::format("expected {} but found {}", what, describe_token(tok_)));
      }
      return kNone;
    }
    std::uint32_t n = name(tok_.lexeme);
    advance();
    return n;
  }

  // Has three outcomes: kNone for a failure, kNone - 1 when no value is written, and otherwise the
  // node of the value.
  std::uint32_t optional_expr() {
    if (ends_statement()) return kNone - 1;  // "no value", distinct from failure
    return expr();
  }

  // Sets block_end when the statement ends in a block and so needs no semicolon after it. The
  // caller must pass it in as false, since most paths leave it alone.
  std::uint32_t statement(bool& block_end) {
    Token t = tok_;
    switch (t.kind) {
      case Tok::Let:
      case Tok::Const: {
        advance();
        std::uint32_t id = identifier("a variable name");
        if (id == kNone) return kNone;
        std::uint32_t init = kNone;
        // A const must have a value. A let may go without, and then b stays kNone.
        if (t.kind == Tok::Const || at(Tok::Assign)) {
          if (!expect(Tok::Assign)) return kNone;
          init = expr();
          if (init == kNone) return kNone;
        }
        std::uint32_t n = node_at(NodeKind::Let, t);
        p_.nodes[n].a = id;
        p_.nodes[n].b = init;
        // op is 1 for const and 0 for let.
        p_.nodes[n].op = t.kind == Tok::Const;
        if (!grow(n, {init})) return kNone;
        return n;
      }
      case Tok::Fn:
        block_end = true;
        return function(t);
      case Tok::Return:
      case Tok::Throw:
      case Tok::Break: {
        advance();
        // loops_ is zero at the start of a function or closure body, so a break there cannot reach
        // a loop around it.
        if (t.kind == Tok::Break && loops_ == 0) {
          fail_at(t, "'break' outside a loop");
          return kNone;
        }
        std::uint32_t v = optional_expr();
        if (v == kNone) return kNone;
        // In the tree a missing value is plain kNone, so the marker from optional_expr must not be
        // stored.
        if (v == kNone - 1) v = kNone;
        NodeKind k = t.kind == Tok::Return  ? NodeKind::Return
                     : t.kind == Tok::Throw ? NodeKind::Throw
                                            : NodeKind::Break;
        std::uint32_t n = node_at(k, t);
        p_.nodes[n].a = v;
        if (!grow(n, {v})) return kNone;
        return n;
      }
      case Tok::Continue:
        advance();
        if (loops_ == 0) {
          fail_at(t, "'continue' outside a loop");
          return kNone;
        }
        return node_at(NodeKind::Continue, t);
      case Tok::Import: {
        advance();
        std::uint32_t path = expr();
        if (path == kNone) return kNone;
        std::uint32_t alias = kNone;
        if (accept(Tok::As)) {
          alias = identifier("a module name");
          if (alias == kNone) return kNone;
        }
        std::uint32_t n = node_at(NodeKind::Import, t);
        p_.nodes[n].a = path;
        p_.nodes[n].b = alias;
        if (!grow(n, {path})) return kNone;
        return n;
      }
      case Tok::While: {
        advance();
        std::uint32_t cond = expr();
        if (cond == kNone) return kNone;
        // Raised only around the body: a break inside the condition does not belong to this loop.
        ++loops_;
        std::uint32_t body = block();
        --loops_;
        if (body == kNone) return kNone;
        block_end = true;
        std::uint32_t n = node_at(NodeKind::While, t);
        p_.nodes[n].a = cond;
        p_.nodes[n].b = body;
        if (!grow(n, {cond, body})) return kNone;
        return n;
      }
      case Tok::Loop: {
        advance();
        ++loops_;
        std::uint32_t body = block();
        --loops_;
        if (body == kNone) return kNone;
        block_end = true;
        std::uint32_t n = node_at(NodeKind::Loop, t);
        p_.nodes[n].a = body;
        if (!grow(n, {body})) return kNone;
        return n;
      }
      case Tok::For: {
        advance();
        std::uint32_t var = identifier("a loop variable");
        if (var == kNone) return kNone;
        std::uint32_t counter = kNone;
        // The counter is optional: both "for x in xs" and "for x, i in xs" are accepted.
        if (accept(Tok::Comma)) {
          counter = identifier("a counter variable");
          if (counter == kNone) return kNone;
        }
        if (!expect(Tok::In)) return kNone;
        std::uint32_t iter = expr();
        if (iter == kNone) return kNone;
        ++loops_;
        std::uint32_t body = block();
        --loops_;
        if (body == kNone) return kNone;
        block_end = true;
        std::uint32_t n = node_at(NodeKind::For, t);
        // The reference is good only because no node is added before its last use.
        Node& nd = p_.nodes[n];
        nd.a = var;
        nd.b = counter;
        nd.c = iter;
        nd.d = body;
        if (!grow(n, {iter, body})) return kNone;
        return n;
      }
      default:
        break;
    }
    std::uint32_t e = expr();
    if (e == kNone) return kNone;
    NodeKind k = p_.nodes[e].kind;
    // Looks at the outermost node, so if a { 1 } else { 2 } needs no semicolon, but the same text
    // followed by + 1 is a binary expression and does.
    if (k == NodeKind::If || k == NodeKind::Switch || k == NodeKind::Block) block_end = true;
    // Encodes the assignment: -1 for none, 0 for plain =, and 1 plus the BinOp for a compound one,
    // so += is stored as 1 + Add.
    int op = -1;
    switch (tok_.kind) {
      case Tok::Assign:
        op = 0;
        break;
      case Tok::PlusAssign:
        op = 1 + int(BinOp::Add);
        break;
      case Tok::MinusAssign:
        op = 1 + int(BinOp::Sub);
        break;
      case Tok::StarAssign:
        op = 1 + int(BinOp::Mul);
        break;
      case Tok::SlashAssign:
        op = 1 + int(BinOp::Div);
        break;
      case Tok::PercentAssign:
        op = 1 + int(BinOp::Mod);
        break;
      default:
        break;
    }
    if (op < 0) return e;
    Token at_op = tok_;
    // Checked before the operator is consumed, and reported at the operator.
    if (!is_target(e)) {
      fail_at(at_op, "the left side of an assignment must be a variable, an index or a property");
      return kNone;
    }
    advance();
    std::uint32_t v = expr();
    if (v == kNone) return kNone;
    block_end = false;
    std::uint32_t n = node_at(NodeKind::Assign, t);
    p_.nodes[n].op = static_cast<std::uint8_t>(op);
    p_.nodes[n].a = e;
    p_.nodes[n].b = v;
    if (!grow(n, {e, v})) return kNone;
    return n;
  }

  // Follows indexes and properties down to their base, which must be a variable. So a.b[0].c can
  // be assigned to, while f().x cannot, because its base is a call.
  bool is_target(std::uint32_t e) const {
    while (true) {
      const Node& n = p_.nodes[e];
      if (n.kind == NodeKind::Var) return true;
      if (n.kind != NodeKind::Index && n.kind != NodeKind::Field) return false;
      e = n.a;
    }
  }

  std::uint32_t function(const Token& t) {
    if (fn_ || closures_ > 0 || blocks_ > 0) {
      fail_at(t, "functions can only be declared at the top level");
      return kNone;
    }
    advance();
    FnDecl decl;
    decl.name = identifier("a function name");
    if (decl.name == kNone) return kNone;
    if (!expect(Tok::LParen)) return kNone;
    std::vector<std::uint32_t> params;
    if (!parameters(params, Tok::RParen)) return kNone;
    // Functions may share a name if they differ in the number of parameters. Comparing name
    // indexes is enough because spellings are stored once.
    for (const FnDecl& f : p_.functions)
      if (f.name == decl.name && f.param_count == params.size()) {
        fail_at(t, fmt::format("function '{}' with {} parameters is declared twice",
                               p_.names[decl.name], params.size()));
        return kNone;
      }
    // The parameters form one run in p_.lists and are stored before the body adds lists of its
    // own.
    decl.params = static_cast<std::uint32_t>(p_.lists.size());
    decl.param_count = static_cast<std::uint32_t>(params.size());
    p_.lists.insert(p_.lists.end(), params.begin(), params.end());
    // The loop count is put aside for the body and restored afterwards, so break and continue
    // inside it only see loops of the function itself.
    fn_ = true;
    int loops = loops_;
    loops_ = 0;
    decl.body = block();
    loops_ = loops;
    fn_ = false;
    if (decl.body == kNone) return kNone;
    p_.functions.push_back(decl);
    // The Nop tells the caller that parsing succeeded; the declaration itself lives in
    // p_.functions.
    return node_at(NodeKind::Nop, t);
  }

  // The opening token has already been consumed. Unlike arguments, a comma must be followed by
  // another name, so (a, b,) is an error.
  bool parameters(std::vector<std::uint32_t>& params, Tok close) {
    if (accept(close)) return true;
    while (true) {
      std::uint32_t id = identifier("a parameter name");
      if (id == kNone) return false;
      if (std::find(params.begin(), params.end(), id) != params.end())
        return fail_at(tok_, fmt::format("parameter '{}' is named twice", p_.names[id]));
      params.push_back(id);
      if (accept(close)) return true;
      if (!expect(Tok::Comma)) return false;
    }
  }

  std::uint32_t expr() { return binary(0); }

  // A higher number binds tighter, and 0 means the token is no binary operator and ends the
  // expression. Since ranges bind tighter than `in`, 4 in 0..10 reads as 4 in (0..10).
  static int precedence(Tok k) {
    switch (k) {
      case Tok::Coalesce:
        return 1;
      case Tok::OrOr:
        return 2;
      case Tok::AndAnd:
        return 3;
      case Tok::EqEq:
      case Tok::NotEq:
        return 4;
      case Tok::Lt:
      case Tok::Le:
      case Tok::Gt:
      case Tok::Ge:
        return 5;
      case Tok::In:
        return 6;
      case Tok::DotDot:
      case Tok::DotDotEq:
        return 7;
      case Tok::Plus:
      case Tok::Minus:
        return 8;
      case Tok::Star:
      case Tok::Slash:
      case Tok::Percent:
        return 9;
      case Tok::StarStar:
        return 10;
      default:
        return 0;
    }
  }

  // Precedence climbing: takes only operators of at least min_prec and leaves the others to the
  // caller. In 1 - 2 - 3 the right side is read with minimum 9, so it stops after 2; the loop then
  // builds (1 - 2) - 3.
  std::uint32_t binary(int min_prec) {
    std::uint32_t left = unary();
    if (left == kNone) return kNone;
    while (true) {
      Token op = tok_;
      int prec = precedence(op.kind);
      if (prec == 0 || prec < min_prec) break;
      advance();
      // ** groups to the right (and so recurses), everything else to the left.
      std::uint32_t right;
      // With the same minimum, the right side takes the next ** too: 2 ** 3 ** 2 is 2 ** (3 ** 2),
      // or 512.
      if (op.kind == Tok::StarStar) {
        Depth d(*this);
        if (!d.ok) return kNone;
        right = binary(prec);
      } else {
        right = binary(prec + 1);
      }
      if (right == kNone) return kNone;
      std::uint32_t n;
      switch (op.kind) {
        case Tok::Coalesce:
          n = node_at(NodeKind::Coalesce, op);
          break;
        case Tok::OrOr:
          n = node_at(NodeKind::Or, op);
          break;
        case Tok::AndAnd:
          n = node_at(NodeKind::And, op);
          break;
        case Tok::In:
          n = node_at(NodeKind::In, op);
          break;
        case Tok::DotDot:
        case Tok::DotDotEq:
          n = node_at(NodeKind::RangeLit, op);
          // op is 1 when the end belongs to the range (..=) and 0 when it does not.
          p_.nodes[n].op = op.kind == Tok::DotDotEq;
          break;
        // The operators left share one node kind and differ in op. Those above have kinds of their
        // own.
        default: {
          n = node_at(NodeKind::Binary, op);
          BinOp b = BinOp::Add;
          switch (op.kind) {
            case Tok::EqEq:
              b = BinOp::Eq;
              break;
            case Tok::NotEq:
              b = BinOp::Ne;
              break;
            case Tok::Lt:
              b = BinOp::Lt;
              break;
            case Tok::Le:
              b = BinOp::Le;
              break;
            case Tok::Gt:
              b = BinOp::Gt;
              break;
            case Tok::Ge:
              b = BinOp::Ge;
              break;
            case Tok::Plus:
              b = BinOp::Add;
              break;
            case Tok::Minus:
              b = BinOp::Sub;
              break;
            case Tok::Star:
              b = BinOp::Mul;
              break;
            case Tok::Slash:
              b = BinOp::Div;
              break;
            case Tok::Percent:
              b = BinOp::Mod;
              break;
            // StarStar is the only operator that gets here.
            default:
              b = BinOp::Pow;
              break;
          }
          p_.nodes[n].op = static_cast<std::uint8_t>(b);
        }
      }
      p_.nodes[n].a = left;
      p_.nodes[n].b = right;
      if (!grow(n, {left, right})) return kNone;
      left = n;
    }
    return left;
  }

  // A sign binds tighter than any binary operator, so -2 ** 2 is (-2) ** 2, or 4.
  std::uint32_t unary() {
    Token t = tok_;
    if (at(Tok::Minus) || at(Tok::Bang)) {
      // Needed because a run of signs such as - - - x recurses once for each.
      Depth d(*this);
      if (!d.ok) return kNone;
      advance();
      if (t.kind == Tok::Minus && (at(Tok::Int) || at(Tok::Float))) {
        // Folded so that the smallest integer can be written.
        Token lit = tok_;
        advance();
        std::uint32_t n = node_at(NodeKind::Const, t);
        if (lit.kind == Tok::Float) {
          p_.nodes[n].a = constant(Value::floating(-lit.float_value));
        } else {
          // 2^63 does not fit a signed integer, so its negative is given directly; negating after
          // the cast would overflow.
          std::int64_t v = lit.int_value == std::uint64_t{1} << 63
                               ? INT64_MIN
                               : -static_cast<std::int64_t>(lit.int_value);
          p_.nodes[n].a = constant(Value::integer(v));
        }
        // What follows the literal applies to the negative number. For -x.f() the order is the
        // other way round: the method runs first and the minus is applied to its result.
        return postfix(n);
      }
      std::uint32_t operand = unary();
      if (operand == kNone) return kNone;
      std::uint32_t n = node_at(NodeKind::Unary, t);
      p_.nodes[n].op = static_cast<std::uint8_t>(t.kind == Tok::Minus ? UnOp::Neg : UnOp::Not);
      p_.nodes[n].a = operand;
      if (!grow(n, {operand})) return kNone;
      return n;
    }
    std::uint32_t p = primary();
    if (p == kNone) return kNone;
    return postfix(p);
  }

  bool arguments(std::vector<std::uint32_t>& args) {
    // At "(" already consumed.
    if (accept(Tok::RParen)) return true;
    while (true) {
      std::uint32_t a = expr();
      if (a == kNone) return false;
      args.push_back(a);
      if (accept(Tok::RParen)) return true;
      if (!expect(Tok::Comma)) return false;
      // A comma may stand after the last argument, as in f(1, 2,).
      if (accept(Tok::RParen)) return true;
    }
  }

  // Wraps e once for each suffix, so a.b(1)[2] becomes an index of a method call on a. It loops
  // instead of recursing, and grow bounds the length of the chain.
  std::uint32_t postfix(std::uint32_t e) {
    while (true) {
      Token t = tok_;
      if (accept(Tok::Dot)) {
        std::uint32_t id = identifier("a property or method name");
        if (id == kNone) return kNone;
        std::uint32_t n;
        if (accept(Tok::LParen)) {
          std::vector<std::uint32_t> args;
          if (!arguments(args)) return kNone;
          n = node_at(NodeKind::Method, t);
          // The list holds only the written arguments. The receiver is in a, which is why
          // resolve_calls adds one to the count.
          set_list(n, args);
        } else {
          n = node_at(NodeKind::Field, t);
        }
        p_.nodes[n].a = e;
        p_.nodes[n].b = id;
        if (!grow(n, {e})) return kNone;
        e = n;
      } else if (accept(Tok::LBracket)) {
        std::uint32_t i = expr();
        if (i == kNone || !expect(Tok::RBracket)) return kNone;
        std::uint32_t n = node_at(NodeKind::Index, t);
        p_.nodes[n].a = e;
        p_.nodes[n].b = i;
        if (!grow(n, {e, i})) return kNone;
        e = n;
      } else if (accept(Tok::LParen)) {
        std::vector<std::uint32_t> args;
        if (!arguments(args)) return kNone;
        // This reference is invalid once node adds an element, so the names are copied out before
        // that.
        Node& callee = p_.nodes[e];
        std::uint32_t n;
        // A call on a plain name keeps the name and not a variable node; the Var node stays in the
        // array with nothing pointing at it. The name was already noted as used, so a closure |x|
        // f(x) captures f as well.
        if (callee.kind == NodeKind::Var) {
          std::uint32_t fname = callee.a;
          n = node(NodeKind::Call, callee.line, callee.column);
          p_.nodes[n].a = fname;
        } else if (callee.kind == NodeKind::NsVar) {
          std::uint32_t mod = callee.a, fname = callee.b;
          n = node(NodeKind::NsCall, callee.line, callee.column);
          p_.nodes[n].a = mod;
          p_.nodes[n].b = fname;
        } else {
          n = node_at(NodeKind::CallValue, t);
          p_.nodes[n].a = e;
        }
        set_list(n, args);
        if (!grow(n, {e})) return kNone;
        e = n;
      } else if (at(Tok::ColonColon)) {
        // Only a plain name may stand before ::, so a::b::c is refused at the second one.
        if (p_.nodes[e].kind != NodeKind::Var) {
          unexpected();
          return kNone;
        }
        advance();
        std::uint32_t id = identifier("a name");
        if (id == kNone) return kNone;
        std::uint32_t mod = p_.nodes[e].a;
        std::uint32_t n = node(NodeKind::NsVar, p_.nodes[e].line, p_.nodes[e].column);
        p_.nodes[n].a = mod;
        p_.nodes[n].b = id;
        e = n;
      } else {
        // Normally no suffix is left here, but a lexer error also ends the loop and must not pass
        // as success.
        return failed() ? kNone : e;
      }
    }
  }

  std::uint32_t primary() {
    Depth d(*this);
    if (!d.ok) return kNone;
    Token t = tok_;
    switch (t.kind) {
      case Tok::Int: {
        // One more than the largest integer is accepted only directly after a minus, where unary
        // reads it.
        if (t.int_value > static_cast<std::uint64_t>(INT64_MAX)) {
          fail_at(t, "integer literal out of range");
          return kNone;
        }
        advance();
        std::uint32_t n = node_at(NodeKind::Const, t);
        p_.nodes[n].a = constant(Value::integer(static_cast<std::int64_t>(t.int_value)));
        return n;
      }
      case Tok::Float: {
        advance();
        std::uint32_t n = node_at(NodeKind::Const, t);
        p_.nodes[n].a = constant(Value::floating(t.float_value));
        return n;
      }
      case Tok::String: {
        advance();
        std::uint32_t n = node_at(NodeKind::Const, t);
        p_.nodes[n].a = constant(Value(std::move(t.text)));
        return n;
      }
      case Tok::Char: {
        advance();
        std::size_t at = 0;
        char32_t c = next_scalar(t.text, at);
        std::uint32_t n = node_at(NodeKind::Const, t);
        p_.nodes[n].a = constant(Value::character(c));
        return n;
      }
      case Tok::True:
      case Tok::False: {
        advance();
        std::uint32_t n = node_at(NodeKind::Const, t);
        p_.nodes[n].a = constant(Value::boolean(t.kind == Tok::True));
        return n;
      }
      case Tok::Ident: {
        std::uint32_t id = name(t.lexeme);
        advance();
        std::uint32_t n = node_at(NodeKind::Var, t);
        p_.nodes[n].a = id;
        // Needed for captures; a name that is not noted here would be missing from the closures
        // around it.
        note_use(id);
        return n;
      }
      case Tok::LParen: {
        advance();
        // An empty pair of parentheses is a literal, stored as a default-built Value.
        if (accept(Tok::RParen)) {
          std::uint32_t n = node_at(NodeKind::Const, t);
          p_.nodes[n].a = constant(Value());
          return n;
        }
        std::uint32_t e = expr();
        if (e == kNone || !expect(Tok::RParen)) return kNone;
        return e;
      }
      case Tok::LBracket: {
        advance();
        std::vector<std::uint32_t> items;
        // A comma after the last item is allowed, because the loop tests for the bracket again.
        while (!accept(Tok::RBracket)) {
          std::uint32_t e = expr();
          if (e == kNone) return kNone;
          items.push_back(e);
          if (accept(Tok::RBracket)) break;
          if (!expect(Tok::Comma)) return kNone;
        }
        std::uint32_t n = node_at(NodeKind::ArrayLit, t);
        set_list(n, items);
        if (!grow(n, {})) return kNone;
        return n;
      }
      case Tok::MapOpen: {
        advance();
        std::vector<std::uint32_t> pairs;
        std::vector<std::uint32_t> values;
        while (!accept(Tok::RBrace)) {
          std::uint32_t key;
          // A key may be a bare word or a quoted string, and both end up as a name index, so {a:
          // 1} and {"a": 1} with the same opening token give the same key.
          if (at(Tok::Ident)) {
            key = name(tok_.lexeme);
          } else if (at(Tok::String)) {
            key = name(tok_.text);
          } else {
            if (tok_.kind == Tok::Error)
              fail_at(tok_, tok_.text);
            else
              fail_at(tok_, fmt::format("expected a map key but found {}", describe_token(tok_)));
            return kNone;
          }
          advance();
          if (!expect(Tok::Colon)) return kNone;
          std::uint32_t v = expr();
          if (v == kNone) return kNone;
          pairs.push_back(key);
          pairs.push_back(v);
          values.push_back(v);
          if (accept(Tok::RBrace)) break;
          if (!expect(Tok::Comma)) return kNone;
        }
        std::uint32_t n = node_at(NodeKind::MapLit, t);
        // The list alternates key and value, so its count is twice the number of entries. Keys are
        // name indexes and not nodes, so heights are taken from the values alone.
        set_list(n, pairs, false);
        for (std::uint32_t v : values) heights_[n] = std::max(heights_[n], heights_[v] + 1);
        if (!grow(n, {})) return kNone;
        return n;
      }
      case Tok::LBrace:
        return block();
      case Tok::TemplateStart: {
        advance();
        std::vector<std::uint32_t> parts;
        while (!accept(Tok::TemplateEnd)) {
          if (at(Tok::TemplateText)) {
            std::uint32_t n = node_at(NodeKind::Const, tok_);
            // The text is moved out of the current token, which is fine because advance replaces
            // that token next.
            p_.nodes[n].a = constant(Value(std::move(tok_.text)));
            parts.push_back(n);
            advance();
          } else if (accept(Tok::InterpOpen)) {
            std::uint32_t e = expr();
            if (e == kNone || !expect(Tok::InterpClose)) return kNone;
            parts.push_back(e);
          } else {
            unexpected();
            return kNone;
          }
        }
        std::uint32_t n = node_at(NodeKind::Template, t);
        set_list(n, parts);
        if (!grow(n, {})) return kNone;
        return n;
      }
      // The lexer reads || as one token, and at the start of an expression it means a closure
      // without parameters.
      case Tok::Pipe:
      case Tok::OrOr:
        return closure(t);
      case Tok::If:
        return if_expr();
      case Tok::Switch:
        return switch_expr();
      default:
        unexpected();
        return kNone;
    }
  }

  // `t` is the caller's copy of the opening token, so it stays the same when advance replaces
  // tok_.
  std::uint32_t closure(const Token& t) {
    std::vector<std::uint32_t> params;
    advance();
    if (t.kind == Tok::Pipe && !parameters(params, Tok::Pipe)) return kNone;
    std::vector<std::uint32_t> used;
    // From here on note_use also writes to this list. It must be taken off again before returning,
    // since it points to a local variable.
    captures_.push_back(&used);
    ++closures_;
    int loops = loops_;
    loops_ = 0;
    std::uint32_t body = expr();
    loops_ = loops;
    --closures_;
    captures_.pop_back();
    if (body == kNone) return kNone;
    // A variable used several times is captured once.
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    ClosureDecl decl;
    // The parameter and capture runs are added after the body, which may have appended lists of
    // its own, so each stays in one piece. For |x| x + t the used names are x and t, and only t is
    // left as a capture.
    decl.params = static_cast<std::uint32_t>(p_.lists.size());
    decl.param_count = static_cast<std::uint32_t>(params.size());
    p_.lists.insert(p_.lists.end(), params.begin(), params.end());
    decl.captures = static_cast<std::uint32_t>(p_.lists.size());
    for (std::uint32_t u : used)
      if (std::find(params.begin(), params.end(), u) == params.end()) p_.lists.push_back(u);
    decl.capture_count = static_cast<std::uint32_t>(p_.lists.size()) - decl.captures;
    decl.body = body;
    p_.closures.push_back(decl);
    std::uint32_t n = node_at(NodeKind::Closure, t);
    p_.nodes[n].a = static_cast<std::uint32_t>(p_.closures.size() - 1);
    if (!grow(n, {body})) return kNone;
    return n;
  }

  std::uint32_t if_expr() {
    Depth d(*this);  // else-if chains recurse here
    if (!d.ok) return kNone;
    Token t = tok_;
    advance();
    std::uint32_t cond = expr();
    if (cond == kNone) return kNone;
    std::uint32_t then = block();
    if (then == kNone) return kNone;
    std::uint32_t otherwise = kNone;
    if (accept(Tok::Else)) {
      // An else-if becomes a nested If in the else position, so a long chain also counts against
      // the height limit.
      otherwise = at(Tok::If) ? if_expr() : block();
      if (otherwise == kNone) return kNone;
    }
    std::uint32_t n = node_at(NodeKind::If, t);
    p_.nodes[n].a = cond;
    p_.nodes[n].b = then;
    p_.nodes[n].c = otherwise;
    if (!grow(n, {cond, then, otherwise})) return kNone;
    return n;
  }

  std::uint32_t switch_expr() {
    Token t = tok_;
    advance();
    std::uint32_t subject = expr();
    if (subject == kNone || !expect(Tok::LBrace)) return kNone;
    std::vector<std::uint32_t> arms;
    while (!accept(Tok::RBrace)) {
      Token at_arm = tok_;
      std::vector<std::uint32_t> patterns;
      // The arm _ has an empty pattern list, which sets it apart from the others.
      if (at(Tok::Ident) && tok_.lexeme == "_") {
        advance();
      } else {
        while (true) {
          std::uint32_t p = binary(3);  // above || so that "|" separates patterns
          if (p == kNone) return kNone;
          patterns.push_back(p);
          if (!accept(Tok::Pipe)) break;
        }
      }
      if (!expect(Tok::Arrow)) return kNone;
      std::uint32_t body = expr();
      if (body == kNone) return kNone;
      std::uint32_t arm = node_at(NodeKind::Arm, at_arm);
      set_list(arm, patterns);
      p_.nodes[arm].a = body;
      if (!grow(arm, {body})) return kNone;
      arms.push_back(arm);
      if (accept(Tok::RBrace)) break;
      // An arm whose body is a block may leave out the comma before the next arm.
      if (p_.nodes[body].kind == NodeKind::Block && !at(Tok::Comma)) continue;
      if (!expect(Tok::Comma)) return kNone;
    }
    std::uint32_t n = node_at(NodeKind::Switch, t);
    set_list(n, arms);
    p_.nodes[n].a = subject;
    if (!grow(n, {subject})) return kNone;
    return n;
  }

  // Calls by plain name go to a function of this script when one has that
  // name and arity; the engine resolves the rest.
  bool resolve_calls() {
    for (Node& n : p_.nodes) {
      std::uint32_t fname, arity;
      if (n.kind == NodeKind::Call) {
        fname = n.a;
        arity = n.count;
      } else if (n.kind == NodeKind::Method) {
        fname = n.b;
        // In x.f(1) the receiver counts as the first argument, so the call matches a function f
        // with two parameters.
        arity = n.count + 1;
      } else {
        continue;
      }
      // At most one function can match, since the same name with the same number of parameters is
      // refused at its declaration.
      for (std::size_t i = 0; i < p_.functions.size(); ++i)
        if (p_.functions[i].name == fname && p_.functions[i].param_count == arity)
          n.fn = static_cast<std::uint32_t>(i);
    }
    return true;
  }

  Lexer lex_;
  Program& p_;
  // The next token, not yet consumed. Methods copy it when they need its position after moving on.
  Token tok_;
  // Empty as long as nothing has failed.
  std::string error_;
  // Runs parallel to p_.nodes: the height of the subtree under each node, where a leaf has 1.
  std::vector<int> heights_;
  std::unordered_map<std::string, std::uint32_t> name_index_;
  // The used-name lists of the closures being parsed, innermost last. They belong to the running
  // closure calls.
  std::vector<std::vector<std::uint32_t>*> captures_;
  int depth_ = 0;
  // Loops around the current point within the same function or closure body.
  int loops_ = 0;
  int closures_ = 0;
  int blocks_ = 0;
  bool fn_ = false;
  std::uint32_t first_line_ = 1;
};

}  // namespace

Result<std::shared_ptr<Program>> parse_script(std::string_view source, std::string origin) {
  auto program = std::make_shared<Program>();
  program->origin = std::move(origin);
  Parser parser(source, *program);
  // On failure the half-filled Program is dropped, so a caller never sees an incomplete tree.
  if (!parser.parse()) return fail(parser.error());
  return program;
}

}  // namespace reelwright::format
