#include "db/store/database.h"

#include <fmt/format.h>

#include <atomic>
#include <ctime>
#include <limits>
#include <utility>

#include "db/codec/unicode_text.h"
#include "db/store/connection_end.h"
#include "db/store/front_door.h"
#include "db/store/money.h"

namespace orven::db {
namespace {

// SQLite counts the memory it holds under one lock for the whole process,
// taken on every allocation: with connections at work on every processor (a
// backup's inspection) they waited on that lock more than they worked (the
// five-year file's checks took 38 s with the count and 27 s without). The
// program never reads the count. It can be turned off only before SQLite's
// first use, so it is as the program loads.
[[maybe_unused]] const int kMemoryCountOff = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);

// These settings belong to the connection, not the file, so each open repeats them. SQLite ignores
// a change of foreign_keys inside a transaction, hence they run before any work.
constexpr const char* kPragmaBatch =
    "PRAGMA foreign_keys = ON;\n"
    "         PRAGMA busy_timeout = 5000;\n"
    "         PRAGMA synchronous = NORMAL;";

const char* storage_class_name(int type) {
  switch (type) {
    case SQLITE_INTEGER:
      return "Integer";
    case SQLITE_FLOAT:
      return "Real";
    case SQLITE_TEXT:
      return "Text";
    case SQLITE_BLOB:
      return "Blob";
    default:
      return "Null";
  }
}

std::string local_format(const char* pattern) {
  std::time_t t = clock_now();
  std::tm tm{};
  localtime_r(&t, &tm);
  // The longest pattern used here gives 19 characters. strftime answers 0 when the text does not
  // fit, which would make the result empty.
  char buf[32];
  std::size_t n = std::strftime(buf, sizeof buf, pattern, &tm);
  return std::string(buf, n);
}

}  // namespace

namespace {

// No connection attaches a file through its SQL: an ATTACH (or a VACUUM
// INTO, which attaches its target) would open any path a text names, beside
// the door and the program's own files. attach_database below raises the
// limit for its one statement. SQLite takes an empty name for a temporary
// database of its own, which an own path that opens nothing must not open.
int open_named(const std::filesystem::path& path, int flags, const char* vfs, sqlite3** out) {
  if (path.empty()) {
    *out = nullptr;
    return SQLITE_CANTOPEN;
  }
  int rc = sqlite3_open_v2(path.c_str(), out, flags, vfs);
  if (*out != nullptr) sqlite3_limit(*out, SQLITE_LIMIT_ATTACHED, 0);
  return rc;
}

}  // namespace

int Db::open_handle(const platform::OwnPath& path, int flags, const char* vfs, sqlite3** out) {
  return open_named(path, flags, vfs, out);
}

namespace {

// SQLite's own default, for the statement that attaches.
constexpr int kAttachedWhileAttaching = 10;

void attach_database(Db& db, const std::string& file, std::string_view schema) {
  sqlite3_limit(db.raw(), SQLITE_LIMIT_ATTACHED, kAttachedWhileAttaching);
  try {
    // Both names are bound, so a quote in a path needs no escaping. The statement is uncached
    // because it serves once.
    db.query_uncached("ATTACH DATABASE ?1 AS ?2").bind_all(file, schema).run();
  } catch (const DbError&) {
    sqlite3_limit(db.raw(), SQLITE_LIMIT_ATTACHED, 0);
    throw;
  }
  sqlite3_limit(db.raw(), SQLITE_LIMIT_ATTACHED, 0);
}

// NOMUTEX leaves out SQLite's own lock on the connection: two threads must never use one Db at the
// same time.
constexpr int kOpenReadWrite = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;

Db open_with(const std::filesystem::path& path, int flags) {
  sqlite3* raw = nullptr;
  int rc = open_named(path, flags, nullptr, &raw);
  if (rc != SQLITE_OK) {
    // There is no handle for an empty path or when SQLite could not allocate one; the general text
    // of the code serves then. The message is copied before the close, since the handle owns it.
    std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    sqlite3_close_v2(raw);
    if (rc == SQLITE_CANTOPEN) message += ": " + path_text(path);
    throw DbError(message, rc);
  }
  // Errors carry primary codes only: a busy snapshot arrives as SQLITE_BUSY (5), not as 517, so
  // callers can compare with the plain constants.
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_busy_timeout(raw, 5000);
  char* err = nullptr;
  rc = sqlite3_exec(raw, kPragmaBatch, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    sqlite3_close_v2(raw);
    throw DbError(message, rc);
  }
  return Db::open_existing_handle(raw);
}

}  // namespace

