// The async runtime: worker threads for tasks (one per logical processor) and
// a separate pool for blocking file jobs, so a long hash or rename never
// occupies the threads that answer the page.
#pragma once

#include <algorithm>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace reelwright {

class Runtime {
 public:
  // `workers` 0: one per logical processor. Destroying a runtime waits for
  // every queued task and job (tests rely on that); window mode never
  // destroys its own, so closing the window abandons tasks instead. A job
  // named in `short_jobs` ends without a result, as a job that died does (the
  // test build uses it to show the page a short answer).
  explicit Runtime(unsigned workers = 0, unsigned blocking = 16,
                   std::vector<std::string> short_jobs = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts `task` on a worker thread; nobody awaits it.
  void spawn(std::function<void()> task);

  // Runs `job` on the blocking pool, then `then` on a worker thread with the
  // job's value, or with a description of the failed job when it threw
  // (`then` takes a std::expected<R, std::string>&). No
  // thread waits in between, so a long job holds no worker.
  template <typename F, typename C>
  void run_job(std::string name, F job, C then) {
    using R = std::invoke_result_t<F>;
    const bool short_job =
        std::find(short_jobs_.begin(), short_jobs_.end(), name) != short_jobs_.end();
    post_blocking([this, short_job, name = std::move(name), job = std::move(job),
                   then = std::move(then)]() mutable {
      // Built in place and handed over by reference: moving a whole
      // std::expected trips GCC 12's uninitialised-value warning.
      auto result = std::make_shared<std::expected<R, std::string>>(std::unexpect);
      try {
        if (short_job)
          *result = std::unexpected("the " + name + " job ended without a result");
        else
          result->emplace(job());
      } catch (const std::exception& e) {
        *result = std::unexpected("the " + name + " job failed: " + e.what());
      } catch (...) {
        *result = std::unexpected("the " + name + " job failed");
      }
      spawn([then = std::move(then), result]() mutable { then(*result); });
    });
  }

  // Work that changes the user's files (a rename, an undo) holds one of these
  // from its start until its history is saved; the window's exit waits for
  // every one to be released, so a close never leaves files moved unrecorded.
  using FileWorkHold = std::shared_ptr<void>;
  [[nodiscard]] FileWorkHold hold_file_work();
  // Blocks until no hold is left.
  void wait_for_file_work();

 private:
  void post_blocking(std::function<void()> job);

  struct Pools;
  std::unique_ptr<Pools> pools_;
  std::vector<std::string> short_jobs_;
};

}  // namespace reelwright
