/*
 * Runs tasks and blocking jobs on two separate thread pools, and counts the pieces of file work
 * still in progress. Both pools and the count live in Pools; each hold raises the count and lowers
 * it on release, and wait_for_file_work sleeps until it is zero.
 */
#include "application/runtime.h"

#include <algorithm>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace reelwright {

struct Runtime::Pools {
  Pools(unsigned workers, unsigned blocking) : workers(workers), blocking(blocking) {}
  asio::thread_pool workers;
  asio::thread_pool blocking;
  std::mutex file_work_mutex;
  std::condition_variable file_work_done;
  unsigned file_work = 0;
};

Runtime::Runtime(unsigned workers, unsigned blocking, std::vector<std::string> short_jobs)
    : short_jobs_(std::move(short_jobs)) {
  // hardware_concurrency() may return 0 when the count is unknown, hence the minimum of one.
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  pools_ = std::make_unique<Pools>(workers, std::max(1u, blocking));
}

Runtime::~Runtime() {
  pools_->workers.join();
  pools_->blocking.join();
}

void Runtime::spawn(std::function<void()> task) {
  asio::post(pools_->workers, [task = std::move(task)] {
    try {
      task();
    } catch (...) {
      // A task answers its own call; nothing may escape onto a pool thread.
    }
  });
}

void Runtime::post_blocking(std::function<void()> job) {
  asio::post(pools_->blocking, std::move(job));
}

Runtime::FileWorkHold Runtime::hold_file_work() {
  Pools* pools = pools_.get();
  {
    // The lock must end before the shared_ptr is built: if its allocation fails, it calls the
    // deleter at once, which takes the same mutex.
    std::lock_guard lock(pools->file_work_mutex);
    ++pools->file_work;
  }
  // The deleter releases the hold; the pointee is only a token.
  return FileWorkHold(pools, [](Pools* p) {
    std::lock_guard lock(p->file_work_mutex);
    // Runs when the last copy of a hold goes, so copies count as one.
    if (--p->file_work == 0) p->file_work_done.notify_all();
  });
}

void Runtime::wait_for_file_work() {
  std::unique_lock lock(pools_->file_work_mutex);
  // The count is tested before sleeping and after each wake-up, so a spurious wake-up does not end
  // the wait.
  pools_->file_work_done.wait(lock, [this] { return pools_->file_work == 0; });
}

}  // namespace reelwright
