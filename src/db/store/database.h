#pragma once
// The database access layer every module uses: a connection with a cache of
// prepared statements, bound parameters only, typed column reads, and guards
// for transactions and savepoints. A failure of SQLite throws DbError carrying
// SQLite's own text; the command boundary turns it into the rejection.

#include <sqlite3.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/result.h"
#include "platform/own_path.h"

namespace orven::db {

class DbError : public std::runtime_error {
 public:
  DbError(std::string message, int code) : std::runtime_error(std::move(message)), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// A NULL parameter, for bind().
struct Null {};
inline constexpr Null kNull{};

class Db;

// A cached prepared statement, leased for one use: bind, step, read. The lease
// resets the statement and clears its bindings when it ends.
class Query {
 public:
  Query(Query&& other) noexcept;
  Query& operator=(Query&&) = delete;
  ~Query();

  // Binds parameters ?1, ?2, ... in order.
  template <class... A>
  Query& bind_all(const A&... args) {
    int i = 1;
    (bind(i++, args), ...);
    return *this;
  }
  Query& bind(int index, std::int64_t v);
  Query& bind(int index, int v) { return bind(index, static_cast<std::int64_t>(v)); }
  Query& bind(int index, bool v) { return bind(index, static_cast<std::int64_t>(v ? 1 : 0)); }
  Query& bind(int index, double v);
  Query& bind(int index, std::string_view v);
  Query& bind(int index, const std::string& v) { return bind(index, std::string_view(v)); }
  Query& bind(int index, const char* v) { return bind(index, std::string_view(v)); }
  Query& bind(int index, Null);
  Query& bind_blob(int index, const std::vector<std::uint8_t>& v);
  // Binds the parameter written ":name" in the SQL; a name the statement does
  // not hold throws.
  template <class T>
  Query& bind_named(std::string_view name, const T& v) {
    return bind(parameter_index(name), v);
  }
  int parameter_index(std::string_view name) const;
  template <class T>
  Query& bind(int index, const std::optional<T>& v) {
    return v ? bind(index, *v) : bind(index, kNull);
  }

  // Advances to the next row; false when the statement is done.
  bool step();
  // Runs the statement to its end, ignoring rows; answers the changed row count.
  int run();

  int column_count() const;
  bool is_null(int col) const;
  // SQLite's storage class of the column: SQLITE_INTEGER, SQLITE_FLOAT,
  // SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
  int storage_class(int col) const;
  // Typed reads: a value of another storage class (NULL included) throws
  // "Invalid column type <Type> at index: <i>, name: <column>".
  std::int64_t int64(int col) const;
  // An INTEGER that must fit 32 bits; a larger one throws
  // "Integer <v> out of range at index: <i>, name: <column>".
  std::int32_t int32(int col) const;
  double real(int col) const;  // accepts INTEGER too
  std::string text(int col) const;
  std::vector<std::uint8_t> blob(int col) const;
  // The value itself, for a check that applies SQLite's own conversions to
  // it (sqlite3_value_dup first); valid until the next step.
  sqlite3_value* value(int col) const;
  std::optional<std::int64_t> opt_int64(int col) const;
  std::optional<double> opt_real(int col) const;
  std::optional<std::string> opt_text(int col) const;

  // Convenience: the first column of the first row, or nullopt without rows.
  std::optional<std::int64_t> first_int64();
  std::optional<std::string> first_text();
  // The first column of the one row a single-value query (a COUNT) answers;
  // no row throws "Query returned no rows".
  std::int64_t single_int64();

