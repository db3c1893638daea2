#include "application/shell/window_shell.h"

#include <fmt/format.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/shell/bridge_script.h"
#include "application/shell/delivery_arguments.h"
#include "application/shell/drag_drop.h"
#include "application/shell/gtk_dialogs.h"
#include "application/shell/page_calls.h"
#include "core/json/json_text.h"
#include "core/platform/fresh_memory.h"
#include "core/platform/secrets_in_memory.h"

namespace reelwright::shell {
namespace {

constexpr const char* kScheme = "reelwright";
constexpr std::string_view kOrigin = "reelwright://localhost/";
constexpr const char* kHandlerName = "reelwright";

bool is_own_uri(std::string_view uri) { return uri.starts_with(kOrigin); }

struct Shell final : TestWindow {
  void drop(std::vector<std::string> paths, std::function<void(Status)> done) override;
  void snapshot(std::function<void(Result<std::string>)> done) override;

  const config::AppContext* context = nullptr;
  ShellOptions options;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  std::shared_ptr<GtkDialogService> dialogs;
  std::unique_ptr<DragReports> drags;
  std::unique_ptr<PageCalls> calls;  // the page's calls and their answers
};

// ---- page origin ---------------------------------------------------------

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* path = webkit_uri_scheme_request_get_path(request);
  auto file = shell->context->files.lookup(path ? path : "");
  if (!file) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, file.error().c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  auto* owned = new std::string(std::move(file->bytes));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(bytes)),
                                   file->content_type.c_str());
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // The page never leaves its own origin and never opens a second window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION || !uri || !is_own_uri(uri)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// ---- script bridge -------------------------------------------------------

// Answers the message of one batch, at once and on the main thread, in the
// message's own script context: the program keeps no script context of its
// own, so no second engine runs beside WebKit's in this process. A
// synchronous call's answer travels in this reply and costs no message of its
// own.
void reply_to_batch(WebKitScriptMessageReply* reply, JSCValue* message, const char* text) {
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(message), text);
  webkit_script_message_reply_return_value(reply, value);
  g_object_unref(value);
}

// The text of a string property as WebKit converts it (to be freed with
// g_free), or null when there is none.
gchar* property_text(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  gchar* text = v && jsc_value_is_string(v) ? jsc_value_to_string(v) : nullptr;
  if (v) g_object_unref(v);
  return text;
}

// The answers go into the page as a text argument, read there by the page's
// JSON parser: as script source, a listing of megabytes took the page's
// script thread many times longer to compile than the text takes to parse.
constexpr const char* kDeliverAnswers =
    "window.reelwrightBridge && window.reelwrightBridge.deliver(answers, index);";

// A large answer's pieces go ahead of it, each its own call, so that the
// page parses one in each task and WebKit's copies of one piece are memory
// that the next reuses; the calls reach the page in the order made.
constexpr const char* kDeliverPiece =
    "window.reelwrightBridge && window.reelwrightBridge.piece(text, id);";

