/*
 * Checks the argument readers mostly through the exact text of their complaints. The tests parse
 * small JSON literals with parsed and compare the value read, or the text that complaint extracts,
 * often row by row from a case table. Action and Item exist only here, to give read_enum and
 * read_record a small known shape.
 */
#include "application/commands/args.h"

#include <gtest/gtest.h>

namespace reelwright::commands {
namespace {

// A literal that does not parse fails the test but still yields a default value, so the caller can
// go on without dereferencing an empty result.
json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value{};
}

// "<ok>" stands for success, so a reader that wrongly accepts its input shows up as a text
// mismatch.
template <typename R>
std::string complaint(const R& r) {
  return r ? std::string("<ok>") : r.error();
}

TEST(CommandArgs, FailureTextsNameKeyAndCommand) {
  // Kept in a named variable because Args holds a reference to it. The member "app" is never asked
  // for and does no harm.
  auto root = parsed(R"({"slot": 3, "app": 1})");
  Args args("save_preset", root);
  EXPECT_EQ(complaint(args.required("slot", read_text)),
            "invalid args `slot` for command `save_preset`: invalid type: integer `3`, expected a "
            "string");
  // The key is absent here, while "slot" above is present with the wrong type; the two texts
  // differ after the shared beginning.
  EXPECT_EQ(complaint(args.required("expression", read_text)),
            "invalid args `expression` for command `save_preset`: command save_preset missing "
            "required key expression");
  // Not an object: every argument is absent.
  auto list = parsed("[1]");
  EXPECT_FALSE(Args("get_theme", list).find("theme"));
  // A repeated key: the last one is read.
  auto twice = parsed(R"({"theme": 1, "theme": "ocean"})");
  EXPECT_EQ(Args("save_theme", twice).required("theme", read_text).value(), "ocean");
}

TEST(CommandArgs, PlainReaders) {
  // Each literal goes through all four readers, and a column holds the value as text or the
  // complaint. 2147483648 is one above the largest i32, so the two unsigned readers still take it;
  // 18446744073709551615 is the largest u64, so only that reader does.
  struct Case {
    const char* json;
    std::string i32, u32, u64, text;
  } cases[] = {
      {"-1", "-1", "invalid value: integer `-1`, expected u32",
       "invalid value: integer `-1`, expected u64",
       "invalid type: integer `-1`, expected a string"},
      {"2.0", "invalid type: floating point `2.0`, expected i32",
       "invalid type: floating point `2.0`, expected u32",
       "invalid type: floating point `2.0`, expected u64",
       "invalid type: floating point `2.0`, expected a string"},
      {"2147483648", "invalid value: integer `2147483648`, expected i32", "2147483648",
       "2147483648", "invalid type: integer `2147483648`, expected a string"},
      {"18446744073709551615", "invalid value: integer `18446744073709551615`, expected i32",
       "invalid value: integer `18446744073709551615`, expected u32", "18446744073709551615",
       "invalid type: integer `18446744073709551615`, expected a string"},
      {"null", "invalid type: null, expected i32", "invalid type: null, expected u32",
       "invalid type: null, expected u64", "invalid type: null, expected a string"},
      {R"("")", R"(invalid type: string "", expected i32)",
       R"(invalid type: string "", expected u32)", R"(invalid type: string "", expected u64)", ""},
  };
  // Brings value and complaint to one string type for the table. The choice is made with if
  // constexpr because std::to_string has no overload for strings, and the branch not taken is not
  // instantiated.
  auto show = [](const auto& r) {
    if (!r) return r.error();
    if constexpr (std::is_same_v<std::decay_t<decltype(*r)>, std::string>)
      return *r;
    else
      return std::to_string(*r);
  };
  for (const auto& c : cases) {
    auto v = parsed(c.json);
    EXPECT_EQ(show(read_i32(v)), c.i32) << c.json;
    EXPECT_EQ(show(read_u32(v)), c.u32) << c.json;
    EXPECT_EQ(show(read_u64(v)), c.u64) << c.json;
    EXPECT_EQ(show(read_text(v)), c.text) << c.json;
  }
  EXPECT_EQ(complaint(read_text_map(parsed(R"({"a":"x","b":1})"))),
            "invalid type: integer `1`, expected a string");
  // An empty object is a valid map but, as the next check shows, not an empty list.
  EXPECT_TRUE(read_text_map(parsed("{}")));
  EXPECT_EQ(complaint(read_text_list(parsed("{}"))), "invalid type: map, expected a sequence");
}

enum class Action { Move, Copy, Symlink };
// The order of this table is the order in which a complaint lists the accepted spellings.
constexpr Spelling<Action> kActions[] = {
    {"move", Action::Move}, {"copy", Action::Copy}, {"symlink", Action::Symlink}};

TEST(CommandArgs, EnumerationForms) {
  // The same enumeration is read from a plain string and from an object with one null member.
  EXPECT_EQ(read_enum(parsed(R"("copy")"), kActions).value(), Action::Copy);
  EXPECT_EQ(read_enum(parsed(R"({"symlink": null})"), kActions).value(), Action::Symlink);
  // Rows cover inexact spellings, a member value other than null, objects with no or two members,
  // and values that are neither string nor object.
  struct Case {
    const char* json;
    const char* complaint;
  } cases[] = {
      {R"("Move")", "unknown variant `Move`, expected one of `move`, `copy`, `symlink`"},
      {R"(" move")", "unknown variant ` move`, expected one of `move`, `copy`, `symlink`"},
      {R"({"move": 1})", "invalid type: integer `1`, expected null"},
      {"{}", "invalid value: map, expected map with a single key"},
      {R"({"move": null, "copy": null})", "invalid value: map, expected map with a single key"},
      {"0", "invalid type: integer `0`, expected string or map"},
      {"null", "invalid type: null, expected string or map"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(complaint(read_enum(parsed(c.json), kActions)), c.complaint);
}

// A record with two required texts and one optional number, the target of read_item.
struct Item {
  std::string id, title;
  std::optional<std::int32_t> year;
};

Result<Item> read_item(const json::Value& value) {
  // Positions matter twice: they are the indexes the lambda below receives, and the element order
  // of the array form. Reordering the fields means changing the lambda too.
  static constexpr FieldSpec fields[] = {{"id"}, {"titleQuery"}, {"year", false}};
  Item item;
  auto st = read_record(value, "MovieFetchQuery", fields,
                        [&](std::size_t i, const json::Value& v) -> Status {
                          // Only a year other than null gets here, since read_record skips null
                          // for an optional field; `year` then stays empty.
                          if (i == 2) {
                            auto y = read_i32(v);
                            if (!y) return fail(y.error());
                            item.year = *y;
                            return {};
                          }
                          // Indexes 0 and 1 share this path and differ only in the member that
                          // receives the text.
                          auto t = read_text(v);
                          if (!t) return fail(t.error());
                          (i == 0 ? item.id : item.title) = *t;
                          return {};
                        });
  if (!st) return fail(st.error());
  return item;
}

TEST(CommandArgs, RecordForms) {
  // Members may come in any order, the unknown "extra" is ignored whatever its type, and a null
  // year counts as none.
  auto ok = read_item(parsed(R"({"titleQuery":"T","extra":[1],"id":"a","year":null})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->id, "a");
  EXPECT_FALSE(ok->year);
  auto arr = read_item(parsed(R"(["a","T",1999])"));
  ASSERT_TRUE(arr);
  EXPECT_EQ(arr->year, 1999);
  EXPECT_TRUE(read_item(parsed(R"(["a","T",null])")));
  // In the first row the length 2 is the position of the first element not found; the optional
  // year does not excuse it. In the row with four elements, 4 is the array's whole length.
  struct Case {
    const char* json;
    const char* complaint;
  } cases[] = {
      {R"(["a","T"])", "invalid length 2, expected struct MovieFetchQuery with 3 elements"},
      {R"(["a","T",1,2])", "invalid length 4, expected fewer elements in array"},
      {R"({"id":"a"})", "missing field `titleQuery`"},
      // A wrong value is reported before a missing field, members in key order.
      {R"({"year":1.5})", "invalid type: floating point `1.5`, expected i32"},
      {R"({"titleQuery":null,"id":"a"})", "invalid type: null, expected a string"},
      {R"({"id":"a","titleQuery":"T","year":2147483648})",
       "invalid value: integer `2147483648`, expected i32"},
      {R"("x")", R"(invalid type: string "x", expected struct MovieFetchQuery)"},
      {"null", "invalid type: null, expected struct MovieFetchQuery"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(complaint(read_item(parsed(c.json))), c.complaint) << c.json;
  // The first element reads well in array form. The second fails at its id before the missing
  // titleQuery is noticed, and that complaint becomes the whole list's, without saying which
  // element it was.
  auto list = read_list<Item>(parsed(R"([["a","T",null],{"id":1}])"), read_item);
  EXPECT_EQ(complaint(list), "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace reelwright::commands
