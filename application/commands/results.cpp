/*
 * Builds the JSON objects for the guess records: ordered_json keeps keys in the order they are
 * assigned, so moving a line changes the answer's text, and optional fields go through
 * optional_json to keep their key when empty.
 */
#include "application/commands/results.h"

namespace reelwright::commands {

Json to_json(const matching::EpisodeGuess& guess) {
  Json j = Json::object();
  j["seriesName"] = guess.seriesName;
  j["season"] = guess.season;
  j["episode"] = guess.episode;
  return j;
}

Json to_json(const matching::MovieGuess& guess) {
  Json j = Json::object();
  j["title"] = guess.title;
  j["year"] = optional_json(guess.year);
  return j;
}

Json to_json(const matching::ReleaseInfo& info) {
  Json j = Json::object();
  j["resolution"] = optional_json(info.resolution);
  j["source"] = optional_json(info.source);
  j["videoCodec"] = optional_json(info.videoCodec);
  j["audioCodec"] = optional_json(info.audioCodec);
  j["group"] = optional_json(info.group);
  return j;
}

}  // namespace reelwright::commands
