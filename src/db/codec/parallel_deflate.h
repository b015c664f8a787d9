#pragma once
// A large file deflated on several threads into one raw deflate stream: the
// file is cut into blocks, each compressed on its own into a whole stream by
// libdeflate, and every block but the last is then left open (its final block
// marked not final, an empty stored block ending it on a byte boundary), so
// that the blocks joined in order are one valid stream, and their CRC-32s
// combine into the file's. A block refers to no byte before it. The bytes
// written depend on the level and the block size only, never on the number of
// threads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.h"
#include "db/codec/zip_archive.h"
#include "platform/own_path.h"

namespace orven::db {

// Larger blocks gain under 0.2 % of the output on the shop's database and no
// time, while 2 blocks a thread are held in memory at once.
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
Result<DeflatedData> deflate_file_in_blocks(const platform::OwnPath& source, int out_fd,
                                            const DeflateSettings& settings, const InputObserver& observe = {});

}  // namespace orven::db
