#include "core/platform/data_protection.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

namespace fs = std::filesystem;

TEST(DataProtection, SealsForThisKeyOnly) {
  testing::TempDir tmp;
  const std::string mine = tmp.str() + "/share/app";
  const std::string other = tmp.str() + "/other";

  EXPECT_EQ(unprotect_data(mine, std::string(64, 'x')), std::nullopt);
  EXPECT_FALSE(fs::exists(mine)) << "reading never creates the key";

  const auto sealed = protect_data(mine, "s3cret \xC3\xA9");
  ASSERT_TRUE(sealed.has_value()) << sealed.error();
  EXPECT_EQ(sealed->find("s3cret"), std::string::npos);
  EXPECT_EQ(unprotect_data(mine, *sealed), "s3cret \xC3\xA9");
  EXPECT_NE(protect_data(mine, "s3cret \xC3\xA9").value(), *sealed) << "fresh nonce each time";

  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(mine + "/credentials.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(mine + "/credentials.key"), 32u);

  ASSERT_TRUE(protect_data(other, "x"));
  EXPECT_EQ(unprotect_data(other, *sealed), std::nullopt);
  std::string damaged = *sealed;
  damaged.back() ^= 1;
  EXPECT_EQ(unprotect_data(mine, damaged), std::nullopt);
  EXPECT_EQ(unprotect_data(mine, sealed->substr(0, 20)), std::nullopt);
}

TEST(DataProtection, KeyThatCannotBeMadeOrIsDamaged) {
  testing::TempDir tmp;
  tmp.write("file", "x");
  EXPECT_EQ(protect_data(tmp.str() + "/file/app", "x").error(), "Not a directory (os error 20)");
  tmp.write("app/credentials.key", "short");
  EXPECT_EQ(protect_data(tmp.str() + "/app", "x").error(),
            "the key file " + tmp.str() + "/app/credentials.key is damaged");
}

TEST(DataProtection, Base64) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  EXPECT_EQ(base64_decode("Zm8="), "fo");
  EXPECT_EQ(base64_decode("+/8="), "\xFB\xFF");
  for (const char* bad : {"Zm8", "Zm8=x", "Zm-=", "Zm9v\n", "Zh==", "Z==="})
    EXPECT_EQ(base64_decode(bad), std::nullopt) << bad;
}

}  // namespace
}  // namespace reelwright::platform
