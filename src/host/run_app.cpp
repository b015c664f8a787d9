#include "host/run_app.h"

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/startup.h"
#include "base/log.h"
#include "db/store/own_files.h"
#include "host/asset_protocol.h"
#include "host/assets.h"
#include "host/bridge.h"
#include "host/browser_windows.h"
#include "host/config.h"
#include "host/events.h"
#include "host/page_routes.h"
#include "host/plugin_commands.h"
#include "host/restart.h"
#include "host/stop_signals.h"
#include "host/updater.h"
#include "host/window.h"
#include "platform/child_process.h"
#include "platform/memory.h"

namespace orven::host {
namespace {

#ifdef NDEBUG
constexpr bool kDeveloperTools = false;
#else
constexpr bool kDeveloperTools = true;
#endif

// A failed start is never silent: standard error, and a message dialog when
// the program was to open its window.
int start_failed(std::string_view message, bool windowed) {
  std::cerr << "ORVEN POS Offline gagal dimulai: " << message << std::endl;
  if (windowed) show_start_failure(message);
  return 1;
}

}  // namespace

int run_app(int argc, char** argv) { return run_app(argc, argv, updater_settings_from_build()); }

int run_app(int argc, char** argv, UpdaterSettings updater_settings) {
  platform::limit_malloc_arenas();
  // After a restart the earlier image's children (the window's web
  // processes) end on their own; they are reaped before this image starts any.
  platform::reap_inherited_children();
  auto options = app::parse_options(argc, argv);
  if (!options) {
    std::cerr << options.error() << std::endl;
    return 2;
  }
  if (options->has_window) return window_built() ? 0 : 1;
  std::vector<std::string> arguments(argv, argv + argc);
  AppHandle handle{options->data_dir};
  const bool wants_window = !options->serve && window_built();
  try {
    app::init_logging(handle);
    std::string secret = take_handed_on_secret().value_or(make_launch_secret());

    // The port is taken before the database work, so a second instance stops
    // here without touching pos.db; requests wait until listen() below.
    Bridge bridge(secret);
    if (auto bound = bridge.bind(options->port.value_or(kDefaultPort)); !bound)
      return start_failed(bound.error(), wants_window);
    // After the port, so that a second start on the same port keeps the
    // port's message.
    auto folder_lock = app::lock_data_folder(handle);
    if (!folder_lock) return start_failed(folder_lock.error(), wants_window);

    if (auto started = app::setup_app(handle); !started) return start_failed(started.error(), wants_window);
    app::ActorTickets tickets = app::ActorTickets::load_or_create(db::get_data_dir(handle));

    const std::filesystem::path executable = updater_settings.executable;
    auto restart = [&executable, &arguments, &bridge] {
      return restart_process(executable, arguments, bridge.secret());
    };
    // Without --serve the page opens in the window, where there is a display to show it.
    const bool windowed = !options->serve && window_built() && window_init();
    if (!options->serve && !windowed)
      log::warn(log::kAppTarget, "Tidak ada layar untuk jendela; halaman dilayani saja");

    EventHub events;
    std::unique_ptr<Windows> windows =
        windowed ? native_windows() : std::unique_ptr<Windows>(std::make_unique<BrowserWindows>(events));
    CommandContext context{handle, restart, {}, windows.get()};
    app::Dispatcher dispatcher(app::command_table(), std::move(context), &tickets);
    bridge.set_dispatcher(&dispatcher);

    Updater updater(std::move(updater_settings));
    std::unique_ptr<PathDialogs> dialogs = windowed ? window_dialogs() : nullptr;
    PluginHost plugins{events, updater, dialogs.get(), restart, db::get_own_folders(handle)};
    register_plugin_commands(bridge, plugins);
    PageRoutes routes{embedded_assets(), asset_scope_for(handle), events, content_security_policy(bridge.origin()),
                      windowed};
    add_page_routes(bridge, routes);

    // The window (when built) opens the same address; without one the
    // address is printed for a browser on this machine.
    std::cout << bridge.launch_url() << std::endl;
    if (!windowed) {
      // SIGTERM and SIGINT stop the serving as closing the window does.
      StopSignals signals([&events, &bridge] {
        log::info(log::kAppTarget, "Sinyal berhenti diterima; aplikasi ditutup");
        events.close_all();
        bridge.stop();
      });
      bridge.listen();
    } else {
      std::thread serving([&bridge] { bridge.listen(); });
      StopSignals signals([] { quit_main_window(); });
      WindowOptions window{bridge.launch_url(), db::get_web_data_dir(handle), kDeveloperTools};
      run_main_window(window);
      // Closing the last window ends the program (with the customer display
      // open, closing "main" alone does not): the streams first, so that
      // none holds the serving, and then the connections.
      events.close_all();
      bridge.stop();
      serving.join();
    }
  } catch (const std::exception& e) {
    log::error(log::kAppTarget, "{}", e.what());
    return start_failed(e.what(), wants_window);
  }
  log::shutdown();
  return 0;
}

}  // namespace orven::host
