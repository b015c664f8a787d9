#pragma once
// Names and kinds of the files in the backup folder: what makes a file a
// backup, and of which kind, is its name.

#include <string_view>

namespace orven::db {

// ---- Plain backups, safety snapshots and the file kinds --------------------

// Name prefixes of the files the program writes into the backup folder.
inline constexpr std::string_view kManualPrefix = "orven-backup-";
inline constexpr std::string_view kAutoPrefix = "orven-auto-";
inline constexpr std::string_view kPreMigratePrefix = "pre-migrate-";
inline constexpr std::string_view kPreRestorePrefix = "pre-restore-";
inline constexpr std::string_view kPreResetPrefix = "pre-reset-";
inline constexpr std::string_view kPreImportPrefix = "pre-import-";
// Every file the program writes itself begins so; the second folder's pruning
// looks only at these.
inline constexpr std::string_view kOwnFilePrefix = "orven-";

// Safety-snapshot occasions, as safety_snapshot_path takes them (no hyphen).
inline constexpr std::string_view kOccasionPreRestore = "pre-restore";
inline constexpr std::string_view kOccasionPreReset = "pre-reset";
inline constexpr std::string_view kOccasionPreImport = "pre-import";

// Extensions, letter case significant, without and with the dot.
inline constexpr std::string_view kPlainExtension = "db";
inline constexpr std::string_view kPackageExtension = "orvenbak";
inline constexpr std::string_view kPlainSuffix = ".db";
inline constexpr std::string_view kPackageSuffix = ".orvenbak";

// The kinds of BackupInfo, by name prefix.
inline constexpr std::string_view kKindManual = "manual";
inline constexpr std::string_view kKindAuto = "otomatis";
inline constexpr std::string_view kKindPreMigrate = "pre-migrate";
inline constexpr std::string_view kKindPreRestore = "pre-restore";
inline constexpr std::string_view kKindPreReset = "pre-reset";
inline constexpr std::string_view kKindPreImport = "pre-import";
inline constexpr std::string_view kKindOther = "lainnya";

// The first bytes of an encrypted backup package.
inline constexpr std::string_view kEncryptedMagic = "ORVENENC";

// The temporary name of a second copy while it is written.
inline constexpr std::string_view kSecondCopySuffix = ".part";
// The probe that proves a second-copy folder writable: prefix, then a UUID.
inline constexpr std::string_view kProbePrefix = ".orven-uji-";
inline constexpr std::string_view kProbeContent = "uji";

// The file in the data folder that holds the saved backup password.
inline constexpr std::string_view kPasswordFileName = "backup-password";

}  // namespace orven::db
