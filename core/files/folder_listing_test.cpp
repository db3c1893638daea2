/*
 * Runs list_folder on real folders made under a temporary directory. One test fills a folder with
 * thousands of names and compares the sorted listing with a list sorted here, and the unsorted one
 * with what platform::FolderReader gives directly. The other passes one EnteredFolders through
 * several calls, so what each call returns can depend on those before it.
 */
#include "core/files/folder_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/temp_dir.h"

namespace reelwright::files {
namespace {

namespace fs = std::filesystem;
using reelwright::testing::TempDir;

std::vector<std::string> names_of(const FolderListing& listing) {
  std::vector<std::string> out;
  for (const FolderListing::Entry& e : listing.entries()) out.emplace_back(e.name());
  return out;
}

TEST(ListFolder, VisibleEntriesByNameOrInTheSystemsOrder) {
  // Enough names, of varied lengths, that they fill several blocks.
  TempDir dir;
  std::vector<std::string> visible;
  for (int i = 0; i < 3000; ++i) {
    // 3001 is prime, so the number differs for each i and no two names are equal. Names with six
    // or more x's share their first sixteen bytes, so only the comparison of the rest puts them in
    // order.
    std::string name = "Show.Name." + std::string(static_cast<std::size_t>(i % 41), 'x') + "." +
                       std::to_string((i * 7919) % 3001) + ".mkv";
    dir.write("f/" + name, "");
    visible.push_back(std::move(name));
  }
  dir.write("f/.hidden", "");
  dir.write("f/.cache/inner", "");
  dir.write("f/\xC3\xA9t\xC3\xA9", "");
  dir.write("f/.\xFF", "");  // not UTF-8: never hidden
  fs::create_directory(dir.path() / "f/sub");
  visible.insert(visible.end(), {"\xC3\xA9t\xC3\xA9", ".\xFF", "sub"});
  // Strings compare by unsigned bytes, as the listing does: ".\xFF" comes first and the name
  // starting with 0xC3 last.
  std::sort(visible.begin(), visible.end());
  const std::string f = (dir.path() / "f").string();

  EnteredFolders entered;
  const auto sorted = list_folder(f, {.follow_links = true, .by_name = true}, entered);
  ASSERT_TRUE(sorted.has_value());
  EXPECT_EQ(names_of(*sorted), visible);
  std::size_t bytes = 0;
  for (const std::string& name : visible) bytes += name.size();
  EXPECT_EQ(sorted->name_bytes(), bytes);
  const auto& entries = sorted->entries();
  const auto sub =
      std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.name() == "sub"; });
  ASSERT_NE(sub, entries.end());
  EXPECT_EQ(sub->kind, platform::EntryKind::directory);
  EXPECT_EQ(entries.front().kind, platform::EntryKind::regular);

  // As listed: the reader's own order, the hidden names left out.
  std::vector<std::string> system_order;
  auto reader = platform::FolderReader::open(f, true);
  ASSERT_TRUE(reader.has_value());
  while (auto entry = reader->next()) {
    if (!*entry) break;
    if (!is_hidden_name((*entry)->name)) system_order.emplace_back((*entry)->name);
  }
  // A fresh set is needed because `entered` still holds this folder and would refuse it.
  EnteredFolders again;
  const auto listed = list_folder(f, {.follow_links = true, .by_name = false}, again);
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(names_of(*listed), system_order);
}

TEST(ListFolder, AFolderIsEnteredOnceUntilLeftAndLinksOnlyWhenFollowed) {
  TempDir dir;
  dir.write("real/a", "");
  fs::create_directory_symlink(dir.path() / "real", dir.path() / "link");
  const std::string real = (dir.path() / "real").string();
  const std::string link = (dir.path() / "link").string();

  EnteredFolders entered;
  // Refused on opening, before any identity is recorded, so the next call can still enter the
  // folder.
  EXPECT_FALSE(list_folder(link, {.follow_links = false}, entered).has_value());
  const auto first = list_folder(real, {}, entered);
  ASSERT_TRUE(first.has_value());
  // The same folder through a link is the same folder.
  EXPECT_FALSE(list_folder(link, {}, entered).has_value());
  // Forgets the identity the two paths share, so the link can now enter the folder.
  entered.leave(first->id());
  EXPECT_TRUE(list_folder(link, {}, entered).has_value());
  EXPECT_FALSE(list_folder((dir.path() / "missing").string(), {}, entered).has_value());
}

}  // namespace
}  // namespace reelwright::files
