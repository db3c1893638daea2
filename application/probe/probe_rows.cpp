/*
 * Probes files one after another and writes the results as JSON objects with a fixed key order.
 * The overload for a row leaves the probe part to the one for MediaProbeInfo, which uses the two
 * small helpers to write null where there is no usable value.
 */
#include "application/probe/probe_rows.h"

#include <cmath>
#include <optional>

namespace reelwright {

namespace {

using Json = nlohmann::ordered_json;

template <typename T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

// JSON has no form for infinity or NaN. Replacing them here makes the value null at once, not only
// in the dumped text.
Json number_or_null(const std::optional<double>& value) {
  return value && std::isfinite(*value) ? Json(*value) : Json(nullptr);
}

}  // namespace

std::vector<ProbeResult> probe_rows(const std::vector<std::string>& paths) {
  std::vector<ProbeResult> rows;
  rows.reserve(paths.size());
  // A repeated path is probed again, not copied from its earlier row.
  for (const std::string& path : paths) rows.push_back({path, files::probe_media_file(path)});
  return rows;
}

void to_json(nlohmann::ordered_json& out, const ProbeResult& row) {
  out = Json::object();
  out["path"] = row.path;
  // This finds the overload for MediaProbeInfo by argument-dependent lookup, so that overload has
  // to stay in namespace files.
  out["probe"] = row.probe;
}

namespace files {

void to_json(nlohmann::ordered_json& out, const MediaProbeInfo& info) {
  out = Json::object();
  out["fileSizeBytes"] = info.file_size_bytes;
  out["durationSeconds"] = number_or_null(info.duration_seconds);
  out["width"] = or_null(info.width);
  out["height"] = or_null(info.height);
  out["frameRate"] = number_or_null(info.frame_rate);
  out["videoCodec"] = or_null(info.video_codec);
  out["audioCodec"] = or_null(info.audio_codec);
  out["container"] = or_null(info.container);
  out["resolution"] = or_null(info.resolution);
  out["duration"] = or_null(info.duration);
  out["fileSize"] = info.file_size;
}

}  // namespace files

}  // namespace reelwright
