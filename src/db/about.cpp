#include "db/about.h"

#include <zip.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "db/connection.h"
#include "db/migrations.h"
#include "db/own_folders.h"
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

// 1980-01-01 00:00:00, the earliest ZIP date: entries carry no time of writing.
constexpr zip_uint16_t kDosTime = 0;
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kDeflateLevel = 6;

bool has_log_extension(const fs::path& file) {
  std::string ext = file.extension().string();  // empty for a name whose only dot leads
  if (ext.size() != 4) return false;
  for (std::size_t i = 1; i < ext.size(); ++i)
    ext[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(ext[i])));
  return ext == ".log";
}

std::optional<std::string> read_whole(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

// A ZIP archive built in memory; the caller writes its bytes out.
class ZipWriter {
 public:
  ZipWriter() {
    zip_error_init(&error_);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error_);
    if (!source_) return;
    zip_source_keep(source_);
    archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error_);
  }
  ~ZipWriter() {
    if (archive_) zip_discard(archive_);
    if (source_) zip_source_free(source_);
    zip_error_fini(&error_);
  }

  Status start_error() const {
    if (archive_) return ok();
    return fail(zip_error_strerror(const_cast<zip_error_t*>(&error_)));
  }

  Status add(const std::string& name, std::string bytes) {
    buffers_.push_back(std::make_unique<std::string>(std::move(bytes)));
    const std::string& data = *buffers_.back();
    zip_source_t* entry = zip_source_buffer(archive_, data.data(), data.size(), 0);
    if (!entry) return fail(zip_strerror(archive_));
    zip_int64_t index = zip_file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(entry);
      return fail(zip_strerror(archive_));
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0 ||
        zip_file_set_dostime(archive_, i, kDosTime, kDosDate, 0) != 0) {
      return fail(zip_strerror(archive_));
    }
    return ok();
  }

  Result<std::string> finish() {
    if (zip_close(archive_) != 0) return fail(zip_strerror(archive_));
    archive_ = nullptr;
    zip_stat_t st;
    if (zip_source_stat(source_, &st) != 0 || zip_source_open(source_) != 0) {
      return fail(zip_error_strerror(zip_source_error(source_)));
    }
    std::string bytes(static_cast<std::size_t>(st.size), '\0');
    zip_int64_t n = zip_source_read(source_, bytes.data(), bytes.size());
    zip_source_close(source_);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size) return fail(zip_error_strerror(zip_source_error(source_)));
    return bytes;
  }

 private:
  zip_error_t error_;
  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  std::vector<std::unique_ptr<std::string>> buffers_;
};

Result<Json> db_get_app_info(const Args& /*args*/, const CommandContext& ctx) {
  Db db = open_db_connection(ctx.app);
  std::int64_t schema = read_schema_version(db);
  return Json{{"nama", kProductName},
              {"versi", kAppVersion},
              {"schema_version", schema},
              {"schema_terbaru", LATEST_SCHEMA_VERSION},
              {"db_path", path_text(get_db_path(ctx.app))},
              {"logs_dir", path_text(get_logs_dir(ctx.app))},
              {"build", "release"}};
}

Result<Json> db_open_logs_dir(const Args& /*args*/, const CommandContext& ctx) {
  fs::path dir = get_logs_dir(ctx.app);
  if (auto ec = platform::create_private_dirs(dir)) return fail("Gagal membuat folder log: " + ec.message());
  ORVEN_CHECK(platform::folder_opener().open(dir));
  return Json();
}

Result<Json> db_export_diagnostics(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  fs::path path = args.file_path("path");
  platform::HandBackFreeMemoryAtEnd hand_back;
  Db db = open_db_connection(ctx.app);
  ORVEN_TRY(std::int64_t count, export_diagnostics(db, actor_id, kAppVersion, get_own_folders(ctx.app), path.string()));
  return Json(count);
}

constexpr CommandRow kCommands[] = {
    // Only the administrator's screens show where the data and logs are.
    {"db_get_app_info", db_get_app_info, Access::Admin},
    {"db_open_logs_dir", db_open_logs_dir, Access::Admin},
    {"db_export_diagnostics", db_export_diagnostics},
};

}  // namespace

std::string diagnostics_info_text(std::string_view version, std::int64_t schema_version, std::string_view created) {
  return fmt::format(
      "{}\n"
      "Versi aplikasi : {}\n"
      "Versi skema DB : v{} (terbaru v{})\n"
      "OS             : {} {}\n"
      "Dibuat         : {}\n",
      kProductName, version, schema_version, LATEST_SCHEMA_VERSION, kOsFamily, kArch, created);
}

Result<std::int64_t> export_diagnostics(Db& db, std::int64_t actor_id, std::string_view version,
                                        const OwnFolders& folders, const std::string& target) {
  ORVEN_CHECK(require_admin(db, actor_id));
  std::int64_t schema = read_schema_version(db);

  auto not_created = [&](std::error_code ec) {
    return fail(fmt::format("Gagal membuat {}: {}", target, ec.message()));
  };
  if (auto ec = check_write_target(target, folders)) return not_created(ec);
  platform::PartialFile file(target);
  if (file.error()) return not_created(file.error());

  ZipWriter zip;
  ORVEN_CHECK(zip.start_error());
  ORVEN_CHECK(zip.add("info.txt", diagnostics_info_text(version, schema, local_now_text())));

  std::int64_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folders.logs_dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    std::error_code type_ec;
    if (!has_log_extension(entry.path()) || !entry.is_regular_file(type_ec)) continue;
    auto bytes = read_whole(entry.path());
    if (!bytes) continue;
    ORVEN_CHECK(zip.add("logs/" + path_text(entry.path().filename()), std::move(*bytes)));
    ++count;
  }

  ORVEN_TRY(std::string archive, zip.finish());
  if (auto ec = file.write_all(archive)) return fail(ec.message());
  if (auto ec = file.commit(platform::PartialFile::Mode::Replace)) return fail(ec.message());
  return count;
}

std::span<const CommandRow> about_commands() { return kCommands; }

}  // namespace orven::db
