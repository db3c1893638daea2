// The live preview's calls as the window's main thread takes them: batches
// of render_expression calls, written as the page's bridge writes them, go
// through the shell's own batch path (PageCalls, the code the window's
// script message handler runs) from the batch's text to its reply's text.
// One keystroke of the preview at 50,000 files is 100 batches of 500 calls.
//
//   batch_calls_bench [--batches N] [--calls N] [--rounds N]

#include <fmt/format.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "application/shell/page_calls.h"

namespace {

using namespace reelwright;

// The text of one batch, each call's arguments JSON.stringify's text of
// {expression, bindings}, the calls numbered on from `first_id`: one run of
// render_expression calls.
std::string batch_text(std::uint64_t first_id, int calls) {
  std::string text = fmt::format("{}\n>\"render_expression\"\n", first_id);
  for (int i = 0; i < calls; ++i) {
    const std::uint64_t id = first_id + static_cast<std::uint64_t>(i);
    fmt::format_to(std::back_inserter(text),
                   R"({{"expression":"{{name}}x","bindings":)"
                   R"({{"name":"Show.Number.{:05}.S1E1.720p","ext":"mkv"}}}})"
                   "\n",
                   id % 100000);
  }
  return text;
}

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// FNV-1a over the replies, so that two builds can be shown to answer alike.
std::uint64_t fold(std::uint64_t hash, std::string_view text) {
  for (char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  int batches = 100, calls = 500, rounds = 5;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--batches") == 0) batches = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--calls") == 0) calls = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  std::vector<std::string> texts;
  for (int b = 0; b < batches; ++b)
    texts.push_back(batch_text(1 + static_cast<std::uint64_t>(b) * calls, calls));

  shell::PageCalls page_calls({});
  // The first call builds the expression engine.
  const std::string first = page_calls.answer_batch(texts[0], true);
  if (!first.starts_with("[true,null]\n1,1,") ||
      first.find("\n"
                 R"(["Show.Number.00001.S1E1.720px",)"
                 "\n"
                 R"("Show.Number.00002.S1E1.720px",)") == std::string::npos) {
    std::fprintf(stderr, "unexpected reply: %.200s\n", first.c_str());
    return 1;
  }

  double best = 1e9;
  long faults = 0;
  std::size_t reply_bytes = 0;
  for (int round = 0; round < rounds; ++round) {
    reply_bytes = 0;
    const long faults_before = minor_faults();
    const auto start = std::chrono::steady_clock::now();
    for (const auto& text : texts) reply_bytes += page_calls.answer_batch(text, true).size();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) {
      best = seconds;
      faults = minor_faults() - faults_before;
    }
  }
  std::size_t batch_bytes = 0;
  for (const auto& text : texts) batch_bytes += text.size();
  // Untimed: the replies' bytes, to compare builds by.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (const auto& text : texts) hash = fold(hash, page_calls.answer_batch(text, true));
  const double total_calls = double(batches) * calls;
  std::printf(
      "%d batches of %d render_expression calls: best of %d %.1f ms, %.2f us per call; "
      "%ld minor faults; batches %zu bytes, replies %zu bytes, hash %016llx\n",
      batches, calls, rounds, best * 1e3, best * 1e6 / total_calls, faults, batch_bytes,
      reply_bytes, static_cast<unsigned long long>(hash));
  return 0;
}
