// The package reader: every archive is untrusted, so each count, size and
// name it reads is bounded before use, and nothing leaves the target folder.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "db/backup_pack.h"
#include "db/codec/parallel_inflate.h"
#include "db/codec/unicode_text.h"
#include "platform/fd.h"
#include "platform/file_entries.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::db {

using platform::os_error_text;

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotAPackage =
    "File bukan paket backup ORVEN POS yang valid (.orvenbak rusak atau bukan dari aplikasi ini)";
constexpr const char* kNoManifest = "Paket tidak memiliki manifest.json — bukan paket backup ORVEN POS";
constexpr const char* kUnknownFormat =
    "Format paket v{} tidak dikenal oleh aplikasi ini — perbarui aplikasi terlebih dahulu";
constexpr const char* kNoDatabase = "Paket tidak berisi pos.db — bukan paket backup ORVEN POS";
constexpr const char* kTooLarge = "Isi paket melebihi batas ukuran wajar — file dianggap tidak valid";
constexpr const char* kChecksumMismatch = "Isi paket tidak cocok dengan checksum-nya — file rusak atau sudah diubah";
constexpr std::size_t kCopyBlock = 65'536;

struct ZipCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct ZipFileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;
using EntryFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// A name that would place its file outside the folder it is unpacked into.
bool leaves_its_folder(std::string_view name) {
  if (name.starts_with('/') || name.find('\\') != std::string_view::npos) return true;
  for (std::size_t start = 0;;) {
    std::size_t slash = name.find('/', start);
    if (name.substr(start, slash - start) == "..") return true;
    if (slash == std::string_view::npos) return false;
    start = slash + 1;
  }
}

bool is_symlink_entry(zip_t* za, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// A symbolic link or an escaping name is no part of any package: the archive
// is refused whole rather than unpacked around it.
bool holds_hostile_entry(zip_t* za, zip_uint64_t count) {
  for (zip_uint64_t i = 0; i < count; ++i) {
    const char* name = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if ((name && leaves_its_folder(name)) || is_symlink_entry(za, i)) return true;
  }
  return false;
}

EntryFile open_entry(zip_t* za, std::string_view name) {
  zip_int64_t index = zip_name_locate(za, std::string(name).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return nullptr;
  return EntryFile(zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0));
}

// Copies the entry's unpacked bytes into a new file `target`, reading at most
// limit + 1 bytes; answers the bytes written.
Result<std::uint64_t> extract_entry_limited(zip_file_t* entry, const fs::path& target, std::uint64_t limit) {
  platform::Fd out(-1);
  if (std::error_code ec = open_new_for_writing(target, out)) {
    return fail(fmt::format("Gagal menulis {}: {}", target.string(), os_error_text(ec.value())));
  }
  auto not_extracted = [&](const std::string& why) {
    return fail(fmt::format("Gagal mengekstrak {}: {}", target.string(), why));
  };
  std::vector<char> block(kCopyBlock);
  std::uint64_t total = 0;
  for (;;) {
    std::uint64_t want = std::min<std::uint64_t>(block.size(), limit + 1 - total);
    zip_int64_t n = zip_fread(entry, block.data(), want);
    if (n < 0) return not_extracted(zip_file_strerror(entry));
    if (n == 0) break;
    total += static_cast<std::uint64_t>(n);
    if (total > limit) return fail(kTooLarge);
    for (const char* p = block.data(); n > 0;) {
      ssize_t w = ::write(out.get(), p, static_cast<std::size_t>(n));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return not_extracted(os_error_text(errno));
      p += w;
      n -= w;
    }
  }
  if (::close(out.release()) != 0) return not_extracted(os_error_text(errno));
  return total;
}

// Feeds a digest on a thread of its own, so that it takes in a piece of the
// database entry while the calling thread writes the same piece out.
class DigestBeside {
 public:
  explicit DigestBeside(Sha256& digest) : digest_(digest), thread_([this] { run(); }) {}
  DigestBeside(const DigestBeside&) = delete;
  DigestBeside& operator=(const DigestBeside&) = delete;
  ~DigestBeside() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  // `bytes` must stay as they are until wait() returns.
  void start(std::string_view bytes) {
    {
      std::lock_guard lock(mutex_);
      job_ = bytes;
      pending_ = true;
    }
    changed_.notify_all();
  }
  void wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_; });
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] { return pending_ || stop_; });
      if (!pending_) return;
      std::string_view job = job_;
      lock.unlock();
      digest_.update(job);
      lock.lock();
      pending_ = false;
      changed_.notify_all();
    }
  }

  Sha256& digest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string_view job_;
  bool pending_ = false;
  bool stop_ = false;
  std::thread thread_;  // last: it starts once the rest is ready
};

