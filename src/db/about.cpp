/*
 * Answers the bridge commands about the installation: version and schema, data folders, metadata,
 * the product count and the diagnostics archive. Handlers that take arguments decode them first,
 * and those needing the database work inside run_task, whose lambda receives the Db.
 * kAboutCommands ties command names to handlers and their access, and about_commands hands that
 * table out. The archive export is the longest path: it checks the actor and the target, writes a
 * zip into a partial file, and commits it last.
 */
#include "db/about.h"

#include <memory>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "db/codec/zip_archive.h"
#include "db/store/connection.h"
#include "db/store/metadata.h"
#include "db/store/migrations.h"
#include "db/store/own_files.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/memory.h"
#include "platform/open_folder.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

#if defined(_WIN32)
constexpr const char* kOsFamily = "windows";
#elif defined(__APPLE__)
constexpr const char* kOsFamily = "macos";
#else
constexpr const char* kOsFamily = "linux";
#endif

#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

constexpr const char* kCountAllProducts = "SELECT COUNT(*) FROM data_produk";

// The extension keeps its dot, so a match has exactly four characters and lowercasing starts at
// index 1: app.LOG gives .LOG, then .log, while app.log.1 gives .1 and is refused.
bool has_log_extension(const fs::path& file) {
  std::string ext = file.extension().string();  // empty for a name whose only dot leads
  if (ext.size() != 4) return false;
  for (std::size_t i = 1; i < ext.size(); ++i)
    ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
  return ext == ".log";
}

// None when the read fails, which lets the export skip that one file and go on.
std::optional<std::string> read_whole(const platform::OwnPath& file) {
  std::string bytes;
  if (platform::read_own_file(file, bytes)) return std::nullopt;
  return bytes;
}

Result<Json> db_get_app_info(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) -> Result<Json> {
    std::int64_t schema = read_schema_version(db);
    return Json{{"nama", kProductName},
                {"versi", kAppVersion},
                {"schema_version", schema},
                {"schema_terbaru", LATEST_SCHEMA_VERSION},
                {"db_path", path_text(get_db_path(ctx.app))},
                {"logs_dir", path_text(get_logs_dir(ctx.app))},
                {"build", "release"}};
  });
}

Result<Json> db_open_logs_dir(const Args& /*args*/, const CommandContext& ctx) {
  fs::path dir = get_logs_dir(ctx.app);
  // Made first so that the opener has a folder to show; unlike in open_data_folder, a failure here
  // ends the command.
  if (auto ec = platform::create_private_dirs(dir)) return fail("Gagal membuat folder log: " + ec.message());
  ORVEN_CHECK(platform::folder_opener().open(dir));
  return Json();
}

Result<Json> db_export_diagnostics(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  fs::path path = args.file_path("path");
  // Declared before the task so that its destructor runs after run_task has returned and the
  // export's own buffers are gone.
  platform::HandBackFreeMemoryAtEnd hand_back;
  return run_task(ctx, kBareTextTask,
                  [&](Db& db) { return export_diagnostics(db, actor_id, kAppVersion, ctx.app, path.string()); });
}

Result<Json> db_get_data_paths(const Args& /*args*/, const CommandContext& ctx) {
  return Json{{"db_path", path_text(get_db_path(ctx.app))},
              {"backup_dir", path_text(get_backup_dir(ctx.app))},
              {"media_dir", path_text(get_media_dir(ctx.app))},
              {"logs_dir", path_text(get_logs_dir(ctx.app))}};
}

// The folders the backup screen can show, by the names the page sends.
std::optional<fs::path> data_folder(std::string_view which, const AppHandle& app) {
  if (which == "data") return get_db_path(app).path().parent_path();
  if (which == "logs") return get_logs_dir(app);
  if (which == "media") return get_media_dir(app);
  if (which == "backup") return get_backup_dir(app);
  return std::nullopt;
}

Result<Json> open_data_folder(const Args& args, const CommandContext& ctx) {
  std::string which = args.text("which");
  // The match is exact: a name data_folder does not list, such as an empty text or Data with a
  // capital, is refused before a folder is created or opened.
  auto folder = data_folder(which, ctx.app);
  if (!folder) return fail("Folder tidak dikenal");
  platform::create_private_dirs(*folder);  // a folder that cannot be made is still handed to the file manager
  if (auto opened = platform::folder_opener().open(*folder); !opened) {
    return fail(fmt::format("Gagal membuka folder {}: {}", path_text(*folder), opened.error()));
  }
  return Json();
}

