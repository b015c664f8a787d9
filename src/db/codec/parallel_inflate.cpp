#include "db/codec/parallel_inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "db/codec/work_queue.h"

namespace orven::db {
namespace {

constexpr std::size_t kReadBytes = 1 << 20;
// zlib counts a piece's bytes in 32 bits; a writer's piece is far smaller.
constexpr std::size_t kMaxPieceInput = 64u << 20;
// An empty stored block's lengths: LEN 0, NLEN its complement.
constexpr std::array<unsigned char, 4> kMarker = {0x00, 0x00, 0xFF, 0xFF};

struct Output {
  std::vector<unsigned char> bytes;
  std::size_t size = 0;
};

// Where a raw inflate stopped once it had used all it was given.
enum class Stop {
  BetweenBlocks,  // on a byte boundary before a block header, the final block not yet seen
  InsideBlock,    // anywhere else before the final block's end
  Final,          // the final block ended exactly at the end of the input
  Failed,         // damaged, reaching back before its start, or bytes after the final block
  Oversize,       // more bytes than it may give
};

// One raw inflate, from an empty window.
class Inflater {
 public:
  Inflater() { ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (ready_) inflateEnd(&z_);
  }

  // Inflates all of `in` after what it inflated before, into `out` from its
  // start, at most `limit` bytes.
  Stop run(const std::vector<unsigned char>& in, Output& out, std::size_t limit) {
    if (!ready_) return Stop::Failed;
    out.size = 0;
    z_.next_in = const_cast<Bytef*>(in.data());
    z_.avail_in = static_cast<uInt>(in.size());
    for (;;) {
      if (out.size == out.bytes.size()) {
        // Room for one byte past the limit tells a piece that goes over it.
        if (out.size > limit) return Stop::Oversize;
        out.bytes.resize(std::min(limit + 1, std::max(out.bytes.size() * 2, in.size() * 4 + 4096)));
      }
      z_.next_out = out.bytes.data() + out.size;
      z_.avail_out = static_cast<uInt>(std::min<std::size_t>(out.bytes.size() - out.size, UINT32_MAX));
      uInt room = z_.avail_out;
      // Z_BLOCK stops at each block's end, where data_type says whether the
      // stream stands between two blocks.
      int rc = inflate(&z_, Z_BLOCK);
      out.size += room - z_.avail_out;
      if (out.size > limit) return Stop::Oversize;
      if (rc == Z_STREAM_END) return z_.avail_in == 0 ? Stop::Final : Stop::Failed;
      if (rc != Z_OK && rc != Z_BUF_ERROR) return Stop::Failed;
      if (z_.avail_in == 0 && z_.avail_out > 0) {
        // At the final block's end Z_BLOCK stops before the stream's end;
        // one more call, with nothing left to read, reaches it.
        bool final_ended = (z_.data_type & 128) != 0 && (z_.data_type & 64) != 0;
        if (final_ended && inflate(&z_, Z_BLOCK) == Z_STREAM_END) return Stop::Final;
        break;
      }
    }
    // data_type: the unused bits of the last byte taken, +64 in the final
    // block, +128 when waiting for the next block's header.
    bool between = (z_.data_type & 128) != 0 && (z_.data_type & 64) == 0 && (z_.data_type & 63) == 0;
    return between ? Stop::BetweenBlocks : Stop::InsideBlock;
  }

 private:
  z_stream z_{};
  bool ready_ = false;
};

// One piece on its way: cut by the calling thread, inflated by a worker,
// handed on in order by the calling thread.
struct Piece {
  std::vector<unsigned char> in;
  std::unique_ptr<Inflater> inflater;
  Output out;
  Stop stop = Stop::Failed;
  std::uint32_t crc = 0;
  bool done = false;  // set by the queue
};

void inflate_piece(Piece& p, std::size_t limit) {
  p.inflater = std::make_unique<Inflater>();
  p.stop = p.inflater->run(p.in, p.out, limit);
  p.crc = libdeflate_crc32(0, p.out.bytes.data(), p.out.size);
}

// Cuts the stream after each marker.
class Cutter {
 public:
  explicit Cutter(const StreamReader& read) : read_(read) {}

  enum class Cut { Piece, End, TooLong, ReadFailed };

