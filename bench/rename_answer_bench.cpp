// The rename command's own work around its job, in-process, on the plan and
// the results of N files (paths as long as the window's): reading the
// page's arguments (the plan's text reader against the general tree and its
// record readers), and writing the answer (each result's text written
// directly against the JSON value made and written compact). Each side runs
// in turn, ROUNDS times; the medians of the thread's CPU time are printed.
//
//   rename_answer_bench [N] [ROUNDS]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "application/commands/records.h"
#include "core/json/json.h"
#include "core/json/json_text.h"

namespace {

using namespace reelwright;

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

template <typename F>
double timed(F&& work) {
  const double start = cpu_ms();
  work();
  return cpu_ms() - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 10000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
  const std::string folder = "/tmp/reelwright-window-bench-AbCdEf/";
  std::string args = R"({"items":[)";
  std::vector<files::RenameResult> results;
  for (int i = 0; i < n; ++i) {
    char name[96];
    std::snprintf(name, sizeof name, "Show.Number.%05d.S%dE%d.720p", i, 1 + i / 100, i % 100);
    if (i > 0) args += ',';
    args += R"({"source":)" + json::string_text(folder + name + ".mkv") + R"(,"newName":)" +
            json::string_text(std::string(name) + "-x.mkv") + "}";
    results.push_back({folder + name + ".mkv", files::Renamed{folder + name + "-x.mkv"}});
  }
  args += R"(],"action":"move","conflict":"skip"})";

  std::vector<double> text_read, tree_read, text_write, value_write;
  std::size_t read_items = 0, written = 0;
  for (int r = 0; r < rounds; ++r) {
    text_read.push_back(timed([&] {
      auto request = commands::read_rename_request_text(args);
      read_items = request ? request->items.size() : 0;
    }));
    tree_read.push_back(timed([&] {
      auto parsed = json::parse(args);
      const json::Value root = parsed ? std::move(*parsed) : json::Value{};
      commands::Args read("execute_rename", root);
      auto items = read.required("items", [](const json::Value& v) {
        return commands::read_list<files::RenamePlanItem>(v, commands::read_rename_plan_item);
      });
      auto action = read.required("action", commands::read_rename_action);
      auto conflict = read.required("conflict", commands::read_conflict_policy);
      if (!items || !action || !conflict || items->size() != read_items) std::abort();
    }));
    text_write.push_back(timed([&] {
      std::string out = "[";
      out.reserve(results.size() * 200);
      for (const auto& result : results) {
        if (out.size() > 1) out += ',';
        files::append_json(out, result);
      }
      out += ']';
      written = out.size();
    }));
    value_write.push_back(timed([&] {
      if (json::compact_text(files::to_json(results)).size() != written) std::abort();
    }));
  }
  std::printf(
      "%d items (%.1f MB of arguments, %.1f MB of answer), CPU ms, medians of %d rounds:\n"
      "  arguments: text reader %.1f, tree and record readers %.1f\n"
      "  answer:    text writer %.1f, JSON value and compact text %.1f\n",
      n, args.size() / 1e6, written / 1e6, rounds, median(text_read), median(tree_read),
      median(text_write), median(value_write));
}
