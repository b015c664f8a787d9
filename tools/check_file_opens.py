#!/usr/bin/env python3
"""Refuses an object of the build that references a function opening a path,
unless every source of the object is one of the places that open paths.

Every file the program opens by name goes through one of these places, so
that the rules of opening hold by construction (no link followed where none
was picked, no open that waits on a pipe, the program's own files compared by
device and inode before any read open, closing no descriptor of pos.db):

  src/db/store/front_door.cpp   the front door: what a caller names, read and
                                written, and SQLite's private copies
  src/db/store/database.cpp     the one place SQLite opens a database file
  src/platform/                 the operating system's files: private files,
                                partial files, folders, ports, configuration
  src/base/log.cpp              the log's own files, which the floor every
                                layer stands on writes before any other

SQLite's own opens (sqlite3_open*) and the limit that lets a connection
attach a file (sqlite3_limit: every connection refuses ATTACH and VACUUM INTO
in its SQL, and only the door's attach raises it for its one statement) stand
in src/db/store/database.cpp alone, so every connection is one it opened.

An opening function is one of the C library's (open, openat, creat, fopen,
freopen in each of their forms, the fortified ones among them), SQLite's (sqlite3_open*), libzip's (zip_open, zip_source_file*),
a file stream's open or opening constructor (std::basic_ifstream,
basic_ofstream, basic_fstream, basic_filebuf) or a std::filesystem copy. The
check reads what each object of the build references (nm), so no spelling of
a call, no alias and no file ending passes it; tools/unity_groups.py batches
these places' sources apart from the rest.

Usage: check_file_opens.py BUILD_DIR [ROOT]
  BUILD_DIR holds compile_commands.json and the objects; ROOT (default: the
  checkout beside this tool) holds src/, tests/ and bench/.
Prints one line per reference outside these places and exits 1 when there is
any (2 when nm could not read an object).
"""

import os
import pathlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_objects  # noqa: E402

ALLOWED_FILES = {"db/store/front_door.cpp", "db/store/database.cpp", "base/log.cpp"}
ENGINE_FILE = "db/store/database.cpp"
ENGINE_OPENS = {"sqlite3_open", "sqlite3_open_v2", "sqlite3_open16", "sqlite3_limit"}
ALLOWED_FOLDERS = ("platform/",)
CHECKED_TREES = ("src",)

C_OPENS = {
    "open", "open64", "openat", "openat64", "__open_2", "__open64_2", "__openat_2", "__openat64_2",
    "creat", "creat64", "fopen", "fopen64", "freopen", "freopen64",
    "zip_open", "zip_source_file", "zip_source_file_create",
}  # fmt: skip
STREAM_OPENS = re.compile(
    r"^std::(?:basic_(?:i|o)?fstream|basic_filebuf|__basic_file)<.*?>::"
    r"(?:open|basic_(?:i|o)?fstream)\((?!\)|std::basic_(?:i|o)?fstream<[^()]*>&&)"
)
FILESYSTEM_COPIES = re.compile(r"^std::filesystem::(?:__cxx11::)?copy(?:_file|_symlink)?\(")


def allowed(rel: str) -> bool:
    return rel in ALLOWED_FILES or rel.startswith(ALLOWED_FOLDERS)


def may_open(rel: str) -> bool:
    """Whether the file rel (relative to the root) may open a path."""
    return rel.startswith("src/") and allowed(rel[len("src/"):])


def opens_engine(rel: str) -> bool:
    """Whether the file rel (relative to the root) is where SQLite opens."""
    return rel == f"src/{ENGINE_FILE}"


def opens(name: str, readable: str) -> bool:
    """Whether the symbol (its linker name and readable name) opens a path."""
    bare = name.split("@")[0]
    return (bare in C_OPENS or bare in ENGINE_OPENS or bool(STREAM_OPENS.match(readable))
            or bool(FILESYSTEM_COPIES.match(readable)))


def refused(name: str, readable: str, members: list[str]) -> bool:
    """Whether an object of these sources may not reference the symbol."""
    if name.split("@")[0] in ENGINE_OPENS:
        return not all(opens_engine(m) for m in members)
    return opens(name, readable) and not all(may_open(m) for m in members)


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
    symbols = build_objects.read_symbols([c.output for c, _ in checked])
    names = sorted({n for c, _ in checked for n in symbols[c.output].undefined})
    readable = build_objects.demangle(names)
    faults = []
    for c, members in checked:
        where = members[0] if len(members) == 1 else f"{os.path.commonpath(members)}/ ({len(members)} sources)"
        for name in sorted(symbols[c.output].undefined):
            if not refused(name, readable.get(name, name), members):
                continue
            if name.split("@")[0] in ENGINE_OPENS:
                faults.append(f"{where}: opens a path ({readable.get(name, name)}) outside SQLite's connections")
            else:
                faults.append(f"{where}: opens a path ({readable.get(name, name)}) outside the front door and the platform layer")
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
        print(f"check_file_opens: {len(faults)} open(s) of a path outside src/db/store/front_door.cpp, "
              "src/db/store/database.cpp, src/base/log.cpp and src/platform/")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