void attach_foreign_copy(Db& db, const ForeignCopy& copy, std::string_view schema) {
  attach_database(db, copy.path().string(), schema);
}

void attach_main_file_of(Db& db, Db& live, std::string_view schema) {
  const char* file = sqlite3_db_filename(live.raw(), "main");
  // A memory or temporary database has no file name, and attaching an empty name would quietly
  // give a new temporary database instead of the live one.
  if (file == nullptr || *file == '\0') throw DbError("the connection has no file of its own", SQLITE_MISUSE);
  attach_database(db, file, schema);
}

// ---- Query ----

Query::Query(Query&& other) noexcept : db_(other.db_), stmt_(other.stmt_), in_use_(other.in_use_) {
  // The source lets go of the statement and its flag, so only one destructor resets or finalizes
  // it.
  other.stmt_ = nullptr;
  other.in_use_ = nullptr;
}

Query::~Query() {
  if (!stmt_) return;
  if (in_use_) {
    // A SELECT left unfinished keeps its read transaction open until the reset. Clearing the
    // bindings frees the copied values and keeps them from reaching the next use. The flag is
    // lowered last, when the statement is ready to be lent again.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    *in_use_ = false;
  } else {
    sqlite3_finalize(stmt_);
  }
}

void Query::check(int rc) const {
  if (rc != SQLITE_OK) db_->throw_error(rc);
}

Query& Query::bind(int index, std::int64_t v) {
  check(sqlite3_bind_int64(stmt_, index, v));
  return *this;
}
Query& Query::bind(int index, double v) {
  check(sqlite3_bind_double(stmt_, index, v));
  return *this;
}
// SQLite binds NULL for a null pointer, which an empty view or vector may
// hold; an empty value stays an empty value.
constexpr char kEmpty[] = "";

Query& Query::bind(int index, std::string_view v) {
  const char* data = v.data() ? v.data() : kEmpty;
  // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the caller's text may end before the
  // statement runs.
  check(sqlite3_bind_text64(stmt_, index, data, v.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
  return *this;
}
Query& Query::bind(int index, Null) {
  check(sqlite3_bind_null(stmt_, index));
  return *this;
}
Query& Query::bind_blob(int index, const std::vector<std::uint8_t>& v) {
  const void* data = v.empty() ? static_cast<const void*>(kEmpty) : v.data();
  check(sqlite3_bind_blob64(stmt_, index, data, v.size(), SQLITE_TRANSIENT));
  return *this;
}

// The name includes its prefix, as in ":id". SQLite answers 0 for an unknown name, and real
// indexes start at 1.
int Query::parameter_index(std::string_view name) const {
  int index = sqlite3_bind_parameter_index(stmt_, std::string(name).c_str());
  if (index == 0) throw DbError(fmt::format("no parameter {} in the statement", name), SQLITE_RANGE);
  return index;
}

bool Query::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Anything but a row or the end is an error, a lock still held after the busy timeout included.
  db_->throw_error(rc);
}

int Query::run() {
  while (step()) {
  }
  // SQLite counts the rows of the last completed INSERT, UPDATE or DELETE. After any other
  // statement this is still the count of an earlier one.
  return sqlite3_changes(db_->db_);
}

int Query::column_count() const { return sqlite3_column_count(stmt_); }
bool Query::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
int Query::storage_class(int col) const { return sqlite3_column_type(stmt_, col); }

// A NULL stok_dasar read by the stock count would give "Invalid column type Null at index: 2,
// name: stok_dasar".
void Query::type_error(int col) const {
  const char* name = sqlite3_column_name(stmt_, col);
  throw DbError(fmt::format("Invalid column type {} at index: {}, name: {}",
                            storage_class_name(sqlite3_column_type(stmt_, col)), col, name ? name : ""),
                SQLITE_MISMATCH);
}

std::int64_t Query::int64(int col) const {
  // SQLite would otherwise convert silently: NULL to 0 and the text "12abc" to 12.
  if (sqlite3_column_type(stmt_, col) != SQLITE_INTEGER) type_error(col);
  return sqlite3_column_int64(stmt_, col);
}

std::int32_t Query::int32(int col) const {
  std::int64_t v = int64(col);
  // 3000000000 is refused here, being above 2147483647; a bare cast would turn it into a negative
  // number.
  if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max()) {
    const char* name = sqlite3_column_name(stmt_, col);
    throw DbError(fmt::format("Integer {} out of range at index: {}, name: {}", v, col, name ? name : ""),
                  SQLITE_MISMATCH);
  }
  return static_cast<std::int32_t>(v);
}

