#include "core/files/journal_records.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/json/json_text.h"
#include "core/platform/file_handle.h"
#include "tests/host/temp_dir.h"

namespace reelwright::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const std::string kHeader = R"(["batch","move"])"
                            "\n";
const std::string kDone = R"(["done","/m/a.mkv","/m/A.mkv"])"
                          "\n";
const std::string kTry = R"(["try","/m/b.mkv","/m/B.mkv",1,2,0,0,0,0])"
                         "\n";

// What each text reads as: the done items, how many attempts are pending,
// whether it ended, or that it is no journal at all.
TEST(JournalRecords, EachTextReadsAsItsLinesSay) {
  struct Case {
    const char* what;
    std::string text;
    bool journal;
    std::size_t done;
    std::size_t pending;
    bool ended;
  } cases[] = {
      {"empty", "", false, 0, 0, false},
      {"a header only", kHeader, true, 0, 0, false},
      {"a header cut short", kHeader.substr(0, 8), false, 0, 0, false},
      {"no header first", kDone + kHeader, false, 0, 0, false},
      {"an unknown action", "[\"batch\",\"Move\"]\n" + kDone, false, 0, 0, false},
      {"a done item", kHeader + kDone, true, 1, 0, false},
      {"an attempt after the last done", kHeader + kDone + kTry, true, 1, 1, false},
      {"an attempt that its item's done closed",
       kHeader + R"(["try","/m/a.mkv","/m/A.mkv",1,2,0,0,0,0])" + "\n" + kDone, true, 1, 0, false},
      // Written ahead with its group: another item's done leaves it pending.
      {"an attempt written ahead of an earlier item's done", kHeader + kTry + kDone, true, 1, 1,
       false},
      {"a last line cut short", kHeader + kDone + kDone.substr(0, 10), true, 1, 0, false},
      {"a line a failed write left half", kHeader + kDone.substr(0, 10) + kDone + kDone, true, 1, 0,
       false},
      {"junk between records", kHeader + "{}\n[1,2]\n\n" + kDone, true, 1, 0, false},
      {"ended", kHeader + kDone + "[\"end\",\"batch-7\",7]\n", true, 1, 0, true},
      {"an end without its time", kHeader + "[\"end\",\"batch-7\"]\n", true, 0, 0, false},
      {"a line past the limit",
       kHeader + std::string(JournalParser::kMaxLine + 1, ' ') + "\n" + kDone, true, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto read = parse_journal(c.text);
    ASSERT_EQ(read.has_value(), c.journal);
    if (!read) continue;
    EXPECT_EQ(read->done.size(), c.done);
    EXPECT_EQ(read->pending.size(), c.pending);
    EXPECT_EQ(read->end.has_value(), c.ended);
  }
}

TEST(JournalRecords, WrittenLinesReadBack) {
  const JournalAttempt attempt{"/m/\"q\"\n.mkv", "/m/B (1).mkv", {{1, 2}, {3, 4}, 5, -6}};
  const std::string text = journal_header_line(RenameAction::Copy) +
                           journal_done_line("/m/a.mkv", "/m/ä.mkv") +
                           journal_attempt_line(attempt) + journal_end_line({"batch-9", 9});
  EXPECT_EQ(text.substr(0, text.find('\n')), R"(["batch","copy"])");
  const auto read = parse_journal(text);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->action, RenameAction::Copy);
  ASSERT_EQ(read->done.size(), 1u);
  EXPECT_EQ(read->done[0].new_path, "/m/ä.mkv");
  ASSERT_EQ(read->pending.size(), 1u);
  EXPECT_EQ(read->pending[0], attempt);
  EXPECT_EQ(read->end, (JournalEnd{"batch-9", 9}));
  // The attempt's and the done line, written directly, are the JSON library's
  // own text, a name that is no valid UTF-8 included.
  const JournalAttempt odd{"/m/\xff\x01.mkv", "/m/\t.mkv", {{~0ull, 0}, {7, 8}, 0, INT64_MIN}};
  const auto& e = odd.evidence;
  EXPECT_EQ(journal_attempt_line(odd),
            json::compact_text(nlohmann::ordered_json::array(
                {"try", odd.source, odd.target, e.source.volume, e.source.file, e.prior.volume,
                 e.prior.file, e.source_size, e.source_modified_ns})) +
                "\n");
  EXPECT_EQ(
      journal_done_line(odd.source, odd.target),
      json::compact_text(nlohmann::ordered_json::array({"done", odd.source, odd.target})) + "\n");
}

