// The native file dialogs of the window, on GTK's native file chooser.
#pragma once

#include <gtk/gtk.h>

#include "application/dialog_service.h"

namespace reelwright::shell {

// Dialogs are shown over `parent`, which must outlive the service (the window
// lives as long as the process). Requests from any thread are moved to the
// main thread; answers arrive there.
class GtkDialogService final : public DialogService {
 public:
  explicit GtkDialogService(GtkWindow* parent) : parent_(parent) {}

  void open_files(PickCallback done) override;
  void choose_folder(PickCallback done) override;
  void save_file(std::string default_name, SaveCallback done) override;

 private:
  GtkWindow* parent_;
};

}  // namespace reelwright::shell
