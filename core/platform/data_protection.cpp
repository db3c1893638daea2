#include "core/platform/data_protection.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "core/platform/file_handle.h"
#include "core/platform/file_io.h"
#include "core/platform/folders.h"
#include "core/platform/os_error.h"
#include "core/platform/path_text.h"

namespace reelwright::platform {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

constexpr const char* kKeyFileName = "credentials.key";

// Wipes the key from memory when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

// The key folder, opened for every step that follows so that a folder
// swapped after the checks is never used; made (mode 0700) when missing and
// `create` is set, otherwise invalid. Refused when it is a link, or another
// account owns it or may write in it: that account could swap the key.
Result<FileHandle> open_key_folder(const std::string& folder, bool create) {
  const auto open_folder = [&] {
    return adopt_native(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  };
  FileHandle fd = open_folder();
  if (native_of(fd) < 0 && errno == ENOENT) {
    if (!create) return fd;
    if (const auto parent = path_parent(folder); parent && !parent->empty())
      if (auto made = create_folders(std::string(*parent), NewFolders::Private); !made)
        return fail(made.error());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(last_os_error_text());
    fd = open_folder();
  }
  if (native_of(fd) < 0) {
    const int code = errno;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return fail(fmt::format("the key folder {} is a link", utf8_lossy(folder)));
    return fail(os_error_text(code));
  }
  struct stat st {};
  if (::fstat(native_of(fd), &st) != 0) return fail(last_os_error_text());
  if (st.st_uid != ::geteuid())
    return fail(fmt::format("the key folder {} belongs to another account", utf8_lossy(folder)));
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return fail(
        fmt::format("the key folder {} can be written by other accounts", utf8_lossy(folder)));
  return fd;
}

// Reads the key file of the open `folder` (shown as `path`) whole into
// `key`: true when read, false when it is missing. Anything but the user's
// own regular file, closed to everyone else, is refused, as is a file of the
// wrong size.
Result<bool> read_key(int folder, const std::string& path, Key& key) {
  // O_NONBLOCK: a pipe planted in the key's place is refused, not waited on.
  const FileHandle fd =
      adopt_native(::openat(folder, kKeyFileName, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (native_of(fd) < 0) {
    if (errno == ENOENT) return false;
    if (errno == ELOOP) return fail(fmt::format("the key file {} is a link", utf8_lossy(path)));
    return fail(last_os_error_text());
  }
  struct stat st {};
  if (::fstat(native_of(fd), &st) != 0) return fail(last_os_error_text());
  if (!S_ISREG(st.st_mode))
    return fail(fmt::format("the key file {} is not a regular file", utf8_lossy(path)));
  if (st.st_uid != ::geteuid())
    return fail(fmt::format("the key file {} belongs to another account", utf8_lossy(path)));
  if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return fail(
        fmt::format("the key file {} can be read or written by other accounts", utf8_lossy(path)));
  // Exactly the key's bytes: one more, or fewer, is a damaged file.
  const auto got = read_at(fd, std::as_writable_bytes(std::span(key)), 0);
  if (!got) return fail(got.error().text());
  std::byte extra[1];
  const auto more = read_at(fd, extra, key.size());
  if (*got != key.size() || !more || *more != 0)
    return fail(fmt::format("the key file {} is damaged", utf8_lossy(path)));
  return true;
}

// Creates the key without ever replacing one: the new key is written to a
// private temporary file and linked into place, so when two threads or
// processes race, both end up with whichever key was linked first.
Status create_key(int folder) {
  Key fresh;
  randombytes_buf(fresh.data(), fresh.size());
  const std::string temp = fmt::format(".{}.{:08x}.tmp", kKeyFileName, randombytes_random());
  const int fd = ::openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return fail(last_os_error_text());
  auto written = write_all_native(
      fd, std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()));
  if (written && ::fsync(fd) != 0) written = std::unexpected(last_os_error());
  ::close(fd);
  sodium_memzero(fresh.data(), fresh.size());
  if (!written) {
    ::unlinkat(folder, temp.c_str(), 0);
    return fail(written.error().text());
  }
  const bool linked =
      ::linkat(folder, temp.c_str(), folder, kKeyFileName, 0) == 0 || errno == EEXIST;
  const int link_code = errno;
  ::unlinkat(folder, temp.c_str(), 0);
  if (!linked) return fail(os_error_text(link_code));
  return {};
}

// True when the key was read into `key`; false when there is none and
// `create` is not set.
Result<bool> load_key(const std::string& folder, Key& key, bool create) {
  if (sodium_init() < 0) return fail("the cryptography library could not be initialised");
  auto opened = open_key_folder(folder, create);
  if (!opened) return fail(opened.error());
  if (native_of(*opened) < 0) return false;
  const std::string path = path_join(folder, kKeyFileName);
  auto read = read_key(native_of(*opened), path, key);
  if (!read || *read || !create) return read;
  if (auto made = create_key(native_of(*opened)); !made) return fail(made.error());
  read = read_key(native_of(*opened), path, key);
  if (read && !*read) return fail(os_error_text(ENOENT));
  return read;
}

}  // namespace

Result<std::string> protect_data(const std::string& key_folder, std::string_view plain) {
  KeyHolder holder;
  auto loaded = load_key(key_folder, holder.key, true);
  if (!loaded) return fail(loaded.error());
  std::string sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), out,
                        holder.key.data());
  return sealed;
}

std::optional<std::string> unprotect_data(const std::string& key_folder, std::string_view sealed) {
  if (sealed.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  KeyHolder holder;
  auto loaded = load_key(key_folder, holder.key, false);
  if (!loaded || !*loaded) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.data());
  std::string plain(sealed.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(
          reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
          sealed.size() - crypto_secretbox_NONCEBYTES, in, holder.key.data()) != 0)
    return std::nullopt;
  return plain;
}

namespace {

// The value of one symbol of the standard alphabet; -1 for any other byte.
int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  const std::size_t size = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, reinterpret_cast<const unsigned char*>(bytes.data()),
                    bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(size - 1);  // the terminating NUL
  return text;
}

std::optional<std::string> base64_decode(std::string_view text) {
  // Written out rather than left to libsodium, whose decoder takes every byte
  // from 0x80 up as "/": only the exact text base64_encode writes is read.
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (std::size_t i = 0; i < text.size() - padding; ++i) {
    const int value = base64_value(static_cast<unsigned char>(text[i]));
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    if (++count == 4) {
      bytes.push_back(static_cast<char>(bits >> 16));
      bytes.push_back(static_cast<char>(bits >> 8));
      bytes.push_back(static_cast<char>(bits));
      bits = 0;
      count = 0;
    }
  }
  // The last group: 3 symbols hold 2 bytes, 2 symbols 1 byte; the bits left
  // over must be zero, or two texts would decode to the same bytes.
  if (padding == 2) {
    if ((bits & 0x0F) != 0) return std::nullopt;
    bytes.push_back(static_cast<char>(bits >> 4));
  } else if (padding == 1) {
    if ((bits & 0x03) != 0) return std::nullopt;
    bytes.push_back(static_cast<char>(bits >> 10));
    bytes.push_back(static_cast<char>(bits >> 2));
  }
  return bytes;
}

}  // namespace reelwright::platform
