#include "core/platform/secrets_in_memory.h"

#include <sodium.h>
#include <sys/prctl.h>

namespace reelwright::platform {

void forbid_process_dumps() { (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

void wipe_secret(std::string& text) {
  // A short text lives inside the object and a moved-from one may keep its
  // old bytes past its length: the whole capacity goes.
  text.resize(text.capacity());
  sodium_memzero(text.data(), text.size());
  text.clear();
}

void wipe_bytes(void* bytes, std::size_t size) { sodium_memzero(bytes, size); }

void wipe_secret(std::optional<std::string>& text) {
  if (text) wipe_secret(*text);
  text.reset();
}

}  // namespace reelwright::platform
