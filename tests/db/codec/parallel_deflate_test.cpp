/*
 * Deflates files in blocks on several threads and checks that the pieces join into one raw deflate
 * stream. The round-trip tests write sample bytes to a temporary directory, run them through the
 * local deflate() helper with one thread and with several, and require equal streams that inflate
 * back to the source. The size, compressed size and CRC reported with a stream are compared with
 * values worked out from the bytes themselves. Two further tests hold the output size against a
 * single zlib stream and check the error for a missing source.
 */
#include "db/codec/parallel_deflate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <string>

#include "test_support/own_path.h"
#include "test_support/raw_deflate.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using test::Fill;
using test::inflate_raw;
using test::read_file;
using test::write_file;

// Text that deflate shrinks, broken by stretches it cannot.
std::string mixed_bytes(std::size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 draw(7);
  std::string bytes;
  while (bytes.size() < size) {
    bytes += "INSERT INTO penjualan_detail VALUES (" + std::to_string(draw() % 100000) + ", 'Kopi Susu 250 ml');";
    // About one row in fifty is followed by 4096 random bytes. A row is some 64 bytes, so text and
    // noise come in runs of roughly 3200 and 4096 bytes.
    if (draw() % 50 == 0) {
      for (int i = 0; i < 4096; ++i) bytes += static_cast<char>(draw());
    }
  }
  // The loop overshoots by up to a row and a noise stretch; the cut makes the length exact. Size 0
  // skips the loop and gives an empty string.
  bytes.resize(size);
  return bytes;
}

struct Deflated {
  DeflatedData data;
  std::string stream;
  // What the observer was handed, joined in the order of its calls.
  std::string seen;
};

Deflated deflate(const fs::path& source, const fs::path& out, DeflateSettings settings) {
  // Cases reuse the same output names, so O_TRUNC is needed: a shorter stream would otherwise keep
  // the tail of a longer earlier one.
  int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  Deflated d;
  // The observer appends without a lock, so it relies on calls that do not overlap.
  auto result =
      deflate_file_in_blocks(test::own_path(source), fd, settings, [&](std::string_view bytes) { d.seen += bytes; });
  ::close(fd);
  EXPECT_TRUE(result.ok()) << result.error();
  if (result.ok()) d.data = *result;
  d.stream = read_file(out);
  return d;
}

TEST(ParallelDeflate, BlocksJoinIntoOneStreamWhateverTheThreadsBlockSizeOrLength) {
  test::TempDir dir;
  struct Case {
    std::size_t size;
    std::size_t block;
  };
  // Many blocks, a last block shorter than the rest, blocks shorter than
  // deflate's 32 KiB window, one block, and an empty file.
  for (Case c : {Case{3'000'000, 256 * 1024}, Case{1'000'003, 100'000}, Case{200'000, 10'000}, Case{5'000, 1 << 20},
                 Case{0, 1 << 20}}) {
    // For example, 1'000'003 bytes in blocks of 100'000 make eleven blocks, the last of 3 bytes.
    SCOPED_TRACE(testing::Message() << c.size << " bytes in blocks of " << c.block);
    std::string bytes = mixed_bytes(c.size);
    write_file(dir.path() / "source", bytes);
    Deflated one = deflate(dir.path() / "source", dir.path() / "one", {6, c.block, 1});
    Deflated four = deflate(dir.path() / "source", dir.path() / "four", {6, c.block, 4});
    EXPECT_EQ(inflate_raw(four.stream), bytes);
    EXPECT_EQ(four.stream, one.stream) << "the threads never change the bytes written";
    EXPECT_EQ(four.data.size, c.size);
    EXPECT_EQ(four.data.compressed_size, four.stream.size());
    EXPECT_EQ(four.data.crc, crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    EXPECT_EQ(four.seen, bytes) << "the observer sees every byte once, in order";
  }
}

TEST(ParallelDeflate, ShrinksLikeOneStreamAtTheSameLevel) {
  test::TempDir dir;
  std::string bytes = mixed_bytes(2'000'000);
  write_file(dir.path() / "source", bytes);
  Deflated blocks = deflate(dir.path() / "source", dir.path() / "out", {6, 128 * 1024, 3});
  // Goes in as the buffer's capacity and comes back from compress2 as the length written, which is
  // the number compared below.
  uLongf whole_size = compressBound(static_cast<uLong>(bytes.size()));
  std::string whole(whole_size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(whole.data()), &whole_size, reinterpret_cast<const Bytef*>(bytes.data()),
                      static_cast<uLong>(bytes.size()), 6),
            Z_OK);
  // Though no block refers back into the one before it, the blocks lose
  // next to nothing against one stream of the whole.
  EXPECT_LT(static_cast<double>(blocks.stream.size()), static_cast<double>(whole_size) * 1.01);
}

TEST(ParallelDeflate, TinyBlocksOfEveryKindJoinIntoOneStream) {
  // Blocks of a few bytes: hundreds of block streams, which end at every bit
  // of their last byte, each left open for the next one.
  test::TempDir dir;
  struct Case {
    std::size_t size;
    std::size_t block;
  };
  // One byte, exactly one block, one block and a byte, then many blocks.
  for (Case c : {Case{1, 7}, Case{7, 7}, Case{8, 7}, Case{3'001, 7}, Case{20'000, 97}, Case{70'000, 4096}}) {
    for (Fill fill : {Fill::Random, Fill::Zeros, Fill::Text}) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(fill) << ", " << c.size << " bytes in blocks of "
                                      << c.block);
      // Seeding with the size keeps each case repeatable. With 3'001 bytes in blocks of 7 there
      // are 428 full blocks and one of 5 bytes.
      std::string bytes = test::sample_bytes(fill, c.size, static_cast<unsigned>(c.size));
      write_file(dir.path() / "source", bytes);
      Deflated one = deflate(dir.path() / "source", dir.path() / "one", {6, c.block, 1});
      Deflated three = deflate(dir.path() / "source", dir.path() / "three", {6, c.block, 3});
      EXPECT_EQ(inflate_raw(three.stream), bytes);
      EXPECT_EQ(three.stream, one.stream);
      EXPECT_EQ(three.data.size, c.size);
      EXPECT_EQ(three.data.compressed_size, three.stream.size());
      EXPECT_EQ(three.data.crc,
                crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    }
  }
}

TEST(ParallelDeflate, UnreadableSourceAnswersItsPathAndReason) {
  test::TempDir dir;
  fs::path missing = dir.path() / "missing.db";
  int fd = ::open((dir.path() / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto result = deflate_file_in_blocks(test::own_path(missing), fd, {});
  ::close(fd);
  EXPECT_EQ(result.error(), "Gagal membaca " + missing.string() + ": No such file or directory");
}

}  // namespace
}  // namespace orven::db
