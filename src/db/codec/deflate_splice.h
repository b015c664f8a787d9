#pragma once
// Lets a complete raw deflate stream be followed by another, so that streams
// compressed apart join into one: the stream's final block is marked not
// final, and the stream is ended on a byte boundary by an empty stored block
// (as zlib's sync flush ends its output), where the next stream's first block
// header may start.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orven::db {

// Bit offsets in a raw deflate stream, counted from the first byte's lowest
// bit, the order in which deflate packs its bits.
struct FinalBlock {
  std::uint64_t header_bit = 0;  // the final block's first header bit: BFINAL
  std::uint64_t end_bit = 0;     // just past the final block's end-of-block code
};

// Room `reopen_stream` may write from the byte that holds `end_bit`: the
// stored block's header spills into a second byte when it starts at bit 6 or
// 7, then its 4 length bytes.
inline constexpr std::size_t kReopenRoom = 6;

// Where the final block of the raw deflate stream at the start of `stream`
// begins and where the stream ends; nullopt when the bytes do not inflate as
// a whole stream.
std::optional<FinalBlock> find_final_block(std::span<const unsigned char> stream);

// Rewrites the stream so that another may follow it and answers its new size
// in bytes. `stream` must reach end_bit / 8 + kReopenRoom bytes.
std::size_t reopen_stream(std::span<unsigned char> stream, FinalBlock final_block);

}  // namespace orven::db