// Read from a file a block at a time: the same records as the whole text,
// whatever falls on a block's edge, and a file that is no journal is left
// after its first line, however large.
TEST(JournalRecords, StreamingReadsWhatTheWholeTextReads) {
  TempDir dir;
  std::string text = kHeader;
  for (int i = 0; text.size() < (std::size_t{200} << 10); ++i)
    text += journal_done_line("/m/" + std::string(static_cast<std::size_t>(i % 97), 'x'), "/n");
  text += std::string(JournalParser::kMaxLine * 2, 'y') + "\n" + kTry;
  const auto path = dir.write("j", text);
  platform::FileHandle fd = platform::adopt_native(::open(path.c_str(), O_RDONLY));
  const auto streamed = read_journal(fd);
  const auto whole = parse_journal(text);
  ASSERT_TRUE(streamed && whole);
  EXPECT_EQ(streamed->done.size(), whole->done.size());
  EXPECT_EQ(streamed->pending, whole->pending);

  const auto junk = dir.path() / "junk";
  {
    std::ofstream out(junk);
    out << "not a journal\n";
  }
  fs::resize_file(junk, std::uintmax_t{1} << 30);  // sparse: a gibibyte that costs nothing
  platform::FileHandle junk_fd = platform::adopt_native(::open(junk.c_str(), O_RDONLY));
  EXPECT_FALSE(read_journal(junk_fd));
  EXPECT_LT(::lseek(platform::native_of(junk_fd), 0, SEEK_CUR), 1 << 20)
      << "read no further than its first line";
}

// What the disk shows after a kill: an attempt counts only when its result
// is there and is the rename's own.
TEST(JournalRecords, AnAttemptCountsOnlyWhenTheDiskShowsItDone) {
  TempDir dir;
  const std::string source = dir.write("a.mkv", "film").string();
  const std::string target = (dir.path() / "b.mkv").string();
  struct Case {
    const char* what;
    RenameAction action;
    std::function<void()> before_kill;  // what the attempt got done
    bool done;
  } cases[] = {
      {"a move not made", RenameAction::Move, [] {}, false},
      {"a move made", RenameAction::Move, [&] { fs::rename(source, target); }, true},
      {"a copy not made", RenameAction::Copy, [] {}, false},
      {"a copy made", RenameAction::Copy,
       [&] {
         fs::copy_file(source, target);
         fs::last_write_time(target, fs::last_write_time(source));
       },
       true},
      {"another file at the copy's name", RenameAction::Copy,
       [&] { std::ofstream(target) << "film"; }, false},
      {"a link made", RenameAction::Symlink, [&] { fs::create_symlink(source, target); }, true},
      {"another link", RenameAction::Symlink, [&] { fs::create_symlink("elsewhere", target); },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    const JournalAttempt attempt{source, target, attempt_evidence(c.action, source, target)};
    c.before_kill();
    EXPECT_EQ(attempt_done(c.action, attempt), c.done);
    if (fs::exists(target) && !fs::exists(source)) fs::rename(target, source);
  }
  // A volume mounted again comes back under another device number: what it
  // keeps (the inode, the size, the time) still proves the move.
  fs::remove(target);
  JournalAttempt moved{source, target, attempt_evidence(RenameAction::Move, source, target)};
  moved.evidence.source.volume ^= 0xff;
  fs::rename(source, target);
  EXPECT_TRUE(attempt_done(RenameAction::Move, moved));
  fs::rename(target, source);
}

// A file that was at the target before the attempt is never taken for its
// result, though it looks like the copy.
TEST(JournalRecords, WhatWasThereBeforeIsNeverTheResult) {
  TempDir dir;
  const std::string source = dir.write("a.mkv", "film").string();
  const std::string target = dir.write("b.mkv", "film").string();
  fs::last_write_time(target, fs::last_write_time(source));
  const JournalAttempt attempt{source, target,
                               attempt_evidence(RenameAction::Copy, source, target)};
  EXPECT_FALSE(attempt_done(RenameAction::Copy, attempt));
  const JournalContents cut_short{RenameAction::Copy, {{"/m/x", "/m/y"}}, {attempt}, {}};
  EXPECT_EQ(proven_entries(cut_short).size(), 1u);
}

}  // namespace
}  // namespace reelwright::files
