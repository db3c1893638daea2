#include "core/platform/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace reelwright::platform {
namespace {

TEST(OsError, TextCarriesMessageAndCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EXDEV), "Invalid cross-device link (os error 18)");
}

}  // namespace
}  // namespace reelwright::platform
