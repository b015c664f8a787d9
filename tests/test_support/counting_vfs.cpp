/*
 * Puts itself between SQLite and its default file system to count syncs, opens, WAL deletes and
 * sleeps, and to track which files were written and which of those are not synced yet.
 * Constructing a CountingVfs registers the wrapper as the default; x_open then wraps each file and
 * decides once whether it counts, and the I/O methods pass calls on to the real file. The figures
 * live in one process-wide State, so two instances at a time would share the folder and the
 * counts.
 */
#include "test_support/counting_vfs.h"

#include <sqlite3.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orven::test {
namespace {

// The mutex guards folder and the two sets, while the counters are atomic and are raised without
// it.
struct State {
  sqlite3_vfs* real = nullptr;
  std::mutex mutex;
  std::string folder;  // files below it are counted
  std::atomic<int> syncs{0}, database_opens{0}, wal_opens{0}, wal_deletes{0}, sleeps{0};
  std::set<std::string> written, unsynced;  // under the mutex
  void wrote(const char* name) {
    std::lock_guard lock(mutex);
    written.insert(name);
    unsynced.insert(name);
  }
  // A sync covers every earlier write to the file, through any descriptor.
  void synced(const char* name) {
    std::lock_guard lock(mutex);
    unsynced.erase(name);
  }
  // A null name, which SQLite passes for temporary files, never counts, nor does anything while
  // folder is empty. folder ends in a slash, so /tmp/a/ does not take in /tmp/ab/pos.db.
  bool counts(const char* name) {
    std::lock_guard lock(mutex);
    return name && !folder.empty() && std::string_view(name).starts_with(folder);
  }
};

// Connections kept open past one test still reach these, so they live as long
// as the process.
State& state() {
  static State& s = *new State;
  return s;
}
sqlite3_vfs g_vfs{};

// base must stay first: SQLite hands out a pointer to it, and the methods cast that back to
// CountedFile.
struct CountedFile {
  sqlite3_file base;
  sqlite3_file* real;
  bool counted;
  // A database or WAL file in the folder, whose writes and syncs are followed;
  // SQLite keeps the name valid until the file closes.
  const char* followed;
};

sqlite3_file* real_of(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f)->real; }

int x_close(sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); }
int x_read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  return real_of(f)->pMethods->xRead(real_of(f), b, n, o);
}
int x_write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  int rc = real_of(f)->pMethods->xWrite(real_of(f), b, n, o);
  // Noted whatever rc says, since a failed write may still have changed part of the file.
  if (const char* name = reinterpret_cast<CountedFile*>(f)->followed) state().wrote(name);
  return rc;
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) { return real_of(f)->pMethods->xTruncate(real_of(f), size); }
int x_sync(sqlite3_file* f, int flags) {
  // An attempted sync is counted even if it fails, but the file leaves the unsynced set only after
  // success.
  if (reinterpret_cast<CountedFile*>(f)->counted) ++state().syncs;
  int rc = real_of(f)->pMethods->xSync(real_of(f), flags);
  if (const char* name = reinterpret_cast<CountedFile*>(f)->followed; name && rc == SQLITE_OK) state().synced(name);
  return rc;
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return real_of(f)->pMethods->xFileSize(real_of(f), size); }
int x_lock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xLock(real_of(f), level); }
int x_unlock(sqlite3_file* f, int level) { return real_of(f)->pMethods->xUnlock(real_of(f), level); }
int x_check_reserved(sqlite3_file* f, int* out) { return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) {
  return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
}
int x_sector_size(sqlite3_file* f) { return real_of(f)->pMethods->xSectorSize(real_of(f)); }
int x_device(sqlite3_file* f) { return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f)); }
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return real_of(f)->pMethods->xShmMap(real_of(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); }
int x_shm_unmap(sqlite3_file* f, int del) { return real_of(f)->pMethods->xShmUnmap(real_of(f), del); }
int x_fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return real_of(f)->pMethods->xUnfetch(real_of(f), o, p); }

