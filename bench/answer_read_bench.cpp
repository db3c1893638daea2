// The cost of reading one large service answer through the shipped reader:
// a TMDB season answer of about the given size, each episode carrying the
// crew and guest lists that the record skips ("season"), or a hostile one
// whose episode list is all zeros ("zeros", refused at its first element).
// Run it under /usr/bin/time -v: the peak resident memory over that of the
// same command with 0 rounds (the answer built, never read) is what reading
// costs.
//
//   answer_read_bench [MiB] [rounds] [season|zeros]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/web/tmdb_records.h"

namespace {

std::string zeros_answer(std::size_t bytes) {
  std::string body = R"({"episodes":[0)";
  body.reserve(bytes + 2);
  while (body.size() < bytes) body += ",0";
  return body + "]}";
}

std::string season_answer(std::size_t bytes) {
  std::string body = R"({"_id":"x","air_date":"2010-01-01","episodes":[)";
  for (int e = 1; body.size() < bytes; ++e) {
    if (e > 1) body += ',';
    body += R"({"air_date":"2010-01-01","episode_number":)" + std::to_string(e) +
            R"(,"name":"Episode )" + std::to_string(e) +
            R"(","overview":"A long summary of what happens in this episode.","crew":[)";
    for (int c = 0; c < 8; ++c)
      body += std::string(c ? "," : "") + R"({"id":)" + std::to_string(c) +
              R"(,"job":"Director","name":"Someone Else","popularity":1.5})";
    body += R"(],"guest_stars":[{"id":1,"name":"A Guest","character":"Themselves"}]})";
  }
  return body + "]}";
}

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 7.0;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const bool zeros = argc > 3 && std::string(argv[3]) == "zeros";
  const auto bytes = static_cast<std::size_t>(mib * (1 << 20));
  const std::string body = zeros ? zeros_answer(bytes) : season_answer(bytes);
  double best = 1e9;
  std::size_t episodes = 0;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    auto season = reelwright::web::tmdb::read_season_response(body);
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (season) episodes = season->episodes.size();
    if (!season && !zeros) {
      std::fprintf(stderr, "unreadable: %s\n", season.error().c_str());
      return 1;
    }
    best = std::min(best, s);
  }
  std::printf("answer %.1f MiB, %zu episodes read", static_cast<double>(body.size()) / (1 << 20),
              episodes);
  if (rounds > 0) std::printf(", best of %d: %.3f s", rounds, best);
  std::printf("\n");
  return 0;
}
