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

// One result per item. When the batch is not in the history, every renamed
// result also says why: "historyPending" when its journal keeps it for the
// next access of the history that can save, "historyError" when it cannot
// be undone; so the page can say which. "flushError" when a volume lost a
// write as the renames were flushed to it.
Json rename_answer(const history::RecordedRename& done) {
  Json out = files::to_json(done.results);
  if (!done.flushed)
    for (auto& result : out)
      if (result["outcome"]["status"] == "renamed") result["flushError"] = done.flushed.error();
  if (done.history) return out;
  const char* key = done.pending ? "historyPending" : "historyError";
  for (auto& result : out)
    if (result["outcome"]["status"] == "renamed") result[key] = done.history.error();
  return out;
}

void execute_rename(const CommandCall& call, const Args& args) {
  auto items = args.required("items", read_plan);
  if (!items) return answer_error(call, items.error());
  auto action = args.required("action", read_rename_action);
  if (!action) return answer_error(call, action.error());
  auto conflict = args.required("conflict", read_conflict_policy);
  if (!conflict) return answer_error(call, conflict.error());
  Runtime& runtime = *call.app.runtime;
  // The job records the batch too: its journal is written as the files move,
  // and the history's reading and writing stay off the worker threads.
  runtime.run_job(
      "execute_rename",
      [app = call.app, items = std::move(*items), action = *action,
       conflict = *conflict]() mutable {
        return history::rename_and_record(app, std::move(items), action, conflict);
      },
      // The process does not end before the history is saved.
      [call,
       hold = runtime.hold_file_work()](std::expected<history::RecordedRename, std::string>& r) {
        // A job that died records nothing here; what it moved is in its journal.
        if (!r) return answer(call, Json::array());
        answer(call, rename_answer(*r));
      });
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
  table.add({"execute_rename", true, execute_rename});
  table.add({"expand_dropped_paths", true, expand_dropped_paths});
  table.add({"probe_media_files", true, probe_media_files});
  table.add({"compute_checksums", true, compute_checksums});
  table.add({"compute_naming_hashes", true, compute_naming_hashes});
  table.add({"verify_checksum_file", true, verify_checksum_file});
}

}  // namespace reelwright::commands
