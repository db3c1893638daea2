#include "application/commands/dispatcher.h"

#include <gtest/gtest.h>

#include "tests/host/app/command_harness.h"

namespace reelwright::commands {
namespace {

TEST(Dispatcher, AsynchronousCommandsNeedTheDoorsRuntime) {
  // Only the runtime's owner can start a task; a synchronous command needs none.
  const AppHandle no_runtime;
  const auto refused = testing::call_command(no_runtime, "expand_dropped_paths", R"({"paths":[]})");
  EXPECT_TRUE(refused.handled);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("couldn't start the command's task")");
  EXPECT_EQ(refused.answers, 1);

  const auto guessed = testing::call_command(no_runtime, "guess_movie", R"({"filename":"Heat"})");
  EXPECT_TRUE(guessed.ok) << guessed.json;
}

}  // namespace
}  // namespace reelwright::commands
