#pragma once
// The allocator's hold on freed memory. Each thread that allocates may get a
// malloc arena of its own, and freed memory stays in the arenas: a run of
// heavy reads on many threads kept twice what one arena does. The program
// limits the arenas at start and hands free memory back after large jobs
// only: handing back locks every arena while it walks it, so every other
// thread's allocations (the counter's postings among them) wait meanwhile.

#include <cstddef>

namespace orven::platform {

// At most two arenas; call at start, before other threads run.
void limit_malloc_arenas();

// Hands the free memory of every arena back to the system, after the
// memory hook (if set) has let go of what it keeps but can do without.
void hand_back_free_memory();

// Called first by hand_back_free_memory: the database layer sets it to shrink
// the page caches of the connections it keeps idle.
using MemoryHandBackHook = void (*)() noexcept;
void set_memory_hand_back_hook(MemoryHandBackHook hook);

// An answer at least this large (bytes as sent, about) leaves as much free
// memory behind as a large job does.
inline constexpr std::size_t kLargeAnswerBytes = 1 << 20;

// Hands free memory back when the scope ends: declared first in a large job
// (a rebuild, an export, an import), it runs after the command's connection
// and working data are gone.
class HandBackFreeMemoryAtEnd {
 public:
  HandBackFreeMemoryAtEnd() = default;
  HandBackFreeMemoryAtEnd(const HandBackFreeMemoryAtEnd&) = delete;
  HandBackFreeMemoryAtEnd& operator=(const HandBackFreeMemoryAtEnd&) = delete;
  ~HandBackFreeMemoryAtEnd() { hand_back_free_memory(); }
};

}  // namespace orven::platform
