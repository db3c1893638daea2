#include "application/shell/page_calls.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "application/commands/dispatcher.h"

namespace reelwright::shell {

namespace {

// A stray exception becomes the call's rejection instead of unwinding into
// the window's main loop.
template <typename Work>
void guarded(const commands::Reply& reply, const Work& work) {
  try {
    work();
  } catch (const std::exception& e) {
    reply.reject_message(fmt::format("internal error: {}", e.what()));
  } catch (...) {
    reply.reject_message("internal error");
  }
}

// Storage a batch grows is kept for the next batch, up to this much: the
// preview's batches come back every keystroke, a rare large one does not.
constexpr std::size_t kKeptCapacity = std::size_t{1} << 20;

void drop_if_large(std::string& text) {
  if (text.capacity() > kKeptCapacity) std::string().swap(text);
}

}  // namespace

PageCalls::PageCalls(Options options) : options_(std::move(options)) {
  work_.call.app = options_.app;
}

// A call answers with its batch's reply when it answers at once; otherwise
// into the late answers, where the first of a main-loop turn arranges the
// delivery of all of them.
commands::Reply PageCalls::reply_for(std::uint64_t id) {
  return commands::Reply([this, id](bool ok, std::string json, commands::AnswerCuts cuts) {
    // Only the main thread reads `replying_`: it alone sets it.
    if (std::this_thread::get_id() == main_thread_ && replying_) {
      // In the reply, whole: its cuts are for the late answers' pieces.
      fit_for_delivery(json);
      replying_->add(id, ok, json);
      return;
    }
    if (late_.add(id, ok, std::move(json), std::move(cuts)) && options_.on_late_answer)
      options_.on_late_answer();
  });
}

void PageCalls::dispatch(const PageCall& page_call, Work& work, const commands::Reply& reply) {
  const std::string_view name = page_call.name;
  if (name.find(':') != std::string_view::npos) {
    const auto& granted = options_.permissions;
    if (std::find(granted.begin(), granted.end(), name) == granted.end()) {
      reply.reject_message(fmt::format("shell operation {} is not allowed", name));
      return;
    }
    // Listening is kept by the bridge in the page; the shell reports drag
    // events to it whether or not anyone listens.
    reply.resolve("null");
    return;
  }
  // The batch's one call record, its strings' storage reused call after
  // call; a synchronous command runs on it as it is, an asynchronous one's
  // task takes a copy.
  commands::CommandCall& call = work.call;
  call.name.assign(name);
  call.arguments_json.assign(page_call.arguments_json);
  if (options_.test_commands && options_.test_commands(call.name, call.arguments_json, reply))
    return;
  call.reply = reply;
  if (!commands::invoke_handler(std::as_const(call)))
    reply.reject_message(fmt::format("command {} not found", name));
}

void PageCalls::run_batch(std::string_view batch_text, Work& work, const commands::Reply& outcome) {
  // Refused, the batch fails every call in it in the page; taken as a batch
  // of no calls, its calls would wait for answers forever.
  if (!read_call_batch(batch_text, work.batch)) {
    outcome.reject_message("the batch of calls could not be read");
    return;
  }
  for (const PageCall& page_call : work.batch.calls()) {
    commands::Reply answer = reply_for(page_call.id);
    guarded(answer, [&] { dispatch(page_call, work, answer); });
    work.call.reply = work.idle;
  }
}

const std::string& PageCalls::answer_batch(std::string_view batch_text, bool from_own_page) {
  // The batch's own answer is known before this returns; the calls' answers
  // go with it or, given later, through the late answers.
  bool ok = true;
  std::string outcome = "null";
  commands::Reply reply([&ok, &outcome](bool answered_ok, std::string json) {
    ok = answered_ok;
    outcome = std::move(json);
  });
  // A batch that arrives while another one's calls run (a command that ran
  // the main loop) works apart from it.
  Work nested;
  Work& work = replying_ ? nested : work_;
  if (&work == &nested) nested.call.app = options_.app;
  work.at_once.clear();
  DeliveryWriter* outer = std::exchange(replying_, &work.at_once);
  guarded(reply, [&] {
    if (!from_own_page) {
      reply.reject_message("calls are accepted only from the application's own page");
      return;
    }
    run_batch(batch_text, work, reply);
  });
  replying_ = outer;

  // Written after every call has run, so a nested batch's reply, taken by
  // then, is not overwritten under its reader.
  const AnswerDelivery& answered = work.at_once.texts;
  drop_if_large(reply_);
  reply_.clear();
  reply_ += ok ? "[true," : "[false,";
  reply_ += outcome;
  reply_ += ']';
  if (!answered.answers.empty()) {
    reply_ += '\n';
    reply_ += answered.index;
    reply_ += '\n';
    reply_ += answered.answers;
    reply_ += ']';
  }
  drop_if_large(work.at_once.texts.answers);
  drop_if_large(work.at_once.texts.index);
  drop_if_large(work.call.arguments_json);
  if (work.batch.calls().capacity() * sizeof(PageCall) > kKeptCapacity) work.batch = CallBatch();
  return reply_;
}

}  // namespace reelwright::shell
