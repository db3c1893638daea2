#include "application/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace reelwright {
namespace {

using namespace std::chrono_literals;

TEST(RuntimeTest, OnlyTheNamedJobsEndWithoutAResult) {
  std::atomic<int> ran = 0;
  std::promise<std::expected<int, std::string>> short_answer, full_answer;
  Runtime runtime(1, 1, {"compute_checksums", "save_checksum_file"});
  runtime.run_job("compute_checksums", [&] { return ++ran; },
                  [&](std::expected<int, std::string>& r) { short_answer.set_value(r); });
  runtime.run_job("compute_naming_hashes", [&] { return ++ran; },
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

  auto first = runtime.hold_file_work();
  auto second = runtime.hold_file_work();
  std::atomic<bool> waited = false;
  std::thread exit_path([&] {
    runtime.wait_for_file_work();
    waited = true;
  });
  first.reset();
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(waited);  // one rename still runs
  second.reset();
  exit_path.join();
  EXPECT_TRUE(waited);
}

}  // namespace
}  // namespace reelwright
