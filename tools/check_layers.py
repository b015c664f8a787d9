#!/usr/bin/env python3
"""Refuses an include of a higher layer, a reference to a symbol defined only
in a higher layer, and an area that stands on an area not below it, in what
the compiler included and the objects of the build resolve, for src/, tests/
and bench/.

The layers of src/, lowest first; a file may include its own layer and those
below, and an object may reference what its own layer and those below define:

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
through (the dispatcher and its threads, the command table, actor tickets), the tests' support
(tests/test_support) and the benchmarks' support it checks
(bench/bench_support); a benchmark (bench/, bench/report) stands on app,
whose dispatcher it times the commands through, and below, plus
bench/bench_support. Each support stands on every layer of src/ and on its
own tree's support (the tests' on the benchmarks' too).

The business areas (src/db/<area>.h, src/db/<area>.cpp and src/db/<area>/)
stand in the order of src/db/area_order.txt, lowest rung first: an area stands
on the areas of the rungs below its own, never on one beside it or above.

The includes are the compiler's own: every compile command of the build (a
unity batch as the build compiles it) and every header under the three trees
that no command reached is preprocessed with its build command (-E -H), so
angle brackets, macros, `..`, continued lines, any file ending and the build's
own macros (the sanitizer's among them) count as the compiler resolved them.
The references are the linker's: nm reads each object of the build, and a
symbol an object leaves undefined may be defined in an object of its own place
or one below. Each object holds sources of one place only (tools/unity_groups.py
batches them so), else a call between its sources would be resolved unseen.

Usage: check_layers.py BUILD_DIR [ROOT]
  BUILD_DIR holds compile_commands.json and the objects; ROOT (default: the
  checkout beside this tool) holds src/, tests/ and bench/.
Prints one line per wrong include or reference, and exits 1 when there is
any (2 when the compiler or nm could not read a file).
"""

import concurrent.futures
import dataclasses
import os
import pathlib
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import build_objects  # noqa: E402

LAYERS = ["base", "platform", "codec", "store", "areas", "app", "host", "main"]
TREES = ("src", "tests", "bench")
TEST_SUPPORT = "tests/test_support"
BENCH_SUPPORT = "bench/bench_support"
AREA_ORDER = "src/db/area_order.txt"
# A test calls the commands of the layer it tests as the page does: through
# the dispatcher (with the pool of threads it runs commands on), its command
# table and an acting user's ticket (each a header and its source, without
# their file endings).
COMMAND_FRAME = {"src/app/dispatcher", "src/app/thread_pool", "src/app/command_table", "src/app/actor_ticket"}
HEADER_ENDINGS = (".h", ".hpp", ".hh", ".inc", ".ipp")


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


def in_frame(rel: str) -> bool:
    return os.path.splitext(rel)[0] in COMMAND_FRAME


def refusal(rel: str, target: str) -> str | None:
    """Why the file rel may not stand on target (both relative to the root),
    or None when it may."""
    own, wanted = place_of(rel), place_of(target)
    if own.layer is None:
        return None  # reported once for the file itself
    if wanted.layer is None:
        return "it lies in no layer"
    if wanted.support is not None:
        return None if wanted.support in own.supports else f"the support {wanted.support} is not {rel}'s own"
    if wanted.tree == "src":
        if own.tree == "tests" and in_frame(target):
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


def read_order(root: pathlib.Path) -> dict[str, int]:
    """The rung of each area in the order file ("name: area area ..." a line,
    lowest first; # begins a comment)."""
    path = root / AREA_ORDER
    rungs: dict[str, int] = {}
    if not path.is_file():
        return rungs
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines()):
        line = line.split("#")[0]
        if ":" in line:
            for area in line.split(":", 1)[1].split():
                rungs.setdefault(area, number)
    return rungs


def area_refusal(rel: str, target: str, rungs: dict[str, int]) -> str | None:
    """Why the area of rel may not stand on the area of target, or None."""
    own, wanted = area_of(rel), area_of(target)
    if own is None or wanted is None or own == wanted:
        return None
    for area in (own, wanted):
        if area not in rungs:
            return f"the area {area} stands on no rung of {AREA_ORDER}"
    if rungs[wanted] == rungs[own]:
        return f"the area {wanted} stands beside {own} in {AREA_ORDER}"
    if rungs[wanted] > rungs[own]:
        return f"the area {wanted} stands above {own} in {AREA_ORDER}"
    return None


def unity_place(rel: str) -> str:
    """What the sources of one object must share for a reference between
    them to be one the check may leave unseen: layer, tree, support, area and
    the command frame."""
    place = place_of(rel)
    return "/".join(str(x) for x in (place.tree, place.layer, place.support, area_of(rel), in_frame(rel)))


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


def object_name(members: list[str]) -> str:
    """One object named by its source, or by its sources' folder and count."""
    if len(members) == 1:
        return members[0]
    return f"{os.path.commonpath(members)}/ ({len(members)} sources)"


