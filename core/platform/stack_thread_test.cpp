/*
 * Checks that the work sees at least the stack it was promised, and that a size no system can
 * provide gives an error without running it.
 */
#include "core/platform/stack_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <limits>

namespace reelwright::platform {
namespace {

TEST(StackThread, RunsWorkWithTheRequestedStack) {
  std::size_t stack = 0;
  auto status = run_on_thread_with_stack(8 * 1024 * 1024, [&] {
    pthread_attr_t attr;
    // A failed ASSERT leaves only the lambda; `stack` then stays 0 and the size check after the
    // join fails too.
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &stack);
    pthread_attr_destroy(&attr);
  });
  ASSERT_TRUE(status.has_value()) << status.error();
  EXPECT_GE(stack, 8u * 1024 * 1024);
}

TEST(StackThread, ImpossibleStackIsAnErrorAndWorkDoesNotRun) {
  bool ran = false;
  auto status =
      run_on_thread_with_stack(std::numeric_limits<std::size_t>::max() / 2, [&] { ran = true; });
  ASSERT_FALSE(status.has_value());
  EXPECT_NE(status.error().find("(os error "), std::string::npos) << status.error();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace reelwright::platform
