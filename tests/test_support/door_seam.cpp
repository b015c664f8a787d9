/*
 * Plugs a one-shot rename into the front door's seam. The paths and the outcome are file globals
 * shared with the callback, so two live objects would overwrite each other.
 */
#include "test_support/door_seam.h"

#include <cstdio>

#include "db/store/front_door.h"

namespace orven::test {
namespace {

std::filesystem::path g_rename_from;
std::filesystem::path g_rename_to;
bool g_renamed = false;

void rename_once(const std::filesystem::path&) {
  // A failed rename leaves the flag false, so the next look tries again.
  if (g_renamed || g_rename_from.empty()) return;
  g_renamed = std::rename(g_rename_from.c_str(), g_rename_to.c_str()) == 0;
}

}  // namespace

RenameAfterTheLook::RenameAfterTheLook(std::filesystem::path from, std::filesystem::path to) {
  g_rename_from = std::move(from);
  g_rename_to = std::move(to);
  g_renamed = false;
  db::set_door_seam(rename_once);
}

RenameAfterTheLook::~RenameAfterTheLook() {
  db::set_door_seam(nullptr);
  g_rename_from.clear();
}

bool RenameAfterTheLook::happened() const { return g_renamed; }

}  // namespace orven::test
