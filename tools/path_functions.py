"""The functions of the C library, SQLite and libzip that take a path, read
from the declarations the compiler sees in the build's own compiles.

Each compile command runs again as the preprocessor alone (-E, the build's
own flags and macros), and every function that a system header (as the
compiler marks it where the text came from) declares with C linkage there
is read: its name for the linker (the label a header gives
it, as open64 for open under _FILE_OFFSET_BITS=64 or the fortified aliases,
else its name) and its parameters. A C function an object calls is declared
in the unit it was compiled from, so every one an object references is among
them. A function takes a path when a parameter of text pointer type is named
for one:

  the C library  names its parameters in the implementation's spelling, one
                 name per role: a path is __file, __path, __filename,
                 __pathname, __name, __dir, __dirname, __old and __new
                 (rename), __from and __to (link, symlink), __template
                 (mkstemp), __command (popen, system) and the few of
                 PATH_NAMES beside them. Two shapes of a declaration are no
                 path: a name followed by its line (assert's source
                 location), and a buffer the call fills (not const, its
                 length after it: gethostname). __name also names a
                 variable of the environment, a host, a thread or a symbol:
                 the functions of NAME_NOT_A_PATH, and those of <netdb.h>.
  SQLite         filename (sqlite3_open*) and zFile (sqlite3_load_extension);
                 its other names (zDbName, zName, zSql) name no file.
  libzip         leaves its parameters unnamed: the three functions of
                 ZIP_PATH_FUNCTIONS take the archive's path.

Other libraries (GLib, GTK, CUPS, curl) name their parameters in no such
convention (their `file` is as often a source file next to its line), so
their functions are not read.
"""

import concurrent.futures
import dataclasses
import hashlib
import re
import subprocess
from typing import Iterable

import build_objects

PATH_NAMES = {
    "__file", "__path", "__filename", "__pathname", "__name", "__dir", "__dirname", "__old", "__new", "__from",
    "__to", "__template", "__command",
    "__special_file", "__special", "__from_pathname", "__to_pathname", "__wtmp_file", "__wtmpx_file", "__cat_name",
}  # fmt: skip
# Functions whose __name is no file: the environment's variables, this host's,
# its domain's, its user's and a thread's names, the label of a memory file
# that has no path, a symbol of a loaded library.
NAME_NOT_A_PATH = {
    "getenv", "secure_getenv", "setenv", "unsetenv", "sethostname", "setdomainname", "setlogin",
    "pthread_setname_np", "memfd_create", "dlsym", "dlvsym",
}  # fmt: skip
# Hosts, networks, protocols and services are looked up by name.
NAMES_NOT_PATHS_IN = ("/netdb.h",)
LINE_NAMES = {"__line", "__lineno"}
SQLITE_HEADER = "sqlite3.h"
SQLITE_PATH_NAMES = {"filename", "zFile"}
ZIP_HEADER = "zip.h"
ZIP_PATH_FUNCTIONS = {"zip_open", "zip_source_file", "zip_source_file_create"}


@dataclasses.dataclass(frozen=True)
class PathFunction:
    """A function that takes a path, as the header declares it."""

    name: str  # as declared (its linker name may differ)
    parameter: str  # the parameter that names the path ("" when unnamed)
    header: str  # the header that declares it

    def why(self) -> str:
        header = self.header.split("/include/")[-1]
        return f"{self.parameter} in {header}" if self.parameter else header


@dataclasses.dataclass(frozen=True)
class Parameter:
    name: str | None
    kind: str  # the declaration without the name
    text: str  # the pointed-to type when a pointer to text, else ""
    const: bool