def check(build: pathlib.Path, root: pathlib.Path) -> tuple[list[str], list[str]]:
    """(faults, files the compiler or nm could not read)."""
    build, root = build.resolve(), root.resolve()
    rel = lambda path: build_objects.relative(root, build, path)  # noqa: E731
    rungs = read_order(root)

    def why(own: str, target: str) -> str | None:
        return refusal(own, target) or area_refusal(own, target, rungs)

    compiles = [c for c in build_objects.read_compiles(build) if any((rel(m) or "").split("/")[0] in TREES for m in c.members)]
    faults, unread = [], []
    members = {c.file: [rel(m) for m in c.members] for c in compiles}
    for c in compiles:
        placed = members[c.file]
        if None in placed or len({unity_place(m) for m in placed}) > 1:
            faults.append(f"{object_name([m or '(generated)' for m in placed])}: one object holds sources of more than one place")

    # The includes: each compile as the build runs it, then every header of
    # the trees no compile reached, with the command of the source nearest to it.
    units = [(c.file, c.args, c.directory) for c in compiles]
    with concurrent.futures.ThreadPoolExecutor(build_objects.WORKERS) as pool:
        results = list(pool.map(direct_includes, units))
    reached = {included for _, pairs, _ in results for _, included in pairs}
    sources = {m: c for c in compiles for m in c.members}
    headers = sorted(
        str(p)
        for tree in TREES
        if (root / tree).is_dir()
        for p in (root / tree).rglob("*")
        if p.is_file() and p.suffix in HEADER_ENDINGS and not p.resolve().is_relative_to(build) and str(p) not in reached
    )

    def nearest(header: str):
        best = max(sources, key=lambda m: len(os.path.commonpath([m, header])), default=None)
        return (header, sources[best].args, sources[best].directory) if best else None

    with concurrent.futures.ThreadPoolExecutor(build_objects.WORKERS) as pool:
        results += list(pool.map(direct_includes, [u for u in map(nearest, headers) if u]))

    seen = set()
    for file, pairs, error in results:
        if error is not None:
            unread.append(f"{rel(file)}: the compiler could not read it:\n{error}")
        for includer, included in pairs:
            own, target = rel(includer), rel(included)
            if own is None or target is None or (own, target) in seen:
                continue
            seen.add((own, target))
            reason = why(own, target)
            if reason:
                faults.append(f"{own}: includes {target}: {reason}")
    for file in sorted({m for ms in members.values() for m in ms if m} | {rel(h) for h in headers}):
        if file and place_of(file).layer is None:
            faults.append(f"{file}: lies in no layer")

    # The references: what each object leaves to the link, and where the
    # build defines it.
    built, missing = build_objects.built_objects(compiles)
    for c in missing:
        unread.append(f"{object_name(members[c.file])}: its object {c.output} is not built")
    try:
        symbols = build_objects.read_symbols([c.output for c in built])
    except RuntimeError as error:
        return faults, unread + [str(error)]
    placed = [c for c in built if None not in members[c.file]]
    defined_in: dict[str, list[str]] = {}
    for c in placed:
        for name in symbols[c.output].defined:
            defined_in.setdefault(name, []).append(c.file)
    wrong: list[tuple[str, str, str, str]] = []
    for c in placed:
        own = members[c.file]
        for name in sorted(symbols[c.output].undefined):
            owners = defined_in.get(name)
            if not owners:
                continue  # a library's, or a generated file's
            reasons = [why(own[0], members[o][0]) for o in owners]
            if all(reasons):
                wrong.append((object_name(own), name, object_name(members[owners[0]]), reasons[0]))
    readable = build_objects.demangle(sorted({name for _, name, _, _ in wrong}))
    faults += [f"{own}: references {readable.get(name, name)}, defined in {where}: {reason}" for own, name, where, reason in wrong]
    faults += tests_own_defined_elsewhere(placed, members, symbols)
    return faults, unread


def tests_own_defined_elsewhere(placed, members, symbols) -> list[str]:
    """The tests' own namespace (orven::test) is never defined in src/: a
    definition there (the friend through which the tests make an own path of
    any path, defined inline, which its declaration's `used` makes the
    compiler emit) would do in the program what only the tests may."""
    found = [(c, name) for c in placed if members[c.file][0].startswith("src/")
             for name in sorted(symbols[c.output].defined) if "5orven4test" in name]
    readable = build_objects.demangle(sorted({name for _, name in found}))
    return [f"{object_name(members[c.file])}: defines {readable.get(name, name)}, which the program may not define"
            for c, name in found if readable.get(name, name).startswith("orven::test::")]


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
        print(f"check_layers: {len(faults)} fault(s); order: {' < '.join(LAYERS)}, the areas as {AREA_ORDER}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
