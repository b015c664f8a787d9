#!/usr/bin/env python3
"""Batches a target's sources for the unity build so that each object holds
sources of one place only: one layer, tree and support, one business area,
the command frame apart, the sources that may open a path apart, and
SQLite's connections apart from those. The
structural checks read the objects' symbols: a call between two sources of
one object is resolved inside it, unseen, so such sources must be of one
place (tools/check_layers.py refuses an object that mixes them).

Usage: unity_groups.py ROOT OUT.cmake SOURCE...
Writes the UNITY_GROUP of each source under src/, tests/ or bench/ of ROOT,
batches of at most eight in path order; others are compiled alone.
"""

import os
import pathlib
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_file_opens  # noqa: E402
import check_layers  # noqa: E402

BATCH = 8


def group_key(rel: str) -> str:
    engine = "/engine" if check_file_opens.opens_engine(rel) else ""
    return f"{check_layers.unity_place(rel)}/{check_file_opens.may_open(rel)}{engine}"


def groups(root: pathlib.Path, sources: list[str]) -> dict[str, str]:
    """The unity group of each source that has one."""
    by_key: dict[str, list[str]] = {}
    for source in sorted(set(sources)):
        path = pathlib.Path(source).resolve()
        if not path.is_relative_to(root):
            continue
        rel = path.relative_to(root).as_posix()
        if rel.split("/")[0] not in check_layers.TREES or not rel.endswith((".cpp", ".cc", ".cxx")):
            continue
        by_key.setdefault(group_key(rel), []).append(source)
    named = {}
    for key, members in by_key.items():
        stem = re.sub(r"[^A-Za-z0-9]+", "_", key).strip("_")
        for i, source in enumerate(members):
            named[source] = f"{stem}_{i // BATCH}"
    return named


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__.split("Usage:")[1].strip(), file=sys.stderr)
        return 2
    root, out = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2])
    lines = [f'set_source_files_properties("{s}" PROPERTIES UNITY_GROUP "{g}")' for s, g in sorted(groups(root, sys.argv[3:]).items())]
    text = "\n".join(lines) + "\n"
    if not out.is_file() or out.read_text(encoding="utf-8") != text:
        out.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