# What a scan steps over (strings, characters, linemarkers) and stops at.
STOP = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|^#.*$|[{}();\[\]]|\bextern\s+"C(?:\+\+)?"', re.M)
C_LINKAGE = re.compile(r'extern\s+"C"\s*')
SPACE = re.compile(r"\s*")
BRACES = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|[{}]')
# Where the text that follows came from; flag 3: a system header.
LINEMARKER = re.compile(r'# \d+ "([^"]*)"((?: \d)*)')
ASM_LABEL = re.compile(r'\b__asm(?:__)?\s*\(((?:\s*"[^"]*")+)\s*\)')
DECORATION = re.compile(r"\b(?:__attribute__|__attribute|noexcept|throw|__asm__|__asm|__declspec|alignas)\s*\(")
NAMED = re.compile(r"([A-Za-z_]\w*)\s*((?:\[[^\]]*\]\s*)*)$")
KEYWORDS = set("""void char short int long float double signed unsigned const volatile restrict __restrict
__restrict__ _Bool bool wchar_t char8_t char16_t char32_t struct union enum extern static inline __inline
__inline__ __extension__ _Nonnull _Nullable _Null_unspecified __typeof__ __typeof typeof decltype sizeof
register auto""".split())
TEXT = re.compile(r"\b(char|wchar_t|char8_t|char16_t|char32_t|void)\b")


def group_end(text: str, i: int) -> int:
    """The index after the bracketed group that opens at text[i]."""
    depth = 0
    for m in (BRACES if text[i] == "{" else STOP).finditer(text, i):
        token = m.group(0)
        if token in "({[":
            depth += 1
        elif token in ")}]":
            depth -= 1
            if depth == 0:
                return m.end()
    return len(text)


def declaration_end(text: str, pos: int, end: int) -> int:
    """The index after the declaration that goes on at pos: after its ';',
    or after its body when it defines a function."""
    while m := STOP.search(text, pos, end):
        if m.group(0) == ";":
            return m.end()
        pos = group_end(text, m.start()) if m.group(0) in "([{" else m.end()
        if m.group(0) == "{":
            return pos
    return end


def declarations(text: str, start: int, end: int) -> list[tuple[int, str]]:
    """(offset, text) of each declaration between start and end, one linkage
    block's: the bodies of functions and types stepped over, blocks of C++
    linkage left out, nested blocks of C linkage read as part of this one."""
    found, begin, pos = [], start, start
    while pos < end:
        m = STOP.search(text, pos, end)
        if not m:
            break
        token, pos = m.group(0), m.end()
        if token in "([":
            pos = group_end(text, m.start())
        elif token.startswith("extern"):
            opens = SPACE.match(text, pos, end).end()
            if text.startswith("{", opens):
                close = group_end(text, opens)
            elif token.endswith('"C"'):
                continue  # one declaration of C linkage: read on, it ends at its ';'
            else:
                close = declaration_end(text, pos, end)
            if token.endswith('"C"'):
                found += declarations(text, opens + 1, close - 1)
            begin = pos = close
        elif token == ";":
            found.append((begin, text[begin:m.start()]))
            begin = pos
        elif token == "{":
            close = group_end(text, m.start())
            head = text[begin:m.start()]
            if ")" in head and "=" not in head.replace("==", ""):
                found.append((begin, head))  # a function's definition: its head declares it
                begin = close
            pos = close  # a type's body: its declaration goes on to its ';'
        elif token == "}":
            begin = pos
    return found


def parameters(inside: str) -> list[Parameter]:
    pieces, depth, current = [], 0, []
    for ch in inside:
        depth += ch in "([{"
        depth -= ch in ")]}"
        if ch == "," and depth == 0:
            pieces.append("".join(current))
            current = []
        else:
            current.append(ch)
    pieces.append("".join(current))
    found = []
    for piece in (p.strip() for p in pieces):
        m = NAMED.search(piece)
        named = bool(m) and m.group(1) not in KEYWORDS and m.start() > 0
        name, kind = (m.group(1), piece[: m.start()]) if named else (None, piece)
        pointer = "*" in kind or bool(named and m.group(2))
        text = TEXT.search(kind.split("*")[0]) if pointer else None
        const = bool(re.search(r"\bconst\b", kind.split("*")[0]))
        found.append(Parameter(name, kind.strip(), text.group(1) if text else "", const))
    return found


