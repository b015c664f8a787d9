// Backup packages as files: written under their backup name, plain or
// sealed, and opened again into a fresh private folder.

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "db/backup_crypto.h"
#include "db/codec/unicode_text.h"
#include "db/store/connection.h"
#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/private_files.h"
#include "platform/random_uuid.h"

namespace orven::db {

using platform::os_error_text;

namespace fs = std::filesystem;
using platform::Fd;

namespace {

constexpr const char* kPasswordTooShort = "Kata sandi backup minimal {} karakter";
constexpr const char* kPasswordTooLong = "Kata sandi backup maksimal {} karakter";
constexpr const char* kFileNotFound = "File backup tidak ditemukan";
constexpr const char* kNeedsPassword = "{}: backup ini dienkripsi — masukkan kata sandi backup";
constexpr const char* kNeedsPasswordMarker = "PERLU_KATA_SANDI";
constexpr DoorTexts kPackageTexts = {kFileNotFound, kFileNotFound, "File terlalu besar (maksimal {} MB)",
                                     "Gagal membuka {1}: {0}"};

// A new private file for the program's own temporary use, through the
// door's write side; -1 with errno set when it cannot be made.
int create_temp_file(const fs::path& path) {
  Fd out(-1);
  if (std::error_code ec = open_new_for_writing(path, out)) {
    errno = ec.value();
    return -1;
  }
  return out.release();
}

// The first N bytes of SHA-256 over two fresh random UUIDs.
template <std::size_t N>
std::array<std::uint8_t, N> random_from_uuids() {
  platform::UuidBytes first = platform::random_uuid();
  platform::UuidBytes second = platform::random_uuid();
  unsigned char both[32];
  std::memcpy(both, first.data(), 16);
  std::memcpy(both + 16, second.data(), 16);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(both, sizeof both, digest, &len, EVP_sha256(), nullptr);
  std::array<std::uint8_t, N> out{};
  std::memcpy(out.data(), digest, N);
  return out;
}

// Writes the package ZIP through a private temporary file and seals it into `out_fd`.
Result<PackManifest> write_sealed_zip(const PackSnapshot& snapshot, const PackSource& source,
                                      const PackOptions& options, int out_fd) {
  fs::path zip_path = source.tmp_dir / fmt::format("{}{}.zip", kPackTempPrefix, platform::random_uuid_text());
  Fd zip_fd(create_temp_file(zip_path));
  if (zip_fd.get() < 0) return fail(fmt::format("Gagal membuat {}: {}", zip_path.string(), os_error_text(errno)));
  RemoveAtEnd remove_zip(zip_path);
  ORVEN_TRY(PackManifest manifest, write_package_zip(snapshot, source, zip_fd.get()));
  ContainerHeader header;
  header.salt = random_from_uuids<kSaltSize>();
  header.nonce_prefix = random_from_uuids<kNoncePrefixSize>();
  header.kdf_iterations = options.kdf_iterations;
  header.chunk_size = kWriteChunkSize;
  ORVEN_CHECK(encrypt_container(zip_fd.get(), out_fd, *options.password, header));
  return manifest;
}

}  // namespace

Result<fs::path> write_backup_package(Db db, const fs::path& photo_dir, BackupName& name,
                                      const std::string& app_version, const PackOptions& options,
                                      const PackageServices& services) {
  if (options.password) {
    std::size_t chars = char_count(*options.password);
    if (chars < kMinBackupPasswordChars) return fail(fmt::format(kPasswordTooShort, kMinBackupPasswordChars));
    if (chars > kMaxBackupPasswordChars) return fail(fmt::format(kPasswordTooLong, kMaxBackupPasswordChars));
  }
  PackSource source{photo_dir, options.with_media, app_version,        services.tmp_dir, services.snapshot,
                    {},        services.own,       services.photo_road};
  ORVEN_TRY(PackSnapshot snapshot, take_pack_snapshot(db, source));
  // Compressing, sealing and writing take longer than the copy of the pages,
  // and the folder may be a USB stick: no restore or sale waits on them.
  give_back(db);

  // The folders it makes are the owner's alone, as the plain backup makes them.
  if (auto ec = platform::create_missing_private_dirs(name.folder())) {
    return fail(fmt::format("Gagal membuat folder {}: {}", name.folder().string(), ec.message()));
  }
  fs::path target = name.path();
  // Written beside its name and linked into place only when complete and on
  // disk: a failure or a cut leaves nothing under the name.
  platform::PartialFile file(target);
  if (file.error()) return fail(fmt::format("Gagal membuat {}: {}", target.string(), file.error().message()));
  Result<PackManifest> manifest = options.password ? write_sealed_zip(snapshot, source, options, file.fd())
                                                   : write_package_zip(snapshot, source, file.fd());
  if (!manifest) return manifest.failure();
  // Two packages begun in the same second each keep their own name.
  if (auto commit_ec = file.commit_new_name([&] { return name.next_try(); })) {
    return fail(fmt::format("Gagal menulis backup: {}", commit_ec.message()));
  }
  ORVEN_CHECK(services.record_backup_time(manifest->created_at));
  return file.placed();
}

Result<OpenedPackage> open_backup_package(Road road, const OwnFiles& own, const fs::path& path, bool with_photos,
                                          const std::optional<std::string>& password, const platform::OwnPath& tmp_dir,
                                          const UnpackLimits& limits) {
  // One descriptor, from the front door, for every read of the package.
  ORVEN_TRY(OutsideFile file, open_outside_file(road, own, path, kPackageTexts));
  char magic[8] = {};
  bool encrypted = ::pread(file.fd(), magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                   std::string_view(magic, sizeof magic) == kContainerMagic;
  if (encrypted && (!password || password->empty())) return fail(fmt::format(kNeedsPassword, kNeedsPasswordMarker));

  platform::OwnPath temp_dir = tmp_dir / fmt::format("{}{}", kUnpackTempPrefix, platform::random_uuid_text());
  if (auto ec = platform::create_private_dirs(temp_dir)) {
    return fail(fmt::format("Gagal membuat folder sementara: {}", ec.message()));
  }
  RemoveAtEnd remove_dir(temp_dir, RemoveAtEnd::What::Tree);

  Result<UnpackedPackage> package = fail("");
  if (!encrypted) {
    package = unpack_package_zip(file.fd(), temp_dir, with_photos, limits);
  } else {
    fs::path zip_path = temp_dir / std::string(kDecryptedZipName);
    RemoveAtEnd remove_zip(zip_path);
    Fd zip_fd(create_temp_file(zip_path));
    if (zip_fd.get() < 0) return fail(fmt::format("Gagal membuat {}: {}", zip_path.string(), os_error_text(errno)));
    Status decrypted = decrypt_container(file.fd(), zip_fd.get(), *password);
    if (!decrypted) return decrypted.failure();
    package = unpack_package_zip(zip_fd.get(), temp_dir, with_photos, limits);
  }
  if (!package) return package.failure();
  remove_dir.release();
  return OpenedPackage{temp_dir, std::move(package).value()};
}

}  // namespace orven::db
