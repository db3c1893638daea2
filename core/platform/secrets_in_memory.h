// Keeping secrets (the stored credentials, the key that seals them) out of
// reach in memory: no other process of the same account may read the
// program's memory, no core file holds it, and a text that held a secret is
// wiped before its memory is given back.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace reelwright::platform {

// Makes this process non-dumpable: no core file is written when it crashes,
// and no other process of the account (a debugger, /proc/<pid>/mem) may read
// or trace it; only an administrator still can. Processes it starts with a
// new program (WebKit's) are not affected. Call once, first thing in main.
void forbid_process_dumps();

// Zeroes the whole of `text`'s buffer, its spare capacity included, in a way
// the compiler may not drop, and leaves it empty.
void wipe_secret(std::string& text);
// The same for `size` bytes at `bytes` that the program does not own as a text.
void wipe_bytes(void* bytes, std::size_t size);
void wipe_secret(std::optional<std::string>& text);

// A text holding a secret that is wiped when it is dropped, replaced or
// moved from; each copy is wiped in its turn.
class SecretText {
 public:
  SecretText() = default;
  SecretText(std::string text) : text_(std::move(text)) {}  // NOLINT: takes a text over
  SecretText(const SecretText&) = default;
  SecretText(SecretText&& other) noexcept : text_(std::move(other.text_)) {
    wipe_secret(other.text_);
  }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      wipe_secret(text_);
      text_ = other.text_;
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe_secret(text_);
      text_ = std::move(other.text_);
      wipe_secret(other.text_);
    }
    return *this;
  }
  ~SecretText() { wipe_secret(text_); }

  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace reelwright::platform
