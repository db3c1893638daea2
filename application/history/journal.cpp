#include "application/history/journal.h"

#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <numeric>
#include <random>
#include <string_view>
#include <utility>

#include "application/stores/store_file.h"
#include "core/files/journal_records.h"
#include "core/platform/held_files.h"
#include "core/platform/path_text.h"

namespace reelwright::history {

namespace {

using files::HistoryBatch;
using files::RenameAction;
using platform::UniqueFd;

// A journal's name is the store's file name, "." and eight hex digits, then
// ".journal": "history.json.0c1d2e3f.journal".
constexpr std::string_view kSuffix = ".journal";

bool is_journal_of(std::string_view candidate, std::string_view store_name) {
  if (candidate.size() != store_name.size() + 1 + 8 + kSuffix.size()) return false;
  if (!candidate.starts_with(store_name) || candidate[store_name.size()] != '.' ||
      !candidate.ends_with(kSuffix))
    return false;
  const std::string_view digits = candidate.substr(store_name.size() + 1, 8);
  return digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::uint64_t millis_of(const struct timespec& t) {
  if (t.tv_sec < 0) return 0;
  return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
         static_cast<std::uint64_t>(t.tv_nsec) / 1000000;
}

// The batch a journal proves. A finished one names its id and time; one cut
// short takes both from the journal's last change, which stays put, so
// reading it again gives the very same batch.
HistoryBatch recovered_batch(const files::JournalContents& journal, const struct stat& st) {
  auto entries = files::proven_entries(journal);
  if (journal.end)
    return HistoryBatch{journal.end->id, journal.end->timestamp, journal.action,
                        std::move(entries)};
  const std::uint64_t when = millis_of(st.st_mtim);
  return files::batch_of(journal.action, std::move(entries), when, when);
}

}  // namespace

BatchJournal::BatchJournal(UniqueFd fd, std::string path, RenameAction action)
    : fd_(std::move(fd)), path_(std::move(path)), action_(action) {}

BatchJournal BatchJournal::start(const AppHandle& app, RenameAction action) {
  const auto store = stores::history_file_path(app);
  if (!store) return BatchJournal(UniqueFd(-1), {}, action);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = fmt::format("{}.{:08x}{}", *store, random(), kSuffix);
    auto fd = platform::create_held_file(path, O_WRONLY | O_APPEND, 0600);
    if (!fd) {
      if (fd.error().code == EEXIST) continue;
      break;
    }
    BatchJournal journal(std::move(*fd), std::move(path), action);
    journal.write_line(files::journal_header_line(action));
    return journal;
  }
  return BatchJournal(UniqueFd(-1), {}, action);
}

void BatchJournal::write_line(const std::string& line) {
  if (path_.empty()) return;
  // One write per record, appended whole; a journal that cannot be written
  // only loses its use after a kill, never the rename.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd_.get(), rest.data(), rest.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      intact_ = false;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

void BatchJournal::before_action(const std::string& source, const std::string& target) {
  if (path_.empty()) return;
  write_line(files::journal_attempt_line(
      {source, target, files::attempt_evidence(action_, source, target)}));
}

void BatchJournal::renamed(const files::RenameResult& result) {
  const auto* renamed = std::get_if<files::Renamed>(&result.outcome);
  if (!renamed || path_.empty()) return;
  write_line(files::journal_done_line(result.source, renamed->new_path));
}

void BatchJournal::finish(const HistoryBatch& batch) {
  write_line(files::journal_end_line({batch.id, batch.timestamp}));
}

void BatchJournal::remove() {
  if (path_.empty()) return;
  ::unlink(path_.c_str());
  path_.clear();
  fd_ = UniqueFd(-1);
}

void BatchJournal::hand_over() {
  if (path_.empty()) return;
  // On disk before the lock goes: the next access may read it at once.
  (void)::fsync(fd_.get());
  path_.clear();
  fd_ = UniqueFd(-1);
}

RecoveredJournals RecoveredJournals::collect(const AppHandle& app,
                                             const std::vector<HistoryBatch>& stored) {
  RecoveredJournals found;
  const auto store = stores::history_file_path(app);
  if (!store) return found;
  const std::string folder(platform::path_parent(*store).value_or("."));
  const std::string name(platform::path_file_name(*store).value_or("history.json"));
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return found;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir))
    if (is_journal_of(entry->d_name, name)) names.emplace_back(entry->d_name);
  ::closedir(dir);

  for (const auto& journal : names) {
    std::string path = platform::path_join(folder, journal);
    auto held = platform::take_abandoned_file(path);
    if (!held) continue;  // its batch is still running
    struct stat st;
    if (::fstat(held->get(), &st) != 0) continue;
    const auto contents = files::read_journal(held->get());
    if (!contents) continue;  // not one of ours, or unreadable: left as it is
    HistoryBatch batch = recovered_batch(*contents, st);
    const bool recorded = std::any_of(stored.begin(), stored.end(), [&](const HistoryBatch& b) {
      return files::same_batch(b, batch);
    });
    if (batch.entries.empty() || recorded) {
      // Nothing to add: a batch that renamed nothing, or one already in
      // history.json (the kill came after its save).
      ::unlink(path.c_str());
      continue;
    }
    found.batches_.push_back(std::move(batch));
    found.journals_.push_back(Held{std::move(*held), std::move(path)});
  }
  // Oldest first, each journal beside its batch.
  std::vector<std::size_t> order(found.batches_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return found.batches_[a].timestamp < found.batches_[b].timestamp;
  });
  RecoveredJournals sorted;
  for (std::size_t i : order) {
    sorted.batches_.push_back(std::move(found.batches_[i]));
    sorted.journals_.push_back(std::move(found.journals_[i]));
  }
  return sorted;
}

void RecoveredJournals::remove() {
  for (auto& journal : journals_) ::unlink(journal.path.c_str());
  journals_.clear();
  batches_.clear();
}

void RecoveredJournals::remove_batch(const HistoryBatch& batch) {
  for (std::size_t i = batches_.size(); i-- > 0;) {
    if (!files::same_batch(batches_[i], batch)) continue;
    ::unlink(journals_[i].path.c_str());
    journals_.erase(journals_.begin() + static_cast<std::ptrdiff_t>(i));
    batches_.erase(batches_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace reelwright::history
