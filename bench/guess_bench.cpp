// Names per second for the three file-name guesses together, on one thread,
// over a deterministic mix of release names.
//
//   guess_bench [--count N] [--names-out FILE]
//
// --names-out writes the names, one a line, so a peer can be timed on the
// same input (bench/guess_compare.sh).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/matching/guess.h"

namespace {

using reelwright::matching::parse_episode_numbers;
using reelwright::matching::release_info;
using reelwright::matching::split_title_year;

// A fixed-seed generator so every run sees the same names.
class Lcg {
 public:
  // Unsigned overflow wraps, so the state runs modulo 2^64. The shift drops the low 33 bits, which
  // repeat with short periods in a generator of this kind, and leaves a value below 2^31. Without
  // it, the small remainders taken by pick and below would follow a visible pattern.
  std::uint64_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return state_ >> 33;
  }
  // The array's length is deduced from its type, so a table can grow or shrink without a count to
  // update. The result refers into the table itself.
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }
  // Gives 0 to n - 1, so callers add 1 or a base year. n must be positive: zero would divide by
  // zero.
  int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }

 private:
  // Each new generator starts here, so a smaller --count gives the first names of a larger one.
  std::uint64_t state_ = 0x5EED;
};

// Léon and Amélie put letters outside ASCII into the mix.
constexpr std::string_view kWords[] = {
    "The",  "Office",   "Breaking",  "Bad",   "Game",     "of",     "Thrones", "Dark",
    "Star", "Wars",     "House",     "Cards", "Blade",    "Runner", "Alien",   "Lost",
    "Mad",  "Men",      "Twin",      "Peaks", "Sopranos", "Wire",   "Better",  "Call",
    "Saul", "Stranger", "Things",    "Crown", "Expanse",  "Fargo",  "Léon",    "Amélie",
    "Mr",   "Robot",    "Westworld", "Dune",  "Matrix",   "Heat",   "Ronin",   "Zodiac"};
// The dot is listed twice so that it is drawn about half the time.
constexpr std::string_view kSeparators[] = {".", " ", "_", "."};
constexpr std::string_view kResolutions[] = {"480p", "576p", "720p", "1080p", "1080i", "2160p"};
constexpr std::string_view kSources[] = {"WEB-DL", "WEBRip", "WEB",    "BluRay", "Blu-Ray",
                                         "BDRip",  "HDTV",   "DVDRip", "BRRip",  "DVDSCR"};
constexpr std::string_view kVideo[] = {"x264", "x265", "H.264", "h265", "HEVC", "XviD", "AVC"};
constexpr std::string_view kAudio[] = {"DTS-HD", "DTS",    "DDP5.1", "DDP", "EAC3",
                                       "AC3",    "TrueHD", "FLAC",   "AAC", "MP3"};
constexpr std::string_view kGroups[] = {"GRP",   "NTb",    "FLUX", "SPARKS", "YIFY",
                                        "RARBG", "CtrlHD", "EVO",  "Grp.v2", "DEFLATE"};
constexpr std::string_view kExtensions[] = {".mkv", ".mp4", ".avi", ".m4v", ".ts"};