double Query::real(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  // Whole numbers may be stored as integers, so 5 is accepted and read as 5.0. Beyond 2^53 an
  // integer may lose its last digits.
  if (type != SQLITE_FLOAT && type != SQLITE_INTEGER) type_error(col);
  return sqlite3_column_double(stmt_, col);
}

std::string Query::text(int col) const {
  if (sqlite3_column_type(stmt_, col) != SQLITE_TEXT) type_error(col);
  // The text is fetched before its length: the fetch may convert it to UTF-8, and the byte count
  // must be that of the converted form. Taking the length also keeps embedded zero bytes.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

std::vector<std::uint8_t> Query::blob(int col) const {
  int type = sqlite3_column_type(stmt_, col);
  if (type != SQLITE_BLOB) type_error(col);
  // For an empty blob SQLite gives a null pointer and length 0, which makes an empty vector.
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, col));
  return std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt_, col));
}

// The value belongs to the statement and is valid only until the next step, reset or finalize.
sqlite3_value* Query::value(int col) const { return sqlite3_column_value(stmt_, col); }

std::optional<std::int64_t> Query::opt_int64(int col) const {
  if (is_null(col)) return std::nullopt;
  return int64(col);
}
std::optional<double> Query::opt_real(int col) const {
  if (is_null(col)) return std::nullopt;
  return real(col);
}
std::optional<std::string> Query::opt_text(int col) const {
  if (is_null(col)) return std::nullopt;
  return text(col);
}

// None means that no row came. A NULL in the first row throws, so a SUM over no rows, which yields
// one NULL row, is an error here.
std::optional<std::int64_t> Query::first_int64() {
  if (!step()) return std::nullopt;
  return int64(0);
}
std::optional<std::string> Query::first_text() {
  if (!step()) return std::nullopt;
  return text(0);
}
std::int64_t Query::single_int64() {
  if (!step()) throw DbError("Query returned no rows", SQLITE_ERROR);
  return int64(0);
}

// ---- Db ----

Db Db::open(const platform::OwnPath& path) { return open_with(path, kOpenReadWrite); }

Db Db::open_memory() { return open_with(":memory:", kOpenReadWrite); }

bool Db::is_memory() const {
  const char* file = sqlite3_db_filename(db_, "main");
  return file == nullptr || *file == '\0';
}

