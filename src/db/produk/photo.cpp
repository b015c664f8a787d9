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

#include "app/log.h"
#include "db/master_write.h"
#include "db/produk.h"
#include "db/produk/produk_internal.h"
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
constexpr double kBytesPerMb = 1'048'576.0;

std::string too_large(std::uintmax_t size) {
  return fmt::format("Ukuran gambar maksimal {} MB (file ini {:.1f} MB)", kMaxPhotoBytes / 1'048'576,
                     static_cast<double>(size) / kBytesPerMb);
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

Result<std::string> detect_image_format(const fs::path& path) {
  auto unreadable = [](int error) { return fail("Tidak bisa membaca file gambar: " + os_error_text(error)); };
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return unreadable(errno);
  std::array<unsigned char, 12> head{};
  ssize_t n = 0;
  do {
    n = ::read(fd.get(), head.data(), head.size());
  } while (n < 0 && errno == EINTR);
  if (n < 0) return unreadable(errno);
  auto starts_with = [&](std::initializer_list<unsigned char> sig, std::size_t at = 0) {
    if (static_cast<std::size_t>(n) < at + sig.size()) return false;
    return std::equal(sig.begin(), sig.end(), head.begin() + static_cast<std::ptrdiff_t>(at));
  };
  if (starts_with({0xFF, 0xD8, 0xFF})) return std::string("jpg");
  if (starts_with({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return std::string("png");
  if (n == 12 && starts_with({'R', 'I', 'F', 'F'}) && starts_with({'W', 'E', 'B', 'P'}, 8)) return std::string("webp");
  return fail("Format gambar tidak didukung. Gunakan JPG, PNG, atau WEBP.");
}

Status copy_photo_bounded(const fs::path& source, const fs::path& target, std::uintmax_t max_bytes) {
  auto copy_failed = [](std::error_code ec) { return fail("Gagal menyalin gambar: " + ec.message()); };
  Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return copy_failed(platform::last_os_error());
  // Nameless until complete: the asset protocol never serves half a photo,
  // and a failed copy leaves nothing behind.
  platform::PartialFile out(target);
  if (out.error()) return copy_failed(out.error());

  std::array<char, 64 * 1024> buf;
  std::uintmax_t copied = 0;
  for (;;) {
    ssize_t n = ::read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return copy_failed(platform::last_os_error());
    }
    if (n == 0) break;
    copied += static_cast<std::uintmax_t>(n);
    if (copied > max_bytes) {
      // The file grew after its size was checked; report what it holds now.
      struct stat st {};
      std::uintmax_t size = ::fstat(in.get(), &st) == 0 ? std::max<std::uintmax_t>(copied, st.st_size) : copied;
      return fail(too_large(size));
    }
    if (auto ec = out.write_all(std::string_view(buf.data(), static_cast<std::size_t>(n)))) return copy_failed(ec);
  }
  if (auto ec = out.commit(platform::PartialFile::Mode::Replace)) return copy_failed(ec);
  return ok();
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
                                       const fs::path& source) {
  return db_errors_as_failure([&]() -> Result<std::string> {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(std::optional<std::string> old_name, read_foto(db, id_produk));

    struct stat st {};
    if (::stat(source.c_str(), &st) != 0) return fail("File gambar tidak ditemukan: " + os_error_text(errno));
    if (!S_ISREG(st.st_mode)) return fail("Pilih file gambar yang valid");
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxPhotoBytes)
      return fail(too_large(static_cast<std::uintmax_t>(st.st_size)));
    ORVEN_TRY(std::string ext, detect_image_format(source));

    fs::path folder = product_photo_dir(media_dir);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail(fmt::format("Gagal membuat folder foto {}: {}", path_text(folder), ec.message()));
    std::string name = fmt::format("{}_{}.{}", id_produk, now_millis(), ext);
    fs::path target = folder / name;
    ORVEN_CHECK(copy_photo_bounded(source, target, kMaxPhotoBytes));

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
