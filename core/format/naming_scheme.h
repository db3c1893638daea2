// Naming schemes: literal text with placeholders in braces, such as
// "{n} - {s00e00} - {t}". A placeholder names a binding or holds a script of
// the naming expression language.
//
// Compile once, render as often as needed; both are pure and may run on
// several threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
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

// The longest name a rendering may give. A path is at most 4 KiB, so no
// real name comes near it, and each placeholder's own bound (1 MiB) times a
// thousand placeholders would otherwise take gigabytes for one file.
inline constexpr std::size_t kMaxRenderedBytes = std::size_t{64} << 10;
// The operations all placeholders of one name may take together: each has a
// million of its own, and a thousand of them would take a minute per file.
inline constexpr std::uint64_t kMaxRenderOperations = 4'000'000;

struct FormatError {
  enum class Kind { Syntax, EmptyValue, TooLong, TooCostly };
  Kind kind = Kind::Syntax;
  std::string expression;  // always the whole scheme
  std::string message;     // Syntax only

  // "syntax error in expression `{expression}`: {message}",
  // "expression yields empty value: {expression}",
  // "expression yields a name longer than 64 KiB: {expression}" or
  // "expression takes too long to render: {expression}".
  [[nodiscard]] std::string display() const;
};

// The bindings a rendering of a scheme may read: each name a placeholder
// gives, and every identifier its scripts mention, since a script reaches a
// variable only by an identifier it holds; or every binding (`any`) when a
// script can reach variables by a name it makes at run time (is_def_var, Fn).
struct SchemeBindingNames {
  bool any = false;
  std::vector<std::string> names;  // without duplicates

  [[nodiscard]] bool reads(std::string_view name) const;
};

// Splits `scheme` into parts and compiles each script placeholder. Fails
// only with Syntax: "unexpected '}'", "missing '}'", or the engine's compile
// message for a placeholder that is neither a name nor a script.
[[nodiscard]] std::expected<CompiledScheme, FormatError> compile_naming_scheme(
    std::string_view scheme);

// What `scheme` reads: rendering it against only the bindings named here
// gives the same text, or the same failure, as against any larger set.
[[nodiscard]] SchemeBindingNames scheme_binding_names(const CompiledScheme& scheme);

// The text of `scheme` for one file. A missing binding, a unit value and a
// script that fails add nothing. Fails with EmptyValue when nothing at all
// was produced, with TooLong as soon as the text would pass
// kMaxRenderedBytes, and with TooCostly as soon as the placeholders together
// pass kMaxRenderOperations (the placeholders after either are not run).
[[nodiscard]] std::expected<std::string, FormatError> render_naming_scheme(
    const CompiledScheme& scheme, const NamingBindings& bindings);
// The same text written into `out` (replacing what it held), so that a run
// rendering name after name reuses one buffer; `out` is unspecified after a
// failure.
[[nodiscard]] std::expected<void, FormatError> render_naming_scheme_into(
    const CompiledScheme& scheme, const NamingBindings& bindings, std::string& out);

}  // namespace reelwright::format
