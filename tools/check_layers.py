#!/usr/bin/env python3
"""Refuses an include of a higher layer, and a cycle among the business areas,
in what the compiler itself read for src/, tests/ and bench/.

The layers of src/, lowest first; a file may include its own layer and those
below:

  base      src/base       result, log, arguments, JSON, the command row
  platform  src/platform   operating-system services
  codec     src/db/codec   codecs that know nothing of a shop
  store     src/db/store   the database, its connections and migrations, the front door
  areas     src/db/...     the business areas (every other file under src/db)
  app       src/app        start-up, dispatcher, command table, actor tickets
  host      src/host       the bridge, assets, windows
  main      src/main.cpp   the process entry

A test stands on the layer it tests (tests/db/kasir on the areas, tests/app on
app, tests/e2e on main; tests/db/store on the areas, whose schema steps build
the pos.db it runs on) and below, plus the command frame it calls commands
through (the dispatcher, the command table, actor tickets), the tests' support
(tests/test_support) and the benchmarks' support it checks
(bench/bench_support); a benchmark (bench/, bench/report) stands on app,
whose dispatcher it times the commands through, and below, plus
bench/bench_support. Each support stands on every layer of src/ and on its
own tree's support (the tests' on the benchmarks' too).

The business areas (src/db/<area>.h, src/db/<area>.cpp and src/db/<area>/)
stand in an order: no area includes, directly or through others, an area that
includes it back.

The includes are the compiler's own: every source of the build (each unit of a
batched unity source on its own) and every header under the three trees is
preprocessed with its build command (-E -H), so angle brackets, macros, `..`,
continued lines and any file ending count as the compiler resolved them.

Usage: check_layers.py BUILD_DIR [ROOT]
  BUILD_DIR holds compile_commands.json; ROOT (default: the checkout beside
  this tool) holds src/, tests/ and bench/.
Prints one line per wrong include and per cycle, and exits 1 when there is
any (2 when the compiler could not read a file).
"""

import concurrent.futures
import dataclasses
import json
import os
import pathlib
import re
import shlex
import subprocess
import sys

LAYERS = ["base", "platform", "codec", "store", "areas", "app", "host", "main"]
TREES = ("src", "tests", "bench")
TEST_SUPPORT = "tests/test_support"
BENCH_SUPPORT = "bench/bench_support"
# A test calls the commands of the layer it tests as the page does: through
# the dispatcher, its command table and an acting user's ticket.
COMMAND_FRAME = {"src/app/dispatcher.h", "src/app/command_table.h", "src/app/actor_ticket.h"}
HEADER_ENDINGS = (".h", ".hpp", ".hh", ".inc", ".ipp")
UNITY_MEMBER = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def src_layer(rel: str) -> str | None:
    """The layer of a path relative to src/, or None outside every layer."""
    parts = rel.split("/")
    if parts == ["main.cpp"]:
        return "main"
    if parts[0] in ("base", "platform", "app", "host") and len(parts) > 1:
        return parts[0]
    if parts[0] == "db" and len(parts) > 1:
        if parts[1] in ("codec", "store") and len(parts) > 2:
            return parts[1]
        return "areas"
    return None


def tested_layer(rel: str) -> str | None:
    """The layer a test (path relative to tests/) stands on."""
    parts = rel.split("/")
    if parts[0] == "e2e" and len(parts) > 1:
        return "main"
    if parts[0] == "bench" and len(parts) > 1:
        return "main"  # the benchmarks' support, which stands on every layer
    if parts[:2] == ["db", "store"] and len(parts) > 2:
        return "areas"  # the store is tested on a pos.db the areas' schema steps build
    return src_layer(rel)


def benched_layer(rel: str) -> str | None:
    """The layer a benchmark (path relative to bench/) stands on: app, whose
    dispatcher the benchmarks time the commands through."""
    parts = rel.split("/")
    return "app" if len(parts) == 1 or (parts[0] == "report" and len(parts) > 1) else None


@dataclasses.dataclass
class Place:
    """Where a file stands: its tree, the layer of src/ it stands on, the
    supports it may include and the support it belongs to, if any."""

    tree: str
    layer: str | None
    supports: tuple[str, ...]
    support: str | None = None


