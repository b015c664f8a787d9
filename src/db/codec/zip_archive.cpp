/*
 * Streams a ZIP archive into an open descriptor through libzip, which does its reading and writing
 * through the callbacks here. Adding an entry only registers a source; its data is read,
 * compressed and written when finish() closes the archive, so buffers, descriptors and callback
 * states must last until then. The writer owns those states and libzip holds raw pointers to them.
 * The callbacks share one failure message, where the first one set wins, and finish() prefers it
 * to libzip's text. The order is constructor, start_error(), the add calls, then finish(); an
 * archive that was not finished is discarded by the destructor.
 */
#include "db/codec/zip_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "platform/os_error.h"

namespace orven::db {

using platform::os_error_text;

namespace fs = std::filesystem;

namespace {

constexpr zip_uint16_t kDosTime = 0;
// Years since 1980, month and day packed into one number: 0 + 32 + 1 = 33. Month and day count
// from 1, so a plain 0 would name no real day.
constexpr zip_uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
constexpr zip_uint32_t kDeflateLevel = 6;

}  // namespace

// libzip writes through this: positioned writes into the caller's descriptor,
// since it goes back to complete each local header once the entry's sizes are known.
struct FdSink {
  int fd = -1;
  zip_uint64_t pos = 0;
  // The highest position written so far, which stays put when libzip seeks back to patch a header;
  // seeks relative to the end are computed from it.
  zip_uint64_t end = 0;
  zip_error_t error;
  // Points at the writer's copy_failure_, which stays in place because the writer can be neither
  // copied nor moved.
  std::optional<std::string>* failure = nullptr;
};

struct ZipWriter::FileEntry {
  int fd = -1;
  zip_uint64_t offset = 0;
  zip_uint64_t size = 0;  // the entry holds exactly this much
  zip_uint64_t done = 0;
  zip_error_t error;
  std::optional<std::string>* failure = nullptr;
};

// Has no offset, unlike FileEntry, because the stream starts at the file's first byte. Reading is
// bounded by data.compressed_size; data.size is only reported to libzip.
struct ZipWriter::DeflatedEntry {
  int fd = -1;
  DeflatedData data;
  zip_uint64_t done = 0;
  zip_error_t error;
  std::optional<std::string>* failure = nullptr;
};

namespace {

// Libzip learns of a failure from the -1 and then asks for the details with ZIP_SOURCE_ERROR, so a
// failing command stores its error in the state before it returns.
zip_int64_t sink_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* s = static_cast<FdSink*>(user);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
          ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_REMOVE,
          ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_WRITE, -1);
    case ZIP_SOURCE_STAT:
      // An archive that does not exist yet: libzip starts an empty one.
      zip_error_set(&s->error, ZIP_ER_READ, ENOENT);
      return -1;
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    // The bytes have already gone straight to the descriptor, so a commit has nothing to move. A
    // rollback undoes nothing either: after a failed finish() the file can hold part of an
    // archive.
    case ZIP_SOURCE_COMMIT_WRITE:
    case ZIP_SOURCE_ROLLBACK_WRITE:
    case ZIP_SOURCE_REMOVE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      // Writing starts at offset 0 and nothing here truncates the file, which is why it must be
      // empty beforehand: a longer old content would leave its tail behind the archive.
      s->pos = s->end = 0;
      return 0;
    case ZIP_SOURCE_WRITE: {
      const auto* bytes = static_cast<const char*>(data);
      zip_uint64_t left = len;
      // pwrite may take fewer bytes than asked, so the loop goes on with the rest; libzip is told
      // of `len` bytes only once all are written.
      while (left > 0) {
        ssize_t n = ::pwrite(s->fd, bytes, left, static_cast<off_t>(s->pos));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          // Saved at once, since the formatting below may change errno.
          int err = errno;
          if (!*s->failure) *s->failure = fmt::format("Gagal menulis paket: {}", os_error_text(err));
          zip_error_set(&s->error, ZIP_ER_WRITE, err);
          return -1;
        }
        bytes += n;
        left -= static_cast<zip_uint64_t>(n);
        s->pos += static_cast<zip_uint64_t>(n);
      }
      // Example: with 1000 bytes written, a seek back to 14 and a write of 12 leave pos at 26 and
      // end at 1000.
      s->end = std::max(s->end, s->pos);
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      zip_int64_t at = zip_source_seek_compute_offset(s->pos, s->end, data, len, &s->error);
      if (at < 0) return -1;
      s->pos = static_cast<zip_uint64_t>(at);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(s->pos);
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&s->error, data, len);
    default:
      zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Reads one slice of a file for libzip to compress. pread leaves the descriptor's own position