const sqlite3_io_methods kMethods = {
    3,          x_close,       x_read,           x_write,        x_truncate,    x_sync,   x_file_size,
    x_lock,     x_unlock,      x_check_reserved, x_file_control, x_sector_size, x_device, x_shm_map,
    x_shm_lock, x_shm_barrier, x_shm_unmap,      x_fetch,        x_unfetch};

int x_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* self = reinterpret_cast<CountedFile*>(file);
  // The real file object lies right behind this one in the memory SQLite allocated, which szOsFile
  // below makes large enough.
  self->real = reinterpret_cast<sqlite3_file*>(self + 1);
  self->counted = state().counts(name);
  // Rollback journals and other files in the folder add to the sync count but are not listed as
  // written or unsynced.
  self->followed = self->counted && (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_WAL)) ? name : nullptr;
  int rc = state().real->xOpen(state().real, name, self->real, flags, out_flags);
  // SQLite calls xClose whenever pMethods is set, even after a failed open, so it is set exactly
  // when the real file has methods.
  file->pMethods = self->real->pMethods ? &kMethods : nullptr;
  if (rc == SQLITE_OK && self->counted) {
    if (flags & SQLITE_OPEN_MAIN_DB) ++state().database_opens;
    if (flags & SQLITE_OPEN_WAL) ++state().wal_opens;
  }
  return rc;
}

int x_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  if (state().counts(name) && std::string_view(name).ends_with("-wal")) ++state().wal_deletes;
  state().synced(name);  // nothing of a deleted file is left to lose
  return state().real->xDelete(state().real, name, sync_dir);
}

int x_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return state().real->xAccess(state().real, name, flags, out);
}

int x_full_pathname(sqlite3_vfs*, const char* name, int n, char* out) {
  return state().real->xFullPathname(state().real, name, n, out);
}

int x_sleep(sqlite3_vfs*, int microseconds) {
  ++state().sleeps;
  return state().real->xSleep(state().real, microseconds);
}

}  // namespace

CountingVfs::CountingVfs(const std::filesystem::path& folder) {
  State& s = state();
  // The default is looked up once: while g_vfs is the default, the lookup would return g_vfs
  // itself and forwarded calls would loop. Copying the struct keeps the real functions for
  // whatever is not replaced here.
  if (!s.real) {
    s.real = sqlite3_vfs_find(nullptr);
    g_vfs = *s.real;
    g_vfs.zName = "orven-counting";
    g_vfs.szOsFile = static_cast<int>(sizeof(CountedFile)) + s.real->szOsFile;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = x_open;
    g_vfs.xDelete = x_delete;
    g_vfs.xAccess = x_access;
    g_vfs.xFullPathname = x_full_pathname;
    g_vfs.xSleep = x_sleep;
  }
  {
    std::lock_guard lock(s.mutex);
    s.folder = std::filesystem::weakly_canonical(folder).string() + "/";
  }
  reset();
  // The 1 makes it the default, so connections that name no file system go through it.
  if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK) throw std::runtime_error("counting file system not registered");
}

CountingVfs::~CountingVfs() {
  sqlite3_vfs_unregister(&g_vfs);
  // Connections still open go on working through g_vfs; with no folder set, files opened from now
  // on are not counted.
  std::lock_guard lock(state().mutex);
  state().folder.clear();
}

FileCounts CountingVfs::counts() const {
  State& s = state();
  return FileCounts{s.syncs, s.database_opens, s.wal_opens, s.wal_deletes};
}

std::set<std::string> CountingVfs::written() const {
  std::lock_guard lock(state().mutex);
  return state().written;
}

std::set<std::string> CountingVfs::unsynced() const {
  std::lock_guard lock(state().mutex);
  return state().unsynced;
}

// Sleeps are counted for every connection that uses the wrapper, whatever its folder.
int CountingVfs::lock_waits() const { return state().sleeps; }

void CountingVfs::reset() {
  State& s = state();
  s.syncs = s.database_opens = s.wal_opens = s.wal_deletes = s.sleeps = 0;
  std::lock_guard lock(s.mutex);
  s.written.clear();
  s.unsynced.clear();
}

}  // namespace orven::test
