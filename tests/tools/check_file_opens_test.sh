#!/usr/bin/env bash
# The check of path calls on small trees the compiler builds: one case per
# spelling of a call that takes a path, each allowed or refused by where it
# stands (the front door, SQLite's connections, the platform layer, the log
# and the write target's check may take a path, nothing else may; SQLite
# opens and lets a connection attach in its connections alone), read in the
# objects, the functions known from the headers the case includes; and the
# compiler's refusal of a caller's path given to the helpers that open the
# program's own files. The real tree is checked after each build, by the
# CTest FileOpenCheck.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_file_opens.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# file @ its line @ refused? [@ flags of its compile] (a file ending .ipp is
# included by a source beside it)
cases='
db/backup/list.cpp        @ int fd = ::open(p.c_str(), O_RDONLY);                         @ yes
db/backup/list.cpp        @ int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);               @ yes
db/backup/list.cpp        @ int flags = O_RDONLY; int fd = ::open(p.c_str(), flags);      @ yes
db/backup/list.cpp        @ int fd = ::open(p.c_str(), dir);                              @ yes @ -O2 -D_FORTIFY_SOURCE=2
db/backup/list.cpp        @ char b[4096]; char* r = ::realpath(p.c_str(), b);             @ yes @ -O2 -D_FORTIFY_SOURCE=2
db/backup/list.cpp        @ struct stat st; ::stat(p.c_str(), &st);                       @ yes @ -D_FILE_OFFSET_BITS=64
db/backup/list.cpp        @ int fd = ::open64(p.c_str(), O_RDONLY);                       @ yes
db/backup/list.cpp        @ int fd = ::openat(dir, "a", O_PATH);                          @ yes
db/backup/list.cpp        @ int fd = ::open(p.c_str(),\n    O_WRONLY | O_CREAT, 0600);    @ yes
db/kasir/checkout.cpp     @ int fd = ::creat(p.c_str(), 0600);                            @ yes
db/csv/format.cpp         @ FILE* f = fopen(p.c_str(), "rb");                             @ yes
db/csv/format.cpp         @ FILE* f = std::fopen(p.c_str(), "rb");                        @ yes
db/csv/format.cpp         @ FILE* f = freopen(p.c_str(), "rb", stdin);                    @ yes
db/about.cpp              @ std::ifstream in(p, std::ios::binary);                        @ yes
db/about.cpp              @ std::ofstream out(p);                                         @ yes
db/about.cpp              @ std::basic_ifstream<char> in(p);                              @ yes
db/about.cpp              @ std::ifstream in; in.open(fs::path(p));                       @ yes
db/about.cpp              @ std::filebuf b; b.open(p, std::ios::in);                      @ yes
app/startup.cpp           @ std::fstream both(p);                                         @ yes
db/backup/inspect.cpp     @ sqlite3_open_v2(p.c_str(), &raw, 0, nullptr);                 @ yes
db/backup/inspect.cpp     @ sqlite3_open(p.c_str(), &raw);                                @ yes
db/backup/inspect.cpp     @ sqlite3_load_extension(raw, p.c_str(), nullptr, nullptr);     @ yes
db/codec/zip.cpp          @ zip_t* opened = zip_open(p.c_str(), 0, nullptr);              @ yes
db/codec/zip.cpp          @ zip_source_t* s = zip_source_file(z, p.c_str(), 0, -1);       @ yes
db/codec/zip.cpp          @ zip_source_t* s = zip_source_file_create(p.c_str(), 0, -1, nullptr); @ yes
host/updater.cpp          @ fs::copy_file(p, p + "2");                                    @ yes
host/updater.cpp          @ namespace other = std::filesystem; other::copy(p, p + "2");   @ yes
host/updater.cpp          @ fs::copy_symlink(p, p + "2");                                 @ yes
db/backup/list.ipp        @ int fd = ::open(p.c_str(), O_RDONLY);                         @ yes
db/store/front_door.cpp   @ int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);            @ no
db/store/database.cpp     @ sqlite3_open_v2(p.c_str(), &raw, 0, nullptr);                 @ no
db/store/database.cpp     @ sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 0);                 @ no
db/store/front_door.cpp   @ sqlite3_open_v2(p.c_str(), &raw, 0, nullptr);                 @ yes
platform/private_files.cpp@ sqlite3_open(p.c_str(), &raw);                                @ yes
platform/private_files.cpp@ sqlite3_load_extension(raw, p.c_str(), nullptr, nullptr);     @ yes
db/backup/inspect.cpp     @ sqlite3_limit(raw, SQLITE_LIMIT_ATTACHED, 10);                @ yes
platform/private_files.cpp@ int fd = ::open(p.c_str(), O_RDONLY);                         @ no
platform/known_folders.cpp@ std::ifstream in(p);                                          @ no
base/log.cpp              @ int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);              @ no
base/write_target.cpp     @ struct stat st; ::lstat(p.c_str(), &st);                      @ no
base/args.cpp             @ struct stat st; ::lstat(p.c_str(), &st);                      @ yes
db/store/task.cpp         @ int fd = ::open(p.c_str(), O_RDONLY);                         @ yes
db/backup/list.cpp        @ // ::open(p.c_str(), O_RDONLY) is what the door does          @ no
db/backup/list.cpp        @ std::ifstream in; std::string s(p);                           @ no
db/codec/zip.cpp          @ zip_source_t* s = zip_source_buffer(z, p.data(), p.size(), 0); @ no
db/codec/zip.cpp          @ zip_file_t* entry = zip_fopen(z, p.c_str(), 0);               @ no
db/backup/list.cpp        @ fs::copy_options options = fs::copy_options::none;            @ no
db/backup/list.cpp        @ const char* v = std::getenv(p.c_str());                       @ no
db/backup/list.cpp        @ ::setenv(p.c_str(), "1", 1); ::unsetenv(p.c_str());           @ no
db/backup/list.cpp        @ char b[64]; ::gethostname(b, sizeof b);                       @ no
db/backup/list.cpp        @ assert(!p.empty());                                           @ no
db/backup/list.cpp        @ std::size_t n = std::strlen(p.c_str()) + strtol(p.c_str(), nullptr, 10); @ no
db/backup/list.cpp        @ FILE* f = ::fdopen(dir, "rb"); struct stat st; ::fstat(dir, &st); @ no
db/backup/list.cpp        @ const char* name = sqlite3_db_filename(raw, p.c_str());       @ no
db/backup/list.cpp        @ sqlite3_exec(raw, p.c_str(), nullptr, nullptr, nullptr);      @ no
'
# Each function that takes a path (the C library's, by the names its headers
# give their parameters), refused in an area; all of them at once allowed in
# the platform layer.
path_calls='
std::string t(p); int fd = ::mkostemp(t.data(), O_CLOEXEC);
std::string t(p); int fd = ::mkstemp(t.data());
std::string t(p); int fd = ::mkstemp64(t.data());
std::string t(p); char* made = ::mkdtemp(t.data());
FILE* f = ::popen(p.c_str(), "r");
int rc = std::system(p.c_str());
::execv(p.c_str(), nullptr);
DIR* d = ::opendir(p.c_str());
struct file_handle h {}; int mount_id = 0; ::name_to_handle_at(dir, p.c_str(), &h, &mount_id, 0);
::truncate(p.c_str(), 0);
::truncate64(p.c_str(), 0);
::rename(p.c_str(), "b");
std::rename(p.c_str(), "b");
::renameat(dir, p.c_str(), dir, "b");
::symlink(p.c_str(), "b");
::link(p.c_str(), "b");
::unlink(p.c_str());
::unlinkat(dir, p.c_str(), 0);
std::remove(p.c_str());
::rmdir(p.c_str());
struct stat st; ::stat(p.c_str(), &st);
struct stat64 st; ::stat64(p.c_str(), &st);
struct stat st; ::lstat(p.c_str(), &st);
struct stat st; ::fstatat(dir, p.c_str(), &st, AT_SYMLINK_NOFOLLOW);
char* real = ::realpath(p.c_str(), nullptr);
::chmod(p.c_str(), 0600);
::chown(p.c_str(), 0, 0);
::mkdir(p.c_str(), 0700);
::mkfifo(p.c_str(), 0600);
::access(p.c_str(), R_OK);
char b[64]; ::readlink(p.c_str(), b, sizeof b);
::chdir(p.c_str());
'
all_calls=
while IFS= read -r line; do
  [ -n "$line" ] || continue
  cases+="db/backup/list.cpp @ $line @ yes"$'\n'
  all_calls+="{ $line }\\n  "
