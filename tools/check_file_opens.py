#!/usr/bin/env python3
"""Refuses an object of the build that references a function taking a path,
unless every source of the object is one of the places that reach paths.

Every file the program opens, and every name it looks at, makes, moves or
removes through the C library, goes through one of these places, so that the
rules of opening hold by construction (no link followed where none was
picked, no open that waits on a pipe, the program's own files compared by
device and inode before any read open, closing no descriptor of pos.db):

  src/db/store/front_door.cpp   the front door: what a caller names, read and
                                written, and SQLite's private copies
  src/db/store/database.cpp     the one place SQLite opens a database file
  src/platform/                 the operating system's files: private files,
                                partial files, folders, ports, configuration,
                                the entries looked at, removed and renamed,
                                the program run in place of this one
  src/base/log.cpp              the log's own files, which the floor every
                                layer stands on writes before any other
  src/base/write_target.cpp     the one check of a path a caller names for
                                writing, which looks at the entry there (a
                                link not followed), on that floor too

SQLite's own functions that take a path (sqlite3_open*, and the loading of
an extension) and the limit that lets a connection attach a file
(sqlite3_limit: every connection refuses ATTACH and VACUUM INTO in its SQL,
and only the door's attach raises it for its one statement) stand in
src/db/store/database.cpp alone, so every connection is one it opened.

A function takes a path when the headers the compiler read say so
(tools/path_functions.py): every function of the C library, SQLite and
libzip declared with a parameter that names a path (open, fopen, mkstemp,
opendir, stat, rename, unlink, symlink, realpath, popen, execve, the *64 and
fortified forms...), read from each compile of the build as the compiler
preprocesses it, so no hand list of names stands between a new header or
function and the check. Beside them, in the C++ library, a file stream's
open or opening constructor (std::basic_ifstream, basic_ofstream,
basic_fstream, basic_filebuf) and a std::filesystem copy; std::filesystem's
other functions (status, remove, directory_iterator, create_directories...)
are not refused, as the business areas and the host still call them. The
check reads what each object of the build references (nm), so no spelling of
a call, no alias and no file ending passes it; tools/unity_groups.py batches
these places' sources apart from the rest.

Usage: check_file_opens.py BUILD_DIR [ROOT]
  BUILD_DIR holds compile_commands.json and the objects; ROOT (default: the
  checkout beside this tool) holds src/, tests/ and bench/.
Prints one line per reference outside these places and exits 1 when there is
any (2 when the compiler or nm could not read a file).
"""

import os
import pathlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_objects  # noqa: E402
import path_functions  # noqa: E402

ALLOWED_FILES = {"db/store/front_door.cpp", "db/store/database.cpp", "base/log.cpp", "base/write_target.cpp"}
ENGINE_FILE = "db/store/database.cpp"
ENGINE_LIMIT = "sqlite3_limit"
ALLOWED_FOLDERS = ("platform/",)
CHECKED_TREES = ("src",)

STREAM_OPENS = re.compile(
    r"^std::(?:basic_(?:i|o)?fstream|basic_filebuf|__basic_file)<.*?>::"
    r"(?:open|basic_(?:i|o)?fstream)\((?!\)|std::basic_(?:i|o)?fstream<[^()]*>&&)"
)
FILESYSTEM_COPIES = re.compile(r"^std::filesystem::(?:__cxx11::)?copy(?:_file|_symlink)?\(")


def allowed(rel: str) -> bool:
    return rel in ALLOWED_FILES or rel.startswith(ALLOWED_FOLDERS)


def may_open(rel: str) -> bool:
    """Whether the file rel (relative to the root) may take a path."""
    return rel.startswith("src/") and allowed(rel[len("src/"):])


def opens_engine(rel: str) -> bool:
    """Whether the file rel (relative to the root) is where SQLite opens."""
    return rel == f"src/{ENGINE_FILE}"


def engine_only(bare: str, paths: dict[str, path_functions.PathFunction]) -> bool:
    """Whether the symbol is SQLite's to open with or to let attach."""
    path = paths.get(bare)
    return bare == ENGINE_LIMIT or (path is not None and path.header.endswith("/" + path_functions.SQLITE_HEADER))


def refusal(name: str, readable: str, members: list[str], paths: dict[str, path_functions.PathFunction]) -> str | None:
    """Why an object of these sources may not reference the symbol (its
    linker name and readable name); None when it may."""
    bare = name.split("@")[0]
    if engine_only(bare, paths):
        if all(opens_engine(m) for m in members):
            return None
        why = f"takes a path ({paths[bare].why()})" if bare in paths else "lets a connection attach a file"
        return f"calls {bare}, which {why}, outside SQLite's connections"
    if all(may_open(m) for m in members):
        return None
    if bare in paths:
        return f"calls {bare}, which takes a path ({paths[bare].why()}), outside the front door and the platform layer"
    if STREAM_OPENS.match(readable) or FILESYSTEM_COPIES.match(readable):
        return f"opens a path ({readable}) outside the front door and the platform layer"
    return None


def check(build: pathlib.Path, root: pathlib.Path) -> list[str]:
    build, root = build.resolve(), root.resolve()
    rel = lambda path: build_objects.relative(root, build, path)  # noqa: E731
    compiles = build_objects.read_compiles(build)
    built, _ = build_objects.built_objects(compiles)
    checked = []
    for c in built:
        members = [rel(m) for m in c.members]
        if any(m and m.split("/")[0] in CHECKED_TREES for m in members):
            checked.append((c, [m or "(generated)" for m in members]))
    paths = path_functions.read([c for c, _ in checked])
    symbols = build_objects.read_symbols([c.output for c, _ in checked])
    names = sorted({n for c, _ in checked for n in symbols[c.output].undefined})
    readable = build_objects.demangle(names)
    faults = []
    for c, members in checked:
        where = members[0] if len(members) == 1 else f"{os.path.commonpath(members)}/ ({len(members)} sources)"
        for name in sorted(symbols[c.output].undefined):
            why = refusal(name, readable.get(name, name), members, paths)
            if why:
                faults.append(f"{where}: {why}")
    return faults


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.split("Usage:")[1].strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1])
    root = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parent.parent
    if not (build / "compile_commands.json").is_file():
        print(f"check_file_opens: no compile_commands.json in {build}", file=sys.stderr)
        return 2
    try:
        faults = check(build, root)
    except RuntimeError as error:
        print(error)
        return 2
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_file_opens: {len(faults)} call(s) that take a path outside src/db/store/front_door.cpp, "
              "src/db/store/database.cpp, src/base/log.cpp, src/base/write_target.cpp and src/platform/")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
