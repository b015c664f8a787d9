#pragma once
// The allocator's hold on freed memory. Each thread that allocates may get a
// malloc arena of its own, and freed memory stays in the arenas: a run of
// heavy reads on many threads kept twice what one arena does. The program
// limits the arenas at start and hands free memory back after large jobs.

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

// Hands free memory back when the scope ends: declared first in a heavy
// command (a rebuild, a report, an export), it runs after the command's
// connection and working data are gone.
class HandBackFreeMemoryAtEnd {
 public:
  HandBackFreeMemoryAtEnd() = default;
  HandBackFreeMemoryAtEnd(const HandBackFreeMemoryAtEnd&) = delete;
  HandBackFreeMemoryAtEnd& operator=(const HandBackFreeMemoryAtEnd&) = delete;
  ~HandBackFreeMemoryAtEnd() { hand_back_free_memory(); }
};

}  // namespace orven::platform
