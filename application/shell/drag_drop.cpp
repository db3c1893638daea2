#include "application/shell/drag_drop.h"

#include <fmt/format.h>
#include <gtk/gtk.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>

#include "core/json/json_text.h"
#include "core/platform/path_text.h"

namespace reelwright::shell {
namespace {

void emit_to_page(WebKitWebView* view, std::string_view event,
                  const nlohmann::ordered_json& payload) {
  std::string script =
      fmt::format("window.reelwrightBridge && window.reelwrightBridge.emit({},{});",
                  json::compact_text(std::string(event)), json::compact_text(payload));
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

nlohmann::ordered_json position(int x, int y) { return {{"x", x}, {"y", y}}; }

// A file: URI names a file here only without a host, with "localhost" or with
// this machine's own name: "file://fileserver/media/a.mkv" is the server's
// file, whatever the same path holds on this machine.
bool names_this_machine(const gchar* host) {
  if (host == nullptr || *host == '\0') return true;
  return g_ascii_strcasecmp(host, "localhost") == 0 ||
         g_ascii_strcasecmp(host, g_get_host_name()) == 0;
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer data) {
  static_cast<DragReports*>(data)->moved(x, y);
  return FALSE;  // WebKit's own handling goes on
}

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection,
                           guint, guint, gpointer data) {
  gchar** uris = gtk_selection_data_get_uris(selection);
  if (!uris) return;
  std::vector<std::string> paths;
  for (gchar** u = uris; *u; ++u) {
    gchar* host = nullptr;
    gchar* filename = g_filename_from_uri(*u, &host, nullptr);
    if (filename && names_this_machine(host)) paths.push_back(platform::utf8_lossy(filename));
    g_free(filename);
    g_free(host);
  }
  g_strfreev(uris);
  static_cast<DragReports*>(data)->received(std::move(paths));
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
  static_cast<DragReports*>(data)->left();
}

struct DropHook {
  WebKitWebView* view;
  DragReports* reports;
};

// WebKit's own drag-drop handler stops the signal, so the drop is seen from
// an emission hook, which runs before any handler.
gboolean on_drag_drop_hook(GSignalInvocationHint*, guint n_values, const GValue* values,
                           gpointer data) {
  auto* hook = static_cast<DropHook*>(data);
  if (n_values < 4 || g_value_get_object(&values[0]) != hook->view) return TRUE;
  hook->reports->dropped(g_value_get_int(&values[2]), g_value_get_int(&values[3]));
  return TRUE;
}

}  // namespace

DragReports::DragReports(WebKitWebView* view) : view_(view) {
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_add_emission_hook(g_signal_lookup("drag-drop", GTK_TYPE_WIDGET), 0, on_drag_drop_hook,
                             new DropHook{view, this},
                             [](gpointer p) { delete static_cast<DropHook*>(p); });
}

void DragReports::emit_drop() {
  emit_to_page(view_, "drop", {{"paths", drag_.paths}, {"position", position(drag_.x, drag_.y)}});
  drag_ = Drag{};
}

void DragReports::cancel_leave() {
  if (drag_.leave_source) {
    g_source_remove(drag_.leave_source);
    drag_.leave_source = 0;
  }
}

void DragReports::moved(int x, int y) {
  cancel_leave();
  drag_.inside = true;
  drag_.x = x;
  drag_.y = y;
  // drag-enter waits for the paths, which WebKit asks for while hovering.
  if (drag_.entered) emit_to_page(view_, "drag-over", {{"position", position(drag_.x, drag_.y)}});
}

void DragReports::received(std::vector<std::string> paths) {
  drag_.paths = std::move(paths);
  if (drag_.drop_pending) {
    emit_drop();
    return;
  }
  if (drag_.inside && !drag_.entered) {
    drag_.entered = true;
    emit_to_page(view_, "drag-enter",
                 {{"paths", drag_.paths}, {"position", position(drag_.x, drag_.y)}});
  }
}

int DragReports::emit_pending_leave(void* self) {
  auto* reports = static_cast<DragReports*>(self);
  reports->drag_.leave_source = 0;
  const bool entered = reports->drag_.entered;
  reports->drag_ = Drag{};
  if (entered) emit_to_page(reports->view_, "drag-leave", nullptr);
  return G_SOURCE_REMOVE;
}

void DragReports::left() {
  // GTK sends drag-leave just before drag-drop too; the leave is reported
  // only if no drop follows.
  if (!drag_.leave_source)
    drag_.leave_source = g_idle_add_full(G_PRIORITY_LOW, emit_pending_leave, this, nullptr);
}

void DragReports::dropped(int x, int y) {
  cancel_leave();
  drag_.x = x;
  drag_.y = y;
  if (drag_.paths.empty() && !drag_.entered)
    drag_.drop_pending = true;
  else
    emit_drop();
}

void DragReports::simulated_drop(std::vector<std::string> paths, std::function<void(Status)> done) {
  GtkAllocation area;
  gtk_widget_get_allocation(GTK_WIDGET(view_), &area);
  const int x = area.width / 2;
  const int y = area.height / 2;
  // In GTK's order: hovering, WebKit's request for the paths, more hovering,
  // the leave GTK sends just before the drop, the drop.
  moved(x, y);
  received(std::move(paths));
  moved(x, y);
  left();
  dropped(x, y);
  // The drag has ended. Scripts run in the order they were sent: once this
  // one has, the page has seen all four events.
  webkit_web_view_evaluate_javascript(
      view_, "window.reelwrightBridge && window.reelwrightBridge.emit(\"drag-leave\",null);", -1,
      nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(Status)>> then(
            static_cast<std::function<void(Status)>*>(data));
        GError* error = nullptr;
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (value) g_object_unref(value);
        Status status = {};
        if (error) {
          status = fail(error->message);
          g_error_free(error);
        }
        (*then)(std::move(status));
      },
      new std::function<void(Status)>(std::move(done)));
}

}  // namespace reelwright::shell
