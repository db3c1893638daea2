// The file-job commands: each task reads its arguments, hands the whole file
// work to one job on the blocking pool, and answers when it is done.
#include "application/commands/records.h"
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "application/files/file_entries.h"
#include "application/history/history.h"
#include "application/probe/probe_rows.h"
#include "application/runtime.h"
#include "application/sfv/checksum_jobs.h"
#include "core/json/json_text.h"
#include "core/platform/fresh_memory.h"

namespace reelwright::commands {

namespace {

Result<std::vector<files::RenamePlanItem>> read_plan(const json::Value& v) {
  return read_list<files::RenamePlanItem>(v, read_rename_plan_item);
}

// Answers a list job: its rows, or [] when the job ended without a result.
template <typename Rows>
void answer_rows(const CommandCall& call, const std::expected<Rows, std::string>& rows) {
  if (!rows) return answer(call, Json::array());
  answer_list(call, *rows);
}

// The text an outcome carries, as it is before any escape.
std::size_t outcome_text_size(const files::RenameOutcome& outcome) {
  if (const auto* renamed = std::get_if<files::Renamed>(&outcome)) return renamed->new_path.size();
  if (const auto* skipped = std::get_if<files::SkippedConflict>(&outcome))
    return skipped->existing_path.size();
  if (const auto* failed = std::get_if<files::Failed>(&outcome)) return failed->error.size();
  return 0;
}

// The answer's text, one result per item, written directly (byte for byte
// the text of the results' JSON value): a batch answers thousands. When the
// batch is not in the history, every renamed result also says why:
// "historyPending" when its journal keeps it for the next access of the
// history that can save, "historyError" when it cannot be undone; so the
// page can say which. "flushError" when a volume lost a write as the renames
// were flushed to it.
std::string rename_answer(const history::RecordedRename& done) {
  std::string notes;  // the members every renamed result takes after its outcome
  if (!done.flushed) {
    notes += ",\"flushError\":";
    json::append_string_text(notes, done.flushed.error());
  }
  if (!done.history) {
    notes += done.pending ? ",\"historyPending\":" : ",\"historyError\":";
    json::append_string_text(notes, done.history.error());
  }
  // Room for all of it at once (the keys and quotes of a result are under 64
  // bytes): megabytes, not copied as they grow.
  std::size_t room = 2 + kAnswerSpare;
  for (const auto& r : done.results)
    room += 64 + notes.size() + r.source.size() + outcome_text_size(r.outcome);
  std::string out;
  out.reserve(room);
  platform::MappedAhead ahead;
  out += '[';
  for (const auto& r : done.results) {
    if (out.size() > 1) out += ',';
    ahead.before_writing(out);
    files::append_json(out, r);
    if (!notes.empty() && std::holds_alternative<files::Renamed>(r.outcome)) {
      out.pop_back();  // its closing brace, after the notes
      out += notes;
      out += '}';
    }
  }
  out += ']';
  return out;
}

void start_rename(const CommandCall& call, std::vector<files::RenamePlanItem> items,
                  files::RenameAction action, files::ConflictPolicy conflict) {
  Runtime& runtime = *call.app.runtime;
  // The job records the batch too: its journal is written as the files move,
  // and the history's reading and writing stay off the worker threads.
  runtime.run_job(
      "execute_rename",
      [app = call.app, items = std::move(items), action, conflict]() mutable {
        return history::rename_and_record(app, std::move(items), action, conflict);
      },
      // The process does not end before the history is saved.
      [call,
       hold = runtime.hold_file_work()](std::expected<history::RecordedRename, std::string>& r) {
        // A job that died records nothing here; what it moved is in its journal.
        if (!r) return answer(call, Json::array());
        call.reply.resolve(rename_answer(*r));
      });
}

void execute_rename(const CommandCall& call, const Args& args) {
  auto items = args.required("items", read_plan);
  if (!items) return answer_error(call, items.error());
  auto action = args.required("action", read_rename_action);
  if (!action) return answer_error(call, action.error());
  auto conflict = args.required("conflict", read_conflict_policy);
  if (!conflict) return answer_error(call, conflict.error());
  start_rename(call, std::move(*items), *action, *conflict);
}

bool execute_rename_from_text(const CommandCall& call) {
  auto args = read_rename_request_text(call.arguments_json);
  if (!args) return false;
  start_rename(call, std::move(args->items), args->action, args->conflict);
  return true;
}

template <auto Job>
void paths_job(const CommandCall& call, const Args& args, const char* name) {
  auto paths = args.required("paths", read_text_list);
  if (!paths) return answer_error(call, paths.error());
  call.app.runtime->run_job(
      name, [paths = std::move(*paths)]() mutable { return Job(std::move(paths)); },
      [call](auto& rows) { answer_rows(call, rows); });
}

std::vector<FileEntry> expand_job(std::vector<std::string> paths) {
  return expand_paths_job(std::move(paths));
}
std::vector<ProbeResult> probe_job(std::vector<std::string> paths) { return probe_rows(paths); }
std::vector<NamingHashes> hashes_job(std::vector<std::string> paths) {
  return naming_hash_rows(paths);
}

void expand_dropped_paths(const CommandCall& call, const Args& args) {
  paths_job<expand_job>(call, args, "expand_dropped_paths");
}
void probe_media_files(const CommandCall& call, const Args& args) {
  paths_job<probe_job>(call, args, "probe_media_files");
}
void compute_naming_hashes(const CommandCall& call, const Args& args) {
  paths_job<hashes_job>(call, args, "compute_naming_hashes");
}

void compute_checksums(const CommandCall& call, const Args& args) {
  auto paths = args.required("paths", read_text_list);
  if (!paths) return answer_error(call, paths.error());
  auto kind = args.required("kind", read_checksum_kind);
  if (!kind) return answer_error(call, kind.error());
  call.app.runtime->run_job(
      "compute_checksums",
      [paths = std::move(*paths), kind = *kind] { return checksum_rows(paths, kind); },
      [call](auto& rows) { answer_rows(call, rows); });
}

void verify_checksum_file(const CommandCall& call, const Args& args) {
  auto path = args.required("checksumFilePath", read_text);
  if (!path) return answer_error(call, path.error());
  auto kind = args.required("kind", read_checksum_kind);
  if (!kind) return answer_error(call, kind.error());
  call.app.runtime->run_job(
      "verify_checksum_file",
      [path = std::move(*path), kind = *kind] { return verify_checksum_file_job(path, kind); },
      [call](std::expected<Result<ChecksumVerifyResult>, std::string>& r) {
        if (!r) return answer_error(call, r.error());
        if (!*r) return answer_error(call, r->error());
        answer(call, Json(**r));
      });
}

}  // namespace

void register_file_commands(CommandTable& table) {
  table.add({"execute_rename", true, execute_rename, execute_rename_from_text});
  table.add({"expand_dropped_paths", true, expand_dropped_paths});
  table.add({"probe_media_files", true, probe_media_files});
  table.add({"compute_checksums", true, compute_checksums});
  table.add({"compute_naming_hashes", true, compute_naming_hashes});
  table.add({"verify_checksum_file", true, verify_checksum_file});
}

}  // namespace reelwright::commands
