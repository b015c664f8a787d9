#pragma once
// A raw deflate stream inflated on several threads, when it has the shape the
// program's package writer gives it (db/codec/parallel_deflate.h): blocks that
// each refer to no byte before them, every one but the last ended by an empty
// stored block on a byte boundary (the bytes 00 00 FF FF). The stream is cut
// after each such marker and the pieces are inflated at once, each from an
// empty window. A piece's bytes are kept only when the stream, inflated in
// order up to the piece, stands exactly there between two deflate blocks,
// and the piece inflated without reaching back before its start: they are
// then the bytes a single pass gives. Otherwise the piece is inflated after
// the one before it, in order; a stream that still does not fit is answered
// as such, for the caller's single pass (which then also finds its fault).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace orven::db {

struct InflateSettings {
  unsigned threads = 0;                 // 0: one per processor, at most 16
  std::uint64_t limit = UINT64_MAX;     // the most bytes the stream may inflate to
  std::size_t piece_limit = 64u << 20;  // the most one piece may inflate to
};

// Reads the next bytes of the stream into `into` (at most `size`); answers
// how many (0 at its end), or -1 when reading failed.
using StreamReader = std::function<std::int64_t(unsigned char* into, std::size_t size)>;

// Takes the inflated bytes in order, on the calling thread; answers 0, or the
// error number of a write that failed.
using InflatedSink = std::function<int(std::string_view bytes)>;

struct InflatedStream {
  enum class Outcome {
    Done,       // every byte handed to the sink, size and crc as below
    TooLarge,   // more than `limit` bytes; the sink has some of them
    NotSplit,   // not of the shape above, damaged, or ended early: the caller's single pass decides
    ReadFailed,
    WriteFailed,  // `error` holds the sink's error number
  };
  Outcome outcome = Outcome::Done;
  std::uint64_t size = 0;
  std::uint32_t crc = 0;  // CRC-32 of the inflated bytes
  int error = 0;
};

InflatedStream inflate_in_pieces(const StreamReader& read, const InflatedSink& sink, const InflateSettings& settings);

}  // namespace orven::db