Db Db::open_read_only(const platform::OwnPath& path) {
  // Without the CREATE flag a missing file fails to open instead of appearing as a new, empty
  // database.
  return open_with(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

Db Db::open_existing_handle(sqlite3* raw) { return Db(raw); }

Db::Db(sqlite3* db) : db_(db) {
  // Newly opened handles all pass here, while a move takes over one already prepared.
  if (db_ != nullptr) install_saturating_sum(db_);
}

namespace {
// Atomic, because connections may end on other threads while the hook is being set.
std::atomic<ConnectionEndHook> g_end_hook{nullptr};

void offer_to_hook(Db& ending) {
  // A hook that takes the connection leaves a null handle, so the close() that follows does
  // nothing. When the pool closes a connection it took, that Db is offered once more; its lease is
  // already erased, so the pool leaves it to close.
  if (ConnectionEndHook hook = g_end_hook.load(); hook && ending.raw()) hook(ending);
}
}  // namespace

void set_connection_end_hook(ConnectionEndHook hook) { g_end_hook.store(hook); }

Db::Db(Db&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      cache_(std::move(other.cache_)),
      guard_depth_(std::exchange(other.guard_depth_, 0)) {
  // A moved-from map may still hold entries. Left there, they would let the source finalize
  // statements that now belong to this Db.
  other.cache_.clear();
}

Db& Db::operator=(Db&& other) noexcept {
  if (this != &other) {
    // The connection held so far ends here just as in the destructor, so a leased one must reach
    // the pool before it is replaced.
    offer_to_hook(*this);
    close();
    db_ = std::exchange(other.db_, nullptr);
    cache_ = std::move(other.cache_);
    other.cache_.clear();
    guard_depth_ = std::exchange(other.guard_depth_, 0);
  }
  return *this;
}

Db::~Db() {
  offer_to_hook(*this);
  close();
}

void Db::close() noexcept {
  // The statements go before the handle: sqlite3_close_v2 only postpones the close while any
  // remain, and the file would stay open.
  for (auto& [sql, cached] : cache_) sqlite3_finalize(cached.stmt);
  cache_.clear();
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  guard_depth_ = 0;
}

std::string Db::error_text() const { return sqlite3_errmsg(db_); }

void Db::throw_error(int code) const {
  std::string message = sqlite3_errmsg(db_);
  throw DbError(message, code);
}

// Some errors, such as a full disk, make SQLite roll back the whole transaction by itself. The
// connection is then in autocommit mode, and each later statement would be saved on its own: a
// stock movement, say, without the stock change before it. A raised guard with autocommit on shows
// exactly this state.
void Db::check_guarded_transaction() const {
  if (guard_depth_ > 0 && sqlite3_get_autocommit(db_)) {
    throw DbError("cannot continue: the transaction was rolled back by SQLite", SQLITE_ABORT);
  }
}

void Db::exec(std::string_view sql) {
  check_guarded_transaction();
  // sqlite3_exec needs a terminating zero, which a view does not promise. The text may hold
  // several statements; when one fails, those before it have already run.
  std::string text(sql);
  char* err = nullptr;
  int rc = sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string message = err ? err : sqlite3_errmsg(db_);
    sqlite3_free(err);
    throw DbError(message, rc);
  }
}

sqlite3_stmt* Db::prepare(std::string_view sql, unsigned flags) {
  check_guarded_transaction();
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), flags, &stmt, nullptr);
  if (rc != SQLITE_OK) throw_error(rc);
  // SQLite reports success without a statement for text that is empty or only a comment. Only the
  // first statement of a longer text is compiled.
  if (!stmt) throw DbError("Query is empty", SQLITE_MISUSE);
  return stmt;
}

// The cache goes by the exact text and drops nothing before the close, so values should be bound
// rather than written into the SQL. Changing texts belong in query_uncached.
Query Db::query(std::string_view sql) {
  auto it = cache_.find(std::string(sql));
  if (it != cache_.end()) {
    check_guarded_transaction();
    // The same text may be in use further up the stack: give this use its own statement.
    if (*it->second.in_use) return Query(this, prepare(sql), nullptr);
    *it->second.in_use = true;
    return Query(this, it->second.stmt, it->second.in_use.get());
  }
  sqlite3_stmt* stmt = prepare(sql, SQLITE_PREPARE_PERSISTENT);
  Cached cached{stmt, std::make_unique<bool>(true)};
  // The flag lives on the heap, so the pointer held by the Query stays good when the map grows or
  // moves with its Db.
  bool* flag = cached.in_use.get();
  cache_.emplace(std::string(sql), std::move(cached));
  return Query(this, stmt, flag);
}

Query Db::query_uncached(std::string_view sql) { return Query(this, prepare(sql), nullptr); }

std::int64_t Db::last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
int Db::changes() const { return sqlite3_changes(db_); }
bool Db::in_transaction() const { return !sqlite3_get_autocommit(db_); }

// ---- Transaction ----

