// The program's side of the page's calls, apart from the window: each batch
// read, its calls handed to the command handler and their answers sent back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "application/app_handle.h"
#include "application/commands/command_call.h"
#include "application/shell/answer_delivery.h"
#include "application/shell/answer_outbox.h"
#include "application/shell/call_batch.h"

namespace reelwright::shell {

// The program's side of the page's calls, apart from the window: reads each
// batch, hands every call to the command handler (or to the shell's own
// operations, or to a test build's commands) and writes the batch's reply
// with the answers its calls gave at once. Built and used on the main thread;
// the answers given later may come from any thread.
class PageCalls {
 public:
  // The test build's own commands: true when `name` is one of them (it then
  // answers through `reply`).
  using TestCommands = std::function<bool(const std::string& name, const std::string& args_json,
                                          const commands::Reply& reply)>;
  struct Options {
    // The shell operations ("event:listen", ...) the page may call.
    std::vector<std::string> permissions;
    // What every command call is handed.
    AppHandle app;
    TestCommands test_commands = nullptr;
    // Runs on the answering thread when an answer given after its batch's
    // reply finds no other waiting: it arranges a take_late() on the main
    // thread.
    std::function<void()> on_late_answer = nullptr;
  };

  explicit PageCalls(Options options);
  PageCalls(const PageCalls&) = delete;
  PageCalls& operator=(const PageCalls&) = delete;

  // The reply to one batch message (call_batch.h has its lines). A batch
  // that does not read is refused whole, and so is every batch when
  // `from_own_page` is false (no call of it runs). Each call is answered
  // exactly once, here or later through take_late(). The text is this
  // object's and stays until the next batch.
  [[nodiscard]] const std::string& answer_batch(std::string_view batch_text, bool from_own_page);

  // The answers given since the last take, after their batches' replies.
  [[nodiscard]] AnswerDelivery take_late() { return late_.take(); }

 private:
  // What one batch uses while its calls run, kept for the next one.
  struct Work {
    CallBatch batch;
    DeliveryWriter at_once;  // the answers given at once
    // A reply that answers nothing, held by the call record between calls,
    // so that a call's own reply goes when its call is done.
    commands::Reply idle{commands::Reply::Sink(nullptr)};
    commands::CommandCall call{{}, {}, {}, idle};
  };
  commands::Reply reply_for(std::uint64_t id);
  void dispatch(const PageCall& page_call, Work& work, const commands::Reply& reply);
  void run_batch(std::string_view batch_text, Work& work, const commands::Reply& outcome);

  Options options_;
  AnswerOutbox late_;
  Work work_;
  std::string reply_;
  // While a batch is being dispatched: where the answers given at once on the
  // main thread go, to travel back with the batch's own reply.
  DeliveryWriter* replying_ = nullptr;
  std::thread::id main_thread_ = std::this_thread::get_id();
};

}  // namespace reelwright::shell
