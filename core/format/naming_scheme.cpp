/*
 * Compiles a naming scheme, literal text with placeholders in braces, and renders it with a set of
 * bindings. Compiling splits the text into literals, plain bindings and script expressions;
 * rendering walks those parts in order and appends to one string under a shared size bound and a
 * shared budget of operations. A bad placeholder fails the compile, whereas a script that fails
 * while rendering merely adds nothing, unless the budget is spent.
 */
#include "core/format/naming_scheme.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/format/limits.h"
#include "core/format/unicode_text.h"

namespace reelwright::format {
namespace {

bool is_name_start(char32_t c) { return c == '_' || is_alphabetic(c); }
bool is_name_char(char32_t c) { return c == '_' || is_alphabetic(c) || is_numeric(c); }

// A letter or "_" first, then letters, numbers and "_" (and spaces when
// `spaces` is set).
bool is_name(std::string_view text, bool spaces) {
  if (text.empty()) return false;
  std::size_t at = 0;
  // `next_scalar` moves `at` past the character it decodes, so the loop below starts at the second
  // one.
  if (!is_name_start(next_scalar(text, at))) return false;
  while (at < text.size()) {
    char32_t c = next_scalar(text, at);
    // Only the plain space is accepted, and not in first place: with `spaces` set "show name" is a
    // name, while "2nd" is not one either way.
    if (!is_name_char(c) && !(spaces && c == ' ')) return false;
  }
  return true;
}

// Tries the readings in a fixed order: a plain name, then a script, then a name with spaces. A
// placeholder that compiles as a script is thus not taken for a spaced name, and the script's own
// message is reported only when the last reading fails too. The error quotes the whole scheme
// `scheme`, not just the placeholder `p`.
std::expected<SchemePart, FormatError> classify(std::string_view scheme, std::string_view p) {
  if (is_name(p, false)) return SchemePart{SchemePart::Binding{std::string(p)}};
  auto script = script_engine().compile(p);
  if (script) return SchemePart{SchemePart::Expression{std::move(*script)}};
  std::string_view trimmed = trim_white_space(p);
  if (is_name(trimmed, true)) return SchemePart{SchemePart::Binding{std::string(trimmed)}};
  return std::unexpected(
      FormatError{FormatError::Kind::Syntax, std::string(scheme), std::move(script.error())});
}

}  // namespace

std::string FormatError::display() const {
  switch (kind) {
    case Kind::Syntax:
      return fmt::format("syntax error in expression `{}`: {}", expression, message);
    case Kind::EmptyValue:
      return fmt::format("expression yields empty value: {}", expression);
    case Kind::TooLong:
      return fmt::format("expression yields a name longer than 64 KiB: {}", expression);
    case Kind::TooCostly:
      break;
  }
  return fmt::format("expression takes too long to render: {}", expression);
}

std::expected<CompiledScheme, FormatError> compile_naming_scheme(std::string_view scheme) {
  CompiledScheme out;
  out.source = std::string(scheme);
  std::string buffer;
  // The number of open braces. At 0 the buffer collects literal text, above that the inside of a
  // placeholder. "a{n}b" gives the literal "a", the binding "n" and the literal "b".
  std::size_t depth = 0;
  auto syntax = [&](const char* message) {
    return std::unexpected(FormatError{FormatError::Kind::Syntax, out.source, message});
  };
  // Braces are ASCII, so the walk goes byte by byte; every other byte,
  // including the parts of multi-byte characters, lands in the buffer.
  for (char c : scheme) {
    if (c == '{') {
      if (depth == 0) {
        if (!buffer.empty())
          out.parts.push_back(SchemePart{SchemePart::Literal{std::move(buffer)}});
        // A moved-from string has unspecified contents, so it is emptied before the placeholder is
        // collected in it.
        buffer.clear();
      } else {
        // Inner braces belong to the script, as in "{#{a: 1}.a}", so they are kept; only the
        // outermost pair is dropped.
        buffer.push_back(c);
      }
      ++depth;
    } else if (c == '}') {
      if (depth == 0) return syntax("unexpected '}'");
      if (depth == 1) {
        // An empty placeholder "{}" adds no part and is no error.
        if (!buffer.empty()) {
          auto part = classify(out.source, buffer);
          if (!part) return std::unexpected(std::move(part.error()));
          out.parts.push_back(std::move(*part));
          buffer.clear();
        }
      } else {
        buffer.push_back(c);
      }
      --depth;
    } else {
      buffer.push_back(c);
    }
  }
  if (depth > 0) return syntax("missing '}'");
  if (!buffer.empty()) out.parts.push_back(SchemePart{SchemePart::Literal{std::move(buffer)}});
  return out;
}

bool SchemeBindingNames::reads(std::string_view name) const {
  return any || std::find(names.begin(), names.end(), name) != names.end();
}

// Collects the names that rendering may look up. The list may hold too many names but must not
// lack one, unless `any` is set.
SchemeBindingNames scheme_binding_names(const CompiledScheme& scheme) {
  SchemeBindingNames out;
  const auto add = [&](std::string_view name) {
    // Skips duplicates. Once `any` is set `reads()` is true for every name, so nothing more is
    // added and `names` alone is no longer the full list.
    if (!out.reads(name)) out.names.emplace_back(name);
  };
  for (const SchemePart& part : scheme.parts) {
    if (const auto* b = std::get_if<SchemePart::Binding>(&part.part)) {
      add(b->name);
    } else if (const auto* e = std::get_if<SchemePart::Expression>(&part.part)) {
      const Program& program = *e->script;
      // Names of functions, fields and keys come along: a binding so named
      // is made for nothing, never missed.
      for (const std::string& name : program.names) add(name);
      if (program.names_at_run_time) out.any = true;
    }
  }
  return out;
}

std::expected<std::string, FormatError> render_naming_scheme(const CompiledScheme& scheme,
                                                             const NamingBindings& bindings) {
  std::string out;
  if (auto done = render_naming_scheme_into(scheme, bindings, out); !done)
    return std::unexpected(std::move(done.error()));
  return out;
}

// Replaces whatever `out` held. On failure it may be left with the parts rendered so far, so use
// it only after success.
std::expected<void, FormatError> render_naming_scheme_into(const CompiledScheme& scheme,
                                                           const NamingBindings& bindings,
                                                           std::string& out) {
  const ScriptEngine& engine = script_engine();
  out.clear();
  const auto too_long = [&] {
    return std::unexpected(FormatError{FormatError::Kind::TooLong, scheme.source, {}});
  };
  std::uint64_t operations = 0;
  for (const SchemePart& part : scheme.parts) {
    if (const auto* lit = std::get_if<SchemePart::Literal>(&part.part)) {
      // Tested before appending, so the text does not pass the bound even briefly.
      if (out.size() + lit->text.size() > kMaxRenderedBytes) return too_long();
      out += lit->text;
    } else if (const auto* b = std::get_if<SchemePart::Binding>(&part.part)) {
      auto it = bindings.find(b->name);
      // A name without a binding adds nothing and is no error.
      if (it != bindings.end() && !append_display(out, it->second, kMaxRenderedBytes))
        return too_long();
    } else {
      const auto& e = std::get<SchemePart::Expression>(part.part);
      std::uint64_t used = 0;
      // Each script gets what the earlier ones left of the budget. The subtraction cannot wrap,
      // because the check below returns as soon as the total passes the maximum. That check also
      // comes before the one on `value`, or a script cut off by the spent budget would be dropped
      // like an ordinary failure.
      auto value = engine.evaluate(e.script, bindings, kMaxRenderOperations - operations, used);
      operations += used;
      // One placeholder at its own limit is dropped like any failure; the
      // name's budget spent fails the file.
      if (operations > kMaxRenderOperations)
        return std::unexpected(FormatError{FormatError::Kind::TooCostly, scheme.source, {}});
      if (!value) continue;  // a failed script adds nothing
      // A value's own bound (kMaxTextBytes) lies past the name's, so a value
      // too long for the name fails the file rather than vanishing from it.
      static_assert(kMaxRenderedBytes < kMaxTextBytes);
      if (!append_display(out, *value, kMaxRenderedBytes)) return too_long();
    }
  }
  // Judged on the whole result: one empty placeholder is fine beside other text, but a scheme that
  // yields nothing at all is an error.
  if (out.empty())
    return std::unexpected(FormatError{FormatError::Kind::EmptyValue, scheme.source, {}});
  return {};
}

}  // namespace reelwright::format
