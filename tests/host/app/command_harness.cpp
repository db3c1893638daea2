/*
 * Turns the callback-style dispatcher into a blocking call: the reply stores its result in shared
 * state and signals, and the caller waits, then copies it.
 */
#include "tests/host/app/command_harness.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "application/commands/dispatcher.h"

namespace reelwright::testing {

CommandAnswer call_command(const AppHandle& app, const std::string& name,
                           const std::string& arguments_json) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    CommandAnswer answer;
  };
  // Owned jointly with the reply, so an answer arriving after the timeout still writes to live
  // memory.
  auto shared = std::make_shared<Shared>();
  // The reply lives only in the call, so a command that drops it unanswered
  // is seen here as its rejection.
  commands::Reply reply([shared](bool ok, std::string json, commands::AnswerCuts cuts) {
    std::lock_guard lock(shared->mutex);
    ++shared->answer.answers;
    shared->answer.ok = ok;
    shared->answer.json = std::move(json);
    shared->answer.cuts = std::move(cuts);
    shared->done.notify_all();
  });
  bool handled = commands::invoke_handler({name, arguments_json, app, std::move(reply)});
  // Locked only after dispatch: a reply answered inside invoke_handler takes this mutex too.
  std::unique_lock lock(shared->mutex);
  if (handled)
    shared->done.wait_for(lock, std::chrono::seconds(60),
                          [&] { return shared->answer.answers > 0; });
  // After a timeout, answers is still 0 and ok false.
  CommandAnswer out = shared->answer;
  out.handled = handled;
  return out;
}

}  // namespace reelwright::testing
