// The probe job the commands run on the blocking pool, and its records.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/files/media_probe.h"

namespace reelwright {

// One probed file.
struct ProbeResult {
  std::string path;  // as given
  files::MediaProbeInfo probe;
};

// Probes each path in turn: one row per path, in order, a repeated path
// repeated. Never fails. Blocks: run it on the blocking pool.
[[nodiscard]] std::vector<ProbeResult> probe_rows(const std::vector<std::string>& paths);

void to_json(nlohmann::ordered_json& out, const ProbeResult& row);

namespace files {
// The eleven keys in their listed order; absent values and numbers that are
// not finite as null.
void to_json(nlohmann::ordered_json& out, const MediaProbeInfo& info);
}  // namespace files

}  // namespace reelwright