// Calls `script` in the page with `arguments`, a new floating value. WebKit
// reads the arguments during the call and leaves their reference alone
// (transfer none): held here and dropped after it, so that the answer's
// memory goes with them rather than stay for good.
void call_page(WebKitWebView* view, const char* script, GVariant* arguments) {
  g_variant_ref_sink(arguments);
  webkit_web_view_call_async_javascript_function(view, script, -1, arguments, nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
  g_variant_unref(arguments);
}

gboolean deliver_answers(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  AnswerDelivery delivery = shell->calls->take_late();
  for (AnswerPiece& piece : delivery.pieces)
    call_page(shell->view, kDeliverPiece, piece_arguments(std::move(piece)));
  if (delivery.answers.empty()) return G_SOURCE_REMOVE;
  call_page(shell->view, kDeliverAnswers, delivery_arguments(std::move(delivery)));
  return G_SOURCE_REMOVE;
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message,
                           WebKitScriptMessageReply* script_reply, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  const char* page = webkit_web_view_get_uri(shell->view);
  const bool own_page = page && is_own_uri(page);
  // Read once, as WebKit hands it over; the calls are views into it.
  gchar* text = own_page ? property_text(message, "batch") : nullptr;
  std::string failed;
  const char* reply = nullptr;
  // A stray exception refuses the batch instead of unwinding into GTK.
  try {
    reply = shell->calls->answer_batch(text ? text : "", own_page).c_str();
  } catch (const std::exception& e) {
    failed =
        fmt::format("[false,{}]", json::string_text(fmt::format("internal error: {}", e.what())));
    reply = failed.c_str();
  } catch (...) {
    reply = R"([false,"internal error"])";
  }
  // A batch may carry a credential being saved: wiped before it is freed.
  if (text) platform::wipe_bytes(text, std::strlen(text));
  g_free(text);
  reply_to_batch(script_reply, message, reply);
  return TRUE;
}

void Shell::drop(std::vector<std::string> paths, std::function<void(Status)> done) {
  drags->simulated_drop(std::move(paths), std::move(done));
}

// The web view's own snapshot of what it shows. WebDriver's Take Screenshot
// waits for the view's next painted frame, which a page painted on the CPU
// does not make while nothing on it changes; this asks for no frame.
void Shell::snapshot(std::function<void(Result<std::string>)> done) {
  using Done = std::function<void(Result<std::string>)>;
  webkit_web_view_get_snapshot(
      view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!surface) {
          std::string message = error ? error->message : "the web view gave no snapshot";
          if (error) g_error_free(error);
          (*done)(std::unexpected(message));
          return;
        }
        std::string png;
        cairo_status_t written = cairo_surface_write_to_png_stream(
            surface,
            +[](void* closure, const unsigned char* bytes, unsigned int length) {
              static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(bytes),
                                                         length);
              return CAIRO_STATUS_SUCCESS;
            },
            &png);
        cairo_surface_destroy(surface);
        if (written != CAIRO_STATUS_SUCCESS)
          (*done)(std::unexpected(std::string(cairo_status_to_string(written))));
        else
          (*done)(std::move(png));
      },
      new Done(std::move(done)));
}

// ---- web view ------------------------------------------------------------

// What the page needs and no more. The page is flat forms and lists, which
// the web process paints on the CPU at display rate. Composited through
// OpenGL instead, where the only GL is a software one (no GPU), every frame
// costs some 40 ms whatever changed, delaying each keystroke's echo behind
// the frame before it, and the layer surfaces and GL context keep over a
// hundred MiB in the web process. The page plays no media, draws on no
// canvas, has no history to go back to, and stores nothing in the browser.
void configure_view(WebKitSettings* settings) {
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
  webkit_settings_set_enable_webgl(settings, FALSE);
  webkit_settings_set_enable_media(settings, FALSE);
  webkit_settings_set_enable_mediasource(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, FALSE);
  webkit_settings_set_enable_encrypted_media(settings, FALSE);
  webkit_settings_set_enable_webaudio(settings, FALSE);
  webkit_settings_set_enable_webrtc(settings, FALSE);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  webkit_settings_set_enable_html5_local_storage(settings, FALSE);
  webkit_settings_set_enable_html5_database(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
}

// ---- automation (test builds) -------------------------------------------

WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, shell->context->config.product_name.c_str());
  webkit_application_info_set_version(info, 0, 1, 0);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

// A logout or a service manager ends window mode as a close does: through
// the main loop, so the exit waits for running file work as a close does.
gboolean on_quit_signal(gpointer data) {
  auto* shell = static_cast<Shell*>(data);
  if (shell->window) gtk_widget_destroy(shell->window);
  return G_SOURCE_CONTINUE;
}

}  // namespace

