// The package writer: the database snapshot, the manifest and the photos
// streamed into one ZIP.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "base/log.h"
#include "db/backup_pack.h"
#include "db/codec/unicode_text.h"
#include "db/codec/zip_archive.h"
#include "db/store/migrations.h"
#include "platform/os_error.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {

namespace fs = std::filesystem;
using platform::os_error_text;

namespace {

constexpr DoorTexts kPackedPhotoTexts = {"Gagal membaca {1}: {0}", "Gagal membaca {1}: {0}",
                                         "Foto lebih dari {} MB (file ini {:.1f} MB)", "Gagal membaca {1}: {0}"};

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

}  // namespace

std::vector<PackPhoto> collect_photos(const fs::path& photo_dir, Road road, const OwnFiles& own) {
  std::vector<PackPhoto> photos;
  std::error_code ec;
  for (fs::directory_iterator it(photo_dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (!is_valid_utf8(name) || !is_safe_photo_name(name)) continue;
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
  std::vector<PackPhoto> photos;
  if (source.with_media) photos = collect_photos(source.photo_dir, source.photo_road, *source.own);
  fs::path file = source.tmp_dir / fmt::format("{}{}.db", kPackTempPrefix, platform::random_uuid_text());
  // Set before the copy starts, so that not even a half-written copy stays.
  PackSnapshot snapshot{file, schema_version, std::move(photos), RemoveAtEnd(file)};
  ORVEN_CHECK(source.snapshot(db, file));
  // Known once the copy is written: a copy no entry can hold fails before the
  // minutes of compressing it.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    return fail(fmt::format("Gagal membaca {}: {}", file.string(), os_error_text(errno)));
  }
  if (static_cast<std::uint64_t>(st.st_size) > kZipMaxEntryBytes) {
    return fail(fmt::format("Gagal menulis paket: {}", os_error_text(EFBIG)));
  }
  return snapshot;
}

Result<PackManifest> write_package_zip(const PackSnapshot& snapshot, const PackSource& source, int out_fd) {
  PackManifest manifest;
  manifest.app_version = source.app_version;
  manifest.schema_version = snapshot.schema_version;
  manifest.media_files = snapshot.photos.size();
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
  for (const PackPhoto& photo : snapshot.photos) {
    ORVEN_CHECK(zip.add_opened(std::string(kPhotoEntryPrefix) + photo.name, photo.size,
                               [&photo, &source] { return open_kept_photo(photo, source.photo_road, *source.own); }));
  }
  ORVEN_CHECK(zip.finish());
  return manifest;
}

Result<PackManifest> write_package_zip(Db& db, const PackSource& source, int out_fd) {
  ORVEN_TRY(PackSnapshot snapshot, take_pack_snapshot(db, source));
  return write_package_zip(snapshot, source, out_fd);
}

}  // namespace orven::db
