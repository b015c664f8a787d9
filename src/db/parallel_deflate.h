#pragma once
// A large file deflated on several threads into one raw deflate stream, as
// parallel gzip tools do: the file is cut into blocks, each block compressed
// on its own (primed with the 32 KiB before it) and ended on a byte boundary
// by a sync flush, the last one by the stream's end; the blocks joined in
// order are one valid stream, and their CRC-32s combine into the file's. The
// bytes written depend on the level and the block size only, never on the
// number of threads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "app/result.h"
#include "db/zip_archive.h"

namespace orven::db {

inline constexpr std::size_t kDeflateBlockBytes = 1 << 20;

struct DeflateSettings {
  int level = 6;
  std::size_t block_bytes = kDeflateBlockBytes;
  unsigned threads = 0;  // 0: one per processor, at most 16
};

// Sees every byte of the file once, in order, on the calling thread.
using InputObserver = std::function<void(std::string_view bytes)>;

// Deflates the file at `source` into `out_fd` (written from its current
// offset) and answers the stream's CRC and sizes. A file that cannot be
// opened or read answers "Gagal membaca {source}: {text}"; one that shrinks
// meanwhile, or a write that fails, "Gagal menulis paket: {text}".
Result<DeflatedData> deflate_file_in_blocks(const std::filesystem::path& source, int out_fd,
                                            const DeflateSettings& settings, const InputObserver& observe = {});

}  // namespace orven::db