Status run_window(const config::AppContext& context, const ShellOptions& options) {
  if (context.config.windows.empty()) return fail("the configuration names no window");
  const config::WindowConfig& wc = context.config.windows.front();
  if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display");

  // Lives until the process ends; callbacks hold a plain pointer to it.
  auto* shell = new Shell;
  shell->context = &context;
  shell->options = options;

  // WebKit's processes take the C library's allocator, as this one does
  // (Malloc=1, set before WebKit loaded and inherited by them; what it
  // trades is said where it is set, in the window's loader).
  // That allocator maps their heaps in huge pages where the system
  // allows it (transparent huge pages on request): a first listing of
  // 50,000 files grows the web process by some 50 MB, which page by page
  // was over 20,000 faults in the middle of the load, and is now about 2,000.
  // It keeps freed memory for the next burst, as this process does
  // (keep_freed_memory): a huge page handed back is zeroed whole when the
  // next burst grows the heap again, a tenth of the web process's time with
  // 50,000 previews a key.
  const std::string tunables = "glibc.malloc.hugetlb=1:" + platform::kept_freed_memory_tunables();
  g_setenv("GLIBC_TUNABLES", tunables.c_str(), FALSE);

  // The page keeps nothing in browser storage and comes from the program
  // itself: no website data on disk, and no resource cache worth its memory.
  WebKitWebContext* web_context = webkit_web_context_new_ephemeral();
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_register_uri_scheme(web_context, kScheme, on_scheme_request, shell, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
  if (options.allow_automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started", G_CALLBACK(on_automation_started), shell);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = std::string(kOrigin) + "*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName,
                                                                         nullptr);
  g_signal_connect(content, "script-message-with-reply-received::reelwright",
                   G_CALLBACK(on_script_message), shell);

  GtkWidget* view_widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager", content,
      "is-controlled-by-automation", options.allow_automation ? TRUE : FALSE, nullptr));
  if (!view_widget) return fail("cannot create the web view");
  shell->view = WEBKIT_WEB_VIEW(view_widget);
  configure_view(webkit_web_view_get_settings(shell->view));
  g_signal_connect(view_widget, "decide-policy", G_CALLBACK(on_decide_policy), shell);

  shell->drags = std::make_unique<DragReports>(shell->view);

  shell->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(shell->window);
  gtk_window_set_title(window, wc.title.c_str());
  gtk_window_set_default_size(window, wc.width, wc.height);
  GdkGeometry limits{};
  limits.min_width = wc.min_width;
  limits.min_height = wc.min_height;
  gtk_window_set_geometry_hints(window, nullptr, &limits, GDK_HINT_MIN_SIZE);
  const int icon = context.default_window_icon_size;
  if (context.default_window_icon.size() == static_cast<std::size_t>(icon * icon * 4)) {
    GdkPixbuf* pixbuf =
        gdk_pixbuf_new_from_data(context.default_window_icon.data(), GDK_COLORSPACE_RGB, TRUE, 8,
                                 icon, icon, icon * 4, nullptr, nullptr);
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
  }
  shell->dialogs = std::make_shared<GtkDialogService>(window);
  PageCalls::Options calls{
      .permissions = context.permissions,
      .app = options.app,
      .on_late_answer =
          [shell] { g_idle_add_full(G_PRIORITY_DEFAULT, deliver_answers, shell, nullptr); },
  };
  if (!calls.app.dialogs) calls.app.dialogs = shell->dialogs;
  if (options.test_commands)
    calls.test_commands = [shell](const std::string& name, const std::string& args,
                                  const commands::Reply& reply) {
      return shell->options.test_commands(*shell, name, args, reply);
    };
  shell->calls = std::make_unique<PageCalls>(std::move(calls));
  gtk_container_add(GTK_CONTAINER(window), view_widget);
  g_signal_connect(shell->window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     static_cast<Shell*>(data)->window = nullptr;
                     gtk_main_quit();
                   }),
                   shell);
  g_unix_signal_add(SIGTERM, on_quit_signal, shell);
  g_unix_signal_add(SIGINT, on_quit_signal, shell);

  webkit_web_view_load_uri(shell->view, (std::string(kOrigin) + wc.url).c_str());
  gtk_widget_show_all(shell->window);
  gtk_main();
  // The window leaves the screen now, whatever still runs behind it.
  gdk_display_flush(gdk_display_get_default());
  return {};
}

}  // namespace reelwright::shell
