#pragma once
// A migrated pos.db with a photo folder, a private temporary folder and an
// output folder, and the snapshot writer the package modules are given.

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db/backup_pack.h"
#include "db/snapshot.h"
#include "test_support/own_path.h"
#include "test_support/temp_dir.h"
#include "test_support/test_db.h"

namespace orven::test {

inline Status scratch_snapshot(db::Db& db, const platform::OwnPath& target) {
  return db::copy_database_to_scratch_file(db, target);
}

// The names in `dir` that a package operation leaves behind it.
inline std::vector<std::string> leftovers(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("orven-")) names.push_back(name);
  }
  return names;
}

// The package reader on the file at `zip`, open as the front door hands a
// package over.
inline Result<db::UnpackedPackage> unpack_file(const std::filesystem::path& zip, const std::filesystem::path& target,
                                               bool photos, const db::UnpackLimits& limits = {}) {
  int fd = ::open(zip.c_str(), O_RDONLY | O_CLOEXEC);
  Result<db::UnpackedPackage> unpacked = db::unpack_package_zip(fd, test::own_path(target), photos, limits);
  if (fd >= 0) ::close(fd);
  return unpacked;
}

class PackageFixture {
 public:
  PackageFixture() {
    std::filesystem::create_directories(photo_dir());
    std::filesystem::create_directories(tmp_dir());
    std::filesystem::create_directories(out_dir());
  }
  db::Db& db() { return test_db_.db(); }
  // Another connection to the same file, for a writer that takes one over.
  db::Db connection() const { return db::Db::open(test::own_path(test_db_.file())); }
  std::filesystem::path photo_dir() const { return dir_ / "media" / "produk"; }
  std::filesystem::path tmp_dir() const { return dir_ / "tmp"; }
  std::filesystem::path out_dir() const { return dir_ / "out"; }
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // The program's own files of a data folder beside the photos.
  std::shared_ptr<const db::OwnFiles> own_files() const {
    return std::make_shared<const db::OwnFiles>(AppHandle{dir_ / "data"});
  }

  db::PackSource source(bool with_media) const {
    return db::PackSource{photo_dir(),      with_media, "0.10.5",   test::own_path(tmp_dir()),
                          scratch_snapshot, {},         own_files()};
  }

  // Writes a package ZIP to `file`.
  Result<db::PackManifest> write_zip(const std::filesystem::path& file, bool with_media,
                                     db::SnapshotWriter snapshot = scratch_snapshot) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    db::PackSource src = source(with_media);
    src.snapshot = std::move(snapshot);
    auto manifest = db::write_package_zip(db(), src, fd);
    ::close(fd);
    return manifest;
  }

 private:
  TestDb test_db_;
  TempDir dir_;
};

}  // namespace orven::test
