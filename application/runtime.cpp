#include "application/runtime.h"

#include <algorithm>
#include <thread>

#include "application/app_handle.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace reelwright {

struct Runtime::Pools {
  Pools(unsigned workers, unsigned blocking) : workers(workers), blocking(blocking) {}
  asio::thread_pool workers;
  asio::thread_pool blocking;
};

Runtime::Runtime(unsigned workers, unsigned blocking) {
  if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
  pools_ = std::make_unique<Pools>(workers, std::max(1u, blocking));
}

Runtime::~Runtime() {
  pools_->workers.join();
  pools_->blocking.join();
}

Runtime& Runtime::shared() {
  // Deliberately leaked: process exit must not wait for abandoned tasks.
  static Runtime* runtime = new Runtime();
  return *runtime;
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

Runtime& runtime_of(const AppHandle& app) { return app.runtime ? *app.runtime : Runtime::shared(); }

}  // namespace reelwright
