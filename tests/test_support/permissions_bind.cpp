/*
 * Takes two capabilities out of the calling thread's effective set for the life of an object, then
 * puts the saved word back. The permitted set stays as it was, which is what lets the destructor
 * raise them again.
 */
#include "test_support/permissions_bind.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace orven::test {
namespace {

// The raw calls act on this thread alone.
bool read_caps(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool write_caps(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

constexpr std::uint32_t kReadAnything = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

PermissionsBind::PermissionsBind() {
  __user_cap_data_struct data[2] = {};
  if (!read_caps(data)) return;
  effective_ = data[0].effective;
  // Both bits lie in the first word; the second goes back as read.
  data[0].effective &= ~kReadAnything;
  changed_ = write_caps(data);
}

PermissionsBind::~PermissionsBind() {
  if (!changed_) return;
  __user_cap_data_struct data[2] = {};
  if (!read_caps(data)) return;
  data[0].effective = effective_;
  write_caps(data);
}

}  // namespace orven::test
