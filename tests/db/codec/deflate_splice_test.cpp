/*
 * Checks how separately compressed raw deflate streams are joined into one. A sample is
 * compressed, its final block is located, the end of the stream is rewritten in place so that more
 * may follow, and the result with a second stream behind it must inflate to both texts. The order
 * is fixed, because reopen_stream works from the bit positions that find_final_block reports for
 * the unchanged stream.
 */
#include "db/codec/deflate_splice.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <set>
#include <string>
#include <vector>

#include "test_support/raw_deflate.h"

namespace orven::db {
namespace {

using test::Fill;
using test::inflate_raw;

// A whole raw deflate stream as the program's compressor writes it, and the
// room that reopen_stream needs after it.
struct Compressed {
  std::vector<unsigned char> buffer;
  std::size_t size = 0;

  // The length may exceed `size`, since a reopened stream can be longer than the compressor left
  // it.
  std::string text(std::size_t length) const { return {reinterpret_cast<const char*>(buffer.data()), length}; }
  std::string text() const { return text(size); }
};

Compressed compressed(const std::string& bytes) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  Compressed c;
  // The bound covers the worst case for this input, so the compressor cannot run out of space, and
  // the added room is still free behind the stream.
  c.buffer.resize(libdeflate_deflate_compress_bound(compressor, bytes.size()) + kReopenRoom);
  c.size = libdeflate_deflate_compress(compressor, bytes.data(), bytes.size(), c.buffer.data(), c.buffer.size());
  libdeflate_free_compressor(compressor);
  return c;
}

TEST(DeflateSplice, ReopenedStreamsEndingAtEveryBitJoinWithTheNext) {
  const std::string tail = "Nasi Goreng Spesial, meja 12.";
  // Keeps its own final block, which then ends the joined stream.
  const std::string tail_stream = compressed(tail).text();
  std::set<unsigned> end_bits_seen;
  bool final_block_after_others = false;
  for (Fill fill : {Fill::Random, Fill::Zeros, Fill::Text}) {
    // Sizes 0 to 63 move the end through every bit of the last byte; the
    // large ones make the compressor write several blocks before the final one.
    std::vector<std::size_t> sizes{200'000, 1'000'000};
    for (std::size_t size = 0; size < 64; ++size) sizes.push_back(size);
    for (std::size_t size : sizes) {
      SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(fill) << ", " << size << " bytes");
      std::string bytes = test::sample_bytes(fill, size, static_cast<unsigned>(size));
      Compressed stream = compressed(bytes);
      ASSERT_GT(stream.size, 0u);

      std::optional<FinalBlock> final_block = find_final_block({stream.buffer.data(), stream.size});
      ASSERT_TRUE(final_block);
      const std::uint64_t header = final_block->header_bit;
      // The number of bits used in the last byte; 0 means the byte is full and has no padding to
      // spoil.
      const unsigned end = final_block->end_bit % 8;
      // Rounds up to whole bytes: 17 bits need 3 bytes, 16 need 2.
      EXPECT_EQ((final_block->end_bit + 7) / 8, stream.size) << "the stream ends in its last byte";
      // Deflate numbers bits from the lowest of each byte, hence the shift to the right.
      EXPECT_EQ(stream.buffer[header / 8] >> (header % 8) & 1, 1) << "BFINAL is set";
      end_bits_seen.insert(end);
      final_block_after_others |= header > 0;
      // Whatever the padding past the end, it must not reach the joined stream.
      if (end != 0) stream.buffer[stream.size - 1] |= static_cast<unsigned char>(0xFF << end);

      std::size_t reopened = reopen_stream(stream.buffer, *final_block);
      // The length 0 and its complement, which end an empty stored block. They are aligned to
      // bytes, so the next stream can start right after them.
      EXPECT_EQ(stream.text(reopened).substr(reopened - 4), std::string("\x00\x00\xFF\xFF", 4));
      // Compared inside EXPECT_TRUE, so that a failure does not print up to a million bytes.
      EXPECT_TRUE(inflate_raw(stream.text(reopened) + tail_stream) == bytes + tail) << "bytes lost or changed";
    }
  }
  EXPECT_EQ(end_bits_seen.size(), 8u) << "a stream ended at every bit of its last byte";
  EXPECT_TRUE(final_block_after_others);
}

TEST(DeflateSplice, BytesThatAreNoWholeStreamHaveNoFinalBlock) {
  Compressed whole = compressed(test::sample_bytes(Fill::Text, 5000, 1));
  // zlib's sync flush: every block there, none of them final.
  std::string open_stream(64, '\0');
  z_stream z{};
  // Negative window bits make zlib write raw deflate without its header and checksum.
  ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string text = "Es Jeruk";
  z.next_in = reinterpret_cast<Bytef*>(text.data());
  z.avail_in = static_cast<uInt>(text.size());
  z.next_out = reinterpret_cast<Bytef*>(open_stream.data());
  z.avail_out = static_cast<uInt>(open_stream.size());
  ASSERT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  open_stream.resize(open_stream.size() - z.avail_out);
  deflateEnd(&z);

  // The byte 0x07 is 111 in binary: the lowest bit marks a final block and the next two give type
  // 3, which deflate reserves.
  struct Case {
    const char* what;
    std::string bytes;
  };
  for (const Case& c :
       {Case{"nothing", ""}, Case{"cut short", whole.text(whole.size - 1)},
        Case{"cut in the first block", whole.text(20)},
        Case{"a block of the reserved type", std::string("\x07\x00\x00", 3)}, Case{"no final block", open_stream}}) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(find_final_block({reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size()}));
  }
}

}  // namespace
}  // namespace orven::db
