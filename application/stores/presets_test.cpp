/*
 * Runs the preset operations against real files, each test in its own temporary directory.
 * Expectations are set both on the listed slots and on the file's exact text, and cover refused
 * arguments, odd file contents, keys written by hand and changes from several threads.
 */
#include "application/stores/presets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "tests/host/temp_dir.h"

namespace reelwright::stores {
namespace {

namespace fs = std::filesystem;
using Slots = std::map<std::string, std::string>;

struct Fixture {
  testing::TempDir tmp;
  // Initialized from `tmp`, so it must stay declared after it.
  AppHandle app{.config_dir = tmp.str() + "/cfg"};
  bool has_file() const { return fs::exists(tmp.path() / "cfg/presets.json"); }
  std::string file() const { return tmp.read("cfg/presets.json"); }
};

TEST(Presets, NoFileListsNothingAndCreatesNoFile) {
  Fixture f;
  EXPECT_EQ(list_presets(f.app), Slots{});
  // Listing leaves the configuration directory behind, but no presets file.
  EXPECT_TRUE(fs::is_directory(f.tmp.path() / "cfg"));
  EXPECT_FALSE(f.has_file());
}

TEST(Presets, RefusedBeforeAnythingIsReadOrWritten) {
  Fixture f;
  // The escaped bytes are the full-width digit one, a digit to a reader but three bytes in UTF-8,
  // so not a slot.
  for (const char* slot : {"0", "10", "", " 1", "1 ", "\xEF\xBC\x91", "a"}) {
    EXPECT_EQ(save_preset(f.app, slot, "{n}").error(), "Preset slots are the digits 1-9.") << slot;
    EXPECT_EQ(delete_preset(f.app, slot).error(), "Preset slots are the digits 1-9.") << slot;
  }
  // Both arguments are bad here; the slot's message shows that it is checked first.
  EXPECT_EQ(save_preset(f.app, "0", "  ").error(), "Preset slots are the digits 1-9.");
  // The last three bytes are an ideographic space, so trimming has to cover Unicode white space
  // and not only ASCII.
  EXPECT_EQ(save_preset(f.app, "1", " \n\t\xE3\x80\x80").error(),
            "Can't save an empty naming scheme as a preset.");
  EXPECT_FALSE(f.has_file());
}

TEST(Presets, SaveTrimsReplacesAndKeepsOtherSlots) {
  Fixture f;
  ASSERT_TRUE(save_preset(f.app, "1", "\n  {n} - {s00e00}  {t}\t "));
  // An unclosed brace is stored as it is: saving does not check the scheme's syntax.
  ASSERT_TRUE(save_preset(f.app, "9", "{n.unclosed"));
  EXPECT_EQ(list_presets(f.app), (Slots{{"1", "{n} - {s00e00}  {t}"}, {"9", "{n.unclosed"}}));
  ASSERT_TRUE(save_preset(f.app, "9", "{t}"));
  EXPECT_EQ(list_presets(f.app), (Slots{{"1", "{n} - {s00e00}  {t}"}, {"9", "{t}"}}));
  // Pins the layout byte for byte: two-space indentation, slots in ascending order and no newline
  // at the end.
  EXPECT_EQ(f.file(),
            "{\n  \"slots\": {\n    \"1\": \"{n} - {s00e00}  {t}\",\n    \"9\": \"{t}\"\n  }\n}");

  ASSERT_TRUE(delete_preset(f.app, "1"));
  // The second delete finds slot 1 already empty and must still succeed.
  ASSERT_TRUE(delete_preset(f.app, "1"));
  ASSERT_TRUE(delete_preset(f.app, "9"));
  EXPECT_EQ(f.file(), "{\n  \"slots\": {}\n}");
}

TEST(Presets, DeleteOfAnEmptySlotStillWritesTheFile) {
  Fixture f;
  ASSERT_TRUE(delete_preset(f.app, "4"));
  EXPECT_EQ(f.file(), "{\n  \"slots\": {}\n}");
}

TEST(Presets, FileContents) {
  struct Case {
    const char* text;
    Slots slots;
  };
  // Only the first case yields slots: the later "1" wins and the unknown member is ignored. The
  // rest list nothing, either because "slots" is absent or because one fault, such as a null
  // scheme, a second "slots", a byte order mark or a surplus brace, refuses the whole text.
  const Case cases[] = {
      {R"({"slots": {"1": "a", "x": "b", "1": "c"}, "other": [1]})", {{"1", "c"}, {"x", "b"}}},
      {R"({"other": 1})", {}},
      {R"({"slots": {"1": null}})", {}},
      {R"({"slots": {"1": 1}})", {}},
      {R"({"slots": null})", {}},
      {R"({"slots": {}, "slots": {"1": "a"}})", {}},
      {R"([{"1": "a"}])", {}},
      {"\xEF\xBB\xBF{\"slots\": {\"1\": \"a\"}}", {}},
      {R"({"slots": {"1": "a"}}})", {}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.tmp.write("cfg/presets.json", c.text);
    EXPECT_EQ(list_presets(f.app), c.slots) << c.text;
  }
}

TEST(Presets, HandWrittenKeysSurviveChangesOfOtherSlots) {
  Fixture f;
  f.tmp.write("cfg/presets.json", R"({"slots": {"x": "kept", "2": "two"}})");
  ASSERT_TRUE(save_preset(f.app, "3", "three"));
  ASSERT_TRUE(delete_preset(f.app, "2"));
  // "x" could not be saved or deleted as a slot, yet it passes through both rewrites.
  EXPECT_EQ(list_presets(f.app), (Slots{{"3", "three"}, {"x", "kept"}}));
}

// Nine threads each save their own slot five times. If a load and its save were not under one
// lock, a thread could write back a map lacking another's slot, and fewer than nine might remain.
TEST(Presets, ConcurrentChangesAreNeverLost) {
  Fixture f;
  std::vector<std::thread> threads;
  for (char slot = '1'; slot <= '9'; ++slot)
    threads.emplace_back([&, slot] {
      for (int i = 0; i < 5; ++i) EXPECT_TRUE(save_preset(f.app, std::string(1, slot), "{n}"));
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(list_presets(f.app).size(), 9u);
}

}  // namespace
}  // namespace reelwright::stores
