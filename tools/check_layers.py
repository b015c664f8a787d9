#!/usr/bin/env python3
"""Refuses an include of a higher layer anywhere under src/.

The layers, lowest first; a file may include its own layer and those below:

  base      src/base       result, log, arguments, JSON, the command row
  platform  src/platform   operating-system services
  codec     src/db/codec   codecs that know nothing of a shop
  store     src/db/store   the database, its connections and migrations, the front door
  areas     src/db/...     the business areas (every other file under src/db)
  app       src/app        start-up, dispatcher, command table, actor tickets
  host      src/host       the bridge, assets, windows
  main      src/main.cpp   the process entry

Usage: check_layers.py [SRC_DIR]   (default: the src/ beside this tool)
Prints one line per wrong include and exits 1 when there is any.
"""

import pathlib
import re
import sys

LAYERS = ["base", "platform", "codec", "store", "areas", "app", "host", "main"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer_of(path: str) -> str | None:
    """The layer of a path relative to src/ (a file or an include), or None
    for a path outside every layer."""
    parts = path.split("/")
    if parts == ["main.cpp"]:
        return "main"
    if parts[0] in ("base", "platform", "app", "host") and len(parts) > 1:
        return parts[0]
    if parts[0] == "db" and len(parts) > 1:
        if parts[1] in ("codec", "store") and len(parts) > 2:
            return parts[1]
        return "areas"
    return None


def check(src: pathlib.Path) -> list[str]:
    faults = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp", ".hpp", ".cc", ".inc") or not file.is_file():
            continue
        rel = file.relative_to(src).as_posix()
        own = layer_of(rel)
        if own is None:
            faults.append(f"src/{rel}: lies in no layer")
            continue
        for number, line in enumerate(file.read_text(encoding="utf-8", errors="replace").splitlines(), 1):
            found = INCLUDE.match(line)
            if not found:
                continue
            target = found.group(1)
            if "/" not in target:
                continue  # beside the including file: its own layer
            wanted = layer_of(target)
            if wanted is None:
                faults.append(f"src/{rel}:{number}: includes {target}, which lies in no layer")
            elif LAYERS.index(wanted) > LAYERS.index(own):
                faults.append(f"src/{rel}:{number}: includes {target}: layer {wanted} stands above {own}")
    return faults


def main() -> int:
    src = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent / "src"
    if not src.is_dir():
        print(f"check_layers: no folder {src}", file=sys.stderr)
        return 2
    faults = check(src)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) of a higher layer; order: {' < '.join(LAYERS)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
