/*
 * Checks that deflate_file_in_blocks turns a file into one valid raw deflate stream, whatever the
 * block size or thread count. The deflate() helper runs it on a generated file and gathers the
 * returned figures, the bytes written and the bytes shown to the observer. Plain zlib is the
 * reference: inflate_raw() decodes the result, and compress2 gives the size to compare with. A
 * last test covers a source that cannot be opened.
 */
#include "db/parallel_deflate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>

#include "support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Text that deflate shrinks, broken by stretches it cannot.
std::string mixed_bytes(std::size_t size) {
  // The fixed seed yields the same bytes on each run, so a failure can be repeated.
  std::mt19937 draw(7);
  std::string bytes;
  while (bytes.size() < size) {
    bytes += "INSERT INTO penjualan_detail VALUES (" + std::to_string(draw() % 100000) + ", 'Kopi Susu 250 ml');";
    if (draw() % 50 == 0) {
      for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(draw());
    }
  }
  // The last append usually overshoots, so the excess is cut off; for size 0 the loop never runs
  // and the result is empty.
  bytes.resize(size);
  return bytes;
}

std::string inflate_raw(const std::string& stream) {
  z_stream z{};
  // Negative window bits select raw deflate with no header or checksum, which is why the tests
  // check the CRC separately.
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int rc = Z_OK;
  // Goes on while inflate answers Z_OK. A complete stream ends it with Z_STREAM_END; one cut short
  // ends it with Z_BUF_ERROR once the input is used up, which fails the check below.
  while (rc == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    rc = inflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  EXPECT_EQ(rc, Z_STREAM_END) << "the stream must end with its final block";
  EXPECT_EQ(z.avail_in, 0u) << "nothing may follow the final block";
  inflateEnd(&z);
  return out;
}

struct Deflated {
  DeflatedData data;
  std::string stream;
  std::string seen;
};

Deflated deflate(const fs::path& source, const fs::path& out, DeflateSettings settings) {
  int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Deflated d;
  // The observer appends to one string without a lock, so this relies on its calls not
  // overlapping.
  auto result = deflate_file_in_blocks(source, fd, settings, [&](std::string_view bytes) { d.seen += bytes; });
  ::close(fd);
  EXPECT_TRUE(result.ok()) << result.error();
  // After a failure the figures keep their defaults and the test carries on.
  if (result.ok()) d.data = *result;
  d.stream = read_file(out);
  return d;
}

TEST(ParallelDeflate, BlocksJoinIntoOneStreamWhateverTheThreadsBlockSizeOrLength) {
  test::TempDir dir;
  // For example, 1,000,003 bytes in blocks of 100,000 make ten full blocks and a last one of 3
  // bytes, while blocks of 10,000 are smaller than deflate's 32 KiB window.
  struct Case {
    std::size_t size;
    std::size_t block;
  };
  // Many blocks, a last block shorter than the rest, blocks shorter than the
  // window they are primed with, one block, and an empty file.
  for (Case c : {Case{3'000'000, 256 * 1024}, Case{1'000'003, 100'000}, Case{200'000, 10'000}, Case{5'000, 1 << 20},
                 Case{0, 1 << 20}}) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes in blocks of " << c.block);
    std::string bytes = mixed_bytes(c.size);
    write_file(dir.path() / "source", bytes);
    Deflated one = deflate(dir.path() / "source", dir.path() / "one", {6, c.block, 1});
    Deflated four = deflate(dir.path() / "source", dir.path() / "four", {6, c.block, 4});
    EXPECT_EQ(inflate_raw(four.stream), bytes);
    EXPECT_EQ(four.stream, one.stream) << "the threads never change the bytes written";
    EXPECT_EQ(four.data.size, c.size);
    EXPECT_EQ(four.data.compressed_size, four.stream.size());
    // The CRC covers the uncompressed bytes, not the stream.
    EXPECT_EQ(four.data.crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(four.seen, bytes) << "the observer sees every byte once, in order";
  }
}

TEST(ParallelDeflate, ShrinksLikeOneStreamAtTheSameLevel) {
  test::TempDir dir;
  std::string bytes = mixed_bytes(2'000'000);
  write_file(dir.path() / "source", bytes);
  Deflated blocks = deflate(dir.path() / "source", dir.path() / "out", {6, 128 * 1024, 3});
  // Goes into compress2 as the buffer's capacity and comes back as the length really written.
  uLongf whole_size = compressBound(static_cast<uLong>(bytes.size()));
  std::string whole(whole_size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &whole_size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 6),
            Z_OK);
  // Primed with the window before them, the blocks lose next to nothing.
  EXPECT_LT(static_cast<double>(blocks.stream.size()), static_cast<double>(whole_size) * 1.01);
}

TEST(ParallelDeflate, UnreadableSourceAnswersItsPathAndReason) {
  test::TempDir dir;
  fs::path missing = dir.path() / "missing.db";
  // The output opens normally, so the error can only concern the source.
  int fd = ::open((dir.path() / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto result = deflate_file_in_blocks(missing, fd, {});
  ::close(fd);
  EXPECT_EQ(result.error(), "Gagal membaca " + missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace orven::db
