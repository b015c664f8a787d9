#pragma once
// The native windows (WebKitGTK) by label: the page shown in "main",
// maximized, and the customer display, sharing one browser storage in the
// data folder. Built only where WebKitGTK was
// found; otherwise `window_built()` is false and the program serves only.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/windows.h"
#include "host/plugin_commands.h"

namespace orven::host {

struct WindowOptions {
  std::string launch_url;             // the launch address the window opens
  std::filesystem::path storage_dir;  // the web view's browser storage
  bool developer_tools = false;
};

// Whether this build carries the native window.
bool window_built();

// Prepares the toolkit; false when there is no display to open a window on.
bool window_init();

// The file dialogs of the main window, for the built-in dialog commands;
// they may be called from any thread once `run_main_window` runs.
std::unique_ptr<PathDialogs> window_dialogs();

// The windows the program builds besides "main" (the customer display), for
// the commands; they may be called from any thread once `run_main_window` runs.
std::unique_ptr<Windows> native_windows();

// Shows the main window and runs the toolkit on this thread until the last
// window is closed. `on_shown` runs on this thread once the window exists.
int run_main_window(const WindowOptions& options, const std::function<void()>& on_shown = {});

// Ends `run_main_window` from any thread (process restart, a fatal error),
// closing every window.
void quit_main_window();

// Tells the user in a message dialog why the program could not start; does
// nothing when there is no window to show it in.
void show_start_failure(std::string_view message);

}  // namespace orven::host