Transaction::Transaction(Db& db, Mode mode) : db_(db) {
  // IMMEDIATE takes the write lock now, waiting up to the 5 second busy timeout. DEFERRED takes no
  // lock until its first statement, and a transaction that has read may then fail to become a
  // writer.
  db_.exec(mode == Mode::Immediate ? "BEGIN IMMEDIATE" : "BEGIN DEFERRED");
  // Counted only after BEGIN worked: if exec throws, no destructor runs to take the count back.
  ++db_.guard_depth_;
}

Transaction::~Transaction() {
  if (open_) {
    --db_.guard_depth_;
    // An early return, such as a refused item in the middle of a stock count, undoes all the work
    // here. The plain sqlite3_exec cannot throw, as a destructor requires, and its result is
    // ignored.
    if (db_.in_transaction()) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

void Transaction::commit() {
  if (!open_) throw DbError("cannot commit - no transaction is active", SQLITE_MISUSE);
  // SQLite has already dropped the work, so the caller must get an error rather than believe it
  // saved.
  if (!db_.in_transaction()) {
    open_ = false;
    --db_.guard_depth_;
    throw DbError("cannot commit: the transaction was rolled back by SQLite", SQLITE_ABORT);
  }
  int rc = sqlite3_exec(db_.db_, "COMMIT", nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) {
    // Read before the ROLLBACK, which would overwrite the handle's message.
    std::string message = db_.error_text();
    // A COMMIT that fails, for example as busy, can leave the transaction open. Ending it lets the
    // connection serve again.
    if (db_.in_transaction()) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
    open_ = false;
    --db_.guard_depth_;
    throw DbError(message, rc);
  }
  open_ = false;
  --db_.guard_depth_;
}

void Transaction::rollback() {
  if (!open_) return;
  open_ = false;
  --db_.guard_depth_;
  if (db_.in_transaction()) sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
}

// ---- Savepoint ----

namespace {
// Shared by all connections, so no two savepoints have the same name; with equal names SQLite
// would act on the innermost.
std::atomic<std::uint64_t> g_savepoint_counter{0};
}

// A savepoint counts as a guard: an outermost one opens the transaction
// itself, and SQLite may roll that back just the same.
Savepoint::Savepoint(Db& db) : db_(db), name_(fmt::format("orven_sp_{}", ++g_savepoint_counter)) {
  db_.exec("SAVEPOINT " + name_);
  ++db_.guard_depth_;
}

Savepoint::~Savepoint() {
  if (open_) rollback();
}

void Savepoint::release() {
  if (!open_) return;
  // If this throws, open_ is still true and the destructor rolls back. Releasing the outermost
  // savepoint commits, so it can fail as a COMMIT does.
  db_.exec("RELEASE " + name_);
  open_ = false;
  --db_.guard_depth_;
}

void Savepoint::rollback() {
  if (!open_) return;
  open_ = false;
  --db_.guard_depth_;
  // ROLLBACK TO undoes the work but leaves the savepoint in place; RELEASE then removes it and,
  // for an outermost one, ends the transaction. Inside a larger transaction the earlier work stays
  // pending.
  std::string sql = "ROLLBACK TO " + name_ + "; RELEASE " + name_;
  sqlite3_exec(db_.db_, sql.c_str(), nullptr, nullptr, nullptr);
}

// ---- time and text ----

namespace {
// The pinned moment, or kSystemClock.
constexpr std::int64_t kSystemClock = std::numeric_limits<std::int64_t>::min();
// The smallest 64-bit value stands for "not pinned", so 0 and moments before 1970 can still be
// pinned.
std::atomic<std::int64_t> pinned_clock{kSystemClock};
}  // namespace

std::time_t clock_now() {
  std::int64_t pinned = pinned_clock.load();
  return pinned == kSystemClock ? std::time(nullptr) : static_cast<std::time_t>(pinned);
}

void pin_clock(std::optional<std::time_t> moment) { pinned_clock.store(moment ? *moment : kSystemClock); }

std::string local_now_text() { return local_format("%Y-%m-%d %H:%M:%S"); }
std::string local_today_text() { return local_format("%Y-%m-%d"); }
std::string local_stamp_text() { return local_format("%Y%m%d-%H%M%S"); }

std::string path_text(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

}  // namespace orven::db
