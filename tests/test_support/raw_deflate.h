#pragma once
// Raw deflate streams in the tests: inflating one back, and bytes of the
// kinds that compress differently.

#include <cstddef>
#include <string>
#include <string_view>

namespace orven::test {

// The bytes of a raw deflate stream (no zlib or gzip wrapper), inflated by
// zlib; fails the test unless the stream ends with its final block and
// nothing follows it.
std::string inflate_raw(std::string_view stream);

enum class Fill { Random, Zeros, Text };

// `size` bytes of the kind, the same for the same seed.
std::string sample_bytes(Fill fill, std::size_t size, unsigned seed);

}  // namespace orven::test
