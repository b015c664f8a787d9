"""What a build compiled and what its objects resolve: the structural checks
(tools/check_layers.py, tools/check_file_opens.py) read the build through
this module, never the spelling of its sources.

Each compile command of the build's compile_commands.json gives one object:
the source it compiles (a batched unity source, or one source), the sources
that batch holds, its arguments and the object file it writes. nm reads each
object's global symbols: those it defines and those it leaves to the link.
"""

import concurrent.futures
import dataclasses
import json
import os
import pathlib
import re
import shlex
import subprocess

UNITY_MEMBER = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
WORKERS = max(1, min(8, os.cpu_count() or 2))


@dataclasses.dataclass
class Compile:
    """One compile command of the build."""

    file: str  # what the compiler reads: a unity batch or one source
    members: list[str]  # the sources it holds (the file itself when not a batch)
    args: list[str]  # the command without its source, output and dependency file
    directory: str
    output: str | None  # the object it writes


def unity_members(path: str) -> list[str]:
    """The sources a batched unity source includes."""
    with open(path, encoding="utf-8") as f:
        return UNITY_MEMBER.findall(f.read())


def read_compiles(build: pathlib.Path) -> list[Compile]:
    compiles = []
    for entry in json.loads((build / "compile_commands.json").read_text(encoding="utf-8")):
        args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
        directory = entry["directory"]
        file = os.path.normpath(os.path.join(directory, entry["file"]))
        kept, skip, output = [], None, entry.get("output")
        for arg in args:
            if skip:
                if skip == "-o":
                    output = arg
                skip = None
            elif arg in ("-o", "-MF", "-MT", "-MQ"):
                skip = arg
            elif arg in ("-c", "-MD", "-MMD") or os.path.normpath(os.path.join(directory, arg)) == file:
                continue
            else:
                kept.append(arg)
        members = unity_members(file) if "/Unity/unity_" in file else [file]
        members = [os.path.normpath(os.path.join(directory, m)) for m in members]
        output = os.path.normpath(os.path.join(directory, output)) if output else None
        compiles.append(Compile(file, members, kept, directory, output))
    return compiles


def relative(root: pathlib.Path, build: pathlib.Path, path: str) -> str | None:
    """path relative to the root; None for the system's files and the build's
    generated ones."""
    real = pathlib.Path(path)
    if real.is_relative_to(build) or not real.is_relative_to(root):
        return None
    return real.relative_to(root).as_posix()


@dataclasses.dataclass
class Symbols:
    defined: set[str]
    undefined: set[str]


def _nm(objects: list[str]) -> dict[str, Symbols]:
    done = subprocess.run(["nm", "-P", "-g", "-A", *objects], capture_output=True, text=True)
    if done.returncode != 0:
        raise RuntimeError(f"nm could not read {' '.join(objects)}:\n{done.stderr}")
    found = {o: Symbols(set(), set()) for o in objects}
    for line in done.stdout.splitlines():
        # "object: name type [value size]"; an archive member would add "[member]".
        where, _, rest = line.partition(": ")
        fields = rest.split()
        if len(fields) < 2 or where not in found:
            continue
        name, kind = fields[0], fields[1]
        if kind in ("U", "w", "v"):
            found[where].undefined.add(name)
        else:
            found[where].defined.add(name)
    return found


def read_symbols(objects: list[str]) -> dict[str, Symbols]:
    """The global symbols each object defines and references."""
    chunks = [objects[i:i + 8] for i in range(0, len(objects), 8)]
    result: dict[str, Symbols] = {}
    with concurrent.futures.ThreadPoolExecutor(WORKERS) as pool:
        for part in pool.map(_nm, chunks):
            result.update(part)
    return result


def demangle(names: list[str]) -> dict[str, str]:
    """The readable name of each symbol."""
    if not names:
        return {}
    done = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True)
    readable = done.stdout.splitlines() if done.returncode == 0 else []
    return dict(zip(names, readable)) if len(readable) == len(names) else {n: n for n in names}


def built_objects(compiles: list[Compile]) -> tuple[list[Compile], list[Compile]]:
    """(the compiles whose object is there, the ones missing although their
    target was built). A target of which no object is there (one the build
    leaves out unless asked, such as the benchmarks) is no fault."""
    there = [c for c in compiles if c.output and os.path.isfile(c.output)]
    built_dirs = {os.path.dirname(c.output) for c in there}

    def target_dir(path: str) -> str:
        # CMakeFiles/<target>.dir/...: the folder of the target's objects.
        parts = pathlib.Path(path).parts
        for i, part in enumerate(parts):
            if part.endswith(".dir"):
                return str(pathlib.Path(*parts[: i + 1]))
        return os.path.dirname(path)

    built_targets = {target_dir(d + "/x") for d in built_dirs}
    missing = [c for c in compiles if c.output and not os.path.isfile(c.output) and target_dir(c.output) in built_targets]
    return there, missing
