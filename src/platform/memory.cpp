#include "platform/memory.h"

#include <malloc.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace orven::platform {
namespace {

std::atomic<MemoryHandBackHook> memory_hand_back_hook{nullptr};

}  // namespace

void limit_malloc_arenas() { mallopt(M_ARENA_MAX, 2); }

void hand_back_free_memory() {
  if (MemoryHandBackHook hook = memory_hand_back_hook.load()) hook();
  malloc_trim(0);
}

void advise_large_pages(const void* data, std::size_t bytes) {
  if (bytes < kLargePagesBytes) return;
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  auto start = reinterpret_cast<std::uintptr_t>(data);
  std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
  // Advice only: a system without such pages refuses it and nothing changes.
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void set_memory_hand_back_hook(MemoryHandBackHook hook) { memory_hand_back_hook.store(hook); }

}  // namespace orven::platform