  // The next piece into `piece`: the bytes up to and with the next marker,
  // or the stream's rest.
  Cut next(std::vector<unsigned char>& piece) {
    for (;;) {
      auto first = buffer_.begin() + static_cast<std::ptrdiff_t>(begin_);
      auto last = buffer_.begin() + static_cast<std::ptrdiff_t>(end_);
      auto found = std::search(first + static_cast<std::ptrdiff_t>(scanned_), last, kMarker.begin(), kMarker.end());
      if (found != last) {
        piece.assign(first, found + static_cast<std::ptrdiff_t>(kMarker.size()));
        begin_ += piece.size();
        scanned_ = 0;
        return Cut::Piece;
      }
      std::size_t held = end_ - begin_;
      scanned_ = held >= kMarker.size() ? held - (kMarker.size() - 1) : 0;
      if (ended_) {
        if (held == 0) return Cut::End;
        piece.assign(first, last);
        begin_ = end_;
        scanned_ = 0;
        return Cut::Piece;
      }
      if (held > kMaxPieceInput) return Cut::TooLong;
      if (!fill()) return Cut::ReadFailed;
    }
  }

 private:
  bool fill() {
    // What was cut goes first, so the buffer holds one piece and one read;
    // it grows only while a piece is longer than any before.
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(begin_),
              buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
    end_ -= begin_;
    begin_ = 0;
    if (buffer_.size() < end_ + kReadBytes) buffer_.resize(end_ + kReadBytes);
    std::int64_t n = read_(buffer_.data() + end_, kReadBytes);
    if (n < 0) return false;
    end_ += static_cast<std::size_t>(n);
    if (n == 0) ended_ = true;
    return true;
  }

  const StreamReader& read_;
  std::vector<unsigned char> buffer_;
  std::size_t begin_ = 0;    // the first byte not cut yet
  std::size_t end_ = 0;      // just past the last byte read
  std::size_t scanned_ = 0;  // bytes after begin_ known to start no marker
  bool ended_ = false;
};

}  // namespace

InflatedStream inflate_in_pieces(const StreamReader& read, const InflatedSink& sink, const InflateSettings& settings) {
  using Outcome = InflatedStream::Outcome;
  const unsigned threads = worker_count(settings.threads);
  const std::size_t piece_limit = settings.piece_limit;
  // Enough pieces in flight that every worker has the next one at hand while
  // the oldest is handed on.
  std::vector<Piece> ring(2 * std::size_t{threads});
  WorkQueue<Piece> queue;
  Workers<Piece> workers(queue, threads, [&queue, piece_limit] {
    return [&queue, piece_limit] {
      while (Piece* p = queue.take()) {
        inflate_piece(*p, piece_limit);
        queue.finished(p);
      }
    };
  });

  InflatedStream result;
  auto ended = [&](Outcome outcome, int error = 0) {
    result.outcome = outcome;
    result.error = error;
    return result;
  };
  Cutter cutter(read);
  // The inflate that stands where the stream, inflated in order, has got to.
  std::unique_ptr<Inflater> current;
  Stop stop = Stop::BetweenBlocks;
  std::uint64_t next_cut = 0;
  std::uint64_t next_out = 0;
  bool all_cut = false;
  for (;;) {
    if (!all_cut && next_cut - next_out < ring.size()) {
      Piece& p = ring[next_cut % ring.size()];
      switch (cutter.next(p.in)) {
        case Cutter::Cut::Piece:
          queue.push(&p);
          ++next_cut;
          continue;
        case Cutter::Cut::End:
          all_cut = true;
          continue;
        case Cutter::Cut::TooLong:
          return ended(Outcome::NotSplit);
        case Cutter::Cut::ReadFailed:
          return ended(Outcome::ReadFailed);
      }
    }
    if (next_out == next_cut) break;
    Piece& p = ring[next_out % ring.size()];
    queue.wait_done(&p);
    if (stop == Stop::Final) return ended(Outcome::NotSplit);  // bytes after the final block
    bool kept = stop == Stop::BetweenBlocks && p.stop != Stop::Failed && p.stop != Stop::Oversize;
    if (kept) {
      current = std::move(p.inflater);
      stop = p.stop;
    } else {
      // Not where the piece began, or it reached back before its start: the
      // stream goes on from where it stands, over this piece.
      if (!current) return ended(Outcome::NotSplit);
      stop = current->run(p.in, p.out, piece_limit);
      if (stop == Stop::Failed || stop == Stop::Oversize) return ended(Outcome::NotSplit);
      p.crc = libdeflate_crc32(0, p.out.bytes.data(), p.out.size);
    }
    p.inflater.reset();
    if (p.out.size > settings.limit - std::min(settings.limit, result.size)) return ended(Outcome::TooLarge);
    if (int err = sink({reinterpret_cast<const char*>(p.out.bytes.data()), p.out.size}))
      return ended(Outcome::WriteFailed, err);
    result.crc = static_cast<std::uint32_t>(crc32_combine(result.crc, p.crc, static_cast<z_off_t>(p.out.size)));
    result.size += p.out.size;
    ++next_out;
  }
  if (stop != Stop::Final) return ended(Outcome::NotSplit);  // ended early, or empty
  return ended(Outcome::Done);
}

}  // namespace orven::db
