#include "core/json/json_text.h"

#include <gtest/gtest.h>

namespace reelwright::json {
namespace {

// Every escape the writer makes or leaves out, nesting, empty containers and
// a bad UTF-8 byte, in one value.
nlohmann::ordered_json sample() {
  nlohmann::ordered_json value = nlohmann::ordered_json::object();
  value["text"] = "q\" b\\ \b\t\n\f\r \x01\x1f / \x7f caf\xC3\xA9";
  value["none"] = nullptr;
  value["n"] = 42;
  value["empty_map"] = nlohmann::ordered_json::object();
  value["empty_list"] = nlohmann::ordered_json::array();
  value["list"] = {1, {{"k", "v"}}};
  value["bad"] = "a\xFF";
  return value;
}

TEST(JsonText, StoreLayoutToTheByte) {
  EXPECT_EQ(store_text(sample()),
            "{\n"
            "  \"text\": \"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f / \x7f caf\xC3\xA9\",\n"
            "  \"none\": null,\n"
            "  \"n\": 42,\n"
            "  \"empty_map\": {},\n"
            "  \"empty_list\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"k\": \"v\"\n"
            "    }\n"
            "  ],\n"
            "  \"bad\": \"a\xEF\xBF\xBD\"\n"
            "}");
}

TEST(JsonText, CompactLayoutToTheByte) {
  EXPECT_EQ(compact_text(sample()),
            "{\"text\":\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f / \x7f caf\xC3\xA9\","
            "\"none\":null,\"n\":42,\"empty_map\":{},\"empty_list\":[],"
            "\"list\":[1,{\"k\":\"v\"}],\"bad\":\"a\xEF\xBF\xBD\"}");
  EXPECT_EQ(compact_text("a\xC3"), "\"a\xEF\xBF\xBD\"");
}

TEST(JsonText, AStringAloneIsWrittenAsInAValue) {
  std::string every_control;
  for (char c = 1; c < 0x20; ++c) every_control += c;
  for (std::string text :
       {std::string(), std::string("plain"), every_control, std::string("\0x", 2),
        std::string("q\" b\\ / \x7f caf\xC3\xA9 \xF0\x9F\x8E\xAC"), std::string("a\xFF b\xC3"),
        std::string("\xED\xA0\x80")}) {
    EXPECT_EQ(string_text(text), compact_text(text)) << text;
    std::string appended = "[1,";
    append_string_text(appended, text);
    EXPECT_EQ(appended, "[1," + compact_text(text)) << text;
  }
  // Plain runs are looked at eight bytes at a time: a byte to escape, one
  // past ASCII or a bad one is written alike wherever it falls in a word.
  for (std::string_view special :
       {"\"", "\\", "\x01", "\x1f", "\x7f", "\xC3\xA9", "\xFF", "\xC3"}) {
    for (std::size_t at = 0; at <= 17; ++at) {
      const std::string text =
          std::string(at, 'a') + std::string(special) + std::string(20 - at, 'b');
      EXPECT_EQ(string_text(text), compact_text(text)) << text;
    }
  }
}

}  // namespace
}  // namespace reelwright::json
