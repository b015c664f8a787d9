/*
 * Inflates raw deflate streams through a fixed buffer, and makes repeatable sample bytes from a
 * seeded generator.
 */
#include "test_support/raw_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace orven::test {

std::string inflate_raw(std::string_view stream) {
  z_stream z{};
  // Negative window bits tell zlib to expect no header or checksum.
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  std::string out;
  char buffer[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int rc = Z_OK;
  // Z_STREAM_END stops the loop after the final block, Z_BUF_ERROR when a cut-off stream allows no
  // progress.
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

std::string sample_bytes(Fill fill, std::size_t size, unsigned seed) {
  std::mt19937 draw(seed);
  std::string bytes;
  bytes.reserve(size + 64);
  while (bytes.size() < size) {
    switch (fill) {
      case Fill::Random:
        bytes += static_cast<char>(draw());
        break;
      case Fill::Zeros:
        bytes += '\0';
        break;
      case Fill::Text:
        bytes += "Teh Manis " + std::to_string(draw() % 1000) + " gelas, meja " + std::to_string(draw() % 40) + ". ";
        break;
    }
  }
  // A text phrase can overshoot the size, so the tail is cut; the 64 spare bytes reserved hold it
  // without regrowing.
  bytes.resize(size);
  return bytes;
}

}  // namespace orven::test
