#include "platform/memory.h"

#include <malloc.h>

namespace orven::platform {

void limit_malloc_arenas() { mallopt(M_ARENA_MAX, 2); }

void hand_back_free_memory() { malloc_trim(0); }

}  // namespace orven::platform
