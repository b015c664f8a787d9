#include "db/codec/deflate_splice.h"

#include <zlib.h>

#include <array>

namespace orven::db {

std::optional<FinalBlock> find_final_block(std::span<const unsigned char> stream) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
  z.next_in = const_cast<unsigned char*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  // The inflated bytes are not wanted, only where the blocks end.
  std::array<unsigned char, 32 * 1024> sink;
  // A raw inflate reads the first block header without stopping before it.
  std::uint64_t block_start = 0;
  std::optional<FinalBlock> found;
  for (;;) {
    z.next_out = sink.data();
    z.avail_out = static_cast<uInt>(sink.size());
    // Z_BLOCK returns at each block's end as well as when the sink is full.
    // A call that could finish a block from bits already held would take no
    // byte and write none, and answer Z_BUF_ERROR although it got somewhere.
    int rc = inflate(&z, Z_BLOCK);
    const bool at_block_end = (z.data_type & 128) != 0;
    if (rc != Z_OK && !(rc == Z_BUF_ERROR && at_block_end)) break;
    if (!at_block_end) continue;
    // data_type's low 3 bits: the bits of the last byte taken that are still
    // unread; +64 once the block just ended had BFINAL set.
    const std::uint64_t bit = std::uint64_t{z.total_in} * 8 - static_cast<unsigned>(z.data_type & 7);
    if (z.data_type & 64) {
      found = FinalBlock{block_start, bit};
      break;
    }
    block_start = bit;
  }
  inflateEnd(&z);
  return found;
}

std::size_t reopen_stream(std::span<unsigned char> stream, FinalBlock final_block) {
  stream[final_block.header_bit / 8] &= static_cast<unsigned char>(~(1u << (final_block.header_bit % 8)));
  const std::size_t at = final_block.end_bit / 8;
  const unsigned used = final_block.end_bit % 8;
  // Past the end come the compressor's padding bits, whatever they are: clear
  // them, as the empty stored block starts there with the bits BFINAL=0 and
  // BTYPE=00 and is padded with zeros to the next byte.
  stream[at] &= static_cast<unsigned char>((1u << used) - 1);
  std::size_t size = at + 1;
  if (used + 3 > 8) stream[size++] = 0;
  // LEN 0 and its complement NLEN, each 16 bits little-endian.
  for (unsigned char byte : {0x00, 0x00, 0xFF, 0xFF}) stream[size++] = byte;
  return size;
}

}  // namespace orven::db
