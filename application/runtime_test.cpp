#include "application/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace reelwright {
namespace {

TEST(RuntimeTest, OnlyTheNamedJobsEndWithoutAResult) {
  std::atomic<int> ran = 0;
  std::promise<std::expected<int, std::string>> short_answer, full_answer;
  Runtime runtime(1, 1, {"compute_checksums", "save_checksum_file"});
  runtime.run_job(
      "compute_checksums", [&] { return ++ran; },
      [&](std::expected<int, std::string>& r) { short_answer.set_value(r); });
  runtime.run_job(
      "compute_naming_hashes", [&] { return ++ran; },
      [&](std::expected<int, std::string>& r) { full_answer.set_value(r); });
  auto s = short_answer.get_future().get();
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error(), "the compute_checksums job ended without a result");
  EXPECT_EQ(full_answer.get_future().get(), 1);
  EXPECT_EQ(ran, 1);  // the short job never ran its work
}

TEST(RuntimeTest, WaitingForFileWorkLastsUntilEveryHoldIsReleased) {
  Runtime runtime(1, 1);
  runtime.wait_for_file_work();  // nothing held: returns at once

  // Another thread drops the two holds once this one is about to wait, and
  // counts each down just before it goes: the wait may end only at zero.
  std::atomic<int> holds_left = 2;
  std::promise<void> waiting;
  std::thread releaser(
      [&, first = runtime.hold_file_work(), second = runtime.hold_file_work()]() mutable {
        waiting.get_future().wait();
        holds_left = 1;
        first.reset();
        holds_left = 0;
        second.reset();
      });
  waiting.set_value();
  runtime.wait_for_file_work();
  EXPECT_EQ(holds_left, 0);  // one rename still running keeps the exit waiting
  releaser.join();
}

}  // namespace
}  // namespace reelwright
