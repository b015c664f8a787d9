/*
 * Limits and trims what malloc keeps, with one process-wide hook held in an atomic.
 */
#include "platform/memory.h"

#include <malloc.h>

#include <atomic>

namespace orven::platform {
namespace {

std::atomic<MemoryHandBackHook> memory_hand_back_hook{nullptr};

}  // namespace

void limit_malloc_arenas() { mallopt(M_ARENA_MAX, 2); }

void hand_back_free_memory() {
  // Runs before the trim, so what it frees can go back too.
  if (MemoryHandBackHook hook = memory_hand_back_hook.load()) hook();
  malloc_trim(0);
}

void set_memory_hand_back_hook(MemoryHandBackHook hook) { memory_hand_back_hook.store(hook); }

}  // namespace orven::platform
