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
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9v", "foo"},
      {"Zm9vYmFy", "foobar"},
      {"+/8=", "\xFB\xFF"},
      {"AAAA", std::string(3, '\0')},
      // Not canonical padded Base64: each reads as nothing.
      {"Zm8", std::nullopt},                         // padding missing
      {"Zm8=x", std::nullopt},                       // text after the padding
      {"Zm-=", std::nullopt},                        // the URL-safe alphabet
      {"Zm9v\n", std::nullopt},                      // a line break
      {"Zh==", std::nullopt},                        // leftover bits set
      {"Zm9=", std::nullopt},                        // leftover bits set
      {"Z===", std::nullopt},                        // three padding signs
      {"====", std::nullopt},                        //
      {"Zg=a", std::nullopt},                        // padding inside
      {"Zm\x80v", std::nullopt},                     // bytes above 0x7F are no "/"
      {"Zm\xFFv", std::nullopt},                     //
      {std::string_view("Zm\0v", 4), std::nullopt},  // NUL
      {"Zm9 ", std::nullopt},                        // a blank
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base64_decode(c.text), c.bytes) << c.text;
    if (c.bytes) {
      EXPECT_EQ(base64_encode(*c.bytes), c.text);
    }
  }
}

}  // namespace
}  // namespace reelwright::platform