// The database entry inflated on several threads into a new file `target`
// (db/codec/parallel_inflate.h), with its SHA-256 when `digest` is given and
// the CRC and size the archive records checked; none when its stream is not
// of the writer's shape, or does not hold what the archive says: the caller
// then unpacks it in one pass, which finds any fault and names it as always.
std::optional<Result<std::uint64_t>> extract_in_pieces(zip_t* za, zip_uint64_t index, const fs::path& target,
                                                       std::uint64_t limit, Sha256* digest) {
  zip_stat_t st;
  zip_stat_init(&st);
  constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
  if (zip_stat_index(za, index, 0, &st) != 0 || (st.valid & kNeeded) != kNeeded || st.comp_method != ZIP_CM_DEFLATE ||
      ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)) {
    return std::nullopt;
  }
  EntryFile raw(zip_fopen_index(za, index, ZIP_FL_COMPRESSED));
  if (!raw) return std::nullopt;
  platform::Fd out(-1);
  if (std::error_code ec = open_new_for_writing(target, out)) {
    return fail(fmt::format("Gagal menulis {}: {}", target.string(), os_error_text(ec.value())));
  }
  auto not_extracted = [&](int err) -> Result<std::uint64_t> {
    return fail(fmt::format("Gagal mengekstrak {}: {}", target.string(), os_error_text(err)));
  };
  std::optional<DigestBeside> beside;
  if (digest) beside.emplace(*digest);
  std::uint64_t compressed_left = st.comp_size;
  InflatedStream inflated = inflate_in_pieces(
      [&](unsigned char* into, std::size_t size) -> std::int64_t {
        std::uint64_t want = std::min<std::uint64_t>(size, compressed_left);
        zip_int64_t n = want == 0 ? 0 : zip_fread(raw.get(), into, want);
        if (n > 0) compressed_left -= static_cast<std::uint64_t>(n);
        return n;
      },
      [&](std::string_view bytes) {
        if (beside) beside->start(bytes);
        int err = 0;
        for (const char *p = bytes.data(), *end = p + bytes.size(); p < end && err == 0;) {
          ssize_t w = ::write(out.get(), p, static_cast<std::size_t>(end - p));
          if (w < 0 && errno != EINTR) err = errno;
          if (w > 0) p += w;
        }
        if (beside) beside->wait();
        return err;
      },
      InflateSettings{0, limit});
  using Outcome = InflatedStream::Outcome;
  if (inflated.outcome == Outcome::TooLarge) return fail(kTooLarge);
  if (inflated.outcome == Outcome::WriteFailed) return not_extracted(inflated.error);
  if (inflated.outcome != Outcome::Done || inflated.size != st.size || inflated.crc != st.crc) {
    ::close(out.release());
    platform::remove_entry(target);
    return std::nullopt;
  }
  if (::close(out.release()) != 0) return not_extracted(errno);
  return inflated.size;
}

// The database entry unpacked into `target`, on several threads where its
// stream allows, else in one pass; answers its SHA-256, when `with_digest`.
Result<std::optional<std::string>> extract_database(zip_t* za, const platform::OwnPath& target, std::uint64_t limit,
                                                    bool with_digest) {
  zip_int64_t index = zip_name_locate(za, std::string(kDatabaseEntry).c_str(), ZIP_FL_ENC_RAW);
  if (index < 0) return fail(kNoDatabase);
  Sha256 digest;
  if (auto pieces =
          extract_in_pieces(za, static_cast<zip_uint64_t>(index), target, limit, with_digest ? &digest : nullptr)) {
    if (!*pieces) return pieces->failure();
    if (!with_digest) return std::optional<std::string>();
    std::optional<std::string> hex = digest.hex();
    if (!hex) return fail(fmt::format("Gagal membaca {}: {}", target.string(), os_error_text(ENOMEM)));
    return hex;
  }
  EntryFile db_entry(zip_fopen_index(za, static_cast<zip_uint64_t>(index), 0));
  if (!db_entry) return fail(kNoDatabase);
  ORVEN_CHECK(extract_entry_limited(db_entry.get(), target, limit));
  db_entry.reset();
  if (!with_digest) return std::optional<std::string>();
  ORVEN_TRY(std::string hex, file_sha256_hex(target));
  return std::optional<std::string>(std::move(hex));
}

