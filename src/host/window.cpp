#include "host/window.h"

#include "base/log.h"
#include "host/config.h"

#ifdef ORVEN_HAS_WINDOW
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "host/web_view_settings.h"
#include "host/window_fit.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <map>
#include <mutex>
#endif

namespace orven::host {

#ifndef ORVEN_HAS_WINDOW

bool window_built() { return false; }
bool window_init() { return false; }
std::unique_ptr<PathDialogs> window_dialogs() { return nullptr; }
std::unique_ptr<Windows> native_windows() { return nullptr; }
// Returns 1 without calling the callback, so nothing that waits for a shown window is started.
int run_main_window(const WindowOptions&, const std::function<void()>&) { return 1; }
void quit_main_window() {}
void show_start_failure(std::string_view) {}

#else

namespace {

constexpr std::string_view kWindowLog = "pos_desktop_lib::host::window";

// The parent for file dialogs. Null before the main window opens and after it closes, in which
// case a dialog simply has no parent.
GtkWindow* g_main_window = nullptr;
// Atomic because quitting may be asked for from any thread. It is not set back, so a quit asked
// for before the loop starts is still seen.
std::atomic<bool> g_quit_asked = false;
// Whether the toolkit's loop runs, so that work handed to it gets done.
std::atomic<bool> g_loop_running = false;

// The state below belongs to the toolkit's thread. Every window shares one
// web context, so the customer display has the main window's cookie and
// browser storage.
WebKitWebContext* g_context = nullptr;
// Set from the launch address; build() puts it in front of a requested path to form the full
// address.
std::string g_origin;
bool g_developer_tools = false;
// The transparent comparison lets find_window() look up a string_view without making a string
// first.
std::map<std::string, GtkWidget*, std::less<> > g_windows;

// Runs `work` on the toolkit's thread and waits for its answer.
Result<Json> on_toolkit_thread(std::function<void(std::promise<Result<Json> >&)> work) {
  // Without a running loop GLib would either run the work on the calling thread, where the toolkit
  // must not be touched, or queue it with no one to carry it out. The call fails instead.
  if (!g_loop_running) return fail("Jendela aplikasi sudah ditutup");
  struct Job {
    std::function<void(std::promise<Result<Json> >&)> work;
    std::promise<Result<Json> > promise;
  };
  // On the heap because it travels through a plain pointer. `work` has to set the promise on every
  // path, or the caller waits forever.
  auto* job = new Job{std::move(work), {}};
  auto future = job->promise.get_future();
  // On the thread that already runs the loop GLib calls the function directly, so a call made from
  // there does not wait for itself. From other threads it is queued for the loop.
  g_main_context_invoke(
      nullptr,
      [](gpointer data) -> gboolean {
        auto* j = static_cast<Job*>(data);
        j->work(j->promise);
        // Takes the source off the loop, so the job runs once.
        return G_SOURCE_REMOVE;
      },
      job);
  // Blocks the calling thread until the work has answered; for a file dialog that is as long as
  // the user keeps it open.
  Result<Json> answer = future.get();
  delete job;
  return answer;
}

// A missing option and one of the wrong type both read as empty text, so callers need only one
// test.
std::string text_option(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_option(const Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Entries that are not objects and extensions that are not text are skipped, so a malformed option
// costs a filter but does not stop the dialog.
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
          // The bare star means every file. It is added as it is, since the "*." prefix used below
          // would leave out names without a dot.
          gtk_file_filter_add_pattern(filter, "*");
          continue;
        }
        // Extensions match in either case, as users name their files.
        std::string pattern = "*.";
        // Each letter becomes a set of its two cases and other characters stay: "db3" gives
        // "*.[dD][bB]3".
        for (unsigned char c : ext) {
          if (std::isalpha(c))
            pattern += std::string("[") + static_cast<char>(std::tolower(c)) + static_cast<char>(std::toupper(c)) + "]";
          else
            pattern += static_cast<char>(c);
        }
        gtk_file_filter_add_pattern(filter, pattern.c_str());
      }
    }
    // The chooser takes ownership of the filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// An existing folder is only opened. For a file path the dialog opens in its folder, if that
// exists, and then proposes the name or selects the file.
void apply_default_path(GtkFileChooser* chooser, const Json& options, bool save) {
  std::string path = text_option(options, "defaultPath");
  if (path.empty()) return;
  std::filesystem::path p(path);
  // The overloads with an error code do not throw; a path that cannot be examined counts as not
  // being a folder.
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  if (p.has_parent_path() && std::filesystem::is_directory(p.parent_path(), ec))
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  if (save) {
    // When saving, the file often does not exist yet, so its name is typed into the field instead
    // of being selected as an existing file.
    gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  } else if (p.is_absolute()) {
    gtk_file_chooser_set_filename(chooser, p.c_str());
  }
}

// Both calls share ask(), differing only in the `save` flag.
class GtkDialogs : public PathDialogs {
 public:
  Result<Json> open(const Json& options) override { return ask(options, false); }
  Result<Json> save(const Json& options) override { return ask(options, true); }

