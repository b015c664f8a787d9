#pragma once
// Constants of the backup files: one place for their names, kinds, sizes
// and version numbers. What makes a file in the backup folder a backup, and
// of which kind, is its name.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "db/store/road_bounds.h"

namespace orven::db {

// ---- Plain backups, safety snapshots and the file kinds --------------------

// Name prefixes of the files the program writes into the backup folder.
inline constexpr std::string_view kManualPrefix = "orven-backup-";
inline constexpr std::string_view kAutoPrefix = "orven-auto-";
inline constexpr std::string_view kPreMigratePrefix = "pre-migrate-";
inline constexpr std::string_view kPreRestorePrefix = "pre-restore-";
inline constexpr std::string_view kPreResetPrefix = "pre-reset-";
inline constexpr std::string_view kPreImportPrefix = "pre-import-";

// Safety snapshots by prefix, in the order the automatic backup prunes them,
// and how many of each it keeps.
inline constexpr std::string_view kSafetySnapshotPrefixes[] = {kPreMigratePrefix, kPreRestorePrefix, kPreResetPrefix,
                                                               kPreImportPrefix};
inline constexpr std::uint64_t kSafetySnapshotsKept = 5;

// The automatic backup: the least age of the last backup before the next,
// and the largest photo folder whose photos it still carries.
inline constexpr std::int64_t kAutoBackupMinAgeSeconds = 86'400;
inline constexpr std::uint64_t kAutoBackupMaxPhotoMiB = 100;
inline constexpr std::uint64_t kAutoBackupMaxPhotoBytes = kAutoBackupMaxPhotoMiB * 1'048'576;

// Safety-snapshot occasions, as safety_snapshot_path takes them (no hyphen).
inline constexpr std::string_view kOccasionPreRestore = "pre-restore";
inline constexpr std::string_view kOccasionPreReset = "pre-reset";
inline constexpr std::string_view kOccasionPreImport = "pre-import";

// Extensions, letter case significant, without and with the dot.
inline constexpr std::string_view kPlainExtension = "db";
inline constexpr std::string_view kPackageExtension = "orvenbak";

// The kinds of BackupInfo, by name prefix.
inline constexpr std::string_view kKindManual = "manual";
inline constexpr std::string_view kKindAuto = "otomatis";
inline constexpr std::string_view kKindPreMigrate = "pre-migrate";
inline constexpr std::string_view kKindPreRestore = "pre-restore";
inline constexpr std::string_view kKindPreReset = "pre-reset";
inline constexpr std::string_view kKindPreImport = "pre-import";
inline constexpr std::string_view kKindOther = "lainnya";

// The temporary name of a second copy while it is written.
inline constexpr std::string_view kSecondCopySuffix = ".part";
// The probe that proves a second-copy folder writable: prefix, then a UUID.
inline constexpr std::string_view kProbePrefix = ".orven-uji-";
inline constexpr std::string_view kProbeContent = "uji";

// ---- Backup package (a ZIP) and its encrypted container ----------------------

// Entries of the package ZIP.
inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kDatabaseEntry = "pos.db";
inline constexpr std::string_view kPhotoEntryPrefix = "media/produk/";
inline constexpr std::uint32_t kPackageFormat = 1;
// The names a backup written at `stamp` takes: "{prefix}{stamp}{suffix}",
// then with "-1", "-2", ... before the suffix. Which counter a new backup
// takes is BackupName's (db/backup_format/backup_name.h), and only its.
using NameSeries = std::function<std::string(int counter)>;
inline NameSeries stamped_names(std::string_view prefix, std::string stamp, std::string_view suffix) {
  return [prefix = std::string(prefix), stamp = std::move(stamp), suffix = std::string(suffix)](int counter) {
    return prefix + stamp + (counter == 0 ? std::string() : "-" + std::to_string(counter)) + suffix;
  };
}
// The stamp and counter of a name that stamped_names gives for `prefix` and
// `suffix`, spelt as it spells them (no counter 0, no leading zero); none
// for any other name.
struct StampedName {
  std::string stamp;  // "%Y%m%d-%H%M%S", digits only, not yet known to be a real time
  int counter = 0;
};
inline std::optional<StampedName> read_stamped_name(std::string_view name, std::string_view prefix,
                                                    std::string_view suffix) {
  constexpr std::size_t kStampChars = 15;
  constexpr std::size_t kStampDash = 8;
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() < prefix.size() + kStampChars + suffix.size()) {
    return std::nullopt;
  }
  std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  std::string_view stamp = middle.substr(0, kStampChars);
  for (std::size_t i = 0; i < kStampChars; ++i) {
    if (i == kStampDash ? stamp[i] != '-' : (stamp[i] < '0' || stamp[i] > '9')) return std::nullopt;
  }
  std::string_view rest = middle.substr(kStampChars);
  int counter = 0;
  if (!rest.empty()) {
    if (rest.front() != '-') return std::nullopt;
    auto [end, error] = std::from_chars(rest.data() + 1, rest.data() + rest.size(), counter);
    if (error != std::errc() || end != rest.data() + rest.size() || counter < 1) return std::nullopt;
  }
  if (stamped_names(prefix, std::string(stamp), suffix)(counter) != name) return std::nullopt;
  return StampedName{std::string(stamp), counter};
}
// The log target of the package writer and reader.
inline constexpr std::string_view kBackupPackLog = "pos_desktop_lib::db::backup_pack";

