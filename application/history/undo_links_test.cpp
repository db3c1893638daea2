#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "application/history/undo.h"
#include "tests/host/temp_dir.h"

namespace reelwright::history {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// What sits at the source path is a link, not the file it points to: the
// move back must not put the link over the file.
TEST(UndoLinks, ALinkAtEitherEndIsNeverTheSameFile) {
  struct Case {
    const char* what;
    const char* link;  // the entry that is a link to the other
    const char* file;  // the file it points to
  };
  const Case cases[] = {
      {"the moved name now links to the file back at the source", "b.mkv", "a.mkv"},
      {"the source holds a link to the moved file", "a.mkv", "b.mkv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write(c.file, "film");
    fs::create_symlink(c.file, dir.path() / c.link);
    const files::HistoryEntry entry{(dir.path() / "a.mkv").string(),
                                    (dir.path() / "b.mkv").string()};
    const auto outcome = undo_history_entry(entry, files::RenameAction::Move);
    ASSERT_TRUE(std::holds_alternative<files::SkippedConflict>(outcome));
    EXPECT_EQ(std::get<files::SkippedConflict>(outcome).existing_path, entry.source);
    EXPECT_EQ(dir.read(c.file), "film");
    EXPECT_FALSE(fs::is_symlink(dir.path() / c.file));
    EXPECT_EQ(fs::read_symlink(dir.path() / c.link), c.file);
  }
}

}  // namespace
}  // namespace reelwright::history
