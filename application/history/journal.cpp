#include "application/history/journal.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <utility>

#include "application/stores/store_file.h"
#include "core/json/json.h"
#include "core/json/json_text.h"
#include "core/platform/file_io.h"
#include "core/platform/file_ops.h"
#include "core/platform/held_files.h"
#include "core/platform/path_text.h"

namespace reelwright::history {

namespace {

using files::HistoryBatch;
using files::HistoryEntry;
using files::RenameAction;
using nlohmann::ordered_json;
using platform::UniqueFd;

// A journal's name is the store's file name, "." and eight hex digits, its
// writer ("." pid "@" host) and ".journal":
// "history.json.0c1d2e3f.4242@desk.journal".
platform::HeldName journal_shape(const std::string& dotted_store_name) {
  return platform::HeldName{dotted_store_name, ".journal"};
}

std::string line_of(const ordered_json& record) { return json::compact_text(record) + "\n"; }

std::uint64_t millis_of(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
         static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

struct FileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> id_of(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

const std::string* text_at(const json::Value& record, std::size_t i) {
  if (record.items.size() <= i || !record.items[i].is_string()) return nullptr;
  return &record.items[i].text;
}

// What a journal's text proves. Lines are whole records; a last line the
// kill cut short is left out. "done" records name items that ended renamed.
// Attempts after the last of them are the item the kill came in: a move
// counts when the file at its target is the very file that was its source.
HistoryBatch batch_of(std::string_view text) {
  HistoryBatch batch;
  std::vector<json::Value> pending;
  bool headed = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) break;
    auto record = json::parse(text.substr(at, end - at));
    at = end + 1;
    if (!record || !record->is_array()) continue;
    const std::string* kind = text_at(*record, 0);
    if (!kind) continue;
    if (*kind == "batch") {
      const std::string* action = text_at(*record, 1);
      const auto parsed = action ? files::parse_rename_action(*action) : std::nullopt;
      if (!parsed) return {};
      batch.action = *parsed;
      headed = true;
    } else if (headed && *kind == "try") {
      pending.push_back(std::move(*record));
    } else if (headed && *kind == "done") {
      const std::string* source = text_at(*record, 1);
      const std::string* new_path = text_at(*record, 2);
      if (source && new_path) batch.entries.push_back(HistoryEntry{*source, *new_path});
      pending.clear();
    }
  }
  if (!headed) return {};
  // What the attempt the kill came in may have left at its target: the
  // placeholder between claiming the name and moving onto it (while it is
  // still the claim this batch recorded), a copy's unfinished file.
  for (const auto& attempt : pending) {
    const std::string* target = text_at(attempt, 2);
    if (!target || attempt.items.size() <= 4) continue;
    if (batch.action == RenameAction::Copy)
      platform::remove_abandoned_copies(std::string(platform::path_parent(*target).value_or(".")));
    const auto device = attempt.items[3].as_uint64(), inode = attempt.items[4].as_uint64();
    if (device.value_or(0) != 0 || inode.value_or(0) != 0)
      (void)platform::remove_claim(*target, device.value_or(0), inode.value_or(0));
  }
  if (batch.action == RenameAction::Move) {
    for (const auto& attempt : pending) {
      const std::string* source = text_at(attempt, 1);
      const std::string* target = text_at(attempt, 2);
      if (!source || !target || attempt.items.size() <= 4) continue;
      // value_or rather than the optionals themselves: GCC 12 sees through
      // neither and calls them maybe uninitialised.
      const auto device = attempt.items[3].as_uint64(), inode = attempt.items[4].as_uint64();
      if (!device.has_value() || !inode.has_value()) continue;
      const FileId wanted{device.value_or(0), inode.value_or(0)};
      if (wanted.device == 0 && wanted.inode == 0) continue;
      if (id_of(*target) == wanted) {
        batch.entries.push_back(HistoryEntry{*source, platform::utf8_lossy(*target)});
        break;
      }
    }
  }
  return batch;
}

}  // namespace

BatchJournal::BatchJournal(UniqueFd fd, std::string path, RenameAction action)
    : fd_(std::move(fd)), path_(std::move(path)), action_(action) {}

BatchJournal BatchJournal::start(const AppHandle& app, RenameAction action) {
  const auto store = stores::history_file_path(app);
  if (!store) return BatchJournal(UniqueFd(-1), {}, action);
  const std::string folder(platform::path_parent(*store).value_or("."));
  const platform::HeldName shape =
      journal_shape(std::string(platform::path_file_name(*store).value_or("history.json")) + ".");
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = platform::path_join(folder, platform::new_held_name(shape));
    auto fd = platform::create_held_file(path, O_WRONLY | O_APPEND, 0600);
    if (!fd) {
      if (fd.error().code == EEXIST) continue;
      break;
    }
    BatchJournal journal(std::move(*fd), std::move(path), action);
    journal.write_line(line_of(ordered_json::array({"batch", files::rename_action_text(action)})));
    return journal;
  }
  return BatchJournal(UniqueFd(-1), {}, action);
}

