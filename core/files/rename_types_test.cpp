#include "core/files/rename_types.h"

#include <gtest/gtest.h>

#include "core/json/json_text.h"

namespace reelwright::files {
namespace {

// Each outcome, with the bytes a JSON string must escape or replace, writes
// the very text the JSON library writes for its value.
TEST(RenameTypes, ResultTextIsTheJsonValuesText) {
  const std::string texts[] = {"/m/a.mkv", "q\"b\\c", "tab\tnl\n\x01\x1f", "caf\xC3\xA9",
                               "bad\xFF"};
  for (const std::string& t : texts) {
    const RenameOutcome outcomes[] = {Renamed{t + "-new"}, Unchanged{}, SkippedConflict{t},
                                      Failed{"No such file: " + t}};
    for (const RenameOutcome& outcome : outcomes) {
      const RenameResult result{t, outcome};
      std::string text = "[";
      append_json(text, result);
      text += ']';
      EXPECT_EQ(text, json::compact_text(to_json(std::vector{result})));
    }
  }
}

}  // namespace
}  // namespace reelwright::files
