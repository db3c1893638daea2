/*
 * Checks sealing, key handling and Base64 against real files in temporary folders. Sealing is
 * tested as a round trip: the first seal makes the folder and key, and the same folder must open
 * the result while another folder's key, a flipped bit or a cut text must not. A table of planted
 * files and folders then checks that protect_data refuses each with its exact error, that
 * unprotect_data returns nothing, and that the key bytes stay as they were. Cases that give files
 * to another account run only as root.
 */
#include "core/platform/data_protection.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "tests/host/temp_dir.h"

namespace reelwright::platform {
namespace {

namespace fs = std::filesystem;

TEST(DataProtection, SealsForThisKeyOnly) {
  testing::TempDir tmp;
  const std::string mine = tmp.str() + "/share/app";
  const std::string other = tmp.str() + "/other";

  // 64 bytes is more than the 40 that nonce (24) and authentication tag (16) take, so the call
  // passes the length check and gets as far as looking for the key folder.
  EXPECT_EQ(unprotect_data(mine, std::string(64, 'x')), std::nullopt);
  EXPECT_FALSE(fs::exists(mine)) << "reading never creates the key";

  // Neither share nor share/app exists yet, so this call makes the parent, the key folder and the
  // key before it seals. The 9 bytes of text become 24 + 16 + 9 = 49 sealed bytes.
  const auto sealed = protect_data(mine, "s3cret \xC3\xA9");
  ASSERT_TRUE(sealed.has_value()) << sealed.error();
  EXPECT_EQ(sealed->find("s3cret"), std::string::npos);
  EXPECT_EQ(unprotect_data(mine, *sealed), "s3cret \xC3\xA9");
  EXPECT_NE(protect_data(mine, "s3cret \xC3\xA9").value(), *sealed) << "fresh nonce each time";

  EXPECT_EQ(fs::status(mine).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(mine + "/credentials.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::file_size(mine + "/credentials.key"), 32u);

  // Sealing here gives the second folder a key of its own; without one, the next check would pass
  // merely because no key was found.
  ASSERT_TRUE(protect_data(other, "x"));
  EXPECT_EQ(unprotect_data(other, *sealed), std::nullopt);
  std::string damaged = *sealed;
  // The last byte belongs to the ciphertext, so a single flipped bit there must fail
  // authentication rather than yield altered text.
  damaged.back() ^= 1;
  EXPECT_EQ(unprotect_data(mine, damaged), std::nullopt);
  // 20 bytes is not even a whole nonce: the length check must turn it away before the size of the
  // plain text is worked out, as that subtraction would wrap around.
  EXPECT_EQ(unprotect_data(mine, sealed->substr(0, 20)), std::nullopt);
}

TEST(DataProtection, KeyThatCannotBeMadeOrIsDamaged) {
  testing::TempDir tmp;
  tmp.write("file", "x");
  // The parent is a regular file, so opening the folder fails with ENOTDIR. Only ENOENT leads to
  // creating folders, so the system's own text comes back.
  EXPECT_EQ(protect_data(tmp.str() + "/file/app", "x").error(), "Not a directory (os error 20)");
  // The owner and mode are acceptable, which leaves the length as the reason for refusal: 5 bytes
  // where 32 are needed.
  fs::permissions(tmp.write("app/credentials.key", "short"), fs::perms::owner_read);
  EXPECT_EQ(protect_data(tmp.str() + "/app", "x").error(),
            "the key file " + tmp.str() + "/app/credentials.key is damaged");
}

// Another account's uid, for files only root can give away.
constexpr uid_t kOther = 65534;

TEST(DataProtection, KeyOnlyFromTheUsersOwnClosedFileAndFolder) {
  // A key that another account knows or can swap would open the user's
  // credentials to it: such a key is refused, for sealing and for opening.
  const bool root = ::geteuid() == 0;
  testing::TempDir good;
  const std::string key_folder = good.str() + "/app";
  // The cases below copy this folder's key, so a planted key really could open these bytes. When
  // unprotect_data returns nothing for such a copy, it is because the key was refused, not because
  // it was the wrong one.
  const auto sealed = protect_data(key_folder, "token");
  ASSERT_TRUE(sealed) << sealed.error();
  const fs::path key = key_folder + "/credentials.key";

  struct Case {
    const char* what;
    bool needs_root;  // to give a file to another account
    std::function<void(const fs::path& folder)> make;
    const char* error;  // after "the key ", {} the folder
  };
  // Puts a copy of the good key into `folder` with the given mode and owner; the group is left
  // alone (-1). ASSERT_EQ returns from the lambda alone, which is why it has to return void.
  const auto plant = [&](const fs::path& folder, fs::perms perms, uid_t owner) {
    fs::create_directories(folder);
    fs::copy_file(key, folder / "credentials.key");
    fs::permissions(folder / "credentials.key", perms);
    ASSERT_EQ(::chown((folder / "credentials.key").c_str(), owner, -1), 0);
  };
  const auto mine = ::geteuid();
  // The bytes of a key file, never opening a pipe, which would wait.
  const auto key_bytes = [](const fs::path& folder) {
    // symlink_status looks at the entry itself, so a link, a pipe, a folder or a missing file all
    // give an empty string. Equal empty strings before and after thus also show that no regular
    // key file was made.
    const fs::path file = folder / "credentials.key";
    if (!fs::is_regular_file(fs::symlink_status(file))) return std::string();
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const fs::perms rw = fs::perms::owner_read | fs::perms::owner_write;
  const Case cases[] = {
      {"a key file another account owns", true,
       [&](const fs::path& f) {
         // The mode is too open as well, but the owner is checked first, so the error names the
         // account.
         plant(f, rw | fs::perms::group_read | fs::perms::others_read, kOther);
       },
       "file {}/credentials.key belongs to another account"},
      {"closed, but another account's", true, [&](const fs::path& f) { plant(f, rw, kOther); },
       "file {}/credentials.key belongs to another account"},
      {"the user's, but others may read it", false,
       [&](const fs::path& f) { plant(f, rw | fs::perms::others_read, mine); },
       "file {}/credentials.key can be read or written by other accounts"},
      {"the user's, but the group may write it", false,
       [&](const fs::path& f) { plant(f, rw | fs::perms::group_write, mine); },
       "file {}/credentials.key can be read or written by other accounts"},
      {"a link to the user's own key", false,
       [&](const fs::path& f) {
         fs::create_directories(f);
         // The target would pass each check on its own; it is O_NOFOLLOW that makes the open fail
         // with ELOOP, which read_key reports as a link.
         fs::create_symlink(key, f / "credentials.key");
       },
       "file {}/credentials.key is a link"},
      {"a pipe in the key's place", false,
       [&](const fs::path& f) {
         fs::create_directories(f);
         // Owned by the user with mode 0600, so the file type is the one thing left to refuse.
         ASSERT_EQ(::mkfifo((f / "credentials.key").c_str(), 0600), 0);
       },
       "file {}/credentials.key is not a regular file"},
      {"a folder in the key's place", false,
       [&](const fs::path& f) { fs::create_directories(f / "credentials.key"); },
       "file {}/credentials.key is not a regular file"},
      {"a folder anyone may write", false,
       [&](const fs::path& f) {
         fs::create_directories(f);
         // The sticky bit keeps others from removing the user's files but not from adding their
         // own, so the folder is refused all the same. It holds no key, and none may be created in
         // it.
         fs::permissions(f, fs::perms::all | fs::perms::sticky_bit);
       },
       "folder {} can be written by other accounts"},
      {"a folder another account owns", true,
       [&](const fs::path& f) {
         fs::create_directories(f);
         // Closed to everyone but its owner, so the owner check alone has to refuse it.
         fs::permissions(f, fs::perms::owner_all);
         ASSERT_EQ(::chown(f.c_str(), kOther, -1), 0);
       },
       "folder {} belongs to another account"},
      {"a link to a folder anyone may write", false,
       [&](const fs::path& f) {
         const fs::path open = f.parent_path() / "open";
         fs::create_directories(open);
         fs::permissions(open, fs::perms::all | fs::perms::sticky_bit);
         fs::create_directory_symlink(open, f);
       },
       "folder {} is a link"},
  };
  for (const Case& c : cases) {
    if (c.needs_root && !root) continue;
    SCOPED_TRACE(c.what);
    testing::TempDir tmp;
    const fs::path folder = tmp.path() / "share/app";
    c.make(folder);
    // Taken after the case is set up and before either call, so that a key created, replaced or
    // rewritten by them shows up as a difference.
    const auto before = key_bytes(folder);
    const auto refused = protect_data(folder.string(), "token");
    // Must stop the test here: the next line reads error(), which exists only when the call
    // failed.
    ASSERT_FALSE(refused) << "sealed with a key another account may know";
    // The format string comes from the table at run time, hence fmt::runtime. "folder {} is a
    // link" becomes "the key folder <path> is a link".
    EXPECT_EQ(refused.error(), "the key " + fmt::format(fmt::runtime(c.error), folder.string()));
    EXPECT_EQ(unprotect_data(folder.string(), *sealed), std::nullopt);
    EXPECT_EQ(key_bytes(folder), before) << "nothing made or changed";
    EXPECT_FALSE(fs::exists(tmp.path() / "open/credentials.key"));
  }
  if (!root) GTEST_SKIP() << "files of another account need root; the rest were checked";
}

TEST(DataProtection, Base64) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  // The bits 11111011 11111111 split into 62, 63 and 60 (the last padded with two zero bits),
  // which gives "+", "/" and "8": both symbols that differ in the URL-safe alphabet.
  EXPECT_EQ(base64_encode("\xFB\xFF"), "+/8=");
  struct Case {
    std::string_view text;
    std::optional<std::string> bytes;
  };
  // Leftover bits, worked through: in "Zg==" the "g" is 32, whose low four bits are zero, so it
  // decodes to "f"; in "Zh==" the "h" is 33, which leaves a 1 there, so it is refused. With one
  // padding sign the low two bits count: "8" is 60 and passes, "9" is 61 and does not. "Z==="
  // counts as two padding signs, and the third then fails as a symbol.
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
      // Encoding the result must give back the very same text, which shows that an accepted text
      // is the one spelling of its bytes.
      EXPECT_EQ(base64_encode(*c.bytes), c.text);
    }
  }
}

}  // namespace
}  // namespace reelwright::platform