// Builds words, marker, tags, group and extension, in that order. Every draw advances the shared
// generator, so adding, removing or reordering one changes the names that follow.
std::string release_name(Lcg& rng) {
  // Drawn once, so a name keeps one separator throughout; only the spaces inside the "Season 1
  // Episode 2" marker ignore it.
  const std::string_view sep = rng.pick(kSeparators);
  std::string name;
  const int words = 1 + rng.below(4);
  for (int i = 0; i < words; ++i) {
    if (i) name += sep;
    name += rng.pick(kWords);
  }
  char marker[48];
  // Of the eight equally likely values, three give S01E02, and one each gives 1x02, the
  // spelled-out form, a year in brackets, a bare year and no marker. Years run from 1950 to 2024.
  switch (rng.below(8)) {
    case 0:
    case 1:
    case 2:
      std::snprintf(marker, sizeof marker, "S%02dE%02d", 1 + rng.below(12), 1 + rng.below(24));
      break;
    case 3:
      std::snprintf(marker, sizeof marker, "%dx%02d", 1 + rng.below(9), 1 + rng.below(24));
      break;
    case 4:
      std::snprintf(marker, sizeof marker, "Season %d Episode %d", 1 + rng.below(9),
                    1 + rng.below(24));
      break;
    case 5:
      std::snprintf(marker, sizeof marker, "(%d)", 1950 + rng.below(75));
      break;
    case 6:
      std::snprintf(marker, sizeof marker, "%d", 1950 + rng.below(75));
      break;
    default:
      marker[0] = '\0';
      break;
  }
  if (marker[0]) {
    name += sep;
    name += marker;
  }
  // The tags are cumulative: 2 gives a resolution and a source, as in "720p.HDTV", and 4 adds
  // audio and then video.
  const int tags = rng.below(5);
  if (tags > 0) name += sep, name += rng.pick(kResolutions);
  if (tags > 1) name += sep, name += rng.pick(kSources);
  if (tags > 2) name += sep, name += rng.pick(kAudio);
  if (tags > 3) name += sep, name += rng.pick(kVideo);
  // Two in three tagged names get a group. An untagged name skips the draw altogether.
  if (tags > 0 && rng.below(3)) name += "-", name += rng.pick(kGroups);
  name += rng.pick(kExtensions);
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 100000;
  const char* names_out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last without its value fails this test and ends at the usage message.
    if (arg == "--count" && i + 1 < argc) {
      count = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--names-out" && i + 1 < argc) {
      names_out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: guess_bench [--count N] [--names-out FILE]\n");
      return 2;
    }
  }

  Lcg rng;
  std::vector<std::string> names;
  names.reserve(count);
  // All names exist before any clock starts, so building them is not timed.
  for (std::size_t i = 0; i < count; ++i) names.push_back(release_name(rng));
  if (names_out) {
    std::ofstream out(names_out, std::ios::binary);
    for (const auto& n : names) out << n << '\n';
    // A file that could not be opened also leaves the stream failed, so one test after the writes
    // covers both cases.
    if (!out) {
      std::fprintf(stderr, "cannot write %s\n", names_out);
      return 1;
    }
  }

  // Counting the answers keeps the work from being optimised away and shows
  // the mix is varied.
  std::size_t episodes = 0, movies = 0, releases = 0;
  // The totals restart at zero, so they describe one pass however many are run. The guesses are
  // tested independently, and one name may count in several totals.
  const auto pass = [&] {
    episodes = movies = releases = 0;
    for (const auto& n : names) {
      episodes += parse_episode_numbers(n).has_value();
      movies += split_title_year(n).has_value();
      releases += release_info(n).has_value();
    }
  };
  pass();  // compiles the patterns and warms the caches
  // Thread CPU time counts only the time this thread ran, so a busy machine
  // that takes the core away now and then does not lower the rate; the wall
  // time is shown beside it.
  const auto cpu_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  // Larger than any real time, so the first round always replaces it.
  double best_cpu = 1e300;
  double best_wall = 1e300;
  for (int round = 0; round < 5; ++round) {
    // The wall clock is read outside the CPU clock, so its span encloses the CPU one.
    const auto wall_start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_now();
    pass();
    const double cpu = cpu_now() - cpu_start;
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - wall_start;
    // Interruptions only add time, so the smallest is kept. The two minimums are taken separately
    // and may come from different rounds.
    best_cpu = std::min(best_cpu, cpu);
    best_wall = std::min(best_wall, wall.count());
  }
  const auto count_d = static_cast<double>(names.size());
  std::printf("names: %zu (episode guesses %zu, movie guesses %zu, release tags %zu)\n",
              names.size(), episodes, movies, releases);
  // A rate is names divided by seconds: 100000 names in 0.5 s print as 200000 names/s.
  std::printf(
      "reelwright: %.0f names/s (all three guesses, one thread, CPU time, best of 5; "
      "wall time %.0f names/s)\n",
      count_d / best_cpu, count_d / best_wall);
  return 0;
}
