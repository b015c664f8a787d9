// Product photos: one image per product, copied into media/produk under a name
// the program makes, its type decided by the file's first bytes.

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "base/log.h"
#include "db/audit_log.h"
#include "db/produk.h"
#include "db/produk/produk_internal.h"
#include "db/store/front_door.h"
#include "db/store/photo_folder.h"
#include "db/user.h"
#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using platform::Fd;
using platform::os_error_text;

constexpr std::string_view kSelectFoto = "SELECT foto FROM data_produk WHERE id_produk = ?1";
constexpr std::string_view kSetFoto =
    "UPDATE data_produk SET foto = ?1, updated_at = datetime('now','localtime') WHERE id_produk = ?2";
constexpr std::string_view kClearFoto =
    "UPDATE data_produk SET foto = NULL, updated_at = datetime('now','localtime') WHERE id_produk = ?1";

constexpr DoorTexts kPhotoTexts = {"File gambar tidak ditemukan: {}", "Pilih file gambar yang valid",
                                   "Ukuran gambar maksimal {} MB (file ini {:.1f} MB)",
                                   "Tidak bisa membaca file gambar: {}"};

// Writes the photo's bytes as `target`, which appears only when complete: the
// asset protocol never serves half a photo, and a failed write leaves
// nothing behind.
Status write_photo(std::string_view bytes, const fs::path& target) {
  auto copy_failed = [](std::error_code ec) { return fail("Gagal menyalin gambar: " + ec.message()); };
  platform::PartialFile out(target);
  if (out.error()) return copy_failed(out.error());
  if (auto ec = out.write_all(bytes)) return copy_failed(ec);
  if (auto ec = out.commit(platform::PartialFile::Mode::Replace)) return copy_failed(ec);
  return ok();
}

// The row's photo name; none for NULL, or "Produk tidak ditemukan".
Result<std::optional<std::string>> read_foto(Db& db, std::int64_t id_produk) {
  auto q = db.query(kSelectFoto);
  q.bind_all(id_produk);
  if (!q.step()) return fail(kProdukNotFound);
  return q.opt_text(0);
}

std::int64_t now_millis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace

Result<std::string> read_product_photo(const OwnFiles& own, const fs::path& source) {
  return read_outside_file(Road::ProductPhoto, own, source, kPhotoTexts);
}

void remove_product_photo_file(const fs::path& media_dir, std::string_view name) {
  // Names brought in by the database import are not trusted to stay inside the folder.
  if (name.empty() || name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos ||
      name.find("..") != std::string_view::npos) {
    return;
  }
  fs::path path = product_photo_dir(media_dir) / fs::path(std::string(name));
  std::error_code ec;
  if (!fs::exists(path, ec)) return;
  if (!fs::remove(path, ec) && ec)
    log::warn(kProdukLog, "Gagal menghapus foto lama {}: {}", path_text(path), ec.message());
}

Result<std::string> save_product_photo(Db& db, const fs::path& media_dir, std::int64_t actor_id, std::int64_t id_produk,
                                       const Result<std::string>& image) {
  return db_errors_as_failure([&]() -> Result<std::string> {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::optional<std::string> old_name, read_foto(db, id_produk));
    if (!image) return image.failure();
    ORVEN_TRY(std::string ext, detect_image_format(*image));

    fs::path folder = product_photo_dir(media_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("Gagal membuat folder foto {}: {}", path_text(folder), ec.message()));
    std::string name = fmt::format("{}_{}.{}", id_produk, now_millis(), ext);
    fs::path target = folder / name;
    ORVEN_CHECK(write_photo(*image, target));

    try {
      db.query(kSetFoto).bind_all(name, id_produk).run();
    } catch (const DbError&) {
      fs::remove(target, ec);
      throw;
    }
    if (old_name && *old_name != name) remove_product_photo_file(media_dir, *old_name);
    write_audit_log(db, actor_id, "produk.foto", "data_produk", id_produk, Json{{"file", name}});
    return name;
  });
}

Status delete_product_photo(Db& db, const fs::path& media_dir, std::int64_t actor_id, std::int64_t id_produk) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::optional<std::string> old_name, read_foto(db, id_produk));
    db.query(kClearFoto).bind_all(id_produk).run();
    if (old_name) remove_product_photo_file(media_dir, *old_name);
    write_audit_log(db, actor_id, "produk.foto_hapus", "data_produk", id_produk, Json::object());
    return ok();
  });
}

}  // namespace orven::db
