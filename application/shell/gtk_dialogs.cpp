/*
 * Asks the user for files, a folder or a save location through GTK's native file chooser and hands
 * the answer to a callback. A request goes through post_to_main, which builds and shows the
 * dialog, and ends in a "response" handler that turns the chosen locations into text, releases the
 * dialog and calls back. Nothing blocks in between: the callback waits in a heap-allocated request
 * that the handler takes over.
 */
#include "application/shell/gtk_dialogs.h"

#include <memory>
#include <utility>

#include "application/shell/main_thread.h"
#include "core/platform/path_text.h"

namespace reelwright::shell {
namespace {

struct PickRequest {
  DialogService::PickCallback done;
};

struct SaveRequest {
  DialogService::SaveCallback done;
};

// Empty when the file has no local path, which both response handlers test for.
std::string path_text(GFile* file) {
  char* path = g_file_get_path(file);
  if (!path) return {};
  std::string text = platform::utf8_lossy(path);
  g_free(path);
  return text;
}

void on_pick_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes ownership back from the signal's raw pointer, so the request is freed even if the
  // callback throws.
  std::unique_ptr<PickRequest> request(static_cast<PickRequest*>(data));
  std::vector<std::string> paths;
  // Any other response leaves the list empty, as does accepting only non-local locations; two
  // local files and one remote give two paths.
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f; f = f->next) {
      // A location that is not a local path has no path: it is left out.
      std::string text = path_text(G_FILE(f->data));
      if (!text.empty()) paths.push_back(std::move(text));
    }
    g_slist_free_full(files, g_object_unref);
  }
  // Drops the reference gtk_file_chooser_native_new gave, since GTK does not own native dialogs;
  // the answer has been copied out by now.
  g_object_unref(dialog);
  request->done(std::move(paths));
}

void on_save_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<SaveRequest> request(static_cast<SaveRequest*>(data));
  // A dismissed dialog is a success without a path, distinct from the error for a non-local
  // choice.
  Result<std::optional<std::string>> answer = std::nullopt;
  if (response == GTK_RESPONSE_ACCEPT) {
    GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog));
    std::string text = file ? path_text(file) : std::string();
    if (file) g_object_unref(file);
    if (text.empty())
      answer = fail("the chosen location is not a local path");
    else
      answer = std::optional<std::string>(std::move(text));
  }
  g_object_unref(dialog);
  request->done(std::move(answer));
}

void show_picker(GtkWindow* parent, GtkFileChooserAction action, bool multiple,
                 DialogService::PickCallback done) {
  // Mutable, so that the callback is moved on into the request, not copied.
  post_to_main([parent, action, multiple, done = std::move(done)]() mutable {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, parent, action, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple);
    g_signal_connect(dialog, "response", G_CALLBACK(on_pick_response),
                     new PickRequest{std::move(done)});
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  });
}

}  // namespace

void GtkDialogService::open_files(PickCallback done) {
  show_picker(parent_, GTK_FILE_CHOOSER_ACTION_OPEN, true, std::move(done));
}

void GtkDialogService::choose_folder(PickCallback done) {
  show_picker(parent_, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, false, std::move(done));
}

void GtkDialogService::save_file(std::string default_name, SaveCallback done) {
  post_to_main(
      [parent = parent_, default_name = std::move(default_name), done = std::move(done)]() mutable {
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
        gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), default_name.c_str());
        g_signal_connect(dialog, "response", G_CALLBACK(on_save_response),
                         new SaveRequest{std::move(done)});
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
      });
}

}  // namespace reelwright::shell