done <<<"$path_calls"
cases+="platform/file_entries.cpp @ $all_calls @ no"$'\n'

prelude='#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
namespace fs = std::filesystem;
'
# Every case a tree of its own, all compiled at once and checked side by side.
n=0
while IFS='@' read -r file line refused flags; do
  file=$(echo "$file" | xargs) refused=$(echo "$refused" | xargs) flags=$(echo "$flags" | xargs)
  line=$(echo "$line" | sed -e 's/^ *//' -e 's/ *$//')
  [ -n "$file" ] || continue
  n=$((n + 1))
  root="$work/$n" source="$file"
  mkdir -p "$root/src/$(dirname "$file")" "$root/build"
  body=$(printf 'void f(const std::string& p, sqlite3* raw, zip_t* z, int dir) {\n  %b\n}\n' "$line")
  if [[ $file == *.ipp ]]; then
    source=${file%.ipp}.cpp
    printf '%s\n' "$body" >"$root/src/$file"
    printf '%s\n#include "%s"\n' "$prelude" "$(basename "$file")" >"$root/src/$source"
  else
    printf '%s\n%s\n' "$prelude" "$body" >"$root/src/$file"
  fi
  printf '[{"directory": "%s", "file": "%s", "command": "c++ -std=c++20 -w %s -o case.o -c %s"}]\n' \
    "$root/build" "$root/src/$source" "$flags" "$root/src/$source" >"$root/build/compile_commands.json"
  printf '%s\t%s\t%s\t%s\n' "$n" "$file" "$refused" "$line" >>"$work/cases"
  printf 'cd %s && c++ -std=c++20 -w %s -o case.o -c %s\n' "$root/build" "$flags" "$root/src/$source" >>"$work/compiles"
  printf 'python3 %s %s %s >%s 2>&1; echo $? >%s\n' "$check" "$root/build" "$root" "$root/out" "$root/rc" >>"$work/checks"
