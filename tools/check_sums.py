#!/usr/bin/env python3
"""Refuses a bare SQL sum, or a bare SQL product of figures, anywhere under
src/: the money rules are their home.

SQLite's own SUM stops its statement with "integer overflow" once a sum of
whole numbers passes 64 bits, and rows each within their bound get there.
Every connection the program opens replaces it with one that saturates
(install_saturating_sum), and every sum the program writes goes through the
money rules' forms (saturated_sum_sql, saturating_sum_sql,
saturating_total_sql of src/db/store/money.h), the only files whose SQL may
call it: a figure that needs the exact sum past 64 bits gets it there, and
no statement depends on which SUM a connection has.

SQLite's * turns a product of whole numbers past 64 bits into a REAL, which
a reader of a whole number refuses and a sum carries on: a quantity times a
price gets there from two figures each within its bound. Every product of
figures goes through the money rules' saturated_product_sql (or
rounded_product_sql, for a factor kept as a real), whose CAST brings it back
to a whole number. A product is a "*" between two operands as SQLite's
parser takes them (not the "*" of SELECT *, t.* or COUNT(*)); one whose
factor beside the "*" is a number written out (x * 1.0, 2 * y) scales by a
constant and is no product of figures. A column, a parameter, a call, a
parenthesis and a format's hole are each a figure, whatever they hold.

What is searched is SQL as the engine reads it, in every file under src/
whatever its ending: in a C or C++ file, its string literals as the compiler
joins them (adjacent literals one text, raw strings and escapes read, the
comments and the code between them left out); any other file is read whole.
In that text a call of sum is refused whatever its letter case, the spacing
or SQL comments before its parenthesis, and quotes around its name, and
whatever it sums (a column, an alias, an expression, a format's hole); a
product is refused whatever its spacing, SQL comments and quotes, its text
literals left out.

Usage: check_sums.py [SRC_DIR]   (default: the src/ beside this tool)
Prints one line per refused sum or product and exits 1 when there is any.
"""

import pathlib
import re
import sys

# The money rules: the saturating forms and the connection's SUM.
HOME = ("db/store/money.h", "db/store/money_sql.cpp")
C_FAMILY = {".c", ".cc", ".cpp", ".cxx", ".c++", ".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".ipp", ".tpp",
            ".ixx", ".cppm"}
# A call of sum as SQLite's tokenizer reads one: the name alone (bare or in
# any of SQL's identifier quotes), then only blanks or comments before "(".
SQL_COMMENT = re.compile(r"/\*.*?(\*/|$)|--[^\n]*", re.S)
SUM_CALL = re.compile(r"""(?<![A-Za-z0-9_$])(?:sum|"sum"|`sum`|\[sum\])\s*\(""", re.I)
ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "v": "\v", "f": "\f", "a": "\a", "b": "\b", "0": "\0"}
ENCODING_PREFIX = re.compile(r"(?:u8|u|U|L)?$")


def unescape(body: str) -> str:
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body, flags=re.S)


Piece = tuple[int, int, str]  # (where in the joined text, where in the file, the literal's text)


def literal_texts(text: str) -> list[list[Piece]]:
    """Each run of string literals the compiler joins into one, outside
    comments and character literals, literal by literal."""
    runs: list[list[Piece]] = []
    current: list[Piece] = []
    i, n = 0, len(text)
    joinable = False  # only blanks and comments since the last literal

    def close() -> None:
        nonlocal current
        if current:
            runs.append(current)
        current = []

    def add(where: int, body: str) -> None:
        at = current[-1][0] + len(current[-1][2]) if current else 0
        current.append((at, where, body))

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            continue
        if c == '"':
            word = re.search(r"[A-Za-z0-9_]*$", text[max(0, i - 16):i]).group(0)
            raw = word.endswith("R") and ENCODING_PREFIX.match(word[:-1]) is not None
            if not joinable:
                close()
            if raw:
                open_paren = text.find("(", i)
                delim = text[i + 1:open_paren]
                end = text.find(")" + delim + '"', open_paren)
                end = n if end < 0 else end
                add(open_paren + 1, text[open_paren + 1:end])
                i = end + len(delim) + 2
            else:
                j = i + 1
                while j < n and text[j] != '"' and text[j] != "\n":
                    j += 2 if text[j] == "\\" else 1
                add(i + 1, unescape(text[i + 1:j]))
                i = j + 1
            joinable = True
            continue
        if c == "'":
            word = re.search(r"[A-Za-z0-9_.]*$", text[max(0, i - 32):i]).group(0)
            if word[:1].isdigit() or (word[:1] == "." and word[1:2].isdigit()):
                i += 1  # a digit separator (1'000'000)
                continue
            j = i + 1
            while j < n and text[j] != "'" and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            joinable = False
            continue
        if not c.isspace():
            joinable = False
        i += 1
    close()
    return runs


