// Test support for the naming language: tables of scripts and the display
// text each must give, run through the process's engine. Included by tests
// only.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

#include "core/format/engine.h"

namespace reelwright::format {

struct ScriptCase {
  std::string_view script;
  std::string_view expected;
};

// The display text of the script's value; "error: " and the message when the
// evaluation fails, "compile error: " and the message when it does not
// compile.
inline std::string run_script(std::string_view script, const NamingBindings& bindings = {}) {
  auto compiled = script_engine().compile(script);
  if (!compiled) return "compile error: " + compiled.error();
  auto v = script_engine().evaluate(*compiled, bindings);
  if (!v) return "error: " + v.error();
  return display_text(*v);
}

inline void expect_scripts(std::span<const ScriptCase> cases, const NamingBindings& bindings = {}) {
  for (const ScriptCase& c : cases)
    EXPECT_EQ(run_script(c.script, bindings), c.expected) << c.script;
}

}  // namespace reelwright::format