bool same_digest(std::string_view stored, std::string_view computed) {
  stored = trim_white_space(stored);
  if (stored.size() != computed.size()) return false;
  for (std::size_t i = 0; i < stored.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(stored[i]) != lower(computed[i])) return false;
  }
  return true;
}

Result<std::vector<PackPhoto>> unpack_photos(zip_t* za, zip_uint64_t count, const fs::path& target_dir,
                                             const UnpackLimits& limits) {
  fs::path media = target_dir / "media";
  if (auto ec = platform::create_private_dirs(media)) return fail("Gagal membuat folder sementara: " + ec.message());
  std::vector<PackPhoto> photos;
  std::uint64_t budget = limits.photos_total_bytes;
  for (zip_uint64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (!raw) continue;
    std::string_view name(raw);
    if (!name.starts_with(kPhotoEntryPrefix) || name.ends_with('/')) continue;
    std::string_view rest = name.substr(kPhotoEntryPrefix.size());
    if (!is_safe_photo_name(rest)) continue;
    EntryFile entry(zip_fopen_index(za, i, 0));
    if (!entry) continue;
    fs::path target = media / std::string(rest);
    ORVEN_TRY(std::uint64_t written, extract_entry_limited(entry.get(), target, std::min(limits.photo_bytes, budget)));
    budget -= written;
    photos.push_back({std::string(rest), target});
  }
  return photos;
}

}  // namespace

Result<UnpackedPackage> unpack_package_zip(int package_fd, const platform::OwnPath& target_dir, bool with_photos,
                                           const UnpackLimits& limits) {
  // The archive closes its own descriptor; the caller's stays open.
  platform::Fd fd(::fcntl(package_fd, F_DUPFD_CLOEXEC, 0));
  if (fd.get() < 0) return fail(fmt::format("Gagal membuka paket: {}", os_error_text(errno)));
  // libzip takes an empty file for an empty archive; it is no ZIP at all.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || st.st_size == 0) return fail(kNotAPackage);
  int zip_error = 0;
  Archive za(zip_fdopen(fd.get(), 0, &zip_error));
  if (!za) return fail(kNotAPackage);
  fd.release();  // the archive closes it now
  zip_int64_t entries = zip_get_num_entries(za.get(), 0);
  if (entries < 0 || static_cast<std::uint64_t>(entries) > limits.entries) return fail(kNotAPackage);
  auto count = static_cast<zip_uint64_t>(entries);
  if (holds_hostile_entry(za.get(), count)) return fail(kNotAPackage);

  EntryFile manifest_entry = open_entry(za.get(), kManifestEntry);
  if (!manifest_entry) return fail(kNoManifest);
  std::string manifest_bytes;
  std::vector<char> block(kCopyBlock);
  while (manifest_bytes.size() < limits.manifest_bytes) {
    std::uint64_t want = std::min<std::uint64_t>(block.size(), limits.manifest_bytes - manifest_bytes.size());
    zip_int64_t n = zip_fread(manifest_entry.get(), block.data(), want);
    if (n < 0) return fail(kNotAPackage);
    if (n == 0) break;
    manifest_bytes.append(block.data(), static_cast<std::size_t>(n));
  }
  manifest_entry.reset();
  ORVEN_TRY(PackManifest manifest, parse_manifest(manifest_bytes));
  if (manifest.format != kPackageFormat) return fail(fmt::format(kUnknownFormat, manifest.format));

  UnpackedPackage result{target_dir / kDatabaseEntry, {}, {}};
  ORVEN_TRY(std::optional<std::string> digest,
            extract_database(za.get(), result.db_path, limits.database_bytes, manifest.db_sha256.has_value()));
  if (manifest.db_sha256 && !same_digest(*manifest.db_sha256, *digest)) return fail(kChecksumMismatch);
  if (with_photos) {
    ORVEN_TRY(result.photos, unpack_photos(za.get(), count, target_dir, limits));
  }
  result.manifest = std::move(manifest);
  return result;
}

}  // namespace orven::db
