/*
 * Compresses a file into one raw deflate stream through a ring of reusable blocks that the calling
 * thread shares with a pool of workers. The calling thread fills the next free slot from the file
 * and pushes a pointer to it on the queue, and a worker compresses it. When the ring is full or
 * the file is read, the calling thread waits for the oldest slot, writes its output and folds its
 * CRC into the total. Writing by block number keeps the stream in order whichever worker ends
 * first.
 */
#include "db/codec/parallel_deflate.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/codec/deflate_splice.h"
#include "db/codec/work_queue.h"
#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/private_files.h"

namespace orven::db {

using platform::os_error_text;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxBlockBytes = 64 << 20;  // zlib reads a block's stream back with 32-bit counts

// One block on its way: read by the caller's thread, compressed by a worker,
// written back in order by the caller's thread.
struct Block {
  std::vector<unsigned char> in;
  bool last = false;
  std::vector<unsigned char> out;
  std::size_t out_size = 0;
  std::uint32_t crc = 0;
  bool failed = false;
  bool done = false;  // set by the queue
};

// Owns one libdeflate compressor, which may serve only one thread at a time, so each worker loop
// below makes its own.
class Deflater {
 public:
  explicit Deflater(int level) : compressor_(libdeflate_alloc_compressor(level)) {}
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() { libdeflate_free_compressor(compressor_); }

  // Compresses the block into its `out`, as a whole stream that every block
  // but the last leaves open for the next; false when that fails (no memory).
  bool run(Block& b) {
    if (!compressor_) return false;
    b.crc = libdeflate_crc32(0, b.in.data(), b.in.size());
    // reopen_stream may write kReopenRoom bytes from the byte that holds end_bit, so the extra
    // room is needed even when the compressed block fills its whole bound.
    std::size_t room = libdeflate_deflate_compress_bound(compressor_, b.in.size()) + kReopenRoom;
    if (b.out.size() < room) b.out.resize(room);
    b.out_size = libdeflate_deflate_compress(compressor_, b.in.data(), b.in.size(), b.out.data(), b.out.size());
    if (b.out_size == 0) return false;
    if (b.last) return true;
    std::optional<FinalBlock> final_block = find_final_block({b.out.data(), b.out_size});
    if (!final_block) return false;
    b.out_size = reopen_stream(b.out, *final_block);
    return true;
  }

 private:
  libdeflate_compressor* compressor_;
};

constexpr int kEndedEarly = -1;

// Reads exactly `size` bytes at `offset`; 0, the error number, or kEndedEarly.
int read_exactly(int fd, unsigned char* into, std::size_t size, std::uint64_t offset) {
  while (size > 0) {
    ssize_t n = ::pread(fd, into, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return kEndedEarly;
    into += n;
    size -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return 0;
}

int write_all(int fd, const unsigned char* from, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, from, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    from += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

Result<DeflatedData> deflate_file_in_blocks(const platform::OwnPath& source, int out_fd,
                                            const DeflateSettings& settings, const InputObserver& observe) {
  auto unreadable = [&](int err) {
    return fail(fmt::format("Gagal membaca {}: {}", source.string(), os_error_text(err)));
  };
  platform::Fd in(-1);
  if (std::error_code ec = platform::open_own_file(source, in)) return unreadable(ec.value());
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return unreadable(errno);
  const auto total = static_cast<std::uint64_t>(st.st_size);
  const std::size_t block_bytes = std::clamp<std::size_t>(settings.block_bytes, 1, kMaxBlockBytes);
  // Rounds up: 2.5 MiB in blocks of 1 MiB gives 3. An empty file still gets one block of zero
  // bytes, since a deflate stream needs a final block to be valid.
  const std::uint64_t blocks = std::max<std::uint64_t>(1, (total + block_bytes - 1) / block_bytes);
  const unsigned threads = worker_count(settings.threads);
  // Enough blocks in flight that every worker has the next one at hand while
  // the oldest is written out.
  std::vector<Block> ring(static_cast<std::size_t>(std::min<std::uint64_t>(blocks, 2 * std::uint64_t{threads})));

  // Declared after the ring and before the workers: on every return the workers object is
  // destroyed first, while the queue and the blocks it points to still exist.
  WorkQueue<Block> queue;
  Workers<Block> workers(queue, threads, [&queue, level = settings.level] {
    return [&queue, level] {
      Deflater deflater(level);
      while (Block* b = queue.take()) {
        b->failed = !deflater.run(*b);
        queue.finished(b);
      }
    };
  });

  DeflatedData result;
  std::optional<Failure> failure;
  std::uint64_t next_read = 0;
  std::uint64_t next_write = 0;
  while (next_write < blocks && !failure) {
    // Reading goes first while a slot is free, which keeps the workers supplied. With 8 slots,
    // next_write 3 and next_read 11 the difference is 8: slot 3 still holds block 3, so the loop
    // goes on to write it.
    if (next_read < blocks && next_read - next_write < ring.size()) {
      Block& b = ring[next_read % ring.size()];
      std::uint64_t offset = next_read * block_bytes;
      b.in.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block_bytes, total - offset)));
      b.last = next_read + 1 == blocks;
      b.failed = false;
      if (int err = read_exactly(in.get(), b.in.data(), b.in.size(), offset)) {
        failure = err == kEndedEarly ? fail("Gagal menulis paket: file shrank while it was packed") : unreadable(err);
        break;
      }
      // Called before the push, since from then until wait_done returns the block is in a worker's
      // hands.
      if (observe) observe({reinterpret_cast<const char*>(b.in.data()), b.in.size()});
      queue.push(&b);
      ++next_read;
      continue;
    }
    Block& b = ring[next_write % ring.size()];
    queue.wait_done(&b);
    if (b.failed) {
      failure = fail(fmt::format("Gagal menulis paket: {}", os_error_text(ENOMEM)));
      break;
    }
    if (int err = write_all(out_fd, b.out.data(), b.out_size)) {
      failure = fail(fmt::format("Gagal menulis paket: {}", os_error_text(err)));
      break;
    }
    // Combining needs the length of the bytes the second CRC covers, hence the input's size and
    // not out_size. The total starts at 0, the CRC of no bytes.
    result.crc = static_cast<std::uint32_t>(crc32_combine(result.crc, b.crc, static_cast<z_off_t>(b.in.size())));
    result.size += b.in.size();
    result.compressed_size += b.out_size;
    ++next_write;
  }
  if (failure) return *failure;
  return result;
}

}  // namespace orven::db
