// The listing answer of a folder as the window gives it: expand_dropped_paths
// called through the command handler with a runtime, as the shell's main
// loop calls it; the answer added to the shell's outbox on the thread that
// answers, as the batch's reply does; then, back on the calling thread as
// the main loop's delivery, the outbox taken, the page's call arguments
// built (piece_arguments for each piece of the answer, delivery_arguments
// for its last part) and read the way WebKit reads them first ("{&sv}",
// each value's string). What WebKit does after that (its own
// copies, the message to the web process) is the same whatever we hand it
// and is not run here.
//
// Per run: the wall time from the call to the arguments read; the CPU time
// and the page faults of the calling thread (the window's main thread),
// apart for the call and for the delivery; the CPU time of every other
// thread (the runtime's pools: the listing, the answer's text, the outbox).
// Best of RUNS for each figure on its own.
//
//   listing_answer_bench FOLDER [RUNS]
#include <glib.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "application/commands/dispatcher.h"
#include "application/runtime.h"
#include "application/shell/answer_outbox.h"
#include "application/shell/delivery_arguments.h"
#include "core/platform/fresh_memory.h"

namespace {

using namespace reelwright;

double cpu_seconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

long faults(int who) {
  rusage r{};
  getrusage(who, &r);
  return r.ru_minflt + r.ru_majflt;
}

struct Figures {
  double wall = 0;          // call to arguments read, seconds
  double main_call = 0;     // calling thread's CPU in invoke_handler
  double main_deliver = 0;  // calling thread's CPU from the answer to the arguments read
  double pools = 0;         // every other thread's CPU
  long main_faults = 0;
  long all_faults = 0;
  std::size_t bytes = 0;
  std::size_t pieces = 0;
};

// Each value's string, read as WebKit first reads the arguments; their
// lengths in all.
std::size_t read_arguments(GVariant* floating) {
  GVariant* args = g_variant_ref_sink(floating);
  GVariantIter iter;
  g_variant_iter_init(&iter, args);
  const char* key = nullptr;
  GVariant* value = nullptr;
  std::size_t read = 0;
  while (g_variant_iter_loop(&iter, "{&sv}", &key, &value))
    read += std::char_traits<char>::length(g_variant_get_string(value, nullptr));
  g_variant_unref(args);
  return read;
}

Figures run_once(AppHandle app, const std::string& arguments) {
  shell::AnswerOutbox outbox;
  std::mutex mutex;
  std::condition_variable answered;
  bool ready = false;
  bool ok = false;

  Figures f;
  const long main_faults0 = faults(RUSAGE_THREAD);
  const long all_faults0 = faults(RUSAGE_SELF);
  const double process0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  const double main0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
  const auto start = std::chrono::steady_clock::now();

  commands::Reply reply([&](bool answer_ok, std::string json, commands::AnswerCuts cuts) {
    outbox.add(1, answer_ok, std::move(json), std::move(cuts));
    std::lock_guard lock(mutex);
    ok = answer_ok;
    ready = true;
    answered.notify_one();
  });
  commands::invoke_handler({"expand_dropped_paths", arguments, app, std::move(reply)});
  const double main1 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
  {
    std::unique_lock lock(mutex);
    answered.wait(lock, [&] { return ready; });
  }
  const double main2 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);

  shell::AnswerDelivery delivery = outbox.take();
  // The answer's elements and its framing: its pieces' commas and brackets
  // stand in for the ones the last part lacks.
  f.bytes = delivery.answers.size() + delivery.pieces.size();
  f.pieces = delivery.pieces.size();
  std::size_t read = 0;
  for (shell::AnswerPiece& piece : delivery.pieces) {
    const std::size_t text = read_arguments(shell::piece_arguments(std::move(piece)));
    f.bytes += text;
    read += text + 1;
  }
  read += read_arguments(shell::delivery_arguments(std::move(delivery)));

  const double main3 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
  f.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double process3 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
  f.main_call = main1 - main0;
  f.main_deliver = main3 - main2;
  f.pools = (process3 - process0) - (main3 - main0);
  f.main_faults = faults(RUSAGE_THREAD) - main_faults0;
  f.all_faults = faults(RUSAGE_SELF) - all_faults0;
  if (!ok || read < f.bytes) {
    std::fprintf(stderr, "the listing failed\n");
    std::exit(1);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  // The allocator as the program's entry sets it.
  reelwright::platform::keep_freed_memory();
  if (argc < 2) {
    std::fprintf(stderr, "usage: listing_answer_bench FOLDER [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::string arguments = nlohmann::json({{"paths", {argv[1]}}}).dump();
  Runtime runtime;
  AppHandle app{.runtime = &runtime};
  run_once(app, arguments);  // warms the pools' threads and the allocator

  Figures best;
  best.wall = best.main_call = best.main_deliver = best.pools = 1e300;
  best.main_faults = best.all_faults = 1L << 60;
  for (int i = 0; i < runs; ++i) {
    const Figures f = run_once(app, arguments);
    best.wall = std::min(best.wall, f.wall);
    best.main_call = std::min(best.main_call, f.main_call);
    best.main_deliver = std::min(best.main_deliver, f.main_deliver);
    best.pools = std::min(best.pools, f.pools);
    best.main_faults = std::min(best.main_faults, f.main_faults);
    best.all_faults = std::min(best.all_faults, f.all_faults);
    best.bytes = f.bytes;
    best.pieces = f.pieces;
  }
  std::printf(
      "listing answer, %.1f MB in %zu pieces and a last part, best of %d: call to arguments read "
      "%.1f ms; main thread: call %.2f ms, delivery %.2f ms, %ld page faults; pools %.1f ms; page "
      "faults in all %ld\n",
      static_cast<double>(best.bytes) / 1e6, best.pieces, runs, best.wall * 1e3,
      best.main_call * 1e3, best.main_deliver * 1e3, best.main_faults, best.pools * 1e3,
      best.all_faults);
  return 0;
}