done <<<"$cases"
xargs -P 4 -I{} sh -c '{}' <"$work/compiles"
xargs -P 4 -I{} sh -c '{}' <"$work/checks"

while IFS=$'\t' read -r n file refused line; do
  reported=${file%.ipp}
  [[ $file == *.ipp ]] && reported=$reported.cpp
  out=$(cat "$work/$n/out") rc=$(cat "$work/$n/rc")
  if [ "$refused" = yes ]; then
    if [ "$rc" -ne 1 ] || ! grep -q "^src/$reported: .* outside " <<<"$out"; then
      echo "FAIL: $line in $file (case $n) is not refused (rc $rc): $out"
      failures=1
    fi
  elif [ "$rc" -ne 0 ]; then
    echo "FAIL: $line in $file (case $n) is refused: $out"
    failures=1
  fi
done <"$work/cases"

# The helpers that open the program's own files by name, SQLite's
# connections among them, take only the path value the data folder's reader
# makes (src/platform/own_path.h): a caller's string or path given to one of
# them does not compile against the real headers. Each line is a statement in a function holding the caller's path
# `p`, the app `app` and a descriptor `fd`.
# statement @ the header that declares the helper @ compiles?
own_cases='
platform::open_own_file(db::get_data_dir(app) / "backup-password", fd);   @ platform/private_files.h     @ yes
platform::open_own_file(p, fd);                                            @ platform/private_files.h     @ no
platform::open_own_file(fs::path(p), fd);                                  @ platform/private_files.h     @ no
platform::open_own_file(fs::path(p).c_str(), fd);                          @ platform/private_files.h     @ no
platform::open_own_file(db::get_data_dir(app) / fs::path(p), fd);         @ platform/private_files.h     @ no
std::string bytes; platform::read_own_file(p, bytes);                      @ platform/private_files.h     @ no
platform::OwnPath own(p);                                                  @ platform/own_path.h          @ no
platform::OwnPath own{fs::path(p)};                                        @ platform/own_path.h          @ no
db::deflate_file_in_blocks(p, fd.get(), {});                               @ db/codec/parallel_deflate.h  @ no
db::file_sha256_hex(p);                                                    @ db/backup_pack.h             @ no
db::starts_with_sqlite_header(p);                                          @ db/backup.h                  @ no
app::ActorTickets::load_or_create(p);                                      @ app/actor_ticket.h           @ no
db::Db::open(db::get_data_dir(app) / "pos.db");                            @ db/store/database.h          @ yes
db::Db::open_read_only(db::get_db_path(app));                              @ db/store/database.h          @ yes
db::Db::open_memory();                                                     @ db/store/database.h          @ yes
db::Db::open(p);                                                           @ db/store/database.h          @ no
db::Db::open(fs::path(p));                                                 @ db/store/database.h          @ no
db::Db::open(":memory:");                                                  @ db/store/database.h          @ no
db::Db::open(db::get_data_dir(app).path() / p);                            @ db/store/database.h          @ no
db::Db::open_read_only(p);                                                 @ db/store/database.h          @ no
db::Db::open_read_only(fs::path(p));                                       @ db/store/database.h          @ no
db::lease_connection(fs::path(p), db::ConnectionKind::Normal);             @ db/store/connection_pool.h   @ no
sqlite3* h; db::Db::open_handle(db::get_db_path(app), 0, nullptr, &h);     @ db/store/database.h          @ yes
sqlite3* h; db::Db::open_handle(p, 0, nullptr, &h);                        @ db/store/database.h          @ no
sqlite3* h; db::Db::open_handle(fs::path(p), 0, nullptr, &h);              @ db/store/database.h          @ no
sqlite3* h; db::Db::open_handle(p.c_str(), 0, nullptr, &h);                @ db/store/database.h          @ no
db::Db d = db::Db::open_memory(); db::copy_database_pages(d, db::get_data_dir(app) / "tmp" / "x.db", false); @ db/snapshot.h @ yes
db::Db d = db::Db::open_memory(); db::copy_database_pages(d, fs::path(p), false);  @ db/snapshot.h  @ no
db::Db d = db::Db::open_memory(); db::write_snapshot(d, p);                @ db/snapshot.h                @ no
db::Db d = db::Db::open_memory(); db::copy_database_to_file(d, fs::path(p));  @ db/snapshot.h             @ no
db::Db d = db::Db::open_memory(); db::copy_database_to_scratch_file(d, p); @ db/snapshot.h                @ no
db::Db d = db::Db::open_memory(); db::SnapshotWriter w = db::copy_database_to_scratch_file; w(d, fs::path(p));  @ db/backup_pack.h  @ no
db::Db d = db::Db::open_memory(); auto n = db::BackupName::take(p, "a", ".db"); db::copy_database_to_new_name(d, fs::path(p), n);  @ db/snapshot.h  @ no
db::Db d = db::Db::open_memory(); auto n = db::BackupName::take(p, "a", ".db"); db::write_snapshot(d, fs::path(p), n);  @ db/snapshot.h  @ no
db::Db d = db::Db::open_memory(); auto n = db::BackupName::take(p, "a", ".db"); db::StagedCopy::make(d, n, db::get_data_dir(app) / "tmp");  @ db/snapshot.h  @ yes
db::Db d = db::Db::open_memory(); auto n = db::BackupName::take(p, "a", ".db"); db::StagedCopy::make(d, n, fs::path(p));  @ db/snapshot.h  @ no
db::Db d = db::Db::open_memory(); db::write_safety_snapshot(d, fs::path(p), "pre-import");  @ db/snapshot.h  @ no
db::Db d = db::Db::open_memory(); db::PlainBackup::copy(d, db::get_backup_dir(app), db::BackupName::take(p, "a", ".db"));  @ db/backup.h  @ yes
db::Db d = db::Db::open_memory(); db::PlainBackup::copy(d, fs::path(p), db::BackupName::take(p, "a", ".db"));  @ db/backup.h  @ no
db::Db d = db::Db::open_memory(); db::run_migrations(d, fs::path(p));      @ db/schema_steps.h            @ no
db::open_foreign_read_only(p, "{}");                                       @ db/backup.h                  @ no
db::RestoreFolders f{db::get_db_path(app), fs::path(p), db::get_data_dir(app) / "tmp"};  @ db/backup.h  @ no
db::CsvImportPlaces f{fs::path(p), db::get_data_dir(app) / "tmp", {}};     @ db/csv.h                     @ no
'
own_prelude='#include <filesystem>
#include <string>

