// The photos that the online edition kept on its server, brought into the
// media folder from a folder the user downloaded them into.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <string>

#include "db/audit_log.h"
#include "db/codec/unicode_text.h"
#include "db/online_import.h"
#include "db/produk.h"
#include "db/store/connection.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "db/store/photo_folder.h"
#include "db/store/task.h"
#include "db/user.h"
#include "platform/fd.h"
#include "platform/file_entries.h"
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

bool has_photo_extension(std::string_view name) {
  std::string lower = to_lower(name);
  for (std::string_view ext : kPhotoImportExtensions) {
    if (lower.ends_with(ext)) return true;
  }
  return false;
}

// The chosen folder and its "produk" (not through a link), as descriptors.
struct SourceFolders {
  platform::Fd top;
  platform::Fd produk;
};

// Whether anything, a dangling link included, is at the path.
bool something_at(const fs::path& path) {
  struct stat st {};
  return !platform::look_at_entry(path, st);
}

// The photo `name` read whole through the front door from the chosen folder,
// else from its "produk": a regular file within the single photo save's
// bound, never through a link and none of the program's own files. None when
// neither folder holds one (a photo that grew past the bound while read
// counts as none); the failure of a read that broke off.
struct FoundPhoto {
  std::optional<std::string> bytes;
  std::optional<DoorFailure> failure;
};

FoundPhoto find_photo(const SourceFolders& source, const std::string& name, const OwnFiles& own) {
  for (int folder : {source.top.get(), source.produk.get()}) {
    if (folder < 0) continue;
    DoorAnswer answer = pass_door(Road::PhotoImport, own, folder, name);
    if (!answer.file) continue;
    OutsideFile::Whole whole = answer.file->read_whole();
    if (!whole.failure) return {std::move(whole.bytes), std::nullopt};
    if (whole.failure->refusal == DoorRefusal::TooLarge) return {};
    return {std::nullopt, whole.failure};
  }
  return {};
}

// Writes the photo as the new file `target`, which appears only when complete
// and never through a link or over anything put there meanwhile.
std::error_code write_new_photo(std::string_view bytes, const fs::path& target) {
  platform::PartialFile out(target);
  if (out.error()) return out.error();
  if (auto ec = out.write_all(bytes)) return ec;
  return out.commit(platform::PartialFile::Mode::NoClobber);
}

enum class PhotoOutcome { Matched, AlreadyPresent, Missing };

Result<PhotoOutcome> bring_one_photo(const std::string& name, const fs::path& destination, const SourceFolders& source,
                                     const OwnFiles& own) {
  if (name.empty()) return PhotoOutcome::Missing;
  fs::path target = destination / name;
  if (something_at(target)) return PhotoOutcome::AlreadyPresent;
  FoundPhoto found = find_photo(source, name, own);
  if (found.failure) {
    return fail(fmt::format("Gagal menyalin {}: {}", name, platform::os_error_text(found.failure->error)));
  }
  if (!found.bytes) return PhotoOutcome::Missing;
  if (auto ec = write_new_photo(*found.bytes, target))
    return fail(fmt::format("Gagal menyalin {}: {}", name, ec.message()));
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

std::vector<ProductPhoto> list_product_photos(Db& db) {
  std::vector<ProductPhoto> products;
  for (Query q = db.query(kSelectProductPhotos); q.step();) products.push_back({q.int64(0), q.text(1)});
  return products;
}

BroughtPhotos bring_product_photos(const std::vector<ProductPhoto>& products, const fs::path& destination,
                                   const fs::path& source, const OwnFiles& own) {
  BroughtPhotos brought;
  platform::Fd top = look_at_folder(AT_FDCWD, source, true);
  if (top.get() < 0) {
    brought.failure = kPhotoFolderMissing;
    return brought;
  }
  platform::Fd produk = look_at_folder(top.get(), "produk", false);
  SourceFolders folders{std::move(top), std::move(produk)};
  if (auto made = platform::create_private_dirs(destination)) {
    brought.failure = fmt::format("Gagal membuat folder {}: {}", path_text(destination), made.message());
    return brought;
  }
  for (const ProductPhoto& product : products) {
    std::string name = usable_photo_name(product.foto);
    Result<PhotoOutcome> outcome = bring_one_photo(name, destination, folders, own);
    if (!outcome) {
      brought.failure = outcome.error();
      return brought;
    }
    switch (*outcome) {
      case PhotoOutcome::Matched:
        ++brought.report.matched;
        brought.recorded.push_back({product.id, name});
        break;
      case PhotoOutcome::AlreadyPresent:
        ++brought.report.already_present;
        brought.recorded.push_back({product.id, name});
        break;
      case PhotoOutcome::Missing:
        ++brought.report.missing;
        break;
    }
  }
  return brought;
}

void record_product_photos(Db& db, const std::vector<ProductPhoto>& recorded) {
  Transaction tx(db);
  for (const ProductPhoto& photo : recorded) db.query(kSetProductPhoto).bind_all(photo.foto, photo.id).run();
  tx.commit();
}

Result<Json> db_import_foto_produk(const Args& args, const CommandContext& ctx) {
  std::int64_t actor_id = args.i64("actorId");
  fs::path folder = args.path("folder");
  // Who asks, and the photos the products name, on a connection given back
  // before any photo is read: no command waits at the database for a slow
  // folder.
  std::vector<ProductPhoto> products;
  ORVEN_CHECK(db_errors_as_failure([&]() -> Status {
    Db db = open_db_connection(ctx.app);
    ORVEN_CHECK(require_admin(db, actor_id));
    products = list_product_photos(db);
    return ok();
  }));
  BroughtPhotos brought =
      bring_product_photos(products, product_photo_dir(get_media_dir(ctx.app)), folder, OwnFiles(ctx.app));
  // What was brought is recorded, the photos before a failure included.
  return run_task(ctx, {}, [&](Db& db) -> Result<PhotoImportReport> {
    record_product_photos(db, brought.recorded);
    if (brought.failure) return fail(*brought.failure);
    write_audit_log(db, actor_id, "import.foto", "data_produk", 0,
                    Json{{"matched", brought.report.matched}, {"missing", brought.report.missing}});
    return brought.report;
  });
}

}  // namespace orven::db
