/*
 * Answers dialog requests from a script file instead of showing anything. Each request goes
 * through open(), which numbers it, logs it and fetches the script line of that number; that line
 * is parsed into paths or a save path, and the callback is posted to the main thread. Files,
 * folder and save requests share one counter, so script lines follow the overall order of opening.
 */
#include "application/shell/scripted_dialogs.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "application/shell/main_thread.h"
#include "core/json/json_text.h"

namespace reelwright::shell {
namespace {

nlohmann::json parse_line(const std::string& line) {
  // With exceptions off, malformed text parses to a discarded value. That is not an object, so the
  // shape checks in both callers turn it into a cancel.
  return nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
}

// Line `k` (from 1) of the file; "" when the file or the line is missing.
std::string line_of(const std::string& path, std::size_t k) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  // Each pass overwrites `line`, so k = 3 reads three lines and leaves the third.
  for (std::size_t i = 0; i < k; ++i)
    if (!std::getline(in, line)) return {};
  return line;
}

}  // namespace

std::vector<std::string> scripted_picks(const std::string& line) {
  const nlohmann::json j = parse_line(line);
  if (!j.is_object() || !j.contains("paths") || !j["paths"].is_array()) return {};
  std::vector<std::string> paths;
  for (const auto& p : j["paths"]) {
    // One entry that is not a string cancels the whole pick: ["/a", 3] gives no paths, not just
    // "/a".
    if (!p.is_string()) return {};
    paths.push_back(p.get<std::string>());
  }
  return paths;
}

std::optional<std::string> scripted_save(const std::string& line) {
  const nlohmann::json j = parse_line(line);
  if (!j.is_object() || !j.contains("path") || !j["path"].is_string()) return std::nullopt;
  return j["path"].get<std::string>();
}

std::string ScriptedDialogService::open(const char* kind,
                                        const std::optional<std::string>& default_name) {
  // Held over the count, the log write and the script read, so log entries stand in the order of
  // their numbers.
  std::lock_guard lock(mutex_);
  const std::size_t k = ++opened_;
  if (log_) {
    nlohmann::ordered_json entry = {{"kind", kind}, {"defaultName", nullptr}};
    if (default_name) entry["defaultName"] = *default_name;
    std::ofstream(*log_, std::ios::app | std::ios::binary) << json::compact_text(entry) << '\n';
  }
  return script_ ? line_of(*script_, k) : std::string();
}

void ScriptedDialogService::open_files(PickCallback done) {
  // open() runs while the capture is built, so the dialog is counted and logged before this
  // returns; only the callback waits for the main thread.
  post_to_main([paths = scripted_picks(open("files", std::nullopt)),
                done = std::move(done)]() mutable { done(std::move(paths)); });
}

void ScriptedDialogService::choose_folder(PickCallback done) {
  post_to_main([paths = scripted_picks(open("folder", std::nullopt)),
                done = std::move(done)]() mutable { done(std::move(paths)); });
}

void ScriptedDialogService::save_file(std::string default_name, SaveCallback done) {
  post_to_main(
      [path = scripted_save(open("save", default_name)), done = std::move(done)]() mutable {
        // A cancel is a successful result holding no path, not an error.
        done(Result<std::optional<std::string>>(std::move(path)));
      });
}

}  // namespace reelwright::shell
