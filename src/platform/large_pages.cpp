#include "platform/large_pages.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace orven::platform {
namespace {

// The whole large pages of the range. Advice only: a system without them
// refuses it and nothing changes.
void advise(const void* data, std::size_t bytes) {
  auto start = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = (start + kLargePieceBytes - 1) & ~(kLargePieceBytes - 1);
  std::uintptr_t end = (start + bytes) & ~(kLargePieceBytes - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

}  // namespace

void advise_large_pages(const void* data, std::size_t bytes) {
  if (bytes >= kAdvisedBytes) advise(data, bytes);
}

void* allocate_large(std::size_t bytes) {
  if (bytes < kLargePieceBytes) return ::operator new(bytes);
  void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (data == MAP_FAILED) throw std::bad_alloc();
  advise(data, bytes);
  return data;
}

void free_large(void* data, std::size_t bytes) noexcept {
  if (bytes < kLargePieceBytes) {
    ::operator delete(data);
    return;
  }
  munmap(data, bytes);
}

std::string_view KeptTexts::keep(std::string_view text) {
  constexpr std::size_t kBlockBytes = 4 * kLargePieceBytes;
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < text.size()) {
    blocks_.emplace_back().reserve(std::max(kBlockBytes, text.size()));
  }
  LargeVector<char>& block = blocks_.back();
  std::size_t at = block.size();
  // Within the capacity reserved: the block's earlier texts stay where they are.
  block.insert(block.end(), text.begin(), text.end());
  return {block.data() + at, text.size()};
}

}  // namespace orven::platform