Result<Json> db_get_metadata(const Args& args, const CommandContext& ctx) {
  std::string key = args.text("key");
  return run_task(ctx, kBareTextTask, [&](Db& db) {
    std::optional<std::string> value = read_metadata_text(db, key);
    return value ? Json(*value) : Json();
  });
}

Result<Json> db_set_metadata(const Args& args, const CommandContext& ctx) {
  std::string key = args.text("key");
  std::string value = args.text("value");
  return run_task(ctx, kBareTextTask, [&](Db& db) {
    write_metadata(db, key, value);
    return ok();
  });
}

Result<Json> db_count_products(const Args& /*args*/, const CommandContext& ctx) {
  return run_task(ctx, kBareTextTask, [&](Db& db) {
    auto q = db.query(kCountAllProducts);
    // COUNT without GROUP BY yields exactly one row, holding 0 for an empty table, so the step's
    // result needs no test.
    q.step();
    return Json(q.int64(0));
  });
}

constexpr CommandRow kAboutCommands[] = {
    // Only the administrator's screens show where the data and logs are.
    reading({"db_get_app_info", db_get_app_info, Access::Admin}),
    {"db_open_logs_dir", db_open_logs_dir, Access::Admin},
    reading({"db_export_diagnostics", db_export_diagnostics}),
    reading({"db_get_data_paths", db_get_data_paths}),
    // The folder holding pos.db is the administrator's business.
    {"open_data_folder", open_data_folder, Access::Admin},
    // The metadata keys hold folder and key-derivation settings of the
    // backups: only an Admin may read or change them through the bridge.
    reading({"db_get_metadata", db_get_metadata, Access::Admin}),
    {"db_set_metadata", db_set_metadata, Access::Admin},
    reading({"db_count_products", db_count_products}),
};

}  // namespace

// For schema 7 with 9 as the latest, the schema line reads v7 (terbaru v9), so a reader sees both
// at once.
std::string diagnostics_info_text(std::string_view version, std::int64_t schema_version, std::string_view created) {
  return fmt::format(
      "{}\n"
      "Versi aplikasi : {}\n"
      "Versi skema DB : v{} (terbaru v{})\n"
      "OS             : {} {}\n"
      "Dibuat         : {}\n",
      kProductName, version, schema_version, LATEST_SCHEMA_VERSION, kOsFamily, kArch, created);
}

Result<std::int64_t> export_diagnostics(Db& db, std::int64_t actor_id, std::string_view version, const AppHandle& app,
                                        const std::string& target) {
  const OwnFolders folders = get_own_folders(app);
  const platform::OwnPath logs_dir = get_logs_dir(app);
  // The command row sets no Admin access for this export, so the role is enforced here, before the
  // target is looked at or created.
  ORVEN_CHECK(require_admin(db, actor_id));
  std::int64_t schema = read_schema_version(db);

  auto not_created = [&](std::error_code ec) {
    return fail(fmt::format("Gagal membuat {}: {}", target, ec.message()));
  };
  // Has to come before PartialFile is constructed, so that a refused target leaves nothing
  // written.
  if (auto ec = check_write_target(target, folders)) return not_created(ec);
  platform::PartialFile file(target);
  if (file.error()) return not_created(file.error());

  ZipWriter zip(file.fd());
  ORVEN_CHECK(zip.start_error());
  ORVEN_CHECK(zip.add_bytes("info.txt", diagnostics_info_text(version, schema, local_now_text())));

  std::int64_t count = 0;
  std::error_code ec;
  // With an error code the iterator does not throw: a missing log folder ends the loop at once,
  // and the archive then holds info.txt alone with a count of 0.
  for (fs::directory_iterator it(logs_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    // An entry whose type cannot be read counts as not regular and is skipped; type_ec is separate
    // from ec so that this does not end the loop.
    if (!has_log_extension(entry.path()) || !entry.is_regular_file(type_ec)) continue;
    auto bytes = read_whole(logs_dir / entry.path().filename().string());
    if (!bytes) continue;
    ORVEN_CHECK(zip.add_bytes("logs/" + path_text(entry.path().filename()), std::move(*bytes)));
    // Counts the log files that reached the archive; info.txt and logs that could not be read are
    // left out.
    ++count;
  }

  // The zip must be complete before the commit puts the file in place. A failure further up
  // returns without reaching the commit, so the target does not receive half an archive.
  ORVEN_CHECK(zip.finish());
  if (auto ec = file.commit(platform::PartialFile::Mode::Replace)) return fail(ec.message());
  return count;
}

std::span<const CommandRow> about_commands() { return kAboutCommands; }

}  // namespace orven::db
