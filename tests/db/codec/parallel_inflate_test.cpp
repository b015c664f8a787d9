#include "db/codec/parallel_inflate.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "db/codec/parallel_deflate.h"
#include "test_support/own_path.h"
#include "test_support/raw_deflate.h"
#include "test_support/temp_dir.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;
using Outcome = InflatedStream::Outcome;
using test::Fill;
using test::sample_bytes;

// The stream the program's package writer makes of `bytes`.
std::string writer_stream(const std::string& bytes, std::size_t block) {
  test::TempDir dir;
  test::write_file(dir.path() / "source", bytes);
  int fd = ::open((dir.path() / "out").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  auto result = deflate_file_in_blocks(test::own_path(dir.path() / "source"), fd, {6, block, 2});
  ::close(fd);
  EXPECT_TRUE(result.ok());
  return test::read_file(dir.path() / "out");
}

// One zlib stream of `bytes`, flushed with `flush` after every `every` bytes:
// a sync flush leaves the next bytes free to refer back across it, a full
// flush does not.
std::string zlib_stream(const std::string& bytes, int level, std::size_t every, int flush) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, static_cast<uLong>(bytes.size())) + bytes.size() / 8 + 1024, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  for (std::size_t at = 0;;) {
    std::size_t n = std::min(every, bytes.size() - at);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    z.avail_in = static_cast<uInt>(n);
    at += n;
    bool last = at == bytes.size();
    EXPECT_NE(deflate(&z, last ? Z_FINISH : flush), Z_STREAM_ERROR);
    if (last) break;
  }
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

struct Inflated {
  InflatedStream result;
  std::string out;
};

// Reads the stream `chunk` bytes at a time, so that markers fall across reads.
Inflated inflate(const std::string& stream, InflateSettings settings, std::size_t chunk = 7'777) {
  Inflated run;
  std::size_t at = 0;
  StreamReader read = [&](unsigned char* into, std::size_t size) -> std::int64_t {
    std::size_t n = std::min({size, chunk, stream.size() - at});
    std::memcpy(into, stream.data() + at, n);
    at += n;
    return static_cast<std::int64_t>(n);
  };
  run.result = inflate_in_pieces(
      read,
      [&](std::string_view bytes) {
        run.out += bytes;
        return 0;
      },
      settings);
  return run;
}