 private:
  static Result<Json> ask(const Json& options, bool save) {
    // The options are captured by value, as the work runs on another thread. The answer is null
    // when cancelled, an array of paths when `multiple` is set, and otherwise one path as text.
    return on_toolkit_thread([options, save](std::promise<Result<Json> >& promise) {
      // "directory" and "multiple" only make sense when opening, so a save dialog ignores both.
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
      // The dialog itself asks before an existing file is chosen for saving, so the caller
      // receives a name the user has confirmed.
      if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      add_filters(chooser, options);
      apply_default_path(chooser, options, save);
      // Runs a loop of its own inside the toolkit's, so the windows keep being drawn while the
      // dialog waits.
      gint response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(dialog));
      Json answer = nullptr;
      if (response == GTK_RESPONSE_ACCEPT) {
        if (multiple) {
          answer = Json::array();
          GSList* files = gtk_file_chooser_get_filenames(chooser);
          // Both the list and each name in it belong to the caller here, so each name is freed
          // once copied and the list after the loop.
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

// The program ends with its last window: closing "main" while the customer
// display is open leaves the program, and its bridge, running.
void forget_window(GtkWidget* window, gpointer) {
  // Searched by widget instead of label, so only the entry of the window being destroyed goes.
  std::erase_if(g_windows, [window](const auto& w) { return w.second == window; });
  if (GTK_WINDOW(window) == g_main_window) g_main_window = nullptr;
  // The level is 0 while run_main_window() clears the remaining windows after the loop; quitting
  // then would have no loop to end.
  if (g_windows.empty() && gtk_main_level() > 0) gtk_main_quit();
}

GtkWidget* new_view(const std::string& address) {
  // Needs g_context, so run_main_window() creates the context before it adds the first window.
  GtkWidget* view = webkit_web_view_new_with_context(g_context);
  // Applied before loading, so the first page already runs with these settings and scripts.
  apply_web_view_settings(WEBKIT_WEB_VIEW(view), g_developer_tools);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), address.c_str());
  return view;
}

// A minimum of no size leaves the toolkit's own.
void set_minimum(GtkWindow* window, Size size) {
  if (size.width <= 0 || size.height <= 0) return;
  GdkGeometry minimum{};
  minimum.min_width = size.width;
  minimum.min_height = size.height;
  gtk_window_set_geometry_hints(window, nullptr, &minimum, GDK_HINT_MIN_SIZE);
}

// The work area of the monitor `window` stands on or, before it shows, of the
// monitor it opens on (the primary one, else the first); none known is empty.
Size work_area(GtkWindow* window) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return {};
  // Null until the window has been realized. That is why fit_window(), called before showing, gets
  // the primary monitor.
  GdkWindow* shown = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = shown ? gdk_display_get_monitor_at_window(display, shown) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return {area.width, area.height};
}

// What a window asked for and the minimum it keeps, held on the window itself.
constexpr const char* kSizeWishKey = "orven-size-wish";
constexpr const char* kMinimumKey = "orven-minimum";

// Once the window manager has framed the window (and whenever it moves or
// resizes it), the minimum leaves room for the frame inside the work area.
gboolean refit_minimum(GtkWidget* widget, GdkEventConfigure*, gpointer) {
  // The original wish, not an earlier fitted result, is the starting point each time. A minimum
  // reduced on a small screen can therefore grow again when the window moves to a larger one.
  const auto* wish = static_cast<const SizeWish*>(g_object_get_data(G_OBJECT(widget), kSizeWishKey));
  GdkWindow* shown = gtk_widget_get_window(widget);
  if (!wish || !shown) return FALSE;
  GdkRectangle framed{};
  gdk_window_get_frame_extents(shown, &framed);
  // The outer size less the inner size is what the frame takes: 1010x640 around a window of
  // 1000x600 leaves 10x40.
  const Size frame{framed.width - gdk_window_get_width(shown), framed.height - gdk_window_get_height(shown)};
  const SizeWish fitted = fit_to_work_area(*wish, work_area(GTK_WINDOW(widget)), frame);
  auto* kept = static_cast<Size*>(g_object_get_data(G_OBJECT(widget), kMinimumKey));
  // Setting the minimum can itself cause another configure event. Stopping when nothing changed
  // keeps the two from chasing each other.
  if (kept && kept->width == fitted.minimum.width && kept->height == fitted.minimum.height) return FALSE;
  // Replacing the stored value deletes the old one, so `kept` must not be used after this.
  g_object_set_data_full(G_OBJECT(widget), kMinimumKey, new Size(fitted.minimum),
                         [](gpointer p) { delete static_cast<Size*>(p); });
  set_minimum(GTK_WINDOW(widget), fitted.minimum);
  // FALSE lets the toolkit's own handling of the event go on.
  return FALSE;
}

// Sizes `window` by `wish` on the screen it opens on: never a minimum larger
// than the screen's work area, and maximized at the work area's size.
void fit_window(GtkWindow* window, const SizeWish& wish) {
  // No frame is known yet, so this first fit leaves it out; refit_minimum() corrects the minimum
  // once the window manager has added one.
  const SizeWish fitted = fit_to_work_area(wish, work_area(window));
  gtk_window_set_default_size(window, fitted.size.width, fitted.size.height);
  set_minimum(window, fitted.minimum);
  // The window owns this copy and deletes it when it is destroyed, so the caller's wish may be a
  // temporary.
  g_object_set_data_full(G_OBJECT(window), kSizeWishKey, new SizeWish(wish),
                         [](gpointer p) { delete static_cast<SizeWish*>(p); });
  g_signal_connect(window, "configure-event", G_CALLBACK(refit_minimum), nullptr);
  if (wish.maximized) gtk_window_maximize(window);
}

// A toplevel window showing `address`, known by `label` until it is destroyed.
GtkWindow* add_window(const std::string& label, const std::string& title, const std::string& address) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_role(GTK_WINDOW(window), label.c_str());
  gtk_container_add(GTK_CONTAINER(window), new_view(address));
  // Listed before the destroy handler is connected, so forget_window() finds the entry whenever it
  // runs.
  g_windows[label] = window;
  g_signal_connect(window, "destroy", G_CALLBACK(forget_window), nullptr);
  return GTK_WINDOW(window);
}

GtkWidget* find_window(std::string_view label) {
  auto it = g_windows.find(label);
  return it == g_windows.end() ? nullptr : it->second;
}

// GDK gives logical geometry; the monitor record holds physical pixels.
Json monitor_record(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // For a scale of 2, a monitor of 1920x1080 at x 1280 is recorded as 3840x2160 at x 2560. A scale
  // below 1 counts as 1.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  // The order is width, height, x, y, scale, and to_monitor() reads it by position, so the two
  // must change together. The sizes are kept from going negative because they are read back as
  // unsigned.
  return Json::array({std::max(0, area.width * scale), std::max(0, area.height * scale), area.x * scale, area.y * scale,
                      static_cast<double>(scale)});
}

Monitor to_monitor(const Json& m) {
  return Monitor{m[0].get<std::uint32_t>(), m[1].get<std::uint32_t>(), m[2].get<std::int32_t>(),
                 m[3].get<std::int32_t>(), m[4].get<double>()};
}

// For work whose answer carries no value: only success or the failure itself is passed on.
Status as_status(const Result<Json>& r) {
  if (!r) return r.failure();
  return ok();
}

// Each method may be called from any thread: the work goes through on_toolkit_thread() and fails
// once the loop has ended. Labels and requests are captured by value so the work does not refer to
// the caller's arguments.
class NativeWindows : public Windows {
 public:
  bool native() const override { return true; }