def function(declaration: str) -> tuple[str, str, list[Parameter]] | None:
    """(name, linker name, parameters) of a function's declaration, else None."""
    declaration = re.sub(r"^#.*$", " ", declaration, flags=re.M)
    # A type's or a variable's: a typedef, or a declaration that holds a body.
    if re.match(r"\s*(?:__extension__\s+)?typedef\b", declaration) or "{" in declaration:
        return None
    label = ASM_LABEL.search(declaration)
    linker = "".join(re.findall(r'"([^"]*)"', label.group(1))) if label else None
    while d := DECORATION.search(declaration):
        declaration = declaration[: d.start()] + " " + declaration[group_end(declaration, d.end() - 1) :]
    for m in re.finditer(r"([A-Za-z_]\w*)\s*\(", declaration):
        if m.group(1) in KEYWORDS:
            continue
        close = group_end(declaration, m.end() - 1)
        return m.group(1), linker or m.group(1), parameters(declaration[m.end() : close - 1])
    return None


def takes_a_path(name: str, params: list[Parameter], header: str) -> PathFunction | None:
    """The function as one that takes a path, when it is one."""
    if header.endswith("/" + ZIP_HEADER):
        return PathFunction(name, "", header) if name in ZIP_PATH_FUNCTIONS else None
    sqlite = header.endswith("/" + SQLITE_HEADER)
    for i, p in enumerate(params):
        following = params[i + 1] if i + 1 < len(params) else None
        if sqlite:
            if p.name in SQLITE_PATH_NAMES and p.text in ("char", "void"):
                return PathFunction(name, p.name, header)
            continue
        if p.name not in PATH_NAMES or p.text != "char":
            continue
        if following and following.name in LINE_NAMES:
            continue  # a source file's name and its line
        if not p.const and following and following.kind in ("size_t", "socklen_t"):
            continue  # a buffer the call fills
        if p.name == "__name" and (name in NAME_NOT_A_PATH or header.endswith(NAMES_NOT_PATHS_IN)):
            continue
        return PathFunction(name, p.name, header)
    return None


def c_linkage_blocks(text: str) -> Iterable[tuple[int, int]]:
    """(start, end) of each outermost block or declaration of C linkage."""
    pos = 0
    while m := C_LINKAGE.search(text, pos):
        if text.startswith("{", m.end()):
            close = group_end(text, m.end())
            yield m.end() + 1, close - 1
        else:
            close = declaration_end(text, m.end(), len(text))
            yield m.end(), close
        pos = close


def header_at(text: str, offset: int) -> str | None:
    """The system header the preprocessed text at offset came from (its last
    linemarker's), None when it came from elsewhere."""
    i = text.rfind("\n# ", 0, offset)
    m = LINEMARKER.match(text, i + 1 if i >= 0 else 0)
    return m.group(1) if m and " 3" in m.group(2) else None


def read_unit(text: str, seen: dict) -> dict[str, PathFunction]:
    """The path functions a preprocessed unit's system headers declare.
    `seen` holds what blocks of the same text answered before."""
    found: dict[str, PathFunction] = {}
    for start, end in c_linkage_blocks(text):
        key = hashlib.blake2b(f"{header_at(text, start)}\0{text[start:end]}".encode(), digest_size=16).digest()
        if key not in seen:
            block: dict[str, PathFunction] = {}
            for offset, declaration in declarations(text, start, end):
                header = header_at(text, offset + len(declaration))
                parsed = function(declaration) if header else None
                path = parsed and takes_a_path(parsed[0], parsed[2], header)
                if path and parsed[1] not in block:
                    block[parsed[1]] = path
            seen[key] = block
        for linker, path in seen[key].items():
            found.setdefault(linker, path)
    return found


def read(compiles: list[build_objects.Compile]) -> dict[str, PathFunction]:
    """Each function that takes a path, by its linker name, that the system's
    headers declare in these compiles. Raises RuntimeError when the compiler
    could not read one."""
    seen: dict = {}

    def unit(c: build_objects.Compile) -> dict[str, PathFunction]:
        done = subprocess.run(c.args + ["-E", "-w", "-o", "-", c.file], cwd=c.directory, capture_output=True)
        if done.returncode != 0:
            raise RuntimeError(f"{c.file}: the compiler could not read it:\n{done.stderr.decode(errors='replace')}")
        return read_unit(done.stdout.decode(errors="replace"), seen)

    found: dict[str, PathFunction] = {}
    with concurrent.futures.ThreadPoolExecutor(build_objects.WORKERS) as pool:
        for functions in pool.map(unit, compiles):
            for linker, path in functions.items():
                found.setdefault(linker, path)
    return found
