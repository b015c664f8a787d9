#include "host/run_app.h"

#include <iostream>
#include <string>
#include <vector>

#include "app/actor_ticket.h"
#include "app/command_table.h"
#include "app/dispatcher.h"
#include "app/log.h"
#include "app/startup.h"
#include "host/bridge.h"
#include "host/restart.h"

namespace orven::host {
namespace {

int start_failed(std::string_view message) {
  std::cerr << "ORVEN POS Offline gagal dimulai: " << message << std::endl;
  return 1;
}

}  // namespace

int run_app(int argc, char** argv) {
  auto options = app::parse_options(argc, argv);
  if (!options) {
    std::cerr << options.error() << std::endl;
    return 2;
  }
  std::vector<std::string> arguments(argv, argv + argc);
  AppHandle handle{options->data_dir};
  try {
    app::init_logging(handle);
    std::string secret = take_handed_on_secret().value_or(make_launch_secret());

    // The port is taken before the database work, so a second instance stops
    // here without touching pos.db; requests wait until listen() below.
    Bridge bridge(secret);
    if (auto bound = bridge.bind(options->port.value_or(kDefaultPort)); !bound) return start_failed(bound.error());

    if (auto started = app::setup_app(handle); !started) return start_failed(started.error());
    app::ActorTickets tickets = app::ActorTickets::load_or_create(db::get_data_dir(handle));

    CommandContext context{handle, [&arguments, &bridge] { return restart_process(arguments, bridge.secret()); }, {}};
    app::Dispatcher dispatcher(app::command_table(), std::move(context), &tickets);
    bridge.set_dispatcher(&dispatcher);

    // The window (when built) opens the same address; without one the
    // address is printed for a browser on this machine.
    std::cout << bridge.launch_url() << std::endl;
    bridge.listen();
  } catch (const std::exception& e) {
    log::error(log::kAppTarget, "{}", e.what());
    return start_failed(e.what());
  }
  log::shutdown();
  return 0;
}

}  // namespace orven::host
