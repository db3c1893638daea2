// The memory of one large browse_episodes answer: a TVmaze episode list of
// about the given size, every episode in season 1 and carrying only the
// members the record reads, so the answer is about as large as the list.
// The catalogue runs in a forked child, so this process holds only what the
// command holds: the peak resident memory it reports, over the peak before
// the call, is what the answer costs the program.
//
//   episode_answer_bench [MiB]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "application/commands/dispatcher.h"
#include "application/runtime.h"
#include "core/platform/fresh_memory.h"
#include "tests/host/fake_catalogue.h"

namespace {

using namespace reelwright;

std::string episode_list(std::size_t bytes) {
  std::string body = "[";
  body.reserve(bytes + 256);
  for (int e = 1; body.size() < bytes; ++e) {
    if (e > 1) body += ',';
    body += R"({"id":)" + std::to_string(e) + R"(,"season":1,"number":)" + std::to_string(e) +
            R"(,"name":"The Episode Whose Number Is )" + std::to_string(e) +
            R"(","airdate":"2010-01-01"})";
  }
  return body + "]";
}

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024;
}

}  // namespace

int main(int argc, char** argv) {
  const double mib = argc > 1 ? std::atof(argv[1]) : 31.5;
  const auto bytes = static_cast<std::size_t>(mib * (1 << 20));

  // The catalogue in a child of its own: its copy of the list never counts here.
  int to_parent[2];
  if (pipe(to_parent) != 0) return 1;
  const pid_t server = fork();
  if (server == 0) {
    close(to_parent[0]);
    testing::FakeCatalogue tvmaze({
        {"/search/shows?q=Long+Show",
         testing::FakeReply::json(200, R"([{"score":0.9,"show":{"id":7,"name":"Long Show"}}])")},
        {"/shows/7/episodes", testing::FakeReply::json(200, episode_list(bytes))},
    });
    const std::string url = tvmaze.url() + "\n";
    if (write(to_parent[1], url.data(), url.size()) != ssize_t(url.size())) _exit(1);
    for (;;) pause();
  }
  close(to_parent[1]);
  // As the program does when it starts.
  platform::keep_freed_memory();
  std::string url;
  for (char c; read(to_parent[0], &c, 1) == 1 && c != '\n';) url += c;

  const auto config =
      std::filesystem::temp_directory_path() / ("episode-answer-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(config);
  std::ofstream(config / "settings.json") << R"({"tv_metadata_source": "tvmaze"})";
  Runtime runtime;
  AppHandle app{.runtime = &runtime, .config_dir = config.string()};
  app.catalogue.tvmaze = url;

  const double before = peak_mib();
  auto answered = std::make_shared<std::promise<std::pair<bool, std::string>>>();
  auto got = answered->get_future();
  commands::Reply reply([answered](bool ok, std::string json) {
    answered->set_value({ok, std::move(json)});
  });
  commands::invoke_handler(
      {"browse_episodes", R"({"seriesQuery":"Long Show","season":1})", app, reply});
  auto [ok, json] = got.get();
  const double after = peak_mib();

  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  std::filesystem::remove_all(config);
  if (!ok || !json.starts_with(R"({"status":"found")")) {
    std::fprintf(stderr, "no listing: %.200s\n", json.c_str());
    return 1;
  }
  const double answer = double(json.size()) / (1 << 20);
  std::printf("episode list %.1f MiB, answer %.1f MiB\n", mib, answer);
  std::printf(
      "peak resident: %.0f MiB before the call, %.0f MiB after (%.0f MiB more, %.1fx the "
      "answer)\n",
      before, after, after - before, (after - before) / answer);
  return 0;
}
