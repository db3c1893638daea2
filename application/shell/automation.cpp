#include "application/shell/automation.h"

#include <glib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "application/commands/args.h"
#include "application/commands/table.h"
#include "application/shell/scripted_dialogs.h"
#include "core/json/json.h"
#include "core/json/json_text.h"

namespace reelwright::shell {
namespace {

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

void set_from(const char* name, std::string& field) {
  if (auto value = variable(name)) field = std::move(*value);
}

// "a, b,,c" -> {"a", "b", "c"}.
std::vector<std::string> names(const std::string& list) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string name = list.substr(start, end - start);
    const auto first = name.find_first_not_of(" \t");
    const auto last = name.find_last_not_of(" \t");
    if (first != std::string::npos) out.push_back(name.substr(first, last - first + 1));
    start = end + 1;
  }
  return out;
}

// test_drop {"paths": [text]}: a desktop drop of the paths onto the window.
// test_answer {"text": text}: resolves with the text as it stands, JSON or
// not, as a faulty command would.
// test_late_answer {"text": text}: the same, from another thread after the
// batch's reply, as a command's task answers; {"items": [text]}: the array
// of the items' texts, JSON or not, as a list's writer gives it, with its
// cuts.
// test_screenshot: resolves with a PNG of the window's page, in base64.
bool test_command(TestWindow& window, const std::string& name, const std::string& args_json,
                  const commands::Reply& reply) {
  if (name == "test_screenshot") {
    window.snapshot([reply](Result<std::string> png) {
      if (!png) {
        reply.reject_message(png.error());
        return;
      }
      gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(png->data()), png->size());
      reply.resolve(json::compact_text(std::string(text)));
      g_free(text);
    });
    return true;
  }
  if (name != "test_drop" && name != "test_answer" && name != "test_late_answer") return false;
  auto parsed = json::parse(args_json.empty() ? std::string("{}") : args_json);
  const json::Value root = parsed ? std::move(*parsed) : json::Value{};
  if (name == "test_late_answer" && root.find_last("items")) {
    auto items = commands::Args(name, root).required("items", commands::read_text_list);
    if (!items) {
      reply.reject_message(items.error());
      return true;
    }
    commands::ListText list;
    for (std::size_t k = 0; k < items->size(); ++k) {
      if (k > 0) list.separate();
      list.text += (*items)[k];
    }
    list.text += ']';
    std::thread([reply, list = std::move(list)]() mutable {
      reply.resolve_list(std::move(list.text), std::move(list.cuts));
    }).detach();
    return true;
  }
  if (name == "test_answer" || name == "test_late_answer") {
    auto text = commands::Args(name, root).required("text", commands::read_text);
    if (!text)
      reply.reject_message(text.error());
    else if (name == "test_answer")
      reply.resolve(std::move(*text));
    else
      std::thread([reply, text = std::move(*text)]() mutable {
        reply.resolve(std::move(text));
      }).detach();
    return true;
  }
  auto paths = commands::Args(name, root).required("paths", commands::read_text_list);
  if (!paths) {
    reply.reject_message(paths.error());
    return true;
  }
  window.drop(std::move(*paths), [reply](Status dropped) {
    if (dropped)
      reply.resolve("null");
    else
      reply.reject_message(dropped.error());
  });
  return true;
}

}  // namespace

ShellOptions automation_options() {
  ShellOptions options;
  options.allow_automation = true;
  options.test_commands = test_command;
  AppHandle& app = options.app;
  app.config_dir = variable("REELWRIGHT_TEST_CONFIG_DIR");
  set_from("REELWRIGHT_TEST_TMDB_URL", app.catalogue.tmdb);
  set_from("REELWRIGHT_TEST_TVMAZE_URL", app.catalogue.tvmaze);
  set_from("REELWRIGHT_TEST_OMDB_URL", app.catalogue.omdb);
  set_from("REELWRIGHT_TEST_OPENSUBTITLES_URL", app.opensubtitles);
  auto script = variable("REELWRIGHT_TEST_DIALOGS");
  auto log = variable("REELWRIGHT_TEST_DIALOG_LOG");
  if (script || log)
    app.dialogs = std::make_shared<ScriptedDialogService>(std::move(script), std::move(log));
  if (auto short_jobs = variable("REELWRIGHT_TEST_SHORT_JOBS"))
    options.short_jobs = names(*short_jobs);
  return options;
}

}  // namespace reelwright::shell
