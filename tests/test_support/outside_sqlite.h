#pragma once
// A database opened and closed by another program, as a file manager, an
// indexer or a backup tool opens it: a process of its own (Python's sqlite3),
// so nothing of this process's SQLite state is shared with it.

#include <filesystem>
#include <optional>
#include <string>

namespace orven::test {

// Opens `db`, runs `sql`, closes it, in another process; answers the first
// column of the first row as text ("" for no row), or none when it failed.
std::optional<std::string> outside_query(const std::filesystem::path& db, const std::string& sql);

// Starts another process that opens `db`, runs `setup`, and then for
// `seconds` runs `sql` in one transaction after another, `pause` seconds
// apart; answers its process id to wait for once the first has committed
// (-1 when it could not start or commit).
int start_outside_writer(const std::filesystem::path& db, const std::string& setup, const std::string& sql,
                         double seconds, double pause);

// Ends the writer once the transaction under way has committed, before its
// `seconds` are out, and waits for it.
void stop_outside_writer(int pid);

// Starts another process that takes the write lock of `db` and holds it for
// `seconds`; answers its process id once the lock is held (-1 when it could
// not start or take it).
int start_outside_lock(const std::filesystem::path& db, double seconds);

// Another process that opens `db`, runs `setup`, begins a transaction, runs
// `sql` in it with a page cache of a few pages (so that changed pages reach
// the file before a commit) and ends without committing, as a program killed
// mid-transaction ends: the file keeps those pages and its hot -journal.
// Answers whether it ran.
bool outside_unfinished_transaction(const std::filesystem::path& db, const std::string& setup, const std::string& sql);

}  // namespace orven::test
