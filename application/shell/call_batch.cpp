#include "application/shell/call_batch.h"

#include <charconv>
#include <cstring>

#include "core/json/json_reader.h"

namespace reelwright::shell {
namespace {

// The lines of a text, each ended by a line feed.
class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}

  bool done() const { return at_ == text_.size(); }
  // The next line, its line feed left off; false when no line feed ends it.
  bool next(std::string_view& line) {
    const void* end = std::memchr(text_.data() + at_, '\n', text_.size() - at_);
    if (!end) return false;
    const std::size_t to = static_cast<std::size_t>(static_cast<const char*>(end) - text_.data());
    line = text_.substr(at_, to - at_);
    at_ = to + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The page's ids stay below 2^53: sixteen digits at most.
bool read_id(std::string_view line, std::uint64_t& id) {
  if (line.empty() || line.size() > 16 || line.front() < '0' || line.front() > '9') return false;
  const auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), id);
  return error == std::errc() && end == line.data() + line.size();
}

bool read_name(std::string_view line, std::string& name) {
  json::Reader in(line);
  auto text = in.string();
  if (!text || !in.finish()) return false;
  name = std::move(*text);
  return true;
}

}  // namespace

bool read_call_batch(std::string_view text, CallBatch& batch) {
  batch.calls_.clear();
  batch.names_.clear();
  auto refuse = [&] {
    batch.calls_.clear();
    return false;
  };
  Lines lines(text);
  std::string_view line;
  std::uint64_t id = 0;
  if (!lines.next(line) || !read_id(line, id)) return refuse();
  std::string_view name;
  bool run_has_call = true;  // before the first run: nothing to close
  while (!lines.done()) {
    if (!lines.next(line) || line.empty()) return refuse();
    if (line.front() == '>') {
      // A run names at least one call.
      if (!run_has_call || !read_name(line.substr(1), batch.names_.emplace_back())) return refuse();
      name = batch.names_.back();
      run_has_call = false;
      continue;
    }
    if (batch.names_.empty()) return refuse();
    batch.calls_.push_back({id++, name, line});
    run_has_call = true;
  }
  if (!run_has_call) return refuse();
  return true;
}

}  // namespace reelwright::shell
