#pragma once
// Whether the test runs in the sanitizer build (AddressSanitizer), for the
// few tests whose figures or costs it changes.

namespace orven::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

// Hands the memory the sanitizer holds back (its quarantine of freed blocks)
// before a test forks: every page the parent keeps is shared with the child
// until written, and the parent's next allocations recycle the quarantine
// page by page, copying each one (a suite of 48 forks took 173 s, not 27).
void before_fork();

}  // namespace orven::test