// alone, so several entries may share one descriptor.
zip_int64_t file_entry_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* e = static_cast<ZipWriter::FileEntry*>(user);
  auto failed = [&](std::string message, int zip_code, int err) -> zip_int64_t {
    if (!*e->failure) *e->failure = std::move(message);
    zip_error_set(&e->error, zip_code, err);
    return -1;
  };
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_OPEN:
      // Reopening starts the slice again from its first byte.
      e->done = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Never reads past the slice: with size 10000, done 8192 and len 8192 it asks for 1808
      // bytes, and the next call gets 0, which libzip takes as the end.
      std::size_t want = static_cast<std::size_t>(std::min<zip_uint64_t>(len, e->size - e->done));
      if (want == 0) return 0;
      ssize_t n;
      do {
        n = ::pread(e->fd, data, want, static_cast<off_t>(e->offset + e->done));
      } while (n < 0 && errno == EINTR);
      if (n < 0) {
        int err = errno;
        return failed(fmt::format("Gagal menulis paket: {}", os_error_text(err)), ZIP_ER_READ, err);
      }
      // The stat promised `size` bytes, so an early end of file is a failure rather than the end
      // of the entry.
      if (n == 0) return failed("Gagal menulis paket: file shrank while it was packed", ZIP_ER_READ, EIO);
      e->done += static_cast<zip_uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = e->size;
      // Libzip heeds only the fields whose bit is set here.
      st->valid |= ZIP_STAT_SIZE;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e->error, data, len);
    case ZIP_SOURCE_FREE:
      return 0;
    default:
      zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

// Hands libzip a deflate stream as it lies in its file: the stat names the
// method with the CRC and both sizes, so libzip copies the bytes unchanged.
zip_int64_t deflated_entry_callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* e = static_cast<ZipWriter::DeflatedEntry*>(user);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                            ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    case ZIP_SOURCE_OPEN:
      e->done = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      // Counts compressed bytes, not data.size, since the stream is handed over as stored.
      std::size_t want = static_cast<std::size_t>(std::min<zip_uint64_t>(len, e->data.compressed_size - e->done));
      if (want == 0) return 0;
      ssize_t n;
      do {
        n = ::pread(e->fd, data, want, static_cast<off_t>(e->done));
      } while (n < 0 && errno == EINTR);
      // A read of 0 bytes sets no errno, so a stream that ends before compressed_size is reported
      // as EIO.
      int err = n < 0 ? errno : EIO;
      if (n <= 0) {
        if (!*e->failure) *e->failure = fmt::format("Gagal menulis paket: {}", os_error_text(err));
        zip_error_set(&e->error, ZIP_ER_READ, err);
        return -1;
      }
      e->done += static_cast<zip_uint64_t>(n);
      return n;
    }
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* st = static_cast<zip_stat_t*>(data);
      zip_stat_init(st);
      st->size = e->data.size;
      st->comp_size = e->data.compressed_size;
      st->crc = e->data.crc;
      st->comp_method = ZIP_CM_DEFLATE;
      st->encryption_method = ZIP_EM_NONE;
      st->valid |=
          ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&e->error, data, len);
    default:
      zip_error_set(&e->error, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

}  // namespace

ZipWriter::ZipWriter(int fd) : sink_(std::make_unique<FdSink>()) {
  zip_error_init(&error_);
  zip_error_init(&sink_->error);
  sink_->fd = fd;
  sink_->failure = &copy_failure_;
  zip_source_t* source = zip_source_function_create(sink_callback, sink_.get(), &error_);
  if (!source) return;
  archive_ = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error_);
  // Libzip takes over the source only when the open succeeds; otherwise it is still ours to free.
  if (!archive_) zip_source_free(source);
}

ZipWriter::~ZipWriter() {
  // Comes first because discarding frees the sources, which can still call back into the states
  // cleaned up below.
  if (archive_) zip_discard(archive_);
  for (auto& f : files_) zip_error_fini(&f->error);
  for (auto& d : deflated_) zip_error_fini(&d->error);
  zip_error_fini(&sink_->error);
  zip_error_fini(&error_);
}

