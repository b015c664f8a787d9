#include "db/store/connection_pool.h"

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/counted_wait.h"
#include "db/store/connection_end.h"
#include "db/store/connection_gate.h"
#include "db/store/planner_statistics.h"
#include "db/store/posting_turn.h"
#include "platform/file_entries.h"
#include "platform/memory.h"

namespace orven::db {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kConnectionPoolKinds = 2;

std::size_t slot_of(ConnectionKind kind) { return static_cast<std::size_t>(kind); }

// The file a connection was opened on: its path, the file on disk behind it
// (a file replaced under the same name is another file) and the process.
struct FileId {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  pid_t pid = 0;
  bool operator==(const FileId&) const = default;
};

std::optional<FileId> file_id(const fs::path& file) {
  struct stat st {};
  if (platform::look_at_file(file, st)) return std::nullopt;
  return FileId{file.string(), st.st_dev, st.st_ino, ::getpid()};
}

struct ThreadConnections;

// What the pool knows of one connection: the thread that leased it, its kind
// and file.
struct KeptBy {
  std::weak_ptr<ThreadConnections> owner;
  ConnectionKind kind = ConnectionKind::Normal;
  std::optional<FileId> file;  // none: the connection closes when its lease ends
};

struct Idle {
  Db db;
  std::shared_ptr<KeptBy> keeper;
};

// A connection of a forked parent is left alone: closing it here could
// checkpoint and delete the WAL the parent is still writing. One that wrote
// refreshes the planner's statistics before it closes, as SQLite advises for
// connections that change the data.
void discard(Db db, const std::optional<FileId>& file) {
  if (file && file->pid != ::getpid()) {
    (void)new Db(std::move(db));
    return;
  }
  if (db.raw() && sqlite3_get_autocommit(db.raw()) && sqlite3_total_changes(db.raw()) > 0) {
    refresh_planner_statistics(db);
  }
}

void discard(std::optional<Idle>& idle) {
  if (!idle) return;
  discard(std::move(idle->db), idle->keeper->file);
  idle.reset();
}

struct ThreadConnections {
  std::optional<Idle> idle[kConnectionPoolKinds];
  int leased = 0;  // leases taken on this thread and not yet ended
  ~ThreadConnections() {
    for (auto& slot : idle) discard(slot);
  }
};

// A connection out on lease: who keeps it, its share of the database gate
// and, for a posting connection, the posting turn, given up only once the
// lease has ended.
struct Lease {
  std::shared_ptr<KeptBy> keeper;
  GateShare share;
  std::optional<PostingTurn> turn;
};

struct KeptPool {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::weak_ptr<ThreadConnections>> threads;
  std::unordered_map<sqlite3*, Lease> leases;  // by the connection
  const ThreadConnections* holder = nullptr;
  int leased = 0;
  int waiters = 0;  // threads waiting for the hold's release or for leases to come back
};

// Never destroyed: a lease may end while the process exits.
KeptPool& pool() {
  static KeptPool& p = *new KeptPool;
  return p;
}

const std::shared_ptr<ThreadConnections>& this_thread() {
  thread_local std::shared_ptr<ThreadConnections> mine = [] {
    auto made = std::make_shared<ThreadConnections>();
    KeptPool& p = pool();
    std::lock_guard lock(p.mutex);
    std::erase_if(p.threads, [](const auto& t) { return t.expired(); });
    p.threads.push_back(made);
    return made;
  }();
  return mine;
}

// Under the pool's lock.
void count_lease_end(KeptPool& p, ThreadConnections* owner) {
  if (owner) --owner->leased;
  --p.leased;
  if (p.holder) p.changed.notify_all();
}

// True when the connection is as a new lease must find it: no transaction
// and no statement left running.
bool idle(const Db& db) {
  if (!sqlite3_get_autocommit(db.raw())) return false;
  for (sqlite3_stmt* s = sqlite3_next_stmt(db.raw(), nullptr); s; s = sqlite3_next_stmt(db.raw(), s)) {
    if (sqlite3_stmt_busy(s)) return false;
  }
  return true;
}

// A leased connection ending: back into the slot of the thread that leased
// it, or closed.
void take_back(Db& ending) noexcept {
  KeptPool& p = pool();
  // Given up when this returns, after the lock and the close: the turn
  // first, the reverse of their taking.
  std::optional<GateShare> share;
  std::optional<PostingTurn> turn;
  std::shared_ptr<KeptBy> keeper;
  // Released after the lock: when it is the last, its thread's kept
  // connections close, and each one's end comes here again.
  std::shared_ptr<ThreadConnections> thread;
  {
    std::lock_guard lock(p.mutex);
    auto it = p.leases.find(ending.raw());
    if (it == p.leases.end()) return;  // not leased from the pool
    keeper = std::move(it->second.keeper);
    share.emplace(std::move(it->second.share));
    turn = std::move(it->second.turn);
    p.leases.erase(it);
    thread = keeper->owner.lock();
    if (thread && !p.holder && keeper->file && keeper->file->pid == ::getpid() && idle(ending)) {
      auto& slot = thread->idle[slot_of(keeper->kind)];
      if (!slot) {
        count_lease_end(p, thread.get());
        slot.emplace(Idle{std::move(ending), std::move(keeper)});
        return;
      }
    }
  }
  // Closes outside the lock: the last close checkpoints and removes the WAL.
  // The lease ends only once the connection is closed, so that a hold never
  // closes its connections while this one is still closing: two closes at
  // once each see the other's lock, and neither removes the WAL.
  discard(std::move(ending), keeper->file);
  std::lock_guard lock(p.mutex);
  count_lease_end(p, thread.get());
}

// Visits every connection lying idle in a thread's slot, under the pool's
// lock: none of them can be leased meanwhile.
template <class Visit>
void for_each_idle_connection(Visit&& visit) {
  KeptPool& p = pool();
  std::lock_guard lock(p.mutex);
  for (const auto& weak : p.threads) {
    auto thread = weak.lock();
    if (!thread) continue;
    for (const auto& slot : thread->idle) {
      if (slot) visit(slot->db.raw());
    }
  }
}

// The page caches of the connections lying idle go back to the allocator
// (the schema and prepared statements stay): after a large answer or a bulk
// job they would otherwise keep what that work read, on every thread that
// ran some of it. A command needing the pages reads them again; a write on
// another connection would have emptied the cache anyway.
void release_idle_page_caches() noexcept {
  for_each_idle_connection([](sqlite3* db) { sqlite3_db_release_memory(db); });
}

// Hands out a connection: it is the pool's until its lease ends.
Db leased(Db db, std::shared_ptr<KeptBy> keeper, GateShare& share, std::optional<PostingTurn>& turn) {
  static const bool hooked =
      (set_connection_end_hook(take_back), platform::set_memory_hand_back_hook(release_idle_page_caches), true);
  (void)hooked;
  KeptPool& p = pool();
  std::lock_guard lock(p.mutex);
  p.leases.insert_or_assign(db.raw(), Lease{std::move(keeper), std::move(share), std::move(turn)});
  return db;
}

}  // namespace