void BatchJournal::write_line(const std::string& line) {
  if (path_.empty()) return;
  // One write per record, appended whole; a journal that cannot be written
  // only loses its use after a kill, never the rename.
  (void)platform::write_all(fd_.get(), line);
}

void BatchJournal::before_action(const std::string& source, const std::string& target) {
  if (path_.empty()) return;
  // A move keeps the file itself: its identity at the target later proves
  // the move was done. A move's or copy's identity also names the claim it
  // may leave at the target (platform::claim_text).
  FileId id;
  if (action_ == RenameAction::Move) id = id_of(source).value_or(FileId{});
  if (action_ == RenameAction::Copy)
    if (const auto info = platform::metadata(source)) id = FileId{info->device, info->inode};
  write_line(line_of(ordered_json::array({"try", source, target, id.device, id.inode})));
}

void BatchJournal::renamed(const files::RenameResult& result) {
  const auto* renamed = std::get_if<files::Renamed>(&result.outcome);
  if (!renamed || path_.empty()) return;
  write_line(line_of(ordered_json::array({"done", result.source, renamed->new_path})));
}

void BatchJournal::remove() {
  if (path_.empty()) return;
  (void)platform::remove_file(path_);
  path_.clear();
  fd_ = UniqueFd(-1);
}

RecoveredJournals RecoveredJournals::collect(const AppHandle& app) {
  RecoveredJournals found;
  const auto store = stores::history_file_path(app);
  if (!store) return found;
  const std::string folder(platform::path_parent(*store).value_or("."));
  const std::string dotted =
      std::string(platform::path_file_name(*store).value_or("history.json")) + ".";
  const auto shape = journal_shape(dotted);
  for (auto& held : platform::take_abandoned_files(
           folder.empty() ? "." : folder,
           [&](std::string_view name) { return platform::is_held_name(name, shape); })) {
    struct stat st;
    const auto text = platform::read_all(held.fd.get());
    if (!text || ::fstat(held.fd.get(), &st) != 0) continue;
    HistoryBatch batch = batch_of(*text);
    if (!batch.entries.empty()) {
      batch.timestamp = millis_of(st.st_mtim);
      batch.id = fmt::format("batch-{}", batch.timestamp);
      found.batches_.push_back(std::move(batch));
    }
    found.journals_.push_back(Held{std::move(held.fd), std::move(held.path)});
  }
  std::stable_sort(
      found.batches_.begin(), found.batches_.end(),
      [](const HistoryBatch& a, const HistoryBatch& b) { return a.timestamp < b.timestamp; });
  return found;
}

void RecoveredJournals::remove() {
  for (auto& journal : journals_) (void)platform::remove_file(journal.path);
  journals_.clear();
  batches_.clear();
}

}  // namespace reelwright::history