  bool exists(std::string_view label) override {
    auto found = on_toolkit_thread([label = std::string(label)](std::promise<Result<Json> >& promise) {
      promise.set_value(Json(find_window(label) != nullptr));
    });
    // A closed application counts as having no window, as this call has no way to report an error.
    return found && found->get<bool>();
  }

  Status close(std::string_view label) override {
    return as_status(on_toolkit_thread([label = std::string(label)](std::promise<Result<Json> >& promise) {
      // An unknown label is not an error: the window is gone, which is what was asked. Destroying
      // one runs forget_window() before this work answers.
      if (GtkWidget* window = find_window(label)) gtk_widget_destroy(window);
      promise.set_value(Json());
    }));
  }

  Result<std::vector<Monitor> > monitors() override {
    ORVEN_TRY(Json list, on_toolkit_thread([](std::promise<Result<Json> >& promise) {
                GdkDisplay* display = gdk_display_get_default();
                if (!display) {
                  promise.set_value(fail("Tidak ada layar untuk menampilkan jendela"));
                  return;
                }
                Json monitors = Json::array();
                for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
                  monitors.push_back(monitor_record(gdk_display_get_monitor(display, i)));
                promise.set_value(std::move(monitors));
              }));
    std::vector<Monitor> out;
    for (const Json& m : list) out.push_back(to_monitor(m));
    return out;
  }