# SQL's tokens around a "*", once comments are blanked: a text literal
# ('...', its quote doubled inside) becomes one token of its own; a quoted
# name ("...", `...`, [...]) and a format's hole ({...}) are operands.
SQL_TOKEN = re.compile(
    r"""(?P<text>'(?:[^']|'')*'?)"""
    r"""|(?P<name>"(?:[^"]|"")*"?|`(?:[^`]|``)*`?|\[[^\]]*\]?|\{[^{}\s]*\}|[A-Za-z_][A-Za-z0-9_$]*)"""
    r"""|(?P<number>0[xX][0-9A-Fa-f]+|(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)"""
    r"""|(?P<parameter>\?\d*|[:@$][A-Za-z0-9_]+)"""
    r"""|(?P<punct>\S)""",
    re.S,
)
# The keywords that end no operand (among them those a "*" of every column
# follows: SELECT *, SELECT DISTINCT *, RETURNING *), and those that start
# none (FROM after SELECT *). CASE ... END and NULL are operands.
CLAUSE_WORDS = {"from", "where", "group", "by", "order", "limit", "offset", "as", "on", "and", "or", "then", "else",
                "when", "having", "union", "except", "intersect", "join", "using", "set", "values", "with", "in",
                "is", "like", "glob", "between", "escape", "collate", "asc", "desc"}
ENDS_NO_OPERAND = CLAUSE_WORDS | {"select", "distinct", "all", "returning", "not", "case"}
STARTS_NO_OPERAND = CLAUSE_WORDS | {"end"}


def sql_tokens(sql: str) -> list[tuple[str, str, int]]:
    """The tokens of the SQL text: (kind, text, where)."""
    tokens = []
    for m in SQL_TOKEN.finditer(sql):
        kind = m.lastgroup
        tokens.append((kind, m.group(0), m.start()))
    return tokens


def ends_operand(token: tuple[str, str, int] | None) -> bool:
    if token is None:
        return False
    kind, text, _ = token
    if kind == "name":
        return text.lower() not in ENDS_NO_OPERAND
    return kind in ("text", "number", "parameter") or text == ")"


def starts_operand(token: tuple[str, str, int] | None) -> bool:
    if token is None:
        return False
    kind, text, _ = token
    if kind == "name":
        return text.lower() not in STARTS_NO_OPERAND
    return kind in ("text", "number", "parameter") or text in ("(", "-", "+", "~")


def products(plain: str) -> list[int]:
    """Where a "*" of the SQL text multiplies two figures."""
    found = []
    tokens = sql_tokens(plain)
    for i, (kind, text, where) in enumerate(tokens):
        if text != "*" or kind != "punct":
            continue
        before = tokens[i - 1] if i > 0 else None
        after = tokens[i + 1] if i + 1 < len(tokens) else None
        if not ends_operand(before) or not starts_operand(after):
            continue
        # A number written out beside the "*" scales by a constant; a sign
        # before it still leaves a number.
        signed = after is not None and after[1] in ("-", "+") and i + 2 < len(tokens)
        right = tokens[i + 2] if signed else after
        if before[0] == "number" or right[0] == "number":
            continue
        found.append(where)
    return found


def refusals(rel: str, text: str, c_family: bool) -> list[str]:
    found = []
    for run in literal_texts(text) if c_family else [[(0, 0, text)]]:
        sql = "".join(body for _, _, body in run)
        plain = SQL_COMMENT.sub(lambda m: " " * len(m.group(0)), sql)
        def line_of(start: int) -> int:
            at, where, body = [piece for piece in run if piece[0] <= start][-1]
            return text.count("\n", 0, where) + body.count("\n", 0, start - at) + 1

        for m in SUM_CALL.finditer(plain):
            shown = " ".join(sql[m.start():m.start() + 60].split())
            found.append(f"src/{rel}:{line_of(m.start())}: bare SQL sum ({shown}); use the money rules' saturating sums")
        for star in products(plain):
            shown = " ".join(sql[max(0, star - 30):star + 30].split())
            found.append(
                f"src/{rel}:{line_of(star)}: bare SQL product ({shown}); use the money rules' saturated_product_sql")
    return found


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    found = []
    for path in sorted(src.rglob("*")):
        if not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        if rel in HOME:
            continue
        data = path.read_bytes()
        if b"\0" in data:
            continue  # no text
        text = data.decode("utf-8", errors="replace")
        found += refusals(rel, text, path.suffix.lower() in C_FAMILY)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
