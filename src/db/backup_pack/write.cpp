// The package writer: the database snapshot, the manifest and the photos
// streamed into one ZIP.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/log.h"
#include "db/backup_pack.h"
#include "db/codec/unicode_text.h"
#include "db/codec/zip_archive.h"
#include "db/store/migrations.h"
#include "platform/fd.h"
#include "platform/file_entries.h"
#include "platform/os_error.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {

namespace fs = std::filesystem;
using platform::os_error_text;

namespace {

constexpr DoorTexts kPackedPhotoTexts = {"Gagal membaca {1}: {0}", "Gagal membaca {1}: {0}",
                                         "Foto lebih dari {} MB (file ini {:.1f} MB)", "Gagal membaca {1}: {0}"};

constexpr std::size_t kPhotoCopyBlock = 1 << 16;

constexpr std::string_view kNamedPhotos = "SELECT DISTINCT foto FROM data_produk WHERE typeof(foto) = 'text'";

// Opens the photo the listing kept, through the door again: a name that
// now holds another file (a pipe renamed over it, a link) is refused, never
// read in its place.
Result<int> open_kept_photo(const PackPhoto& photo, Road road, const OwnFiles& own) {
  DoorAnswer answer = pass_door(road, own, AT_FDCWD, photo.path);
  if (!answer.file) return fail(door_message(answer.failure, kPackedPhotoTexts, photo.path));
  const struct stat& st = answer.file->stat();
  if (static_cast<std::uint64_t>(st.st_dev) != photo.device || static_cast<std::uint64_t>(st.st_ino) != photo.inode ||
      answer.file->size() != photo.size) {
    return fail(door_message(DoorFailure{DoorRefusal::Moving}, kPackedPhotoTexts, photo.path));
  }
  return answer.file->release();
}

bool same_moment(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Whether nothing was written into the file between the two looks.
bool unchanged(const struct stat& before, const struct stat& after) {
  return before.st_size == after.st_size && same_moment(before.st_mtim, after.st_mtim) &&
         same_moment(before.st_ctim, after.st_ctim);
}

// Appends the photo to `out`: true when it was read whole and unchanged;
// false when it went, changed or could not be read meanwhile (left out and
// named in the log, `out` as it was); a failed write fails the package.
Result<bool> hold_photo(const PackPhoto& photo, const PackSource& source, int out) {
  auto left_out = [&](const DoorFailure& failure) {
    log::warn(kBackupPackLog, "Foto {} tidak dikemas: {}", photo.name,
              door_message(failure, kPackedPhotoTexts, photo.path));
    return false;
  };
  auto write_failed = [](int error) { return fail(fmt::format("Gagal menulis paket: {}", os_error_text(error))); };
  Result<int> opened = open_kept_photo(photo, source.photo_road, *source.own);
  if (!opened) {
    log::warn(kBackupPackLog, "Foto {} tidak dikemas: {}", photo.name, opened.error());
    return false;
  }
  platform::Fd in(*opened);
  const off_t start = ::lseek(out, 0, SEEK_CUR);
  if (start < 0) return write_failed(errno);
  // A photo left out takes back what it wrote.
  auto take_back = [&](const DoorFailure& failure) -> Result<bool> {
    if (::ftruncate(out, start) != 0 || ::lseek(out, start, SEEK_SET) != start) return write_failed(errno);
    return left_out(failure);
  };
  struct stat before {};
  if (::fstat(in.get(), &before) != 0) return left_out(DoorFailure{DoorRefusal::Unreadable, errno});
  std::vector<char> block(kPhotoCopyBlock);
  std::uint64_t copied = 0;
  for (;;) {
    ssize_t n = ::read(in.get(), block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return take_back(DoorFailure{DoorRefusal::Unreadable, errno});
    if (n == 0) break;
    copied += static_cast<std::uint64_t>(n);
    if (copied > photo.size) break;
    for (ssize_t at = 0; at < n;) {
      ssize_t w = ::write(out, block.data() + at, static_cast<std::size_t>(n - at));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return write_failed(errno);
      at += w;
    }
  }
  struct stat after {};
  if (::fstat(in.get(), &after) != 0) return take_back(DoorFailure{DoorRefusal::Unreadable, errno});
  if (copied != photo.size || !unchanged(before, after)) return take_back(DoorFailure{DoorRefusal::Moving});
  return true;
}

// The photos as they were read, once, one after another in a private file
// without a name: the package holds exactly what was read, and a photo that
// went or changed since the listing is left out before the manifest counts
// the photos.
struct HeldPhotos {
  platform::Fd file{-1};
  struct Part {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  std::vector<Part> parts;
};

Result<HeldPhotos> hold_photos(const std::vector<PackPhoto>& photos, const PackSource& source) {
  HeldPhotos held;
  if (photos.empty()) return held;
  if (std::error_code ec = platform::open_unnamed_file(source.tmp_dir, held.file)) {
    return fail(fmt::format("Gagal menulis paket: {}", ec.message()));
  }
  std::uint64_t offset = 0;
  for (const PackPhoto& photo : photos) {
    ORVEN_TRY(bool kept, hold_photo(photo, source, held.file.get()));
    if (!kept) continue;
    held.parts.push_back({photo.name, offset, photo.size});
    offset += photo.size;
  }
  return held;
}

// The photo names the products of the database copy hold: what a package
// carries is the photos of the shop it holds, never a file no product names
// (one left by a save that lost a race, one put there by hand). Fails with
// SQLite's text.
Result<PhotoNames> named_photos(const platform::OwnPath& copy) {
  return db_errors_as_failure([&]() -> Result<PhotoNames> {
    Db db = Db::open_read_only(copy);
    PhotoNames named;
    for (Query q = db.query(kNamedPhotos); q.step();) named.insert(q.text(0));
    return named;
  });
}

}  // namespace

std::vector<PackPhoto> collect_photos(const fs::path& photo_dir, const PhotoNames& named, Road road,
                                      const OwnFiles& own) {
  std::vector<PackPhoto> photos;
  std::error_code ec;
  for (fs::directory_iterator it(photo_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!named.contains(name) || !is_valid_utf8(name) || !is_safe_photo_name(name)) continue;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    DoorAnswer answer = pass_door(road, own, AT_FDCWD, it->path());
    if (!answer.file) {
      log::warn(kBackupPackLog, "Foto {} tidak dikemas: {}", name,
                door_message(answer.failure, kPackedPhotoTexts, it->path()));
      continue;
    }
    const struct stat& st = answer.file->stat();
    photos.push_back({std::move(name), it->path(), answer.file->size(), static_cast<std::uint64_t>(st.st_dev),
                      static_cast<std::uint64_t>(st.st_ino)});
  }
  std::sort(photos.begin(), photos.end(), [](const PackPhoto& a, const PackPhoto& b) { return a.name < b.name; });
  return photos;
}

Result<PackSnapshot> take_pack_snapshot(Db& db, const PackSource& source) {
  ORVEN_TRY(std::int64_t schema_version,
            db_errors_as_failure([&]() -> Result<std::int64_t> { return read_schema_version(db); }));
  platform::OwnPath file = source.tmp_dir / fmt::format("{}{}.db", kPackTempPrefix, platform::random_uuid_text());
  // Set before the copy starts, so that not even a half-written copy stays.
  PackSnapshot snapshot{file, schema_version, {}, RemoveAtEnd(file)};
  ORVEN_CHECK(source.snapshot(db, file));
  if (source.with_media) {
    ORVEN_TRY(PhotoNames named, named_photos(file));
    snapshot.photos = collect_photos(source.photo_dir, named, source.photo_road, *source.own);
  }
  // Known once the copy is written: a copy no entry can hold fails before the
  // minutes of compressing it.
  struct stat st {};
  if (std::error_code ec = platform::look_at_file(file.path(), st)) {
    return fail(fmt::format("Gagal membaca {}: {}", file.string(), ec.message()));
  }
  if (static_cast<std::uint64_t>(st.st_size) > kZipMaxEntryBytes) {
    return fail(fmt::format("Gagal menulis paket: {}", os_error_text(EFBIG)));
  }
  return snapshot;
}

Result<PackManifest> write_package_zip(const PackSnapshot& snapshot, const PackSource& source, int out_fd) {
  ORVEN_TRY(HeldPhotos photos, hold_photos(snapshot.photos, source));
  PackManifest manifest;
  manifest.app_version = source.app_version;
  manifest.schema_version = snapshot.schema_version;
  manifest.media_files = photos.parts.size();
  manifest.created_at = local_now_text();
  // The entry is deflated on several threads into an unnamed scratch file
  // (nothing is left behind, not even by a kill), reading the copy once for
  // its checksum as well; the ZIP writer then copies the stream as it is.
  platform::PartialFile deflated(source.tmp_dir /
                                 fmt::format("{}{}.deflate", kPackTempPrefix, platform::random_uuid_text()));
  if (deflated.error()) return fail(fmt::format("Gagal menulis paket: {}", deflated.error().message()));
  Sha256 hash;
  ORVEN_TRY(DeflatedData db_entry, deflate_file_in_blocks(snapshot.file, deflated.fd(), source.deflate,
                                                          [&](std::string_view bytes) { hash.update(bytes); }));
  manifest.db_sha256 = hash.hex();
  if (!manifest.db_sha256) {
    return fail(fmt::format("Gagal membaca {}: {}", snapshot.file.string(), os_error_text(ENOMEM)));
  }

  ZipWriter zip(out_fd);
  ORVEN_CHECK(zip.start_error());
  ORVEN_CHECK(zip.add_bytes(std::string(kManifestEntry), manifest_text(manifest)));
  ORVEN_CHECK(zip.add_deflated(std::string(kDatabaseEntry), deflated.fd(), db_entry));
  for (const HeldPhotos::Part& part : photos.parts) {
    ORVEN_CHECK(zip.add_part(std::string(kPhotoEntryPrefix) + part.name, photos.file.get(), part.offset, part.size));
  }
  ORVEN_CHECK(zip.finish());
  return manifest;
}

Result<PackManifest> write_package_zip(Db& db, const PackSource& source, int out_fd) {
  ORVEN_TRY(PackSnapshot snapshot, take_pack_snapshot(db, source));
  return write_package_zip(snapshot, source, out_fd);
}

}  // namespace orven::db
