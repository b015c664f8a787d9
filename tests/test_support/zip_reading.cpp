/*
 * Reads and writes ZIP archives for tests. Reading parses the central directory by hand from the
 * raw bytes, so header fields appear exactly as stored, and uses libzip only to unpack each
 * entry's content. Writing goes through libzip alone, which produces the file when the archive is
 * closed.
 */
#include "test_support/zip_reading.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <memory>
#include <stdexcept>

#include "test_support/temp_dir.h"

namespace orven::test {

namespace {

// Little-endian, as ZIP stores its numbers: bytes 0x50 0x4b give 0x4b50. The unsigned char casts
// keep bytes from 0x80 up from sign-extending into the high bits.
std::uint16_t u16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
std::uint32_t u32(const std::string& b, std::size_t at) {
  return u16(b, at) | static_cast<std::uint32_t>(u16(b, at + 2)) << 16;
}

}  // namespace

std::vector<ZipEntry> read_archive(const std::filesystem::path& file) {
  std::string bytes = read_file(file);
  std::size_t eocd = bytes.size() - 22;  // no archive comment
  EXPECT_EQ(u32(bytes, eocd), 0x06054b50u);
  // The end record holds the entry count at offset 10 and the start of the central directory at
  // offset 16.
  std::size_t count = u16(bytes, eocd + 10);
  std::size_t at = u32(bytes, eocd + 16);
  int error = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &error);
  EXPECT_NE(za, nullptr);
  std::vector<ZipEntry> entries;
  for (std::size_t i = 0; i < count; ++i) {
    EXPECT_EQ(u32(bytes, at), 0x02014b50u);
    ZipEntry e;
    e.version_made_by = u16(bytes, at + 4);
    e.version_needed = u16(bytes, at + 6);
    e.flags = u16(bytes, at + 8);
    e.method = u16(bytes, at + 10);
    e.time = u16(bytes, at + 12);
    e.date = u16(bytes, at + 14);
    e.crc = u32(bytes, at + 16);
    e.compressed_size = u32(bytes, at + 20);
    e.size = u32(bytes, at + 24);
    std::size_t name_length = u16(bytes, at + 28);
    e.extra_length = u16(bytes, at + 30);
    std::size_t comment_length = u16(bytes, at + 32);
    e.internal_attributes = u16(bytes, at + 36);
    e.external_attributes = u32(bytes, at + 38);
    // The local header has its own extra field, whose length may differ from the central one.
    std::size_t local = u32(bytes, at + 42);
    EXPECT_EQ(u32(bytes, local), 0x04034b50u);
    e.local_extra_length = u16(bytes, local + 28);
    e.name = bytes.substr(at + 46, name_length);
    // 46 fixed bytes, then three variable parts: a 5-byte name with no extra field or comment
    // moves on by 51.
    at += 46 + name_length + e.extra_length + comment_length;
    zip_stat_t st;
    zip_stat(za, e.name.c_str(), 0, &st);
    e.content.resize(st.size);
    zip_file_t* f = zip_fopen(za, e.name.c_str(), 0);
    zip_fread(f, e.content.data(), st.size);
    zip_fclose(f);
    entries.push_back(e);
  }
  zip_close(za);
  return entries;
}

void write_crafted_zip(const std::filesystem::path& file, const std::vector<CraftedEntry>& entries) {
  int error = 0;
  zip_t* za = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!za) throw std::runtime_error("zip_open failed");
  for (const CraftedEntry& e : entries) {
    // The final 0 leaves the buffer with the caller; libzip reads it during zip_close, so entries
    // must outlive that call.
    zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
    zip_int64_t index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    if (index < 0) throw std::runtime_error(zip_strerror(za));
    auto i = static_cast<zip_uint64_t>(index);
    zip_set_file_compression(za, i, e.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    // The Unix mode sits in the upper 16 bits: 0xA1FF becomes 0xA1FF0000.
    if (e.symlink) zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
  }
  if (zip_close(za) != 0) throw std::runtime_error(zip_strerror(za));
}

}  // namespace orven::test