  std::optional<Monitor> primary_monitor() override {
    auto primary = on_toolkit_thread([](std::promise<Result<Json> >& promise) {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
      promise.set_value(monitor ? monitor_record(monitor) : Json());
    });
    // No primary monitor, no display and no running loop all come out as none.
    if (!primary || primary->is_null()) return std::nullopt;
    return to_monitor(*primary);
  }

  Status build(const WindowRequest& wanted) override {
    return as_status(on_toolkit_thread([wanted](std::promise<Result<Json> >& promise) {
      // The context exists only while run_main_window() is active, and the new view must share it.
      if (!g_context) {
        promise.set_value(fail("Jendela utama belum dibuka"));
        return;
      }
      // One window per label: an old one still standing gives way.
      if (GtkWidget* old = find_window(wanted.label)) gtk_widget_destroy(old);
      // Only creates and places the window; it stays hidden until show() is called with its label.
      GtkWindow* window = add_window(wanted.label, wanted.title, g_origin + wanted.path);
      gtk_window_set_resizable(window, wanted.resizable);
      gtk_window_set_decorated(window, wanted.decorated);
      gtk_window_set_skip_taskbar_hint(window, wanted.skip_taskbar);
      // From here on the size passes through fit_window(). A minimum counts only when both of its
      // sides are given, and likewise a position needs both coordinates, else the window is
      // centred.
      const Size size{static_cast<int>(wanted.width), static_cast<int>(wanted.height)};
      fit_window(
          window,
          {size, wanted.min_width && wanted.min_height ? Size{*wanted.min_width, *wanted.min_height} : Size{}, false});
      if (wanted.x && wanted.y)
        gtk_window_move(window, *wanted.x, *wanted.y);
      else
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
      // Fullscreen on the monitor itself, not at its position read as logical
      // coordinates, which lands on the wrong monitor with mixed scales.
      if (wanted.fullscreen_on)
        gtk_window_fullscreen_on_monitor(window, gdk_screen_get_default(), static_cast<int>(*wanted.fullscreen_on));
      promise.set_value(Json());
    }));
  }

