/*
 * Answers from a fixed table through a FakeHttpServer, whose record of requests is also what
 * targets() reads.
 */
#include "tests/host/fake_catalogue.h"

#include <thread>
#include <utility>

namespace reelwright::testing {

// server_ is declared last, so the table and the delay exist before its threads start and outlive
// them; both are const, and the handler reads them without a lock.
FakeCatalogue::FakeCatalogue(std::map<std::string, FakeReply> routes,
                             std::chrono::milliseconds delay)
    : routes_(std::move(routes)), delay_(delay), server_([this](const RecordedRequest& r) {
        if (delay_.count() > 0) std::this_thread::sleep_for(delay_);
        auto found = routes_.find(r.target);
        return found == routes_.end() ? FakeReply::json(404, "{}") : found->second;
      }) {}

std::vector<std::string> FakeCatalogue::targets() const {
  std::vector<std::string> out;
  for (const RecordedRequest& r : server_.requests()) out.push_back(r.target);
  return out;
}

}  // namespace reelwright::testing
