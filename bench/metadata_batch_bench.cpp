// A TV metadata batch of 500 episode files over 20 series x 3 seasons
// against a loopback catalogue that answers each request after 20 ms, as a
// distant service would. Prints the requests sent (the per-batch cache keeps
// them to one search and one season request per series and season) and the
// wall time, best of several rounds.
//
//   metadata_batch_bench [items] [rounds] [delay-ms]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "application/metadata/tv_batch.h"
#include "tests/host/fake_catalogue.h"

namespace {

using namespace reelwright;
using Clock = std::chrono::steady_clock;

constexpr int kSeries = 20;
constexpr int kSeasons = 3;
constexpr int kEpisodesPerSeason = 12;

std::string series_name(int s) { return "Series Number " + std::to_string(s + 1); }

std::string url_form(std::string text) {
  std::replace(text.begin(), text.end(), ' ', '+');
  return text;
}

std::map<std::string, testing::FakeReply> routes() {
  std::map<std::string, testing::FakeReply> r;
  for (int s = 0; s < kSeries; ++s) {
    // A decoy first, so the ranking has a choice to make.
    r["/3/search/tv?query=" + url_form(series_name(s))] = testing::FakeReply::json(
        200, R"({"results":[{"id":999999,"name":"Another Show"},{"id":)" + std::to_string(s + 1) +
                 R"(,"name":")" + series_name(s) + R"("}]})");
    for (int season = 1; season <= kSeasons; ++season) {
      std::string body = R"({"episodes":[)";
      for (int e = 1; e <= kEpisodesPerSeason; ++e) {
        if (e > 1) body += ',';
        body += R"({"episode_number":)" + std::to_string(e) + R"(,"name":"Episode )" +
                std::to_string(e) + R"(","air_date":"2010-01-)" + (e < 10 ? "0" : "") +
                std::to_string(e) + "\"}";
      }
      body += "]}";
      r["/3/tv/" + std::to_string(s + 1) + "/season/" + std::to_string(season)] =
          testing::FakeReply::json(200, body);
    }
  }
  return r;
}

// Items interleave series and seasons, so the cache is hit out of order.
std::vector<metadata::FetchQuery> items(int count) {
  std::vector<metadata::FetchQuery> out;
  for (int i = 0; i < count; ++i) {
    const int s = i % kSeries;
    const int season = (i / kSeries) % kSeasons + 1;
    const int episode = (i / (kSeries * kSeasons)) % kEpisodesPerSeason + 1;
    out.push_back({"/tv/" + std::to_string(i) + ".mkv", series_name(s), season, episode});
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 500;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  const int delay_ms = argc > 3 ? std::atoi(argv[3]) : 20;

  double best = 1e9;
  std::size_t searches = 0, seasons = 0, found = 0;
  for (int round = 0; round < rounds; ++round) {
    testing::FakeCatalogue tmdb(routes(), std::chrono::milliseconds(delay_ms));
    web::HttpOptions http;
    http.proxy = web::ProxySettings{};
    web::TvLookupClient client =
        web::tmdb_client_new("token", web::TmdbOptions{tmdb.url() + "/3", http});

    const auto start = Clock::now();
    auto rows = metadata::fetch_metadata_batch(std::move(client), items(count));
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());

    searches = seasons = found = 0;
    for (const std::string& t : tmdb.targets())
      (t.starts_with("/3/search/") ? searches : seasons)++;
    for (const auto& row : rows)
      found += std::holds_alternative<metadata::EpisodeFound>(row.outcome);
  }
  std::printf("items %d over %d series x %d seasons, %d ms per answer\n", count, kSeries, kSeasons,
              delay_ms);
  std::printf("requests: %zu searches + %zu season requests (bound %d + %d); %zu items found\n",
              searches, seasons, kSeries * kSeasons, kSeries * kSeasons, found);
  std::printf("wall time: %.3f s (best of %d); uncached would be at least %.1f s\n", best, rounds,
              2.0 * count * delay_ms / 1000.0);
  return 0;
}