  Status show(std::string_view label) override {
    return as_status(on_toolkit_thread([label = std::string(label)](std::promise<Result<Json> >& promise) {
      GtkWidget* window = find_window(label);
      if (!window) {
        promise.set_value(fail("Jendela tidak ditemukan"));
        return;
      }
      // Shows the web view inside as well, and presenting then brings a window that was already
      // visible to the front.
      gtk_widget_show_all(window);
      gtk_window_present(GTK_WINDOW(window));
      promise.set_value(Json());
    }));
  }
};

// The bridge's origin: the launch address up to its path.
std::string origin_of(const std::string& launch_url) {
  auto scheme = launch_url.find("://");
  // The search begins three characters past the start of "://", so the slashes of the scheme are
  // not taken for the path. An address without a path is returned whole.
  auto path = launch_url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
  return path == std::string::npos ? launch_url : launch_url.substr(0, path);
}

}  // namespace

std::unique_ptr<Windows> native_windows() { return std::make_unique<NativeWindows>(); }

bool window_built() { return true; }

// Answers false instead of ending the program when there is no display to open.
bool window_init() { return gtk_init_check(nullptr, nullptr); }

void show_start_failure(std::string_view message) {
  // Initialises the toolkit itself, since a start may fail before window_init() was called.
  // Without a display nothing is shown.
  if (!gtk_init_check(nullptr, nullptr)) return;
  const std::string text(message);
  GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
                                             "ORVEN POS Offline gagal dimulai");
  // The message is shown as plain text, never as markup.
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(kProductName).c_str());
  // Waits until the user closes the message, with a loop of its own, so it works although
  // gtk_main() was never entered.
  gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
}

std::unique_ptr<PathDialogs> window_dialogs() { return std::make_unique<GtkDialogs>(); }

int run_main_window(const WindowOptions& options, const std::function<void()>& on_shown) {
  // Cookies and browser storage go under "data" and can outlast the run; what can be fetched again
  // goes under "cache".
  const std::string data = (options.storage_dir / "data").string();
  const std::string cache = (options.storage_dir / "cache").string();
  WebKitWebsiteDataManager* storage = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  g_context = webkit_web_context_new_with_website_data_manager(storage);
  // Both globals are set before the first window: new_view() reads the developer flag, and later
  // calls to build() need the origin.
  g_origin = origin_of(options.launch_url);
  g_developer_tools = options.developer_tools;

  GtkWindow* window = add_window(std::string(kMainWindow.label), std::string(kMainWindow.title), options.launch_url);
  g_main_window = window;
  fit_window(window, {{kMainWindow.width, kMainWindow.height},
                      {kMainWindow.min_width, kMainWindow.min_height},
                      kMainWindow.maximized});

  gtk_widget_show_all(GTK_WIDGET(window));
  log::info(kWindowLog, "Jendela utama dibuka");
  // Runs before the loop does, so a call made through NativeWindows or the dialogs from inside it
  // would fail as if the application were closed.
  if (on_shown) on_shown();
  if (!g_quit_asked) {
    g_loop_running = true;
    gtk_main();
    g_loop_running = false;
  }
  // Asked to quit (restart, a fatal error), the windows still open go too.
  while (!g_windows.empty()) gtk_widget_destroy(g_windows.begin()->second);
  g_main_window = nullptr;
  // Let go only after the windows are destroyed, as their views use the context.
  g_object_unref(g_context);
  g_context = nullptr;
  g_object_unref(storage);
  return 0;
}

void quit_main_window() {
  // Asked for before the toolkit's loop runs, the loop is never entered;
  // asked for later, the loop's own thread ends it.
  g_quit_asked = true;
  // The flag alone would miss a quit that arrives between its test in run_main_window() and the
  // start of the loop. This queued call is then the first thing the loop finds, and ends it.
  g_idle_add(
      [](gpointer) -> gboolean {
        if (gtk_main_level() > 0) gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

#endif

}  // namespace orven::host
