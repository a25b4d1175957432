#!/usr/bin/env python3
"""Fails on an #include, or with --links a library link, that runs up the stack.

    engine/   includes only engine/; its modules in the order below
    game/     includes engine/ and game/, its folders in the order below
    server/   includes only server/
    tools/    includes engine/, game/ and tools/
    SDL       is included under engine/ only

A folder of engine/ or game/ that has no rank below fails until it is given
one. Quoted includes must name a file of the repository.

Usage: check_layers.py [ROOT] [--links FILE]
  ROOT   the repository (default: the one this file is in)
  FILE   the library links the configure wrote (build/layering_links.txt),
         checked in the same order
Prints one line per offending include or link and exits 1 when there is any.
"""
import os
import re
import sys

# A folder includes only folders of a lower rank (and itself).
GAME_RANKS = {"shell": 1, "table": 2, "modes": 3, "online": 4, "screens": 5, "app": 6}
# Modules of one rank stand side by side and do not include each other.
ENGINE_RANKS = {
    "core": 0,
    "display": 1, "physics": 1, "audio": 1, "net": 1, "platform": 1,
    "scene": 2, "ui": 2,
    "backend": 3,
    "automation": 4,
}
# The simulation and what runs without a screen (solver, self-play) reach
# only these engine modules, so they link no SDL.
DISPLAY_FREE = ("game/table/sim/", "game/modes/rules/", "game/modes/arcade/", "tools/solver/", "tools/selfplay/")
DISPLAY_FREE_ENGINE = {"core", "physics"}

# Known includes that still run up, each with the change that removes it
# (none left).
ALLOWED = set()

# What each top-level folder may include. A library shared by the game and
# the servers goes in a folder of its own, added to the sets that use it.
MAY_INCLUDE = {
    "protocol": {"protocol"},
    "engine": {"engine"},
    "game": {"engine", "game", "protocol"},
    "server": {"server", "protocol"},
    "tools": {"engine", "game", "tools", "protocol"},
}
CHECKED = tuple(MAY_INCLUDE)
# The same for the library links the configure lists (--links).
ALLOWED_LINKS = set()
SOURCE = re.compile(r"\.(h|hpp|cpp|cc|c)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SDL = re.compile(r"^(SDL2/)?SDL[\w]*\.h$")


def sources(root):
    for top in CHECKED:
        for d, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for f in sorted(files):
                if SOURCE.search(f):
                    yield os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")


def resolve(root, includer, kind, name):
    """The repository path an include names, or None for a system header."""
    here = os.path.dirname(includer)
    bases = [here] if kind == '"' else []
    if includer.startswith("server/"):
        # The servers' include directories; the repository root is not one.
        bases += ["server", "server/game"]
    bases.append("")
    for base in bases:
        path = os.path.normpath(os.path.join(base, name)).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, path)):
            return path
    return None


def part(path, depth):
    bits = path.split("/")
    return bits[depth] if len(bits) > depth + 1 else None


def fault(includer, target):
    """Why `includer` may not include the repository file `target`, or None."""
    src_top, dst_top = includer.split("/")[0], target.split("/")[0]
    for allowed_file, allowed_prefix in ALLOWED:
        if includer == allowed_file and target.startswith(allowed_prefix):
            return None
    if dst_top not in MAY_INCLUDE[src_top]:
        return f"{src_top}/ may not include {dst_top}/"
    if src_top == dst_top and src_top in ("engine", "game"):
        ranks = ENGINE_RANKS if src_top == "engine" else GAME_RANKS
        a, b = part(includer, 1), part(target, 1)
        for folder in (a, b):
            if folder not in ranks:
                return f"{src_top}/{folder or ''} has no place in the stack: rank it in {os.path.basename(__file__)}"
        # engine modules of one rank stand side by side; a game folder may
        # not include another of its own rank either (ranks are distinct).
        if a != b and ranks[b] >= ranks[a]:
            return f"{src_top}/{a} may not include {src_top}/{b}"
    if includer.startswith(DISPLAY_FREE) and dst_top == "engine" and part(target, 1) not in DISPLAY_FREE_ENGINE:
        return "display-free code includes only engine/core and engine/physics"
    return None


def check(root):
    problems = []
    for src in sources(root):
        with open(os.path.join(root, src), encoding="utf-8", errors="replace") as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                kind, name = m.groups()
                where = f"{src}:{number}: #include {kind}{name}{'>' if kind == '<' else kind}"
                if SDL.match(name) and not src.startswith("engine/"):
                    problems.append(f"{where}: SDL is included under engine/ only")
                    continue
                target = resolve(root, src, kind, name)
                if target is None:
                    if kind == '"':
                        problems.append(f"{where}: no such file in the repository")
                    continue
                why = fault(src, target)
                if why:
                    problems.append(f"{where}: {why}")
    return problems


def check_links(lines):
    """The same order for library links. Each line, as cmake/check_links.cmake
    writes it: "DIR TARGET DIR LIBRARY", directories relative to the root."""
    problems = []
    for line in lines:
        if not line.strip():
            continue
        src_dir, target, dst_dir, library = line.split()
        top = src_dir.split("/")[0]
        # Umbrella targets at the top of a folder (`engine`) link every module.
        if top not in MAY_INCLUDE or "/" not in src_dir or (target, library) in ALLOWED_LINKS:
            continue
        # Linking the umbrella is linking its topmost module.
        dst = "engine/automation" if dst_dir == "engine" else dst_dir
        why = fault(src_dir + "/CMakeLists.txt", dst + "/CMakeLists.txt")
        if why:
            why = why.replace(" includes", " links").replace(" include", " link")
            problems.append(f"{src_dir}: {target} links {library} ({dst_dir}): {why}")
    return problems


def main(argv):
    args = argv[1:]
    links = None
    if len(args) >= 2 and args[-2] == "--links":
        links, args = args[-1], args[:-2]
    root = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    problems = check(os.path.abspath(root))
    if links is not None:
        with open(links) as f:
            problems += check_links(f.read().splitlines())
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
