// The outcome variants that the TV and movie lookups share.
#pragma once

#include <string>

namespace reelwright::metadata {

// The catalogue answered, but holds nothing for the item.
struct NotFound {
  bool operator==(const NotFound&) const = default;
};

struct LookupFailed {
  std::string error;  // the service error's text, or the batch-wide message
  bool operator==(const LookupFailed&) const = default;
};

}  // namespace reelwright::metadata
