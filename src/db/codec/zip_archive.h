#pragma once
// The program's ZIP writer: archives streamed into an open file, every entry
// deflated at level 6 and dated 1980-01-01 00:00:00 (the earliest ZIP date:
// entries carry no time of writing), names flagged UTF-8.

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace orven::db {

struct FdSink;

// The largest entry written without the ZIP64 extension.
inline constexpr std::uint64_t kZipMaxEntryBytes = 4'294'967'295;

// A raw deflate stream (no zlib or gzip wrapper) and what a ZIP entry records of it.
struct DeflatedData {
  std::uint64_t size = 0;             // the bytes before compression
  std::uint64_t compressed_size = 0;  // the stream's bytes
  std::uint32_t crc = 0;              // CRC-32 of the bytes before compression
};

class ZipWriter {
 public:
  // Writes into `fd`, an empty file open for writing, from offset 0. The
  // descriptor stays the caller's.
  explicit ZipWriter(int fd);
  ZipWriter(const ZipWriter&) = delete;
  ZipWriter& operator=(const ZipWriter&) = delete;
  ~ZipWriter();

  // Why the archive could not be started; libzip's text.
  Status start_error() const;

  // Adds an entry holding `bytes`; fails with libzip's text.
  Status add_bytes(const std::string& name, std::string bytes);

  // Adds an entry holding the `size` bytes of the file open as `fd` from
  // `offset`, compressed while the archive is finished. The descriptor stays
  // the caller's and must stay open until finish(). One over
  // kZipMaxEntryBytes, or a read that fails or ends early, fails with
  // "Gagal menulis paket: {text}".
  Status add_part(const std::string& name, int fd, std::uint64_t offset, std::uint64_t size);

  // Adds an entry whose deflate stream lies in `fd` from offset 0, compressed
  // beforehand: libzip copies it as it is and records `data`'s CRC and sizes.
  // The entry's fields are those of the other entries. The descriptor stays
  // the caller's and must stay open until finish().
  Status add_deflated(const std::string& name, int fd, const DeflatedData& data);

  // Writes the entries and the central directory. A failure of a file copy
  // answers its message (above); any other one libzip's text.
  Status finish();

  // The state each file entry's reader shares with the writer.
  struct FileEntry;
  struct DeflatedEntry;

 private:
  enum class Compression { Deflate, AlreadyDeflated };
  Status set_entry_settings(zip_int64_t index, Compression compression = Compression::Deflate);
  // Adds an entry read through `callback`, whose state the writer keeps.
  Status add_source(const std::string& name, zip_source_callback callback, void* state, Compression compression);

  zip_error_t error_;
  zip_t* archive_ = nullptr;
  std::unique_ptr<FdSink> sink_;
  std::vector<std::unique_ptr<std::string>> buffers_;
  std::vector<std::unique_ptr<FileEntry>> files_;
  std::vector<std::unique_ptr<DeflatedEntry>> deflated_;
  std::optional<std::string> copy_failure_;
};

}  // namespace orven::db