def place_of(rel: str) -> Place:
    tree, _, rest = rel.partition("/")
    if tree == "src":
        return Place("src", src_layer(rest), ())
    if rel.startswith(TEST_SUPPORT + "/"):
        return Place("tests", "main", (TEST_SUPPORT, BENCH_SUPPORT), TEST_SUPPORT)
    if rel.startswith(BENCH_SUPPORT + "/"):
        return Place("bench", "main", (BENCH_SUPPORT,), BENCH_SUPPORT)
    if tree == "tests":
        return Place("tests", tested_layer(rest), (TEST_SUPPORT, BENCH_SUPPORT))
    if tree == "bench":
        return Place("bench", benched_layer(rest), (BENCH_SUPPORT,))
    return Place(tree, None, ())


def refusal(rel: str, target: str) -> str | None:
    """Why the file rel may not include target (both relative to the root), or
    None when it may."""
    own, wanted = place_of(rel), place_of(target)
    if own.layer is None:
        return None  # reported once for the file itself
    if wanted.layer is None:
        return "it lies in no layer"
    if wanted.support is not None:
        return None if wanted.support in own.supports else f"the support {wanted.support} is not {rel}'s own"
    if wanted.tree == "src":
        if own.tree == "tests" and target in COMMAND_FRAME:
            return None
        if LAYERS.index(wanted.layer) > LAYERS.index(own.layer):
            return f"layer {wanted.layer} stands above {own.layer}"
        return None
    if wanted.tree != own.tree or own.support is not None:
        return f"a file of {wanted.tree}/ is no part of what {rel} stands on"
    if LAYERS.index(wanted.layer) > LAYERS.index(own.layer):
        return f"layer {wanted.layer} stands above {own.layer}"
    return None


def area_of(rel: str) -> str | None:
    """The business area of a path relative to the root, or None."""
    parts = rel.split("/")
    if len(parts) < 3 or parts[0] != "src" or parts[1] != "db" or place_of(rel).layer != "areas":
        return None
    return parts[2] if len(parts) > 3 else parts[2].split(".")[0]


def unity_members(path: str) -> list[str]:
    """The sources a batched unity source includes."""
    with open(path, encoding="utf-8") as f:
        return UNITY_MEMBER.findall(f.read())


def read_units(build: pathlib.Path) -> list[tuple[str, list[str], str]]:
    """(source, compile arguments without the source and output, directory)
    for every source the build compiles, a unity batch's sources one by one."""
    units = []
    for entry in json.loads((build / "compile_commands.json").read_text(encoding="utf-8")):
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        directory = entry["directory"]
        file = os.path.normpath(os.path.join(directory, entry["file"]))
        kept, skip = [], False
        for arg in args:
            if skip:
                skip = False
            elif arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = True
            elif arg in ("-c", "-MD", "-MMD") or os.path.normpath(os.path.join(directory, arg)) == file:
                continue
            else:
                kept.append(arg)
        members = unity_members(file) if "/Unity/unity_" in file else [file]
        for member in members:
            units.append((os.path.normpath(os.path.join(directory, member)), kept, directory))
    return units


def direct_includes(unit: tuple[str, list[str], str]) -> tuple[str, list[tuple[str, str]], str | None]:
    """The includes the compiler followed for one file: (includer, included)
    pairs, read from the include tree that -H prints."""
    file, args, directory = unit
    header = file.endswith(HEADER_ENDINGS)
    command = args + ["-E", "-H", "-w", "-o", os.devnull] + (["-x", "c++"] if header else []) + [file]
    # Directives only (GCC): the includes, macros and conditions as in the
    # build, without expanding the text between them, in a quarter of the time.
    done = subprocess.run(command[:1] + ["-fdirectives-only"] + command[1:], cwd=directory, capture_output=True, text=True)
    if done.returncode != 0:
        done = subprocess.run(command, cwd=directory, capture_output=True, text=True)
    if done.returncode != 0:
        return file, [], "\n".join(line for line in done.stderr.splitlines() if not line.startswith("."))
    stack, pairs = [file], []
    for line in done.stderr.splitlines():
        dots, _, path = line.partition(" ")
        if not dots or dots.strip(".") or not path:
            if line.startswith("Multiple include guards"):
                break
            continue
        depth = len(dots)
        path = os.path.normpath(os.path.join(directory, path))
        del stack[depth:]
        pairs.append((stack[-1], path))
        stack.append(path)
    return file, pairs, None


