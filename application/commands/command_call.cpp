#include "application/commands/command_call.h"

#include <atomic>

#include "core/json/json_text.h"

namespace reelwright::commands {

struct Reply::State {
  Sink sink;
  std::atomic<bool> answered{false};
  // The last copy gone without an answer (a task that failed before it could
  // answer): the page's call must still end, so it is rejected here.
  ~State() {
    if (!answered.exchange(true) && sink) {
      try {
        sink(false, "\"the command ended without an answer\"");
      } catch (...) {
      }
    }
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

void Reply::resolve(std::string json) const {
  if (state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(true, std::move(json));
}

void Reply::reject(std::string json) const {
  if (state_->answered.exchange(true)) return;
  if (state_->sink) state_->sink(false, std::move(json));
}

void Reply::reject_message(const std::string& message) const { reject(json::string_text(message)); }

bool Reply::answered() const { return state_->answered.load(); }

}  // namespace reelwright::commands