// The add calls and finish() pass archive_ to libzip without checking it, so a failed start has to
// be noticed here before any of them.
Status ZipWriter::start_error() const {
  if (archive_) return ok();
  // The cast is needed because libzip takes a non-const error, in which it keeps the text it
  // builds.
  return fail(zip_error_strerror(const_cast<zip_error_t*>(&error_)));
}

Status ZipWriter::set_entry_settings(zip_int64_t index, Compression compression) {
  auto i = static_cast<zip_uint64_t>(index);
  // An entry compressed beforehand keeps libzip's default method, under which
  // libzip takes the method, CRC and sizes its source states instead of
  // compressing again.
  if ((compression == Compression::Deflate &&
       zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, kDeflateLevel) != 0) ||
      zip_file_set_dostime(archive_, i, kDosTime, kDosDate, 0) != 0) {
    return fail(zip_strerror(archive_));
  }
  return ok();
}

Status ZipWriter::add_bytes(const std::string& name, std::string bytes) {
  // Libzip keeps a pointer to the characters, not a copy. Each string has its own allocation
  // because a short one stores its characters inside itself and would move them when the vector
  // grows.
  buffers_.push_back(std::make_unique<std::string>(std::move(bytes)));
  const std::string& data = *buffers_.back();
  zip_source_t* entry = zip_source_buffer(archive_, data.data(), data.size(), 0);
  if (!entry) return fail(zip_strerror(archive_));
  zip_int64_t index = zip_file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // A refused entry leaves its source with the caller; an accepted one belongs to the archive.
    zip_source_free(entry);
    return fail(zip_strerror(archive_));
  }
  return set_entry_settings(index);
}

Status ZipWriter::add_part(const std::string& name, int fd, std::uint64_t offset, std::uint64_t size) {
  // Past this size libzip would add the ZIP64 extension, which the entries never carry.
  if (size > kZipMaxEntryBytes) return fail(fmt::format("Gagal menulis paket: {}", os_error_text(EFBIG)));
  auto entry = std::make_unique<FileEntry>();
  entry->fd = fd;
  entry->offset = static_cast<zip_uint64_t>(offset);
  entry->size = static_cast<zip_uint64_t>(size);
  entry->failure = &copy_failure_;
  zip_error_init(&entry->error);
  files_.push_back(std::move(entry));
  // The pointer stays valid as files_ grows, since the vector moves only the unique_ptrs.
  return add_source(name, file_entry_callback, files_.back().get(), Compression::Deflate);
}

// Both sizes are checked because data that does not compress can give a stream longer than its
// input.
Status ZipWriter::add_deflated(const std::string& name, int fd, const DeflatedData& data) {
  // Past this size libzip would add the ZIP64 extension, which the entries never carry.
  if (data.size > kZipMaxEntryBytes || data.compressed_size > kZipMaxEntryBytes) {
    return fail(fmt::format("Gagal menulis paket: {}", os_error_text(EFBIG)));
  }
  auto entry = std::make_unique<DeflatedEntry>();
  entry->fd = fd;
  entry->data = data;
  entry->failure = &copy_failure_;
  zip_error_init(&entry->error);
  deflated_.push_back(std::move(entry));
  return add_source(name, deflated_entry_callback, deflated_.back().get(), Compression::AlreadyDeflated);
}

Status ZipWriter::add_source(const std::string& name, zip_source_callback callback, void* state,
                             Compression compression) {
  zip_source_t* source = zip_source_function(archive_, callback, state);
  if (!source) return fail(zip_strerror(archive_));
  zip_int64_t index = zip_file_add(archive_, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return fail(zip_strerror(archive_));
  }
  return set_entry_settings(index, compression);
}

// The entry callbacks run inside zip_close, so this is where a read or write failure shows up.
Status ZipWriter::finish() {
  if (zip_close(archive_) != 0) {
    if (copy_failure_) return fail(*copy_failure_);
    return fail(zip_strerror(archive_));
  }
  // A successful close has freed the archive, so the destructor must not discard it again. After a
  // failed close it still exists and is left to the destructor.
  archive_ = nullptr;
  return ok();
}

}  // namespace orven::db
