#include "application/commands/command_call.h"

#include <atomic>

#include "core/json/json_text.h"

namespace reelwright::commands {

struct Reply::State {
  Sink sink;
  ListSink list_sink;  // in place of `sink`, when given
  std::atomic<bool> answered{false};

  void give(bool ok, std::string json, AnswerCuts cuts = {}) const {
    if (list_sink)
      list_sink(ok, std::move(json), std::move(cuts));
    else if (sink)
      sink(ok, std::move(json));
  }
  // The last copy gone without an answer (a task that failed before it could
  // answer): the page's call must still end, so it is rejected here.
  ~State() {
    if (!answered.exchange(true)) {
      try {
        give(false, "\"the command ended without an answer\"");
      } catch (...) {
      }
    }
  }
};

Reply::Reply(Sink sink) : state_(std::make_shared<State>()) { state_->sink = std::move(sink); }

Reply::Reply(ListSink sink) : state_(std::make_shared<State>()) {
  state_->list_sink = std::move(sink);
}

void Reply::resolve(std::string json) const {
  if (state_->answered.exchange(true)) return;
  state_->give(true, std::move(json));
}

void Reply::resolve_list(std::string json, AnswerCuts cuts) const {
  if (state_->answered.exchange(true)) return;
  state_->give(true, std::move(json), std::move(cuts));
}

void Reply::reject(std::string json) const {
  if (state_->answered.exchange(true)) return;
  state_->give(false, std::move(json));
}

void Reply::reject_message(const std::string& message) const { reject(json::string_text(message)); }

bool Reply::answered() const { return state_->answered.load(); }

}  // namespace reelwright::commands
