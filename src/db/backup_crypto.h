#pragma once
// The file layer of backup packages: a package written under its backup name,
// plain or sealed with a password in the encrypted container, and any package
// opened again into a fresh private temporary folder.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/result.h"
#include "db/backup_format.h"
#include "db/backup_format/backup_name.h"
#include "db/backup_pack.h"
#include "db/store/database.h"
#include "db/store/front_door.h"

namespace orven::db {

struct ContainerHeader {
  std::array<std::uint8_t, kSaltSize> salt{};
  std::array<std::uint8_t, kNoncePrefixSize> nonce_prefix{};
  std::uint32_t kdf_iterations = 0;
  std::uint32_t chunk_size = 0;
};

using ContainerHeaderBytes = std::array<std::uint8_t, kContainerHeaderSize>;

// The 42 header bytes of version 1 and key method 1.
ContainerHeaderBytes container_header_bytes(const ContainerHeader& header);

// Checks magic, version, key method and ranges, in that order; answers the
// header or the message of the first test that fails.
Result<ContainerHeader> parse_container_header(std::span<const std::uint8_t, kContainerHeaderSize> bytes);

// Encrypts everything `source_fd` holds from offset 0 into `target_fd` as a
// container: the header, then one record per chunk of `header.chunk_size`.
Status encrypt_container(int source_fd, int target_fd, const std::string& password, const ContainerHeader& header);

// Decrypts the container `source_fd` (read from offset 0) into `target_fd`;
// no plaintext of a record is written before its tag has been verified.
Status decrypt_container(int source_fd, int target_fd, const std::string& password);

struct PackOptions {
  std::optional<std::string> password;  // absent: a plain package
  std::uint32_t kdf_iterations = 0;
  bool with_media = false;
};

struct OpenedPackage {
  platform::OwnPath temp_dir;
  UnpackedPackage package;
};

// What the package writer takes from the backup services around it.
struct PackageServices {
  platform::OwnPath tmp_dir;  // the data folder's private "tmp"
  SnapshotWriter snapshot;
  // Stores the package's created_at as the time of the last backup, on a
  // connection of its own.
  std::function<Status(const std::string& created_at)> record_backup_time;
  // The program's own files, which no photo is read as, and the photos' road.
  std::shared_ptr<const OwnFiles> own;
  Road photo_road = Road::PackagePhotos;
};

// Writes one package into the folder `name` was taken for, under the name it
// gives ("{prefix}{stamp}.orvenbak", or with "-1", "-2", ... as BackupName
// counts), mode 0600, put in place only when complete and never over an
// existing file; records the backup time. Answers the package's path, or one
// message with no package left behind (a failure to record the time leaves
// it in place). It takes over `db` and gives it back once the database is
// copied into `services.tmp_dir`: the package is compressed, sealed and
// written with no connection held.
Result<std::filesystem::path> write_backup_package(Db db, const std::filesystem::path& photo_dir, BackupName& name,
                                                   const std::string& app_version, const PackOptions& options,
                                                   const PackageServices& services);

// Opens the package at `path` through the front door on `road` (decrypting
// it with `password` when it is a container) into a fresh folder
// "orven-unpack-{uuid}" of `tmp_dir`; answers it, the caller then owning and
// removing `temp_dir`, or one message with nothing left behind.
Result<OpenedPackage> open_backup_package(Road road, const OwnFiles& own, const std::filesystem::path& path,
                                          bool with_photos, const std::optional<std::string>& password,
                                          const platform::OwnPath& tmp_dir, const UnpackLimits& limits = {});

}  // namespace orven::db
