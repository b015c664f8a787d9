#pragma once
// ZIP archives as tests see them: the central directory as written, with each
// entry's content, and archives crafted entry by entry.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orven::test {

struct ZipEntry {
  std::string name;
  std::uint16_t flags, method, time, date, extra_length;
  std::uint16_t local_extra_length;  // extra field of the entry's local header
  std::string content;
  std::uint16_t version_made_by, version_needed, internal_attributes;
  std::uint32_t crc, compressed_size, size, external_attributes;
};

// The central directory of `file` (no archive comment), with each entry's
// content read back through libzip.
std::vector<ZipEntry> read_archive(const std::filesystem::path& file);

struct CraftedEntry {
  std::string name;
  std::string content;
  bool deflate = false;
  bool symlink = false;  // marked as a Unix symbolic link whose target is the content
};

// Writes an archive holding the entries in order; libzip's own settings otherwise.
void write_crafted_zip(const std::filesystem::path& file, const std::vector<CraftedEntry>& entries);

}  // namespace orven::test
