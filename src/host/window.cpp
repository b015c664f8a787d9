#include "host/window.h"

#include "app/log.h"
#include "host/config.h"

#ifdef ORVEN_HAS_WINDOW
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <mutex>
#endif

namespace orven::host {

#ifndef ORVEN_HAS_WINDOW

bool window_built() { return false; }
bool window_init() { return false; }
std::unique_ptr<PathDialogs> window_dialogs() { return nullptr; }
int run_main_window(const WindowOptions&, const std::function<void()>&) { return 1; }
void quit_main_window() {}
void show_start_failure(std::string_view) {}

#else

namespace {

constexpr std::string_view kLog = "pos_desktop_lib::host::window";

GtkWindow* g_main_window = nullptr;
std::atomic<bool> g_quit_asked = false;

// Runs `work` on the toolkit's thread and waits for its answer.
Result<Json> on_toolkit_thread(std::function<void(std::promise<Result<Json> >&)> work) {
  struct Job {
    std::function<void(std::promise<Result<Json> >&)> work;
    std::promise<Result<Json> > promise;
  };
  auto* job = new Job{std::move(work), {}};
  auto future = job->promise.get_future();
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        j->work(j->promise);
        return G_SOURCE_REMOVE;
      },
      job);
  Result<Json> answer = future.get();
  delete job;
  return answer;
}

std::string text_option(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_option(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

void add_filters(GtkFileChooser* chooser, const Json& options) {
  auto filters = options.find("filters");
  if (filters == options.end() || !filters->is_array()) return;
  for (const Json& f : *filters) {
    if (!f.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = text_option(f, "name");
    gtk_file_filter_set_name(filter, name.empty() ? "Berkas" : name.c_str());
    auto exts = f.find("extensions");
    if (exts != f.end() && exts->is_array()) {
      for (const Json& e : *exts) {
        if (!e.is_string()) continue;
        std::string ext = e.get<std::string>();
        if (ext == "*") {
          gtk_file_filter_add_pattern(filter, "*");
          continue;
        }
        // Extensions match in either case, as users name their files.
        std::string pattern = "*.";
        for (unsigned char c : ext) {
          if (std::isalpha(c))
            pattern += std::string("[") + static_cast<char>(std::tolower(c)) + static_cast<char>(std::toupper(c)) + "]";
          else
            pattern += static_cast<char>(c);
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

void apply_default_path(GtkFileChooser* chooser, const Json& options, bool save) {
  std::string path = text_option(options, "defaultPath");
  if (path.empty()) return;
  std::filesystem::path p(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  if (save) {
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else if (p.is_absolute()) {
    gtk_file_chooser_set_filename(chooser, p.c_str());
  }
}

class GtkDialogs : public PathDialogs {
 public:
  Result<Json> open(const Json& options) override { return ask(options, false); }
  Result<Json> save(const Json& options) override { return ask(options, true); }

 private:
  static Result<Json> ask(const Json& options, bool save) {
    return on_toolkit_thread([options, save](std::promise<Result<Json> >& promise) {
      bool folder = !save && flag_option(options, "directory");
      bool multiple = !save && flag_option(options, "multiple");
      std::string title = text_option(options, "title");
      if (title.empty()) title = save ? "Simpan berkas" : folder ? "Pilih folder" : "Pilih berkas";
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), g_main_window,
                                                                 save     ? GTK_FILE_CHOOSER_ACTION_SAVE
                                                                 : folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                          : GTK_FILE_CHOOSER_ACTION_OPEN,
                                                                 save ? "_Simpan" : "_Pilih", "_Batal");
      GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
      gtk_file_chooser_set_select_multiple(chooser, multiple);
      if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      add_filters(chooser, options);
      apply_default_path(chooser, options, save);
      gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
      Json answer = nullptr;
      if (response == GTK_RESPONSE_ACCEPT) {
        if (multiple) {
          answer = Json::array();
          GSList* files = gtk_file_chooser_get_filenames(chooser);
          for (GSList* f = files; f; f = f->next) {
            answer.push_back(static_cast<char*>(f->data));
            g_free(f->data);
          }
          g_slist_free(files);
        } else if (char* name = gtk_file_chooser_get_filename(chooser)) {
          answer = name;
          g_free(name);
        }
      }
      g_object_unref(dialog);
      promise.set_value(std::move(answer));
    });
  }
};

}  // namespace

bool window_built() { return true; }

bool window_init() { return gtk_init_check(nullptr, nullptr); }

void show_start_failure(std::string_view message) {
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string text(message);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             "ORVEN POS Offline gagal dimulai");
  // The message is shown as plain text, never as markup.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(kProductName).c_str());
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

std::unique_ptr<PathDialogs> window_dialogs() { return std::make_unique<GtkDialogs>(); }

int run_main_window(const WindowOptions& options, const std::function<void()>& on_shown) {
  const std::string data = (options.storage_dir / "data").string();
  const std::string cache = (options.storage_dir / "cache").string();
  WebKitWebsiteDataManager* storage = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(storage);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
  webkit_settings_set_enable_developer_extras(settings, options.developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_main_window = GTK_WINDOW(window);
  const std::string title(kMainWindow.title);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_role(GTK_WINDOW(window), std::string(kMainWindow.label).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), kMainWindow.width, kMainWindow.height);
  GdkGeometry minimum{};
  minimum.min_width = kMainWindow.min_width;
  minimum.min_height = kMainWindow.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  if (kMainWindow.maximized) gtk_window_maximize(GTK_WINDOW(window));
  gtk_container_add(GTK_CONTAINER(window), view);
  // Closing the main window ends the program.
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) { gtk_main_quit(); }), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.launch_url.c_str());
  gtk_widget_show_all(window);
  log::info(kLog, "Jendela utama dibuka");
  if (on_shown) on_shown();
  if (!g_quit_asked) gtk_main();
  g_main_window = nullptr;
  g_object_unref(context);
  g_object_unref(storage);
  return 0;
}

void quit_main_window() {
  // Asked for before the toolkit's loop runs, the loop is never entered;
  // asked for later, the loop's own thread ends it.
  g_quit_asked = true;
  g_idle_add(
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

#endif

}  // namespace orven::host