std::uint32_t crc_of(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// Every stream that inflates whole gives the bytes a single pass gives,
// whatever the threads: the writer's own shape on many threads, and the
// shapes it must not trust (markers that are no block boundary, blocks that
// refer back across a marker, no marker at all) in order where needed.
TEST(ParallelInflate, EveryWholeStreamGivesTheBytesOfOnePass) {
  std::string text = sample_bytes(Fill::Text, 3'000'000, 1);
  std::string zeros = sample_bytes(Fill::Zeros, 2'000'000, 2);
  std::string mixed = sample_bytes(Fill::Random, 200'000, 3) + text.substr(0, 500'000);
  // Stored as it is, the marker's bytes stand in the data, not between blocks.
  std::string markers;
  for (int i = 0; i < 40'000; ++i) markers += std::string("\0\0\xff\xff", 4) + "Kopi" + std::to_string(i);
  struct Case {
    std::string name;
    std::string bytes;
    std::string stream;
  };
  const Case cases[] = {
      {"the writer's blocks of text", text, writer_stream(text, 64 * 1024)},
      {"the writer's blocks of zeros, tiny pieces", zeros, writer_stream(zeros, 4096)},
      {"the writer's blocks of random bytes and text", mixed, writer_stream(mixed, 100'000)},
      {"the writer's one block", text.substr(0, 1000), writer_stream(text.substr(0, 1000), 1 << 20)},
      {"the writer's empty file", "", writer_stream("", 1 << 20)},
      {"one zlib stream, no marker", text, zlib_stream(text, 6, text.size(), Z_NO_FLUSH)},
      {"zlib sync flushes, blocks refer back across them", text, zlib_stream(text, 6, 10'000, Z_SYNC_FLUSH)},
      {"zlib full flushes", text, zlib_stream(text, 6, 50'000, Z_FULL_FLUSH)},
      {"stored blocks holding the marker's bytes", markers, zlib_stream(markers, 0, 30'000, Z_SYNC_FLUSH)},
      {"compressed blocks holding the marker's bytes", markers, zlib_stream(markers, 1, 30'000, Z_SYNC_FLUSH)},
  };
  for (const Case& c : cases) {
    for (unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(c.name + ", " + std::to_string(threads) + " threads");
      ASSERT_EQ(test::inflate_raw(c.stream), c.bytes) << "the case's stream is whole";
      Inflated run = inflate(c.stream, {threads});
      EXPECT_EQ(run.result.outcome, Outcome::Done);
      EXPECT_TRUE(run.out == c.bytes);
      EXPECT_EQ(run.result.size, c.bytes.size());
      EXPECT_EQ(run.result.crc, crc_of(c.bytes));
    }
  }
}

// What cannot be inflated whole in pieces is left to the caller's single
// pass, which finds and names the fault; a damaged stream never passes for
// the bytes it was made of.
TEST(ParallelInflate, StreamsThatAreNotWholeAreLeftToOnePass) {
  std::string text = sample_bytes(Fill::Text, 1'000'000, 4);
  std::string stream = writer_stream(text, 64 * 1024);
  std::string flipped = stream;
  for (std::size_t i = stream.size() / 2; i < stream.size() / 2 + 40; ++i) flipped[i] ^= 0x5a;
  struct Case {
    std::string name;
    std::string stream;
  };
  const Case cases[] = {
      {"cut short", stream.substr(0, stream.size() / 2)},
      {"cut just before its final block ends", stream.substr(0, stream.size() - 1)},
      {"bytes after the final block", stream + std::string("\0\0\xff\xff", 4) + "x"},
      {"no deflate at all", std::string(100'000, 'x')},
      {"nothing", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(inflate(c.stream, {3}).result.outcome, Outcome::NotSplit);
  }
  Inflated damaged = inflate(flipped, {3});
  EXPECT_FALSE(damaged.result.outcome == Outcome::Done && damaged.result.crc == crc_of(text));
}

TEST(ParallelInflate, BoundsAnswerTooLargeOrLeaveAHugePieceToOnePass) {
  std::string zeros = sample_bytes(Fill::Zeros, 3'000'000, 5);
  std::string stream = writer_stream(zeros, 1 << 20);
  for (unsigned threads : {1u, 3u}) {
    EXPECT_EQ(inflate(stream, {threads, 2'999'999}).result.outcome, Outcome::TooLarge);
    EXPECT_EQ(inflate(stream, {threads, 3'000'000}).result.outcome, Outcome::Done);
    EXPECT_EQ(inflate(stream, {threads, UINT64_MAX, 1'000'000}).result.outcome, Outcome::NotSplit);
    EXPECT_EQ(inflate(stream, {threads, UINT64_MAX, 1 << 20}).result.outcome, Outcome::Done);
  }
}

TEST(ParallelInflate, AFailedReadOrWriteAnswersSo) {
  // Random bytes: the stream is as long as they are.
  std::string stream = writer_stream(sample_bytes(Fill::Random, 500'000, 6), 64 * 1024);
  std::size_t at = 0;
  auto reads_then_fails = [&](unsigned char* into, std::size_t size) -> std::int64_t {
    if (at >= 100'000) return -1;
    std::size_t n = std::min<std::size_t>(size, 50'000);
    std::memcpy(into, stream.data() + at, n);
    at += n;
    return static_cast<std::int64_t>(n);
  };
  auto keep = [](std::string_view) { return 0; };
  EXPECT_EQ(inflate_in_pieces(reads_then_fails, keep, {2}).outcome, Outcome::ReadFailed);

  at = 0;
  auto reads = [&](unsigned char* into, std::size_t size) -> std::int64_t {
    std::size_t n = std::min(size, stream.size() - at);
    std::memcpy(into, stream.data() + at, n);
    at += n;
    return static_cast<std::int64_t>(n);
  };
  InflatedStream full = inflate_in_pieces(reads, [](std::string_view) { return ENOSPC; }, {2});
  EXPECT_EQ(full.outcome, Outcome::WriteFailed);
  EXPECT_EQ(full.error, ENOSPC);
}

}  // namespace
}  // namespace orven::db
