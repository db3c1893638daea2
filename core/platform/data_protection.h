// Binds small secrets (stored credentials) to the current user: they are
// sealed with a per-user secret key that only the user can read, so a copied
// settings file is of no use to another account or machine.
//
// The key is 32 random bytes in "credentials.key" (mode 0600) inside the
// given key folder (the program's per-user data folder, never the
// configuration folder, created with mode 0700 when missing). A key is taken
// only from a regular file the user owns that no other account may read or
// write, in a folder (not a link) the user owns that no other account may
// write; anything else is refused with an error naming the file or folder.
// Sealed bytes are a random nonce followed by the authenticated ciphertext.
// Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/common/result.h"

namespace reelwright::platform {

// Seals `plain`, creating the key on first use. Fails with the system's error
// text when the key cannot be created or read, or with a short description
// naming the file or folder when the key file is damaged or refused.
[[nodiscard]] Result<std::string> protect_data(const std::string& key_folder,
                                               std::string_view plain);

// The bytes sealed by protect_data with this folder's key; none when there is
// no key, the bytes were sealed with another key, or they are damaged. Never
// creates the key.
[[nodiscard]] std::optional<std::string> unprotect_data(const std::string& key_folder,
                                                        std::string_view sealed);

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
[[nodiscard]] std::string base64_encode(std::string_view bytes);
// None for anything but canonical padded Base64.
[[nodiscard]] std::optional<std::string> base64_decode(std::string_view text);

}  // namespace reelwright::platform
