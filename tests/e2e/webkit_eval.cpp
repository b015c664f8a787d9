// Runs scripts in a WebKitGTK view set up as the program's window sets up its
// views, for the window tests that need the page's own answer rather than a
// picture of it.
//
//   webkit-eval URL PRELUDE STEP...
//
// The window is 1400 x 900, or the size that WEBKIT_EVAL_SIZE names ("1366x768").
// PRELUDE (a file; may be empty) runs at the start of every document, before
// the page's own scripts. After each page load the next STEP file runs as the
// body of an async function. A step that answers "navigate:<address>" loads
// that address and the next step runs there; a step that answers "snapshot"
// has the view draw what it shows, and the next step runs at once on the same
// page with `shot`, that picture as a PNG data address. The last step's
// answer is printed. A script that throws, or a run longer than the limit
// (120 s, or the seconds WEBKIT_EVAL_SECONDS names), ends the program with
// status 1 and the reason on standard error.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/web_view_settings.h"

namespace {

constexpr guint kRunLimitSeconds = 120;

struct Run {
  WebKitWebView* view = nullptr;
  std::vector<std::string> steps;
  std::size_t next = 0;
  bool waiting = false;
  int status = 1;
};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void finish(Run& run, int status, const std::string& text) {
  std::fputs(text.c_str(), status == 0 ? stdout : stderr);
  std::fputc('\n', status == 0 ? stdout : stderr);
  run.status = status;
  gtk_main_quit();
}

void run_next_step(Run& run, GVariant* arguments);

cairo_status_t append_png(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void snapshot_done(GObject* source, GAsyncResult* result, gpointer data) {
  Run& run = *static_cast<Run*>(data);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!surface) {
    finish(run, 1, std::string("snapshot failed: ") + (error ? error->message : "no picture"));
    if (error) g_error_free(error);
    return;
  }
  std::string png;
  cairo_surface_write_to_png_stream(surface, append_png, &png);
  cairo_surface_destroy(surface);
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(png.data()), png.size());
  const std::string shot = std::string("data:image/png;base64,") + base64;
  g_free(base64);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "shot", g_variant_new_string(shot.c_str()));
  run_next_step(run, g_variant_builder_end(&arguments));
}

void step_done(GObject* source, GAsyncResult* result, gpointer data) {
  Run& run = *static_cast<Run*>(data);
  run.waiting = false;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (!value) {
    finish(run, 1, std::string("script failed: ") + (error ? error->message : "no answer"));
    if (error) g_error_free(error);
    return;
  }
  char* text = jsc_value_to_string(value);
  std::string answer = text ? text : "";
  g_free(text);
  g_object_unref(value);
  if (answer.rfind("navigate:", 0) == 0 && run.next < run.steps.size()) {
    webkit_web_view_load_uri(run.view, answer.substr(9).c_str());
    return;
  }
  if (answer == "snapshot" && run.next < run.steps.size()) {
    run.waiting = true;
    webkit_web_view_get_snapshot(run.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshot_done, &run);
    return;
  }
  finish(run, 0, answer);
}

// Runs the next step with `arguments` (a floating a{sv}, or null).
void run_next_step(Run& run, GVariant* arguments) {
  run.waiting = true;
  const std::string& body = run.steps[run.next++];
  webkit_web_view_call_async_javascript_function(run.view, body.c_str(), static_cast<gssize>(body.size()), arguments,
                                                 nullptr, nullptr, nullptr, step_done, &run);
}

void loaded(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  Run& run = *static_cast<Run*>(data);
  if (event != WEBKIT_LOAD_FINISHED || run.waiting || run.next >= run.steps.size()) return;
  run_next_step(run, nullptr);
}

gboolean too_long(gpointer data) {
  finish(*static_cast<Run*>(data), 1, "the scripts did not finish in time");
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("usage: webkit-eval URL PRELUDE STEP...\n", stderr);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("no display\n", stderr);
    return 2;
  }
  Run run;
  for (int i = 3; i < argc; ++i) run.steps.push_back(read_file(argv[i]));

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string prelude = read_file(argv[2]);
  if (!prelude.empty()) {
    WebKitUserScript* script = webkit_user_script_new(prelude.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(content);
  run.view = WEBKIT_WEB_VIEW(view);
  orven::host::apply_web_view_settings(run.view, false);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // WEBKIT_EVAL_SIZE ("1366x768") sets another window size than 1400 x 900.
  int width = 1400;
  int height = 900;
  if (const char* size = g_getenv("WEBKIT_EVAL_SIZE")) std::sscanf(size, "%dx%d", &width, &height);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);

  g_signal_connect(view, "load-changed", G_CALLBACK(loaded), &run);
  guint limit = kRunLimitSeconds;
  if (const char* seconds = g_getenv("WEBKIT_EVAL_SECONDS")) limit = static_cast<guint>(std::strtoul(seconds, nullptr, 10));
  g_timeout_add_seconds(limit, too_long, &run);
  webkit_web_view_load_uri(run.view, argv[1]);
  gtk_main();
  return run.status;
}
