#!/usr/bin/env python3
"""Refuses a path opened anywhere under src/ outside the front door and the
platform layer.

Every file the program opens by name goes through one of two places, so that
the rules of opening hold by construction (no link followed where none was
picked, no open that waits on a pipe, the program's own files compared by
device and inode before any read open, closing no descriptor of pos.db):

  src/db/store/front_door.cpp   the front door: what a caller names, read and
                                written, and SQLite's private copies
  src/db/store/database.cpp     the one place SQLite opens a database file
  src/platform/                 the operating system's files: private files,
                                partial files, folders, ports, configuration
  src/base/log.cpp              the log's own files, which the floor every
                                layer stands on writes before any other

A path open is a call of open, openat, openat2 or creat with O_ flags, fopen
or freopen, a file stream (std::ifstream, std::ofstream, std::fstream),
sqlite3_open*, zip_open, or a std::filesystem copy (copy, copy_file,
copy_symlink). Comments and string literals are not read.

Usage: check_file_opens.py [SRC_DIR]   (default: the src/ beside this tool)
Prints one line per open outside them and exits 1 when there is any.
"""

import pathlib
import re
import sys

ALLOWED_FILES = {"db/store/front_door.cpp", "db/store/database.cpp", "base/log.cpp"}
ALLOWED_FOLDERS = ("platform/",)

OPENS = [
    ("open", re.compile(r"(?<![\w.>])(?:::)?(?:open|openat|openat2)\s*\([^;{}]*?\bO_[A-Z]")),
    ("creat", re.compile(r"(?<![\w.>])(?:::)?creat\s*\(")),
    ("fopen", re.compile(r"(?<![\w.>])(?:(?:std)?::)?f(?:re)?open\s*\(")),
    ("stream", re.compile(r"\b(?:std::)?(?:i|o)?fstream\b")),
    ("sqlite3_open", re.compile(r"\bsqlite3_open(?:_v2|16)?\s*\(")),
    ("zip_open", re.compile(r"\bzip_open\s*\(")),
    ("filesystem copy", re.compile(r"\b(?:std::filesystem|filesystem|fs)::copy(?:_file|_symlink)?\s*\(")),
]


def code_only(text: str) -> str:
    """The text with comments and string and character literals blanked,
    line breaks kept so that line numbers stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delimiter = text[i + 2:k]
            j = text.find(")" + delimiter + '"', k)
            j = n if j < 0 else j + len(delimiter) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def allowed(rel: str) -> bool:
    return rel in ALLOWED_FILES or rel.startswith(ALLOWED_FOLDERS)


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".hpp", ".cc", ".inc") or not file.is_file():
            continue
        rel = file.relative_to(src).as_posix()
        if allowed(rel):
            continue
        code = code_only(file.read_text(encoding="utf-8", errors="replace"))
        for kind, pattern in OPENS:
            for found in pattern.finditer(code):
                line = code.count("\n", 0, found.start()) + 1
                faults.append(f"src/{rel}:{line}: opens a path ({kind}) outside the front door and the platform layer")
    return sorted(faults)


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"check_file_opens: no folder {src}", file=sys.stderr)
        return 2
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_file_opens: {len(faults)} open(s) of a path outside src/db/store/front_door.cpp, "
              "src/db/store/database.cpp and src/platform/")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
