#!/usr/bin/env python3
"""Refuses a bare SUM( over money or points anywhere under src/.

SQLite's SUM stops its statement with "integer overflow" once a sum passes
64 bits, and rows each within their bound can get there: every sum of money
or points goes through the money rules' saturating forms (saturated_sum_sql,
saturating_sum_sql, saturating_total_sql of src/db/store/money.h), the only
file whose SQL may write SUM( over them.

A bare SUM( is refused when what it sums names a money or points column (a
name holding one of MONEY below) or is filled in by a format's hole ({} or
{name}), which this check cannot read. Counts and 32-bit quantities
(SUM(pj.status = 'void'), SUM(total_item)) stay bare.

Usage: check_sums.py [SRC_DIR]   (default: the src/ beside this tool)
Prints one line per refused sum and exits 1 when there is any.
"""

import pathlib
import re
import sys

# The parts of the names of the columns that hold rupiah or points.
MONEY = ("harga", "total", "subtotal", "point", "nominal", "bayar", "diskon", "refund", "hpp", "nilai", "saldo",
         "dibayar", "retur", "tagihan", "potongan", "biaya", "laba", "omzet", "modal")
# Names that hold one of those parts but count pieces or rows (hpp_estimasi
# flags a line whose cost was estimated).
NOT_MONEY = ("total_item", "hpp_estimasi")
EXEMPT = ("db/store/money.h",)
SUM = re.compile(r"\bSUM\(")
WORD = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")


def argument(text: str, start: int) -> str:
    """The text from start up to the parenthesis that closes the SUM."""
    depth = 1
    i = start
    while i < len(text) and depth:
        if text[i] == "(":
            depth += 1
        elif text[i] == ")":
            depth -= 1
        i += 1
    return text[start:i - 1]


def refused(arg: str) -> bool:
    # A CASE's conditions choose rows; what it sums is what its arms answer.
    arg = re.sub(r"\bWHEN\b.*?\bTHEN\b", " ", arg, flags=re.S)
    if re.search(r"\{[A-Za-z_0-9]*\}", arg):
        return True
    for word in WORD.findall(arg):
        low = word.lower()
        if low in NOT_MONEY:
            continue
        if any(part in low for part in MONEY):
            return True
    return False


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    found = 0
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".cpp", ".h") or not path.is_file():
            continue
        rel = path.relative_to(src).as_posix()
        if rel in EXEMPT:
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for m in SUM.finditer(text):
            arg = argument(text, m.end())
            if refused(arg):
                line = text.count("\n", 0, m.start()) + 1
                print(f"src/{rel}:{line}: bare SUM({arg.strip()}) over money or points; use the money rules' saturating sums")
                found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
