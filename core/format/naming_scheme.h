// Naming schemes: literal text with placeholders in braces, such as
// "{n} - {s00e00} - {t}". A placeholder names a binding or holds a script of
// the naming expression language.
//
// Compile once, render as often as needed; both are pure and may run on
// several threads at once.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/format/engine.h"
#include "core/format/value.h"

namespace reelwright::format {

struct SchemePart {
  struct Literal {
    std::string text;  // never empty
  };
  struct Binding {
    std::string name;  // looked up exactly, case and spaces included
  };
  struct Expression {
    CompiledScript script;
  };
  std::variant<Literal, Binding, Expression> part;
};

struct CompiledScheme {
  std::string source;  // the scheme exactly as given
  std::vector<SchemePart> parts;
};

struct FormatError {
  enum class Kind { Syntax, EmptyValue };
  Kind kind = Kind::Syntax;
  std::string expression;  // always the whole scheme
  std::string message;     // Syntax only

  // "syntax error in expression `{expression}`: {message}" or
  // "expression yields empty value: {expression}".
  [[nodiscard]] std::string display() const;
};

// Splits `scheme` into parts and compiles each script placeholder. Fails
// only with Syntax: "unexpected '}'", "missing '}'", or the engine's compile
// message for a placeholder that is neither a name nor a script.
[[nodiscard]] std::expected<CompiledScheme, FormatError> compile_naming_scheme(
    std::string_view scheme);

// The text of `scheme` for one file. A missing binding, a unit value and a
// script that fails add nothing. Fails only with EmptyValue, when nothing at
// all was produced.
[[nodiscard]] std::expected<std::string, FormatError> render_naming_scheme(
    const CompiledScheme& scheme, const NamingBindings& bindings);

}  // namespace reelwright::format