def relative(root: pathlib.Path, build: pathlib.Path, path: str) -> str | None:
    """path relative to the root; None for the system's headers and the
    build's generated files."""
    real = pathlib.Path(path)
    if real.is_relative_to(build) or not real.is_relative_to(root):
        return None
    return real.relative_to(root).as_posix()


def find_cycles(edges: dict[str, set[str]]) -> list[list[str]]:
    """The groups of areas that reach each other (Tarjan), each sorted."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node: str) -> None:
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            group = []
            while True:
                top = stack.pop()
                on_stack.discard(top)
                group.append(top)
                if top == node:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    sys.setrecursionlimit(max(1000, 10 * len(edges) + 100))
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return sorted(groups)


def check(build: pathlib.Path, root: pathlib.Path) -> tuple[list[str], list[str]]:
    """(faults, files the compiler could not read)."""
    build, root = build.resolve(), root.resolve()
    units = [u for u in read_units(build) if (relative(root, build, u[0]) or "").split("/")[0] in TREES]
    # Every header of the trees on its own too, with the command of the source
    # nearest to it, so a header no source includes is held as well.
    sources = {u[0]: u for u in units}
    headers = sorted(
        str(p)
        for tree in TREES
        if (root / tree).is_dir()
        for p in (root / tree).rglob("*")
        if p.is_file() and p.suffix in HEADER_ENDINGS and not p.resolve().is_relative_to(build)
    )

    def nearest(header: str):
        best = max(sources.values(), key=lambda u: len(os.path.commonpath([u[0], header])), default=None)
        return (header, best[1], best[2]) if best else None

    units += [u for u in map(nearest, headers) if u]
    workers = max(1, min(8, (os.cpu_count() or 2)))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        results = list(pool.map(direct_includes, units))

    faults, unread, seen, edges, area_edges = [], [], set(), {}, {}
    for file, pairs, error in results:
        if error is not None:
            unread.append(f"{relative(root, build, file)}: the compiler could not read it:\n{error}")
        for includer, included in pairs:
            rel, target = relative(root, build, includer), relative(root, build, included)
            if rel is None or target is None or (rel, target) in seen:
                continue
            seen.add((rel, target))
            why = refusal(rel, target)
            if why:
                faults.append(f"{rel}: includes {target}: {why}")
            own, wanted = area_of(rel), area_of(target)
            if own and wanted and own != wanted:
                area_edges.setdefault(own, set()).add(wanted)
                edges.setdefault((own, wanted), set()).add(f"{rel} includes {target}")
    for rel in sorted({relative(root, build, u[0]) for u in units}):
        if rel and place_of(rel).layer is None:
            faults.append(f"{rel}: lies in no layer")
    for group in find_cycles(area_edges):
        members = set(group)
        faults.append(f"areas in a cycle: {', '.join(group)}")
        for (own, wanted), how in sorted(edges.items()):
            if own in members and wanted in members:
                faults.extend(f"  {line}" for line in sorted(how))
    return faults, unread


def main() -> int:
    if len(sys.argv) not in (2, 3):
        print(__doc__.split("Usage:")[1].strip(), file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1])
    root = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else pathlib.Path(__file__).resolve().parent.parent
    if not (build / "compile_commands.json").is_file():
        print(f"check_layers: no compile_commands.json in {build}", file=sys.stderr)
        return 2
    faults, unread = check(build, root)
    for line in unread:
        print(line)
    for fault in faults:
        print(fault)
    if unread:
        return 2
    if faults:
        print(f"check_layers: {sum(not f.startswith('  ') for f in faults)} fault(s); order: {' < '.join(LAYERS)}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
