// The commands that open a native dialog: the two pickers load files, the two
// save commands write where the user chooses. Each waits for its dialog's one
// answer without holding a thread; the writes go to the blocking pool.
#include "application/commands/records.h"
#include "application/commands/results.h"
#include "application/commands/table.h"
#include "application/dialog_service.h"
#include "application/files/file_entries.h"
#include "application/runtime.h"
#include "application/sfv/checksum_jobs.h"
#include "core/sfv/checksum_file.h"

namespace reelwright::commands {

namespace {

constexpr const char* kNoDialogs = "no dialog service is available";

Result<std::vector<ChecksumFileRow>> read_rows(const json::Value& v) {
  return read_list<ChecksumFileRow>(v, read_checksum_file_row);
}

// The dialog's answer arrives on the window's thread; the expansion runs back
// on a worker, inside this command's task.
DialogService::PickCallback pick_answer(const CommandCall& call) {
  return [call](std::vector<std::string> paths) {
    call.app.runtime->spawn(
        [call, paths = std::move(paths)] { answer_list(call, collect_file_entries(paths)); });
  };
}

void pick_files(const CommandCall& call, const Args&) {
  if (!call.app.dialogs) return answer(call, Json::array());
  call.app.dialogs->open_files(pick_answer(call));
}

void pick_folder(const CommandCall& call, const Args&) {
  if (!call.app.dialogs) return answer(call, Json::array());
  call.app.dialogs->choose_folder(pick_answer(call));
}

// Asks where to save, then writes `text` there on the blocking pool and
// answers the path; null when the user cancels.
void save_through_dialog(const CommandCall& call, std::string default_name, std::string text) {
  if (!call.app.dialogs) return answer_error(call, kNoDialogs);
  call.app.dialogs->save_file(
      std::move(default_name),
      [call, text = std::move(text)](Result<std::optional<std::string>> chosen) mutable {
        if (!chosen) return answer_error(call, chosen.error());
        if (!*chosen) return answer(call, nullptr);
        std::string path = std::move(**chosen);
        call.app.runtime->run_job(
            call.name, [path, text = std::move(text)] { return write_file_job(path, text); },
            [call, path](std::expected<Status, std::string>& written) {
              if (!written) return answer_error(call, written.error());
              if (!*written) return answer_error(call, written->error());
              answer(call, path);
            });
      });
}

void export_text_list(const CommandCall& call, const Args& args) {
  auto name = args.required("defaultName", read_text);
  if (!name) return answer_error(call, name.error());
  auto content = args.required("content", read_text);
  if (!content) return answer_error(call, content.error());
  save_through_dialog(call, *name + ".txt", std::move(*content));
}

void save_checksum_file(const CommandCall& call, const Args& args) {
  auto name = args.required("defaultName", read_text);
  if (!name) return answer_error(call, name.error());
  auto rows = args.required("rows", read_rows);
  if (!rows) return answer_error(call, rows.error());
  auto kind = args.required("kind", read_checksum_kind);
  if (!kind) return answer_error(call, kind.error());
  // The text is built before the dialog opens.
  std::string text = sfv::write_checksum_file(checksum_file_rows(*rows), *kind);
  save_through_dialog(call, *name + "." + std::string(sfv::checksum_kind_extension(*kind)),
                      std::move(text));
}

}  // namespace

void register_dialog_commands(CommandTable& table) {
  table.add({"pick_files", true, pick_files});
  table.add({"pick_folder", true, pick_folder});
  table.add({"save_checksum_file", true, save_checksum_file});
  table.add({"export_text_list", true, export_text_list});
}

}  // namespace reelwright::commands
