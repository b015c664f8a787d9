#include "app/startup.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "app/log.h"

namespace orven::app {
namespace {

constexpr std::string_view kLog = log::kAppTarget;

}  // namespace

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  if (const char* env = std::getenv("ORVEN_DATA_DIR"); env && *env) options.data_dir = std::filesystem::path(env);
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--serve") {
      options.serve = true;
    } else if (arg == "--port") {
      const char* v = value();
      char* end = nullptr;
      long port = v ? std::strtol(v, &end, 10) : 0;
      if (!v || *end != '\0' || port < 1 || port > 65535) return fail("--port membutuhkan nomor port 1..65535");
      options.port = static_cast<int>(port);
    } else if (arg == "--data-dir") {
      const char* v = value();
      if (!v || !*v) return fail("--data-dir membutuhkan sebuah folder");
      options.data_dir = std::filesystem::path(v);
    } else {
      return fail("Argumen tidak dikenal: " + std::string(arg));
    }
  }
  return options;
}

void init_logging(const db::AppHandle& app) {
  log::Config config;
  config.dir = db::get_logs_dir(app);
  log::init(config);
}

Status setup_app(const db::AppHandle& app) {
  log::info(kLog, "Memulai ORVEN POS Offline v{}", ORVEN_VERSION);
  auto db_path = db::init_database(app);
  if (!db_path) {
    log::error(kLog, "Gagal menginisialisasi database: {}", db_path.error());
    return db_path.failure();
  }
  log::info(kLog, "Database siap: {}", db::path_text(*db_path));
  log::info(kLog, "Setup aplikasi selesai");
  return ok();
}

int run_app(int argc, char** argv) {
  auto options = parse_options(argc, argv);
  if (!options) {
    std::cerr << options.error() << "\n";
    return 2;
  }
  db::AppHandle app{options->data_dir};
  try {
    init_logging(app);
    auto started = setup_app(app);
    if (!started) {
      std::cerr << "ORVEN POS Offline gagal dimulai: " << started.error() << "\n";
      return 1;
    }
  } catch (const std::exception& e) {
    std::cerr << "ORVEN POS Offline gagal dimulai: " << e.what() << "\n";
    return 1;
  }
  log::shutdown();
  return 0;
}

}  // namespace orven::app