Db lease_connection(const platform::OwnPath& file, ConnectionKind kind) {
  // Before the pool: a restore takes the gate first and then the hold.
  GateShare share = share_database_gate();
  // Taken after the share and given back before it: a restore waits for
  // every share, so it never waits for a turn whose holder waits for the gate.
  std::optional<PostingTurn> turn;
  if (kind == ConnectionKind::Posting) turn.emplace(wait_posting_turn());
  const auto& mine = this_thread();
  KeptPool& p = pool();
  std::optional<Idle> kept;
  bool keep = true;
  {
    std::unique_lock lock(p.mutex);
    // A thread already holding a lease goes on, so that its work ends and
    // the hold it may be waiting for comes.
    wait_counted(p.changed, lock, p.waiters, std::nullopt,
                 [&] { return !p.holder || p.holder == mine.get() || mine->leased > 0; });
    keep = !p.holder;
    kept.swap(mine->idle[slot_of(kind)]);
    ++mine->leased;
    ++p.leased;
  }
  try {
    if (kept && keep && kept->keeper->file == file_id(file))
      return leased(std::move(kept->db), kept->keeper, share, turn);
    discard(kept);
    Db db = Db::open(file);
    if (kind == ConnectionKind::Posting) db.exec("PRAGMA synchronous = FULL");
    auto keeper = std::make_shared<KeptBy>();
    keeper->owner = mine;
    keeper->kind = kind;
    if (keep) keeper->file = file_id(file);
    return leased(std::move(db), std::move(keeper), share, turn);
  } catch (...) {
    std::lock_guard lock(p.mutex);
    count_lease_end(p, mine.get());
    throw;
  }
}

KeptConnectionMemory kept_connection_memory() {
  KeptConnectionMemory memory;
  for_each_idle_connection([&memory](sqlite3* db) {
    auto used = [db](int what) {
      int now = 0;
      int peak = 0;
      sqlite3_db_status(db, what, &now, &peak, 0);
      return std::int64_t{now};
    };
    ++memory.connections;
    memory.page_cache += used(SQLITE_DBSTATUS_CACHE_USED);
    memory.schema += used(SQLITE_DBSTATUS_SCHEMA_USED);
    memory.statements += used(SQLITE_DBSTATUS_STMT_USED);
  });
  return memory;
}

int connection_pool_waiters() {
  KeptPool& p = pool();
  std::lock_guard lock(p.mutex);
  return p.waiters;
}

ConnectionHold hold_connections() {
  const auto& mine = this_thread();
  KeptPool& p = pool();
  std::vector<std::optional<Idle>> closing;
  std::vector<std::shared_ptr<ThreadConnections>> threads;  // released after the lock, as in take_back
  {
    std::unique_lock lock(p.mutex);
    wait_counted(p.changed, lock, p.waiters, std::nullopt, [&] { return !p.holder; });
    p.holder = mine.get();
    wait_counted(p.changed, lock, p.waiters, std::nullopt, [&] { return p.leased == mine->leased; });
    for (const auto& weak : p.threads) {
      auto thread = weak.lock();
      if (!thread) continue;
      threads.push_back(thread);
      for (auto& slot : thread->idle) {
        if (slot) closing.push_back(std::exchange(slot, std::nullopt));
      }
    }
  }
  for (auto& idle : closing) discard(idle);
  threads.clear();
  return ConnectionHold();
}

void ConnectionHold::release() noexcept {
  if (!std::exchange(active_, false)) return;
  KeptPool& p = pool();
  std::lock_guard lock(p.mutex);
  p.holder = nullptr;
  p.changed.notify_all();
}

}  // namespace orven::db
