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
#include <functional>
#include <optional>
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
constexpr std::string_view kFotoNamed = "SELECT 1 FROM data_produk WHERE foto = ?1 LIMIT 1";
// One statement for a new name and for none (NULL).
constexpr std::string_view kSetFoto =
    "UPDATE data_produk SET foto = ?1, updated_at = datetime('now','localtime') WHERE id_produk = ?2";

constexpr DoorTexts kPhotoTexts = {"File gambar tidak ditemukan: {}", "Pilih file gambar yang valid",
                                   "Ukuran gambar maksimal {} MB (file ini {:.1f} MB)",
                                   "Tidak bisa membaca file gambar: {}"};

// Writes the photo's bytes under the first free name of `names` in the
// photo folder, which appears only when complete (the asset protocol never
// serves half a photo, and a failed write leaves nothing behind) and never
// replaces a file: two saves in one millisecond each keep their own, which
// only its own row names. Answers the name.
Result<std::string> write_photo(std::string_view bytes, const fs::path& folder,
                                const std::function<std::string(int counter)>& names) {
  auto copy_failed = [](std::error_code ec) { return fail("Gagal menyalin gambar: " + ec.message()); };
  platform::PartialFile out(folder / names(0));
  if (out.error()) return copy_failed(out.error());
  if (auto ec = out.write_all(bytes)) return copy_failed(ec);
  int counter = 0;
  if (auto ec = out.commit_new_name([&]() -> std::optional<std::string> { return names(counter++); }))
    return copy_failed(ec);
  return out.placed().filename().string();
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

// Names `name` (none: no photo) in the product's row and answers the name
// it replaced when no product names that any longer, both in one write
// transaction: two changes of one product's photo at the same moment each
// replace what the other left, never the same older name, so each removes
// the file it replaced once committed, and no file is left that no product
// names. Fails with "Produk tidak ditemukan" when the product is gone;
// throws DbError.
Result<std::optional<std::string>> replace_foto(Db& db, std::int64_t id_produk,
                                                const std::optional<std::string>& name) {
  Transaction txn(db, Transaction::Mode::Immediate);
  ORVEN_TRY(std::optional<std::string> replaced, read_foto(db, id_produk));
  db.query(kSetFoto).bind_all(name, id_produk).run();
  std::optional<std::string> unnamed = photo_no_longer_named(db, replaced);
  txn.commit();
  return unnamed;
}

}  // namespace

Result<std::string> read_product_photo(const OwnFiles& own, const fs::path& source) {
  return read_outside_file(Road::ProductPhoto, own, source, kPhotoTexts);
}

std::optional<std::string> photo_no_longer_named(Db& db, const std::optional<std::string>& name) {
  if (!name || db.query(kFotoNamed).bind_all(*name).step()) return std::nullopt;
  return name;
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
    // A product that is not there is told before the image's verdict.
    ORVEN_CHECK(read_foto(db, id_produk));
    if (!image) return image.failure();
    ORVEN_TRY(std::string ext, detect_image_format(*image));

    fs::path folder = product_photo_dir(media_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("Gagal membuat folder foto {}: {}", path_text(folder), ec.message()));
    const std::int64_t millis = now_millis();
    ORVEN_TRY(std::string name, write_photo(*image, folder, [&](int counter) {
                return fmt::format("{}_{}.{}", id_produk, millis + counter, ext);
              }));

    // The file is written before the row names it; a row not written takes
    // its file away again.
    Result<std::optional<std::string>> unnamed = fail("");
    try {
      unnamed = replace_foto(db, id_produk, name);
    } catch (const DbError&) {
      fs::remove(folder / name, ec);
      throw;
    }
    if (!unnamed) {
      fs::remove(folder / name, ec);
      return unnamed.failure();
    }
    if (*unnamed) remove_product_photo_file(media_dir, **unnamed);
    write_audit_log(db, actor_id, "produk.foto", "data_produk", id_produk, Json{{"file", name}});
    return name;
  });
}

Status delete_product_photo(Db& db, const fs::path& media_dir, std::int64_t actor_id, std::int64_t id_produk) {
  return db_errors_as_failure([&]() -> Status {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::optional<std::string> unnamed, replace_foto(db, id_produk, std::nullopt));
    if (unnamed) remove_product_photo_file(media_dir, *unnamed);
    write_audit_log(db, actor_id, "produk.foto_hapus", "data_produk", id_produk, Json::object());
    return ok();
  });
}

}  // namespace orven::db
