// A loopback HTTP/1.1 server for tests of the web clients. It records every
// request exactly as it arrived (raw target, headers in order, body, which
// connection carried it) and answers through a handler, which can also send
// broken answers: raw bytes, an early close, or a stall.
//
// Also serves as a forward proxy in tests: a proxied request arrives with an
// absolute target ("GET http://host:port/path HTTP/1.1") and is answered here.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace reelwright::testing {

struct RecordedRequest {
  std::string method;
  std::string target;                                        // as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent
  std::string body;
  int connection = 0;  // 1 for the first connection accepted, and so on

  // The first value of the header named `name` (any letter case).
  std::optional<std::string> header(std::string_view name) const;
};

struct FakeReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent instead of a formed answer; the connection is then closed.
  std::optional<std::string> raw;
  // After sending, keep the connection open and silent this long, then close.
  std::chrono::milliseconds stall{0};
  // Sends the raw bytes one at a time with this pause between them (a server
  // that keeps a lookup alive by dripping).
  std::chrono::milliseconds drip{0};
  bool close = false;

  static FakeReply json(int status, std::string body);
  static FakeReply redirect(int status, std::string location);
  // Raw bytes, then the connection is closed ("" closes before any status line).
  static FakeReply broken(std::string bytes);
};

class FakeHttpServer {
 public:
  using Handler = std::function<FakeReply(const RecordedRequest&)>;

  explicit FakeHttpServer(Handler handler);
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string url() const;
  std::vector<RecordedRequest> requests() const;
  int connections() const { return connections_.load(); }

 private:
  void accept_loop();
  void serve(int fd, int connection);
  bool wait_stop(std::chrono::milliseconds ms);

  Handler handler_;
  int listen_fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::condition_variable stop_cv_;
  std::vector<RecordedRequest> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A loopback port with nothing listening on it (bound, then closed).
std::uint16_t unused_loopback_port();

}  // namespace reelwright::testing
