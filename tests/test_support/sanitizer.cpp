#include "test_support/sanitizer.h"

#if defined(__SANITIZE_ADDRESS__)
#define ORVEN_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVEN_TEST_ASAN 1
#endif
#endif

#ifdef ORVEN_TEST_ASAN
// The sanitizer's runtime has it; the compiler's headers do not all declare it.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace orven::test {

void before_fork() {
#ifdef ORVEN_TEST_ASAN
  __sanitizer_purge_allocator();
#endif
}

}  // namespace orven::test
