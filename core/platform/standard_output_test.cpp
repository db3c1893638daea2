#include "core/platform/standard_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "core/platform/file_handle.h"
#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

TEST(TextOutput, WritesEverythingInOrderAndOutlivesAReaderThatLeft) {
  testing::TempDir dir;
  const std::string path = (dir.path() / "out").string();
  {
    auto file = open_file(path, {.access = Access::write, .create = Create::create_or_truncate});
    ASSERT_TRUE(file.has_value());
    const TextOutput out(*file);
    const std::string big(3 << 20, 'x');  // more than one write may take
    out.write("first\n");
    out.write(big);
    out.write("");
    out.write("last\n");
  }
  EXPECT_EQ(dir.read("out"), "first\n" + std::string(3 << 20, 'x') + "last\n");

  // A pipe whose reader has gone: nothing is reported, the process goes on,
  // and no SIGPIPE is left pending for the thread.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  const FileHandle writer = adopt_native(ends[1]);
  TextOutput(writer).write("nobody reads this\n");
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace reelwright::platform
