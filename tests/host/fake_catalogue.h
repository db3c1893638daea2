// A loopback catalogue service for tests of the lookups: answers each request
// target (path and query, exactly as sent) from a fixed table, and 404 with
// "{}" for any other. Keeps the targets asked for, in order.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "tests/host/fake_http_server.h"

namespace reelwright::testing {

class FakeCatalogue {
 public:
  // `delay`: how long each answer waits, as a distant service would.
  explicit FakeCatalogue(std::map<std::string, FakeReply> routes,
                         std::chrono::milliseconds delay = std::chrono::milliseconds(0));

  // "http://127.0.0.1:PORT"
  std::string url() const { return server_.url(); }
  std::vector<std::string> targets() const;

 private:
  const std::map<std::string, FakeReply> routes_;
  const std::chrono::milliseconds delay_;
  FakeHttpServer server_;
};

}  // namespace reelwright::testing
