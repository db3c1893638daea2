// The JSON forms of the records commands answer with: keys in their listed
// order, every key written, absent values as null, "status" first in tagged
// records. One writer per record; nested records use their own writer.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/matching/guess.h"

namespace reelwright::commands {

using Json = nlohmann::ordered_json;

template <typename T>
Json optional_json(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json to_json(const matching::EpisodeGuess& guess);
Json to_json(const matching::MovieGuess& guess);
Json to_json(const matching::ReleaseInfo& info);

}  // namespace reelwright::commands
