// Drag-and-drop reports to the page. WebKit's GTK port leaves the page's own
// dataTransfer.files empty, so the shell follows a drag over the view itself
// and sends the page's listeners drag-enter, drag-over, drop (with the
// dropped paths) and drag-leave through the bridge.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "core/common/result.h"

namespace reelwright::shell {

class DragReports {
 public:
  // Follows the drags over `view`, which must outlive this. Main thread only.
  explicit DragReports(WebKitWebView* view);
  DragReports(const DragReports&) = delete;
  DragReports& operator=(const DragReports&) = delete;

  // Files dropped onto the middle of the view through the same steps as a
  // desktop drop. `done` runs on the main thread once the page has run its
  // listeners for all four events.
  void simulated_drop(std::vector<std::string> paths, std::function<void(Status)> done);

  // The drag's steps, as GTK reports them for a desktop drop.
  void moved(int x, int y);
  void received(std::vector<std::string> paths);
  void left();
  void dropped(int x, int y);

 private:
  void emit_drop();
  void cancel_leave();
  static int emit_pending_leave(void* self);

  // One drag's state, cleared when it ends.
  struct Drag {
    bool inside = false;        // a drag is over the view
    bool entered = false;       // drag-enter was reported
    bool drop_pending = false;  // dropped before the paths arrived
    int x = 0;
    int y = 0;
    std::vector<std::string> paths;
    unsigned leave_source = 0;
  };

  WebKitWebView* view_;
  Drag drag_;
};

}  // namespace reelwright::shell
