// A service's error body is outside input scanned for echoed credentials:
// no body may crash or overrun the scan, the text stays valid UTF-8 within
// its bound, and the credential never shows in it, raw, JSON-escaped (with
// or without \u escapes), percent- or form-encoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/platform/path_text.h"
#include "core/web/error_body.h"

namespace {

// `text` inside a JSON string as the JSON library writes it, without the quotes.
std::string json_escaped(const std::string& text, bool ascii) {
  const std::string quoted = nlohmann::json(text).dump(-1, ' ', ascii);
  return quoted.substr(1, quoted.size() - 2);
}

// Every byte but the unreserved ones as %XX; a space as "+" in `form`.
std::string percent_encoded(std::string_view text, bool form) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += c;
    } else if (form && c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t secret_size = data[0] % 24;
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (in.size() < secret_size) return 0;
  // Credentials come from the settings, so they are text; "*" is left out
  // because the mask itself is made of it.
  std::string secret = reelwright::platform::utf8_lossy(in.substr(0, secret_size));
  if (secret.find('*') != std::string::npos) return 0;
  const std::string_view body = in.substr(secret_size);

  const std::string_view secrets[] = {secret};
  const std::string text = reelwright::web::error_body_text(body, secrets);
  if (!reelwright::platform::is_valid_utf8(text)) std::abort();
  // At most one mask and the rest of a character past the cut, then "…".
  if (text.size() > reelwright::web::kErrorBodyLimit + 3 + 3 + 3) std::abort();
  std::string_view shown = text;
  if (shown.ends_with("\xE2\x80\xA6")) shown.remove_suffix(3);  // the cut's mark
  if (secret.empty()) return 0;
  for (const std::string& form : {secret, json_escaped(secret, false), json_escaped(secret, true),
                                  percent_encoded(secret, false), percent_encoded(secret, true)})
    if (shown.find(form) != std::string_view::npos) std::abort();
  return 0;
}
