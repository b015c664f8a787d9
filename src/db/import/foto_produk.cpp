// The photos that the online edition kept on its server, brought into the
// media folder from a folder the user downloaded them into.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <string>

#include "db/codec/unicode_text.h"
#include "db/import.h"
#include "db/master_write.h"
#include "db/produk.h"
#include "db/store/connection.h"
#include "db/store/own_files.h"
#include "db/store/photo_folder.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPhotoFolderMissing = "Folder gambar tidak ditemukan";
constexpr std::string_view kSelectProductPhotos =
    "SELECT id_produk, foto FROM data_produk WHERE foto IS NOT NULL AND TRIM(foto) != ''";
constexpr std::string_view kSetProductPhoto = "UPDATE data_produk SET foto = ?1 WHERE id_produk = ?2";
constexpr std::array<std::string_view, 4> kPhotoImportExtensions = {".jpg", ".jpeg", ".png", ".webp"};

struct ProductPhoto {
  std::int64_t id = 0;
  std::string foto;
};

bool has_photo_extension(std::string_view name) {
  std::string lower = to_lower(name);
  for (std::string_view ext : kPhotoImportExtensions) {
    if (lower.ends_with(ext)) return true;
  }
  return false;
}

// The photo `name` of the folder open as `folder` (a descriptor, or -1 for
// none), opened without following a link: its descriptor when it is a
// regular file of at most kMaxPhotoBytes (the single photo save's bound)
// and none of the program's own files, else -1. A pipe put under the name is
// not waited on.
int open_source_photo(int folder, const std::string& name, const OwnFiles& own) {
  if (folder < 0) return -1;
  // Looked at before the open: a plain descriptor of pos.db, closed, would
  // drop the database's locks.
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) || own.contains(st)) {
    return -1;
  }
  platform::Fd fd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.get() < 0) return -1;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxPhotoBytes) return -1;
  return fd.release();
}

// The chosen folder and its "produk" (not through a link), as descriptors.
struct SourceFolders {
  platform::Fd top;
  platform::Fd produk;
};

// Whether anything, a dangling link included, is at the path.
bool something_at(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// How a copy ended: an error, or a source that grew past kMaxPhotoBytes
// while it was read (nothing written then).
struct PhotoCopy {
  std::error_code error;
  bool past_bound = false;
};

// Copies the open source into a new file `target`, which appears only when
// complete and never through a link or over anything put there meanwhile.
PhotoCopy copy_photo(int from, const fs::path& target) {
  platform::PartialFile out(target);
  if (out.error()) return {out.error()};
  std::array<char, 1 << 16> block{};
  std::uintmax_t copied = 0;
  for (;;) {
    ssize_t n = ::read(from, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {platform::last_os_error()};
    if (n == 0) break;
    copied += static_cast<std::uintmax_t>(n);
    if (copied > kMaxPhotoBytes) return {{}, true};
    if (auto ec = out.write_all(std::string_view(block.data(), static_cast<std::size_t>(n)))) return {ec};
  }
  return {out.commit(platform::PartialFile::Mode::NoClobber)};
}

enum class PhotoOutcome { Matched, AlreadyPresent, Missing };

Result<PhotoOutcome> import_one_photo(Db& db, const ProductPhoto& product, const fs::path& destination,
                                      const SourceFolders& source, const OwnFiles& own) {
  std::string name = usable_photo_name(product.foto);
  if (name.empty()) return PhotoOutcome::Missing;
  auto record = [&] { db.query(kSetProductPhoto).bind_all(name, product.id).run(); };
  fs::path target = destination / name;
  if (something_at(target)) {
    record();
    return PhotoOutcome::AlreadyPresent;
  }
  int found = open_source_photo(source.top.get(), name, own);
  if (found < 0) found = open_source_photo(source.produk.get(), name, own);
  if (found < 0) return PhotoOutcome::Missing;
  platform::Fd from(found);
  PhotoCopy copy = copy_photo(from.get(), target);
  if (copy.past_bound) return PhotoOutcome::Missing;
  if (copy.error) return fail(fmt::format("Gagal menyalin {}: {}", name, copy.error.message()));
  record();
  return PhotoOutcome::Matched;
}

}  // namespace

void to_json(Json& j, const PhotoImportReport& report) {
  j = Json{{"matched", report.matched}, {"already_present", report.already_present}, {"missing", report.missing}};
}

std::string usable_photo_name(std::string_view foto) {
  std::size_t slash = foto.find_last_of("/\\");
  std::string_view name = trim_white_space(slash == std::string_view::npos ? foto : foto.substr(slash + 1));
  // A control character (NUL included) has no place in a file name that
  // came from another system; such a photo is treated as absent.
  if (name.empty() || contains_nul(name) || contains_control(name)) return {};
  if (!has_photo_extension(name) || name.find("..") != std::string_view::npos) return {};
  return std::string(name);
}

Result<PhotoImportReport> import_product_photos(Db& db, const fs::path& destination, const fs::path& source,
                                                const OwnFiles& own) {
  platform::Fd top(::open(source.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (top.get() < 0) return fail(kPhotoFolderMissing);
  platform::Fd produk(::openat(top.get(), "produk", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  SourceFolders folders{std::move(top), std::move(produk)};
  if (auto made = platform::create_private_dirs(destination)) {
    return fail(fmt::format("Gagal membuat folder {}: {}", path_text(destination), made.message()));
  }
  return db_errors_as_failure([&]() -> Result<PhotoImportReport> {
    std::vector<ProductPhoto> products;
    for (Query q = db.query(kSelectProductPhotos); q.step();) products.push_back({q.int64(0), q.text(1)});
    PhotoImportReport report;
    for (const ProductPhoto& product : products) {
      ORVEN_TRY(PhotoOutcome outcome, import_one_photo(db, product, destination, folders, own));
      switch (outcome) {
        case PhotoOutcome::Matched:
          ++report.matched;
          break;
        case PhotoOutcome::AlreadyPresent:
          ++report.already_present;
          break;
        case PhotoOutcome::Missing:
          ++report.missing;
          break;
      }
    }
    return report;
  });
}

Result<Json> db_import_foto_produk(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  fs::path folder = args.path("folder");
  return run_db_task(ctx, [&](Db& db) -> Result<PhotoImportReport> {
    ORVEN_CHECK(require_admin(db, actor_id));
    ORVEN_TRY(PhotoImportReport report,
              import_product_photos(db, product_photo_dir(get_media_dir(ctx.app)), folder, OwnFiles(ctx.app)));
    write_audit_log(db, actor_id, "import.foto", "data_produk", 0,
                    Json{{"matched", report.matched}, {"missing", report.missing}});
    return report;
  });
}

}  // namespace orven::db
