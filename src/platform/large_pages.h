#pragma once
// Working memory of a large job in pages mapped for it alone, large pages
// where the system has them: every fresh 4 KiB page costs a fault when first
// touched, and a report's rows per product at a large shop took tens of
// thousands of them, more than reading the rows. Mapped apart from the
// allocator's heap, the memory goes back to the system as each piece is
// freed, so the program keeps nothing of it after the job.

#include <cstddef>
#include <string_view>
#include <vector>

namespace orven::platform {

// Pieces smaller than this come from the ordinary allocator.
inline constexpr std::size_t kLargePieceBytes = std::size_t{2} << 20;

// Asks for large pages behind a buffer of the ordinary allocator, before it
// is first written, where it must be of the ordinary kind (an answer's text
// goes to the bridge as it is). Only a buffer of at least kAdvisedBytes is
// advised: the allocator maps one that large apart from its heap (above its
// largest threshold for that) and unmaps it when it is freed, so the advice
// leaves with the buffer and never reaches memory the program keeps.
inline constexpr std::size_t kAdvisedBytes = std::size_t{32} << 20;
void advise_large_pages(const void* data, std::size_t bytes);

// Throws std::bad_alloc when the system has no memory to map.
void* allocate_large(std::size_t bytes);
void free_large(void* data, std::size_t bytes) noexcept;

template <class T>
struct LargePagesAllocator {
  using value_type = T;
  LargePagesAllocator() = default;
  template <class U>
  LargePagesAllocator(const LargePagesAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return static_cast<T*>(allocate_large(n * sizeof(T))); }
  void deallocate(T* data, std::size_t n) noexcept { free_large(data, n * sizeof(T)); }
  friend bool operator==(const LargePagesAllocator&, const LargePagesAllocator&) = default;
};

template <class T>
using LargeVector = std::vector<T, LargePagesAllocator<T>>;

// Texts kept in blocks that never move, so a view of each stays valid as
// more are kept and when the keeper is moved: a row's texts without an
// allocation of their own.
class KeptTexts {
 public:
  std::string_view keep(std::string_view text);

 private:
  std::vector<LargeVector<char>> blocks_;
};

}  // namespace orven::platform
