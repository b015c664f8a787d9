#pragma once
// The backup package: one ZIP holding the manifest, a consistent copy of
// pos.db and, when asked, the product photos; its writer and its reader,
// which treats every archive as untrusted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/result.h"
#include "db/backup_format.h"
#include "db/codec/parallel_deflate.h"
#include "db/store/database.h"
#include "db/store/front_door.h"
#include "db/store/own_files.h"
#include "platform/own_path.h"

namespace orven::db {

struct PackManifest {
  std::uint32_t format = kPackageFormat;
  std::string app_version;
  std::int64_t schema_version = 0;
  std::string created_at;
  std::uint64_t media_files = 0;
  std::optional<std::string> db_sha256;
};

struct PackPhoto {
  std::string name;
  std::filesystem::path path;
  // As the writer found it through the front door: what it packs is that
  // same file, of that size.
  std::uint64_t size = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

struct UnpackedPackage {
  platform::OwnPath db_path;
  std::vector<PackPhoto> photos;
  PackManifest manifest;
};

// Writes a consistent copy of the database on `db` to `target`, an own path that
// does not exist yet; answers its message on failure.
using SnapshotWriter = std::function<Status(Db& db, const platform::OwnPath& target)>;

// What one package is made of.
struct PackSource {
  std::filesystem::path photo_dir;  // the media folder's "produk"
  bool with_media = false;
  std::string app_version;
  platform::OwnPath tmp_dir;  // private folder for the database snapshot
  SnapshotWriter snapshot;
  DeflateSettings deflate;  // how the database entry is compressed
  // The program's own files as the package began, which no photo is read as,
  // and the front door's road the photos take.
  std::shared_ptr<const OwnFiles> own;
  Road photo_road = Road::PackagePhotos;
};

// Bounds of one archive read; the defaults are the program's.
struct UnpackLimits {
  std::uint64_t entries = kMaxPackageEntries;
  std::uint64_t manifest_bytes = kMaxManifestBytes;
  std::uint64_t database_bytes = kMaxDatabaseBytes;
  std::uint64_t photo_bytes = kMaxPackagePhotoBytes;
  std::uint64_t photos_total_bytes = kMaxPhotosTotalBytes;
};

// Removes a temporary file, or a folder with everything in it, when the scope
// ends unless released; a failure to remove is ignored.
class RemoveAtEnd {
 public:
  enum class What { File, Tree };
  explicit RemoveAtEnd(std::filesystem::path path, What what = What::File) : path_(std::move(path)), what_(what) {}
  RemoveAtEnd(RemoveAtEnd&& other) noexcept : path_(std::exchange(other.path_, {})), what_(other.what_) {}
  RemoveAtEnd(const RemoveAtEnd&) = delete;
  RemoveAtEnd& operator=(const RemoveAtEnd&) = delete;
  ~RemoveAtEnd() {
    if (path_.empty()) return;
    std::error_code ec;
    if (what_ == What::Tree) {
      std::filesystem::remove_all(path_, ec);
    } else {
      std::filesystem::remove(path_, ec);
    }
  }
  void release() { path_.clear(); }

 private:
  std::filesystem::path path_;
  What what_;
};

// The photo name rule, for a bare file name.
bool is_safe_photo_name(std::string_view name);

// The manifest.json text exactly as the writer stores it.
std::string manifest_text(const PackManifest& manifest);
// The manifest read from its bytes; "manifest.json paket tidak valid" when
// they are not one manifest object.
Result<PackManifest> parse_manifest(std::string_view bytes);

// SHA-256 fed piece by piece.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();
  void update(std::string_view bytes);
  // The digest of everything fed, as 64 lower-case hex digits; none when
  // OpenSSL failed. Ends the hash.
  std::optional<std::string> hex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool ok_ = false;
};

// The file's SHA-256 as 64 lower-case hex digits, or "Gagal membaca {path}: {text}".
Result<std::string> file_sha256_hex(const platform::OwnPath& path);

// Photo file names, in byte order.
using PhotoNames = std::set<std::string, std::less<>>;

// The valid photos of `photo_dir` among the `named` ones, in byte order of
// their names, each one passed through the front door on `road` (no link
// followed, the program's own files refused before any read open, nothing
// waited on, the road's bound): one turned away is left out and named in the
// log. Empty when the folder cannot be listed.
std::vector<PackPhoto> collect_photos(const std::filesystem::path& photo_dir, const PhotoNames& named, Road road,
                                      const OwnFiles& own);

// What a package is written from: the copy of the database in
// `source.tmp_dir` (gone when this record ends), its schema version and the
// photos that go with it: those of the folder that a product of the copy
// names, listed once the copy is taken. It is taken while a connection is
// held; the package is then compressed and written with none held.
struct PackSnapshot {
  platform::OwnPath file;
  std::int64_t schema_version = 0;
  std::vector<PackPhoto> photos;
  RemoveAtEnd remove_file;
};

// Takes the snapshot of the live database on `db`; answers it or one message.
Result<PackSnapshot> take_pack_snapshot(Db& db, const PackSource& source);

// Writes the package ZIP of the snapshot into `out_fd`, an empty file open
// for writing; answers the manifest written, or one message. Each photo is
// read once, before the manifest is written, into a private file without a
// name in `source.tmp_dir`: one that went, was replaced or changed since the
// listing, or while it was read, is left out and named in the log, as one
// the door turns away is, and the package goes on without it.
Result<PackManifest> write_package_zip(const PackSnapshot& snapshot, const PackSource& source, int out_fd);

// Both steps on one connection: the package ZIP of the live database on `db`.
Result<PackManifest> write_package_zip(Db& db, const PackSource& source, int out_fd);

// Reads the package ZIP open as `package_fd` (the front door's descriptor,
// or the program's own decrypted copy), checks it and unpacks pos.db (and,
// with `with_photos`, the photos, flat into "media") into `target_dir`, an
// existing empty folder; answers what it unpacked, or one message. It adds
// files inside `target_dir` only and leaves them there on failure (the
// caller removes the folder).
Result<UnpackedPackage> unpack_package_zip(int package_fd, const platform::OwnPath& target_dir, bool with_photos,
                                           const UnpackLimits& limits = {});

}  // namespace orven::db