#include "db/store/connection.h"
#include "platform/fd.h"
namespace fs = std::filesystem;
using namespace orven;
'
m=0
while IFS='@' read -r statement header compiles; do
  statement=$(echo "$statement" | sed -e 's/^ *//' -e 's/ *$//')
  header=$(echo "$header" | xargs) compiles=$(echo "$compiles" | xargs)
  [ -n "$statement" ] || continue
  m=$((m + 1))
  mkdir -p "$work/own$m"
  printf '%s#include "%s"\nvoid f(const std::string& p, const AppHandle& app, platform::Fd& fd) {\n  %s\n}\n' \
    "$own_prelude" "$header" "$statement" >"$work/own$m/case.cpp"
  printf '%s\t%s\t%s\n' "$m" "$compiles" "$statement" >>"$work/own_cases"
  printf 'c++ -std=c++20 -fsyntax-only -I%s/src %s >%s 2>&1; echo $? >%s\n' "$here" "$work/own$m/case.cpp" \
    "$work/own$m/out" "$work/own$m/rc" >>"$work/own_compiles"
done <<<"$own_cases"
xargs -P 4 -I{} sh -c '{}' <"$work/own_compiles"
while IFS=$'\t' read -r m compiles statement; do
  rc=$(cat "$work/own$m/rc")
  if [ "$compiles" = yes ] && [ "$rc" -ne 0 ]; then
    echo "FAIL: the program's own path given to its helper does not compile: $statement"
    head -20 "$work/own$m/out"
    failures=1
  elif [ "$compiles" = no ] && { [ "$rc" -eq 0 ] || ! grep -q "OwnPath" "$work/own$m/out"; }; then
    echo "FAIL: a caller's path given to the helpers of the own files is not refused by the compiler: $statement"
    head -20 "$work/own$m/out"
    failures=1
  fi
done <"$work/own_cases"

[ $failures -eq 0 ] && echo "check_file_opens: ok"
exit $failures