 private:
  friend class Db;
  Query(Db* db, sqlite3_stmt* stmt, bool* in_use) : db_(db), stmt_(stmt), in_use_(in_use) {}
  [[noreturn]] void type_error(int col) const;
  void check(int rc) const;
  Db* db_;
  sqlite3_stmt* stmt_;
  bool* in_use_;  // the cache entry's flag; null for a statement owned by this lease
};

class Db {
 public:
  // Opens (creating when missing) the file with the connection settings of the
  // program and runs the PRAGMA batch. Only one of the program's own files
  // (platform/own_path.h): a file a caller names is read through the front
  // door (front_door.h), which copies it into the private folder first.
  // Throws DbError.
  static Db open(const platform::OwnPath& path);
  // A database of its own in memory, with the same settings, that no file
  // backs (the blank schema some checks compare a file with). Throws DbError.
  static Db open_memory();
  // Whether no file backs the main database (open_memory's).
  bool is_memory() const;
  // SQLite's own open of one of the program's own files with `flags` and the
  // VFS named (none: the default): the one place where SQLite opens a file
  // by name, the connections above included, so a file a caller names
  // reaches it only as the front door's private copy. Nothing is set on the
  // handle but its refusal to attach a file through its SQL (the door's
  // attaches are in front_door.h). Answers SQLite's result code; `*out`
  // holds the handle even on failure, and must be closed. An empty path
  // (a name that was not one, joined) opens nothing: SQLITE_CANTOPEN.
  static int open_handle(const platform::OwnPath& path, int flags, const char* vfs, sqlite3** out);
  // Opens one of the program's own files read-only. Throws DbError.
  static Db open_read_only(const platform::OwnPath& path);
  // Takes ownership of an open handle (the PRAGMA batch has already run).
  static Db open_existing_handle(sqlite3* raw);

  Db(Db&&) noexcept;
  Db& operator=(Db&&) noexcept;
  ~Db();

  // Runs one or more statements without parameters (schema scripts, PRAGMAs).
  void exec(std::string_view sql);
  // A cached prepared statement for this SQL text.
  Query query(std::string_view sql);
  // A statement that is prepared for this use only (SQL built at run time
  // from fixed fragments).
  Query query_uncached(std::string_view sql);

  std::int64_t last_insert_id() const;
  int changes() const;
  bool in_transaction() const;
  sqlite3* raw() const { return db_; }

  // SQLite's text of the last error on this connection.
  std::string error_text() const;

 private:
  friend class Query;
  friend class Transaction;
  friend class Savepoint;
  explicit Db(sqlite3* db);
  [[noreturn]] void throw_error(int code) const;
  void check_guarded_transaction() const;
  // Ends the statements and the handle; the members stay alive, empty.
  void close() noexcept;

  sqlite3* db_ = nullptr;
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    std::unique_ptr<bool> in_use;
  };
  sqlite3_stmt* prepare(std::string_view sql, unsigned flags = 0);
  std::unordered_map<std::string, Cached> cache_;
  int guard_depth_ = 0;  // open Transaction and Savepoint guards on this connection
};

// A transaction that rolls back unless commit() ran. It notices when SQLite has
// already rolled the transaction back after an error, and then fails instead of
// letting later statements run in autocommit.
class Transaction {
 public:
  enum class Mode { Deferred, Immediate };
  explicit Transaction(Db& db, Mode mode = Mode::Deferred);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();

  // Throws DbError when the commit fails or the transaction is already gone.
  void commit();
  void rollback();

 private:
  Db& db_;
  bool open_ = true;
};

// A named savepoint that nests inside a transaction or another savepoint and
// rolls back to itself unless released.
class Savepoint {
 public:
  explicit Savepoint(Db& db);
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  ~Savepoint();

  void release();
  void rollback();

 private:
  Db& db_;
  std::string name_;
  bool open_ = true;
};

// Runs body and answers a DbError it throws as a failure carrying SQLite's
// text: for operations that answer a value or one message and never throw.
template <class F>
auto db_errors_as_failure(F&& body) -> decltype(body()) {
  try {
    return std::forward<F>(body)();
  } catch (const DbError& e) {
    return fail(e.what());
  }
}

// Runs body; a DbError it throws becomes the failure "<context>: <SQLite text>",
// for the steps whose failure names what was being done.
template <class F>
Status with_db_context(std::string_view context, F&& body) {
  try {
    std::forward<F>(body)();
    return ok();
  } catch (const DbError& e) {
    return fail(std::string(context) + ": " + e.what());
  }
}

// The one clock of the program: every local time and date below reads it.
// Tests pin it to a moment (nullopt gives the system clock back) to move
// "today" by days.
std::time_t clock_now();
void pin_clock(std::optional<std::time_t> moment);

// Local time as the schema stores it: "%Y-%m-%d %H:%M:%S".
std::string local_now_text();
// Today's local date: "%Y-%m-%d".
std::string local_today_text();
// Local time "%Y%m%d-%H%M%S", for file names.
std::string local_stamp_text();

// A path as text: parts that are not valid UTF-8 become U+FFFD.
std::string path_text(const std::filesystem::path& path);

}  // namespace orven::db
