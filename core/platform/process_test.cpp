/*
 * Checks what one process can conclude about another from its writer tag. Tags are made by
 * this_writer_tag or built by hand, parsed, and then judged by writer_state. A child sends its tag
 * through one pipe and is held alive by a read on another, which the parent never writes to:
 * closing the parent's write end ends that read, so the test decides when the child goes.
 */
#include "core/platform/process.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "tests/host/child_process.h"

namespace reelwright::platform {
namespace {

WriterTag parsed(const std::string& text) {
  const auto tag = parse_writer_tag(text);
  EXPECT_TRUE(tag) << text;
  // EXPECT_TRUE lets the test go on, so a text that did not parse yields a default tag instead of
  // a read of an empty optional.
  return tag.value_or(WriterTag{});
}

WriterState state_of(const std::string& text, std::int64_t age = 0) {
  return writer_state(parsed(text), 0, [age] { return std::optional<std::int64_t>(age); });
}

TEST(WriterTags, TodaysAndEarlierShapesReadBack) {
  const std::string own = this_writer_tag();
  const WriterTag tag = parsed(own);
  EXPECT_EQ(tag.pid, current_process_id());
  ASSERT_TRUE(tag.start) << own << ": this system names no start, namespace or boot";
  EXPECT_EQ(tag.boot.size(), 8u);
  EXPECT_EQ(format_writer_tag(tag), own);
  EXPECT_EQ(
      own.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_@"),
      std::string::npos)
      << "a tag ends where a name's own suffix begins";
  struct Row {
    const char* text;
    bool tag;
    std::size_t end;
  };
  // `end` is the offset just past the tag: "4242", "@" and "desk" make 9, and ".tmp" is left
  // unread. Start, namespace and boot come all together or not at all, so a start alone is
  // refused.
  const Row rows[] = {
      {"4242@desk", true, 9},
      {"4242@desk.tmp", true, 9},
      {"4242-81234567-4026531836-5b3b1082@desk-2_b", true, 42},
      {"4242-81234567-4026531836-5b3b108@desk", false, 0},  // a short boot
      {"4242-81234567@desk", false, 0},
      {"0@desk", false, 0},
      {"4242@", false, 0},
      {"@desk", false, 0},
      {"4242desk", false, 0},
  };
  for (const auto& row : rows) {
    std::size_t end = 0;
    EXPECT_EQ(parse_writer_tag(row.text, 0, &end).has_value(), row.tag) << row.text;
    if (row.tag) {
      EXPECT_EQ(end, row.end) << row.text;
    }
  }
}

// A writer is asked where it can be: this process, a running child, a
// zombie (gone: it holds nothing and finishes nothing), an id given again,
// another boot of this host's name, another host.
TEST(WriterTags, WhatThisProcessCanTellOfAWriter) {
  EXPECT_EQ(state_of(this_writer_tag()), WriterState::this_process);

  int tags[2], release[2];
  ASSERT_EQ(::pipe(tags), 0);
  ASSERT_EQ(::pipe(release), 0);
  // The child must close its own copy of the release pipe's write end, or its read would never see
  // the end of the pipe.
  const pid_t child = testing::start_child([&] {
    ::close(release[1]);
    const std::string tag = this_writer_tag();
    (void)!::write(tags[1], tag.data(), tag.size());
    ::close(tags[1]);
    char go;
    (void)!::read(release[0], &go, 1);
    return 0;
  });
  ::close(tags[1]);
  ::close(release[0]);
  char text[256];
  // Blocks until the child has written its tag, so the child is known to be up when its state is
  // asked.
  const ssize_t n = ::read(tags[0], text, sizeof text);
  ASSERT_GT(n, 0);
  ::close(tags[0]);
  const std::string child_tag(text, static_cast<std::size_t>(n));
  EXPECT_EQ(state_of(child_tag), WriterState::running);
  ::close(release[1]);
  // Ended but not yet reaped: a zombie is gone.
  siginfo_t info{};
  // WNOWAIT leaves the child unreaped, so the zombie is still there for the next check.
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
  EXPECT_EQ(state_of(child_tag), WriterState::gone) << "a zombie";
  testing::wait_child(child);
  EXPECT_EQ(state_of(child_tag), WriterState::gone);

  WriterTag reused = parsed(this_writer_tag());
  *reused.start += 1;
  EXPECT_EQ(state_of(format_writer_tag(reused)), WriterState::gone) << "an earlier process's id";

  WriterTag earlier_boot = parsed(this_writer_tag());
  // The replacement must differ from the real boot and keep eight characters, or the tag would not
  // parse.
  earlier_boot.boot = earlier_boot.boot == "00000000" ? "00000001" : "00000000";
  const std::string other_boot = format_writer_tag(earlier_boot);
  EXPECT_EQ(state_of(other_boot, 60), WriterState::unknown) << "newer than this boot";
  // The age is 400 years in seconds, longer than this boot can have lasted.
  EXPECT_EQ(state_of(other_boot, 400L * 86400 * 365), WriterState::gone) << "older than this boot";

  // The same great age proves nothing once the host differs as well.
  WriterTag elsewhere = earlier_boot;
  elsewhere.host = "elsewhere";
  EXPECT_EQ(state_of(format_writer_tag(elsewhere), 400L * 86400 * 365), WriterState::unknown);
  EXPECT_EQ(state_of("4242@elsewhere"), WriterState::unknown);
}

// Another pid namespace: from the initial one every namespace shows, so a
// sandboxed writer is asked there, and one whose namespace has ended is
// gone; from inside, the host's writer cannot be asked.
TEST(WriterTags, AnotherPidNamespace) {
  int tags[2], verdict[2], release[2];
  ASSERT_EQ(::pipe(tags), 0);
  ASSERT_EQ(::pipe(verdict), 0);
  ASSERT_EQ(::pipe(release), 0);
  const std::string host_tag = this_writer_tag();
  const pid_t outer = testing::start_child([&] {
    ::close(release[1]);
    // unshare puts only children started later into the new namespace, not the caller, so a second
    // child is needed; it becomes pid 1 there.
    if (::unshare(CLONE_NEWPID) != 0) return 77;
    const pid_t inner = testing::start_child([&] {
      const std::string tag = this_writer_tag();
      (void)!::write(tags[1], tag.data(), tag.size());
      const WriterState host = state_of(host_tag);
      (void)!::write(verdict[1], host == WriterState::unknown ? "u" : "k", 1);
      char go;
      (void)!::read(release[0], &go, 1);
      return 0;
    });
    return testing::wait_child(inner);
  });
  ::close(tags[1]);
  ::close(verdict[1]);
  ::close(release[0]);
  char text[256];
  const ssize_t n = ::read(tags[0], text, sizeof text);
  // Without a tag the outer child has ended early, and its exit code tells a refused unshare (77)
  // from a real failure.
  if (n <= 0) {
    const int code = testing::wait_child(outer);
    if (code == 77) GTEST_SKIP() << "no new pid namespace for this account";
    FAIL() << "the sandboxed child ended with " << code;
  }
  const std::string sandboxed(text, static_cast<std::size_t>(n));
  char said = 0;
  EXPECT_EQ(::read(verdict[0], &said, 1), 1);
  EXPECT_EQ(said, 'u') << "the host's writer judged from inside the sandbox";
  EXPECT_EQ(parsed(sandboxed).pid, 1u);
  const bool initial = parsed(host_tag).pid_namespace == 0xEFFFFFFCu;
  EXPECT_EQ(state_of(sandboxed), WriterState::running)
      << "pid 1 here is another process, and the sandbox's is alive";
  ::close(release[1]);
  EXPECT_EQ(testing::wait_child(outer), 0);
  // Only the initial namespace can take a namespace it no longer sees for ended; from another one
  // the answer stays unknown.
  if (initial) {
    EXPECT_EQ(state_of(sandboxed), WriterState::gone) << "its namespace has ended";
  } else {
    EXPECT_EQ(state_of(sandboxed), WriterState::unknown);
  }
  for (const int fd : {tags[0], verdict[0]}) ::close(fd);
}

}  // namespace
}  // namespace reelwright::platform
