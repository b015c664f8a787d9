#pragma once
// A SQLite file system, registered as the default while the object lives,
// that passes all work to the one it replaces and counts, for the files in
// one folder, what durability costs: syncs, opens of database files, and the
// WAL files opened and deleted. It also follows which database and WAL files
// were written and which of them hold a write no sync has covered yet: what a
// power cut could still take away. And it counts the sleeps of connections
// waiting for a lock.

#include <filesystem>
#include <set>
#include <string>

namespace orven::test {

struct FileCounts {
  int syncs = 0;
  int database_opens = 0;
  int wal_opens = 0;
  int wal_deletes = 0;
};

class CountingVfs {
 public:
  explicit CountingVfs(const std::filesystem::path& folder);
  ~CountingVfs();
  CountingVfs(const CountingVfs&) = delete;
  CountingVfs& operator=(const CountingVfs&) = delete;

  // What happened since the start or the last reset.
  FileCounts counts() const;
  // The database and WAL files (full paths) written since the start or the
  // last reset, and those of them whose last write no sync has followed.
  std::set<std::string> written() const;
  std::set<std::string> unsynced() const;
  // The sleeps of connections opened through it, in any folder, waiting for a
  // lock another connection holds (SQLite's busy handler sleeps between its
  // tries): a connection has reached a lock and waits once this is above 0.
  int lock_waits() const;
  void reset();
};

}  // namespace orven::test
