#pragma once
// Constants of the backup files: one place for their names, sizes and
// version numbers.

#include <cstdint>
#include <string_view>

namespace orven::db {

// ---- Backup package (a ZIP) and its encrypted container ----------------------

inline constexpr std::string_view kPackageExtension = "orvenbak";

// Entries of the package ZIP.
inline constexpr std::string_view kManifestEntry = "manifest.json";
inline constexpr std::string_view kDatabaseEntry = "pos.db";
inline constexpr std::string_view kPhotoEntryPrefix = "media/produk/";
inline constexpr std::uint32_t kPackageFormat = 1;

// What the package reader takes from one archive at most.
inline constexpr std::uint64_t kMaxPackageEntries = 100'000;
inline constexpr std::uint64_t kMaxManifestBytes = 1'048'576;
inline constexpr std::uint64_t kMaxDatabaseBytes = 8'589'934'592;
inline constexpr std::uint64_t kMaxPhotoBytes = 26'214'400;
inline constexpr std::uint64_t kMaxPhotosTotalBytes = 8'589'934'592;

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

}  // namespace orven::db
