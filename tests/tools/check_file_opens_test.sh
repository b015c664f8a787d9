#!/usr/bin/env bash
# The check of path opens: the real tree passes; a small tree gets one case
# per kind of open, each allowed or refused by where it stands: the front
# door, SQLite's connections, the platform layer and the log may open a
# path, nothing else may.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
check="$here/tools/check_file_opens.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

python3 "$check" "$here/src" || { echo "FAIL: the source tree opens a path outside the door"; failures=1; }

# file @ its line @ refused?
cases='
db/backup/list.cpp        @ int fd = ::open(p.c_str(), O_RDONLY);                         @ yes
db/backup/list.cpp        @ int fd = open(p.c_str(), O_RDONLY | O_CLOEXEC);               @ yes
db/backup/list.cpp        @ int fd = ::openat(dir, "a", O_PATH);                          @ yes
db/backup/list.cpp        @ int fd = ::open(p.c_str(),\n    O_WRONLY | O_CREAT, 0600);    @ yes
db/kasir/checkout.cpp     @ int fd = ::creat(p.c_str(), 0600);                            @ yes
db/csv/format.cpp         @ FILE* f = fopen(p.c_str(), "rb");                             @ yes
db/csv/format.cpp         @ FILE* f = std::fopen(p.c_str(), "rb");                        @ yes
db/csv/format.cpp         @ FILE* f = freopen(p.c_str(), "rb", stdin);                    @ yes
db/about.cpp              @ std::ifstream in(p, std::ios::binary);                        @ yes
db/about.cpp              @ std::ofstream out(p);                                         @ yes
app/startup.cpp           @ std::fstream both(p);                                         @ yes
db/backup/inspect.cpp     @ sqlite3_open_v2(p.c_str(), &raw, flags, nullptr);             @ yes
db/backup/inspect.cpp     @ sqlite3_open(p.c_str(), &raw);                                @ yes
db/codec/zip.cpp          @ zip_t* z = zip_open(p.c_str(), 0, &e);                        @ yes
host/updater.cpp          @ fs::copy_file(a, b);                                          @ yes
host/updater.cpp          @ std::filesystem::copy(a, b);                                  @ yes
host/updater.cpp          @ fs::copy_symlink(a, b);                                       @ yes
db/store/front_door.cpp   @ int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK);            @ no
db/store/database.cpp     @ sqlite3_open_v2(p.c_str(), &raw, flags, nullptr);             @ no
platform/private_files.cpp@ int fd = ::open(p.c_str(), O_RDONLY);                         @ no
platform/known_folders.cpp@ std::ifstream in(p);                                          @ no
base/log.cpp              @ int fd = ::open(p.c_str(), O_WRONLY | O_APPEND);              @ no
db/store/task.cpp         @ int fd = ::open(p.c_str(), O_RDONLY);                         @ yes
db/backup/list.cpp        @ // ::open(p.c_str(), O_RDONLY) is what the door does          @ no
db/backup/list.cpp        @ log("::open(p, O_RDONLY) failed");                            @ no
db/backup/list.cpp        @ platform::folder_opener().open(dir);                          @ no
db/backup/list.cpp        @ Db db = Db::open(p);                                          @ no
db/backup/list.cpp        @ parser.open(is_object);                                       @ no
db/codec/zip.cpp          @ zip_t* z = zip_open_from_source(s, 0, &e);                    @ no
db/backup/list.cpp        @ fs::copy_options options = fs::copy_options::none;            @ no
'
while IFS='@' read -r file line refused; do
  file=$(echo "$file" | xargs) refused=$(echo "$refused" | xargs)
  line=$(echo "$line" | sed -e 's/^ *//' -e 's/ *$//')
  [ -n "$file" ] || continue
  tree="$work/src"
  rm -rf "$tree"
  mkdir -p "$(dirname "$tree/$file")"
  printf '#include <vector>\n\nvoid f() {\n  %b\n}\n' "$line" >"$tree/$file"
  set +e
  out=$(python3 "$check" "$tree")
  rc=$?
  set -e
  if [ "$refused" = yes ]; then
    if [ $rc -ne 1 ] || ! grep -q "^src/$file:4: opens a path" <<<"$out"; then
      echo "FAIL: $file with: $line is not refused (rc $rc): $out"
      failures=1
    fi
  elif [ $rc -ne 0 ]; then
    echo "FAIL: $file with: $line is refused: $out"
    failures=1
  fi
done <<<"$cases"

[ $failures -eq 0 ] && echo "check_file_opens: ok"
exit $failures