// What the package reader takes from one archive at most.
inline constexpr std::uint64_t kMaxPackageEntries = 100'000;
inline constexpr std::uint64_t kMaxManifestBytes = 1'048'576;
// The database's and the photos' bounds, and the package file's, are the
// front door's roads' (db/store/road_bounds.h).

// Names of the temporary files, each followed by a fresh random UUID.
inline constexpr std::string_view kPackTempPrefix = "orven-pack-";
inline constexpr std::string_view kUnpackTempPrefix = "orven-unpack-";
// The decrypted ZIP inside an unpack folder.
inline constexpr std::string_view kDecryptedZipName = "_dekripsi.zip";

// Encrypted container: a 42-byte header, then one AES-256-GCM record per chunk.
inline constexpr std::string_view kContainerMagic = "ORVENENC";
inline constexpr std::uint8_t kContainerVersion = 1;
inline constexpr std::uint8_t kContainerKeyMethod = 1;  // PBKDF2-HMAC-SHA256 key, AES-256-GCM chunks
inline constexpr std::size_t kContainerHeaderSize = 42;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kNoncePrefixSize = 8;
inline constexpr std::size_t kGcmTagSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::uint32_t kWriteChunkSize = 1'048'576;
inline constexpr std::uint32_t kMinChunkSize = 16;
inline constexpr std::uint32_t kMaxChunkSize = 16'777'216;
inline constexpr std::uint32_t kMinKdfIterations = 1'000;
inline constexpr std::uint32_t kMaxKdfIterations = 5'000'000;
// Length of a backup password, in characters.
inline constexpr std::size_t kMinBackupPasswordChars = 8;
inline constexpr std::size_t kMaxBackupPasswordChars = 256;

// ---- end of the package and container block ----------------------------------

// ---- Inspection of a candidate backup -----------------------------------------

// Tables a backup of this program must hold, tested in this order.
inline constexpr std::string_view kInspectRequiredTables[] = {"users", "data_produk", "penjualan", "sync_metadata"};
// Tables whose rows an inspection counts, in the order of its counts.
inline constexpr std::string_view kInspectCountedTables[] = {"users",    "data_produk", "member",
                                                             "supplier", "penjualan",   "pembelian"};
// The last count of an inspected package: the photos its manifest names.
inline constexpr std::string_view kInspectPhotoCount = "foto_produk";

}  // namespace orven::db
