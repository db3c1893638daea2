/*
 * Serves HTTP/1.1 on a loopback port with one accepting thread and a worker thread for each
 * connection. A worker reads a request into its buffer, records it, asks the handler for a reply
 * and sends it, then takes the next request on the same connection unless the reply ends it. One
 * mutex guards the request and worker lists. The stop flag is looked at between short polls and
 * wakes waiting workers, which lets the destructor join them.
 */
#include "tests/host/fake_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace reelwright::testing {
namespace {

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // tolower is defined only for unsigned char values and EOF, so a negative char has to be cast
  // first.
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void send_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, so the rest goes round again. MSG_NOSIGNAL makes a peer
    // that hung up an error, which ends the sending, where SIGPIPE would by default end the test
    // process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    // Other codes still form a full status line, such as "HTTP/1.1 503 Status".
    default:
      return "Status";
  }
}

}  // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers)
    if (iequals(k, name)) return v;
  return std::nullopt;
}

FakeReply FakeReply::json(int status, std::string body) {
  FakeReply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

FakeReply FakeReply::redirect(int status, std::string location) {
  FakeReply r;
  r.status = status;
  r.headers = {{"Location", std::move(location)}};
  return r;
}

FakeReply FakeReply::broken(std::string bytes) {
  FakeReply r;
  r.raw = std::move(bytes);
  return r;
}

FakeHttpServer::FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
  listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listen_fd_ < 0) throw std::runtime_error("socket");
  int one = 1;
  ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname reads back which one, for url().
  addr.sin_port = 0;
  if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listen_fd_, 16) != 0)
    throw std::runtime_error("bind/listen");
  socklen_t len = sizeof addr;
  ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  // Started after listen, so a client may connect as soon as the constructor returns.
  acceptor_ = std::thread([this] { accept_loop(); });
}

FakeHttpServer::~FakeHttpServer() {
  {
    // Set under the mutex, so that wait_stop can't miss the notification between checking the flag
    // and going to sleep.
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  // The acceptor ends first; after that nothing adds to workers_.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    // Taken out under the lock but joined without it: a worker may still need the mutex to record
    // a request or to leave wait_stop.
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
  ::close(listen_fd_);
}

std::string FakeHttpServer::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> FakeHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Sleeps for up to `ms` but wakes at once when the server stops; true means it is stopping.
bool FakeHttpServer::wait_stop(std::chrono::milliseconds ms) {
  std::unique_lock lock(mutex_);
  return stop_cv_.wait_for(lock, ms, [this] { return stop_.load(); });
}

void FakeHttpServer::accept_loop() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // Waits at most 20 ms, so the loop sees stop_ soon; a bare accept could block and hang the
    // destructor's join.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    // Counted on the accepting thread alone, so the numbers follow the order of accepting.
    int connection = ++connections_;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd, connection] { serve(fd, connection); });
  }
}

void FakeHttpServer::serve(int fd, int connection) {
  std::string buffer;
  // Appends whatever has arrived, up to 4096 bytes, to the buffer. False when the peer closed, the
  // read failed or the server is stopping; the callers then close the connection and drop the
  // unfinished request.
  auto fill = [&]() -> bool {
    while (!stop_) {
      pollfd p{fd, POLLIN, 0};
      int r = ::poll(&p, 1, 20);
      if (r == 0) continue;
      if (r < 0) return false;
      char chunk[4096];
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
      return true;
    }
    return false;
  };
  while (!stop_) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos)
      if (!fill()) {
        ::close(fd);
        return;
      }
    RecordedRequest req;
    req.connection = connection;
    std::string_view head(buffer.data(), end);
    std::size_t line_end = head.find("\r\n");
    std::string_view line = head.substr(0, line_end);
    std::size_t sp1 = line.find(' ');
    // The target lies between the first and the last space: in "GET /x?q=1 HTTP/1.1" these are at
    // 3 and 10, which leaves the 6 characters "/x?q=1".
    std::size_t sp2 = line.rfind(' ');
    req.method = std::string(line.substr(0, sp1));
    if (sp1 != std::string_view::npos && sp2 > sp1)
      req.target = std::string(line.substr(sp1 + 1, sp2 - sp1 - 1));
    // Without a line break the head is the request line alone, and the header loop is skipped.
    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
      std::size_t next = head.find("\r\n", at);
      if (next == std::string_view::npos) next = head.size();
      std::string_view h = head.substr(at, next - at);
      std::size_t colon = h.find(':');
      if (colon != std::string_view::npos) {
        std::string_view value = h.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        req.headers.emplace_back(std::string(h.substr(0, colon)), std::string(value));
      }
      at = next + 2;
    }
    // The views above point into the buffer, so it is cut only after their text has been copied.
    // What remains is the start of the body or of a later request.
    buffer.erase(0, end + 4);
    std::size_t length = 0;
    // Without this header the body counts as empty.
    if (auto cl = req.header("content-length")) length = std::stoul(*cl);
    while (buffer.size() < length)
      if (!fill()) {
        ::close(fd);
        return;
      }
    req.body = buffer.substr(0, length);
    // Bytes past the body stay for the next turn, so requests sent back to back are not lost.
    buffer.erase(0, length);
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
    }
    // Called without the mutex, so a slow handler holds up only its own connection; handlers of
    // several connections may run at the same time.
    FakeReply reply = handler_(req);
    if (reply.raw && reply.drip.count() > 0) {
      for (const char& c : *reply.raw) {
        send_all(fd, std::string_view(&c, 1));
        // A stopping server cuts the drip short.
        if (wait_stop(reply.drip)) break;
      }
      break;
    }
    if (reply.raw) {
      send_all(fd, *reply.raw);
      if (reply.stall.count() > 0) wait_stop(reply.stall);
      break;
    }
    std::string out =
        "HTTP/1.1 " + std::to_string(reply.status) + " " + reason(reply.status) + "\r\n";
    for (const auto& [k, v] : reply.headers) out += k + ": " + v + "\r\n";
    // Tells the client where the body ends, which it needs when the connection stays open for
    // another request.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (reply.close) out += "Connection: close\r\n";
    out += "\r\n" + reply.body;
    send_all(fd, out);
    if (reply.stall.count() > 0) wait_stop(reply.stall);
    if (reply.close) break;
  }
  ::close(fd);
}

// The kernel picks the port, and the number is read before the socket closes; nothing reserves it
// afterwards.
std::uint16_t unused_loopback_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

}  // namespace reelwright::testing
