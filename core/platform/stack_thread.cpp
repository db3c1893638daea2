/*
 * Starts a thread with the requested stack size, hands it the caller's work by pointer and joins
 * it before returning.
 */
#include "core/platform/stack_thread.h"

#include <pthread.h>

#include "core/platform/os_error.h"

namespace reelwright::platform {
namespace {

void* thread_main(void* arg) {
  auto* work = static_cast<std::function<void()>*>(arg);
  // An exception must not unwind off the thread's start routine.
  try {
    (*work)();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

Status run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return fail(os_error_text(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  // `work` is this function's own parameter, so the pointer stays valid only because of the join
  // below. A refused stack size skips the creation and keeps its error code in `rc`.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &work);
  pthread_attr_destroy(&attr);
  if (rc != 0) return fail(os_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace reelwright::platform
