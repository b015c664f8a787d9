#pragma once
// The allocator's hold on freed memory. Each thread that allocates may get a
// malloc arena of its own, and freed memory stays in the arenas: a run of
// heavy reads on many threads kept twice what one arena does. The program
// limits the arenas at start and hands free memory back after large jobs.

namespace orven::platform {

// At most two arenas; call at start, before other threads run.
void limit_malloc_arenas();

// Hands the free memory of every arena back to the system.
void hand_back_free_memory();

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
