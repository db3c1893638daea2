// The live preview as the page drives it: render_expression called through
// the command handler once per loaded file, with each file's bindings, for one
// keystroke's worth of files.
//
//   render_command_bench [--count N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "application/commands/dispatcher.h"
#include "core/matching/guess.h"

namespace {

using namespace reelwright;

// Release names in the usual shapes, built from a fixed list so every run is the same.
std::vector<std::string> release_names(int count) {
  // The four lists are walked at different speeds, so neighbouring names differ in show and
  // episode while seasons and tails change more slowly.
  const char* shows[] = {"The.Office", "Breaking.Bad",     "Game.of.Thrones", "Dark",
                         "Mr.Robot",   "Better.Call.Saul", "The.Expanse",     "Stranger.Things",
                         "Twin.Peaks", "The.Wire"};
  const char* tails[] = {"720p.HDTV.x264-GRP", "1080p.WEB-DL.DDP5.1.H.264-NTb",
                         "2160p.BluRay.x265-FLUX", "WEBRip.AAC-RARBG",
                         "1080p.BluRay.DTS-HD.x264-EVO"};
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    char buf[256];
    // Show changes with each file, season every ten files and tail every seven. For i = 47 that is
    // shows[7], season 1 + 4 % 9 = 5, episode 1 + 47 % 23 = 2 and tails[6 % 5 = 1], giving
    // "Stranger.Things.S05E02.1080p.WEB-DL.DDP5.1.H.264-NTb.mkv".
    std::snprintf(buf, sizeof buf, "%s.S%02dE%02d.%s.mkv", shows[i % 10], 1 + (i / 10) % 9,
                  1 + i % 23, tails[(i / 7) % 5]);
    names.emplace_back(buf);
  }
  return names;
}

// The bindings object the page sends for one file.
std::string bindings_for(const std::string& name) {
  nlohmann::ordered_json b = nlohmann::ordered_json::object();
  auto ep = matching::parse_episode_numbers(name);
  auto rel = matching::release_info(name);
  // A name with no episode numbers still gets a series: the whole file name. The season and
  // episode keys are then left out rather than set empty.
  std::string series = ep ? ep->seriesName : name;
  b["n"] = series;
  b["show name"] = series;
  if (ep) {
    b["s"] = std::to_string(ep->season);
    b["e"] = std::to_string(ep->episode);
    b["season"] = std::to_string(ep->season);
    b["episode"] = std::to_string(ep->episode);
    b["s00e00"] = matching::format_s00e00(*ep);
  }
  b["t"] = "Episode Title";
  // Each release tag is bound only when it was found, so the size of the bindings object varies
  // from file to file.
  if (rel && rel->resolution) b["vf"] = *rel->resolution;
  if (rel && rel->videoCodec) b["vc"] = *rel->videoCodec;
  if (rel && rel->audioCodec) b["ac"] = *rel->audioCodec;
  if (rel && rel->group) b["group"] = *rel->group;
  b["ext"] = "mkv";
  b["fn"] = name;
  return b.dump();
}

// Sends one call per entry of `bindings` through the command handler and returns the wall seconds
// for the whole pass. `failures` is added to, never reset, so the caller gets the sum over all its
// passes.
double run(const char* scheme, const std::vector<std::string>& bindings, int* failures) {
  // The scheme is dumped as a JSON string so its quotes and backslashes are escaped. The bindings
  // are already JSON text and are spliced in as they are.
  std::string prefix =
      std::string(R"({"expression":)") + nlohmann::json(scheme).dump() + R"(,"bindings":)";
  std::vector<std::string> calls;
  calls.reserve(bindings.size());
  // All argument texts are built before the clock starts, which keeps this string work out of the
  // measured time.
  for (const auto& b : bindings) calls.push_back(prefix + b + "}");
  auto start = std::chrono::steady_clock::now();
  for (const auto& args : calls) {
    commands::Reply reply([failures](bool ok, std::string) { *failures += !ok; });
    commands::invoke_handler({"render_expression", args, AppHandle{}, reply});
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int count = 10000;
  // The bound i + 1 < argc means a trailing --count with no number is ignored and the default
  // stays.
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--count") == 0) count = std::atoi(argv[i + 1]);
  std::vector<std::string> bindings;
  for (const auto& name : release_names(count)) bindings.push_back(bindings_for(name));
  const char* schemes[] = {"{n} - {s00e00} - {t}", "{n.sort_name()} - {pad(episode, 3)}"};
  int failures = 0;
  run(schemes[0], bindings, &failures);  // first use builds the engine and the patterns
  for (const char* scheme : schemes) {
    double best = 1e9;
    // The fastest of five passes is kept, which drops rounds slowed by other work on the machine.
    for (int round = 0; round < 5; ++round) best = std::min(best, run(scheme, bindings, &failures));
    std::printf("render_expression %-40s %d calls: %.1f ms total, %.2f us per call\n", scheme,
                count, best * 1e3, best * 1e6 / count);
  }
  if (failures) std::printf("failures: %d\n", failures);
  // The count covers eleven passes, the warm-up and five per scheme, so a file that fails only
  // under the first scheme is counted six times.
  return failures ? 1 : 0;
}
