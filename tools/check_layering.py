#!/usr/bin/env python3
"""Fails when an include runs against the layering, when feature folders
include each other in a loop, or when code outside src/data reaches the
database.

The layers and the layers each one may use come from one table,
cmake/layers.txt, which the build reads too (it names the folders of the core
library, the widget library and the app). Dependencies point one way:
screens -> widgets -> providers -> services -> data -> l10n -> models ->
records -> utils, with theme beside widgets.

Every include is resolved as the compiler would find it: a quoted include
first beside the including file, then (quoted or in angle brackets) below the
include roots, src/ (and its generated twin, which mirrors it) and, for test
code, tests/. Relative paths (`"../data/x.h"`) are followed. An include that
names no file of the project (Qt, the standard library, third-party headers)
is left alone; `#include NAME` is followed when the file defines NAME as a
path. The edge is then checked between the including file's folder and the
included file's folder:

- src/<layer>/... may include its own layer and the layers the table lets it
  reach; nothing else.
- A feature folder is src/<layer>/<feature> (files directly in src/<layer>
  form the folder <layer>). Folders may use each other only without a loop;
  a loop is printed with one include for each of its edges.
- Tests follow the library their folder links: a test of a core folder (and
  the shared test support) includes no UI code, a test of a UI folder no app
  code.

Folder-private headers: the open book's session and the shared inner parts
of its areas are headers that only the source files of their own folder in
src (and the other private headers there) may include, so
that a change to them rebuilds that folder alone; views reach the book through
its provider and controllers.

One door to the database: outside src/data no code reaches the SQLite
connection (`connection()`, `SqliteConnection`, the record operations) or
writes an SQL statement; everything else goes through the repository.

- Links: a layer with a `features` line is built as one library per feature
  folder (the loose files of the layer form one more), and each links the
  feature libraries of its layer that its `links` line names. An include of
  another feature folder of the layer that the line does not name would fail
  to link, and a name that no include needs is stale: both are findings.

    tools/check_layering.py [project root]
Prints one line per wrong include, loop, missing or stale link, or database
access and exits 1 if any.

    tools/check_layering.py --update-links [project root]
Rewrites the links lines of the table from the includes, then checks.
"""
import collections
import os
import pathlib
import re
import sys

TABLE = pathlib.Path("cmake") / "layers.txt"
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".cxx", ".hxx", ".inl", ".ipp", ".tpp"}
LIBRARY_RANK = {"core": 0, "ui": 1, "app": 2}
# Test folders that are no layer: the shared support links the core library,
# the journeys the whole program; any other test folder is built as core.
TEST_FOLDER_LIBRARY = {"support": "core", "journeys": "app"}

INCLUDE = re.compile(r'^\s*#\s*include\s*(?:([<"])([^>"]+)[>"]|([A-Za-z_]\w*))')
DEFINE = re.compile(r'^\s*#\s*define\s+([A-Za-z_]\w*)\s+([<"])([^>"]+)[>"]')

# Reaching the database around the repository: the connection, the record
# operations, or an SQL statement in a string.
DATABASE = [
    (re.compile(r'\bSqliteConnection\b'), "uses the SQLite connection"),
    (re.compile(r'\bconnection\(\)\s*(\.|->)\s*(execute|query|transaction|prepare)\b'), "calls connection()"),
    (re.compile(r'\brecords::(select|insert|upsert|replace|update|remove)\s*\('), "runs a record operation"),
    (re.compile(r'"\s*(SELECT\b[^"]*\bFROM\b|INSERT\s+(OR\s+\w+\s+)?INTO\b|UPDATE\s+"?\w+"?\s+SET\b|'
                r'DELETE\s+FROM\b|CREATE\s+(TABLE|INDEX|TRIGGER)\b|DROP\s+(TABLE|INDEX)\b|ALTER\s+TABLE\b|PRAGMA\s)'),
     "holds SQL"),
]


# Headers that only the source files of their own folder in src, and the
# other headers listed here, may include; a public header of the folder that
# included one would hand it to every view. Tests may.
FOLDER_PRIVATE = {
    "src/providers/book_editor/book_session.h",
    "src/providers/book_editor/book_editor_internal.h",
}


class TableError(Exception):
    pass


class Table:
    """The layer table: each layer's library, the layers it may reach, and
    the excused feature edges."""

    def __init__(self, root: pathlib.Path):
        path = root / TABLE
        if not path.is_file():
            raise TableError(f"{TABLE.as_posix()}: the layer table is missing")
        self.library = {}
        self.uses = {}
        self.allowed = {}  # (from folder, to folder) -> reason
        self.features = []  # layers whose feature folders are libraries of their own
        self.links = {}  # feature folder -> the feature folders of its layer it links
        for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            line = raw.split("#", 1)[0].split()
            where = f"{TABLE.as_posix()}:{number}"
            if not line:
                continue
            if line[0] == "layer" and len(line) >= 3:
                name, library = line[1], line[2]
                if library not in LIBRARY_RANK:
                    raise TableError(f"{where}: unknown library {library}")
                if name in self.library:
                    raise TableError(f"{where}: layer {name} declared twice")
                self.library[name] = library
                self.uses[name] = line[3:]
            elif line[0] == "allow" and len(line) >= 4:
                self.allowed[(line[1], line[2])] = " ".join(line[3:])
            elif line[0] == "features" and len(line) == 2:
                self.features.append(line[1])
            elif line[0] == "links" and len(line) >= 2:
                if line[1] in self.links:
                    raise TableError(f"{where}: links of {line[1]} declared twice")
                self.links[line[1]] = line[2:]
            else:
                raise TableError(f"{where}: neither a layer nor an allow line: {raw.strip()}")
        for name in self.features:
            if name not in self.library:
                raise TableError(f"{TABLE.as_posix()}: features of the undeclared layer {name}")
        for name, used in self.uses.items():
            for other in used:
                if other not in self.library:
                    raise TableError(f"{TABLE.as_posix()}: {name} uses the undeclared layer {other}")
                if LIBRARY_RANK[self.library[other]] > LIBRARY_RANK[self.library[name]]:
                    raise TableError(f"{TABLE.as_posix()}: {name} ({self.library[name]}) cannot use "
                                     f"{other} ({self.library[other]}): its library does not link it")
        loop = find_cycle({name: set(used) for name, used in self.uses.items()})
        if loop:
            raise TableError(f"{TABLE.as_posix()}: the layers use each other in a loop: {' -> '.join(loop)}")
        self.reach = {name: self._closure(name) for name in self.library}

    def _closure(self, name):
        seen, todo = set(), list(self.uses[name])
        while todo:
            other = todo.pop()
            if other not in seen:
                seen.add(other)
                todo.extend(self.uses[other])
        return seen

    def rank(self, layer):
        return LIBRARY_RANK[self.library[layer]]


def find_cycle(graph, start=None):
    """A shortest loop through start (or through any node), as a list that
    ends where it began; None if there is none."""
    for origin in ([start] if start else sorted(graph)):
        previous = {}
        queue = collections.deque([origin])
        while queue:
            node = queue.popleft()
            for nxt in sorted(graph.get(node, ())):
                if nxt == origin:
                    path = [node]
                    while path[-1] != origin:
                        path.append(previous[path[-1]])
                    return [origin] + path[::-1][1:] + [origin] if len(path) > 1 else [origin, origin]
                if nxt not in previous:
                    previous[nxt] = node
                    queue.append(nxt)
    return None


def strongly_connected(graph):
    """The groups of nodes that reach each other (Tarjan), larger than one."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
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

    sys.setrecursionlimit(max(10000, sys.getrecursionlimit()))
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return groups


def source_files(top: pathlib.Path):
    if not top.is_dir():
        return []
    return [p for p in sorted(top.rglob("*")) if p.suffix in SOURCE_SUFFIXES and p.is_file()]


def includes(path: pathlib.Path):
    """(line number, line, bracket or quote, path) of each include."""
    text = path.read_text(encoding="utf-8", errors="replace")
    lines = text.splitlines()
    macros = {}
    for line in lines:
        match = DEFINE.match(line)
        if match:
            macros[match.group(1)] = (match.group(2), match.group(3))
    in_comment = False
    for number, line in enumerate(lines, 1):
        if in_comment:
            if "*/" not in line:
                continue
            in_comment = False
            line = line.split("*/", 1)[1]
        if line.lstrip().startswith("/*") and "*/" not in line:
            in_comment = True
            continue
        match = INCLUDE.match(line)
        if not match:
            continue
        if match.group(3):
            if match.group(3) not in macros:
                continue
            kind, name = macros[match.group(3)]
        else:
            kind, name = match.group(1), match.group(2)
        yield number, line.strip(), kind, name


class Resolver:
    def __init__(self, root: pathlib.Path, table: Table):
        self.root = root.resolve()
        self.table = table

    def inside(self, candidate: pathlib.Path):
        candidate = pathlib.Path(os.path.normpath(candidate))
        try:
            candidate.relative_to(self.root)
        except ValueError:
            return None
        return candidate if candidate.is_file() else None

    def resolve(self, including: pathlib.Path, kind: str, name: str):
        """The project file an include names, or None for a system header."""
        roots = [self.root / "src"]
        if including.relative_to(self.root).parts[0] == "tests":
            roots.insert(0, self.root / "tests")
        candidates = ([including.parent / name] if kind == '"' else []) + [top / name for top in roots]
        for candidate in candidates:
            found = self.inside(candidate)
            if found:
                return found
        # Generated headers sit in a build folder that mirrors src/: a path
        # that starts with a layer's folder is that layer's file.
        parts = pathlib.PurePosixPath(name).parts
        if parts and parts[0] in self.table.library and ".." not in parts:
            return self.root / "src" / name
        return None


def feature_folder(rel: pathlib.PurePath):
    """src/<layer>/<feature>/... -> "<layer>/<feature>"; src/<layer>/x.h -> "<layer>"."""
    parts = rel.parts
    return "/".join(parts[1:3]) if len(parts) > 3 else parts[1]


# What a test can link: the core library, or the widget library, which also
# holds the app's code (all but main), so UI tests may include app/ as before.
TEST_LINK_RANK = {"core": 0, "ui": 1, "app": 1}


def test_library(table: Table, rel: pathlib.PurePath):
    """The library a test file is built on; None for a shared test header,
    which is judged by the tests that include it."""
    folder = rel.parts[1] if len(rel.parts) > 2 else ""
    if folder in table.library:
        return table.library[folder]
    if folder == "support" and rel.suffix not in {".cpp", ".cc", ".cxx"}:
        return None
    return TEST_FOLDER_LIBRARY.get(folder, "core")


def include_violations(root: pathlib.Path, table: Table, edges):
    """Wrong-way includes; fills edges with the feature folder edges of src."""
    root = root.resolve()
    resolver = Resolver(root, table)
    test_includes = {}  # test file -> [(number, line, resolved project file)]
    for top in ("src", "tests"):
        for path in source_files(root / top):
            rel = path.relative_to(root)
            name = rel.as_posix()
            if len(rel.parts) < 3:
                continue
            for number, line, kind, included in includes(path):
                target = resolver.resolve(path, kind, included)
                if target is None:
                    continue
                target_rel = target.relative_to(root)
                if target_rel.parts[0] not in ("src", "tests") or len(target_rel.parts) < 3:
                    continue
                if top == "tests":
                    test_includes.setdefault(rel, []).append((number, line, target_rel))
                    continue
                if target_rel.parts[0] != "src":
                    yield f"{name}:{number}: {line} (src includes test code)"
                    continue
                if target_rel.as_posix() in FOLDER_PRIVATE and (
                        rel.parent != target_rel.parent
                        or (rel.suffix not in (".cpp", ".cc", ".cxx") and name not in FOLDER_PRIVATE)):
                    yield (f"{name}:{number}: {line} ({target_rel.as_posix()} is private to "
                           f"{target_rel.parent.as_posix()}/)")
                    continue
                layer, used = rel.parts[1], target_rel.parts[1]
                if layer not in table.library:
                    continue  # reported once as an undeclared folder
                if used != layer and used not in table.reach[layer]:
                    yield f"{name}:{number}: {line} ({layer} must not include {used}/)"
                    continue
                a, b = feature_folder(rel), feature_folder(target_rel)
                if a != b:
                    edges.setdefault((a, b), f"{name}:{number}: {line}")
    yield from test_violations(table, test_includes)


def test_violations(table: Table, test_includes):
    """A test may reach, also through the test headers it includes, only code
    of the library it links."""
    reported = set()
    for rel in sorted(test_includes):
        library = test_library(table, rel)
        if library is None:
            continue
        own = TEST_LINK_RANK[library]
        seen, todo = {rel}, [rel]
        while todo:
            current = todo.pop()
            for number, line, target in test_includes.get(current, ()):
                if target.parts[0] == "tests":
                    their_library = test_library(table, target)
                    if their_library is None:
                        if target not in seen:
                            seen.add(target)
                            todo.append(target)
                        continue
                    what = f"tests/{target.parts[1]}/"
                else:
                    their_library = table.library.get(target.parts[1], "core")
                    what = f"{target.parts[1]}/"
                if TEST_LINK_RANK[their_library] <= own:
                    continue
                key = (current, number, library)
                if key in reported:
                    continue
                reported.add(key)
                via = "" if current == rel else f" (reached from {rel.as_posix()})"
                yield (f"{current.as_posix()}:{number}: {line} (a test built on the {library} library "
                       f"must not include {what}){via}")


def undeclared_folders(root: pathlib.Path, table: Table):
    top = root / "src"
    if not top.is_dir():
        return
    for folder in sorted(p for p in top.iterdir() if p.is_dir()):
        if folder.name not in table.library and source_files(folder):
            yield f"src/{folder.name}/: a folder the layer table {TABLE.as_posix()} does not declare"


def cycle_violations(table: Table, edges):
    for key, reason in sorted(table.allowed.items()):
        if feature_layer(key[0]) in table.features and feature_layer(key[0]) == feature_layer(key[1]):
            yield (f"{TABLE.as_posix()}: allow {key[0]} {key[1]} cannot excuse a loop: the feature "
                   f"libraries of {feature_layer(key[0])} cannot link each other in a loop")
            continue
        if key not in edges:
            yield (f"{TABLE.as_posix()}: allow {key[0]} {key[1]} excuses an include that is gone; "
                   f"drop the line")
    graph = collections.defaultdict(set)
    for (a, b) in edges:
        if (a, b) not in table.allowed:
            graph[a].add(b)
    for group in strongly_connected(graph):
        inner = {n: {m for m in graph[n] if m in group} for n in group}
        loop = find_cycle(inner, group[0])
        lines = [f"feature folders include each other in a loop: {' -> '.join(loop)}"
                 + (f" (all of {', '.join(group)} are in it)" if len(group) > len(loop) - 1 else "")]
        for a, b in zip(loop, loop[1:]):
            lines.append(f"    {a} -> {b}: {edges[(a, b)]}")
        yield "\n".join(lines)


def feature_layer(folder):
    return folder.split("/", 1)[0]


def needed_links(table: Table, edges):
    """feature folder -> the feature folders of its own layer it includes, for
    the layers the table splits into one library per feature folder."""
    needed = collections.defaultdict(set)
    for (a, b) in edges:
        if feature_layer(a) == feature_layer(b) and feature_layer(a) in table.features:
            needed[a].add(b)
    return needed


def link_violations(root: pathlib.Path, table: Table, edges):
    """Each feature folder of a split layer is a library that links exactly
    the feature libraries its links line names: an include of a feature
    folder that is not named would fail to link, a name no include needs is
    stale."""
    needed = needed_links(table, edges)
    hint = "(tools/check_layering.py --update-links writes the links lines)"
    for folder in sorted(set(needed) | set(table.links)):
        have, want = set(table.links.get(folder, ())), needed.get(folder, set())
        for missing in sorted(want - have):
            yield (f"{folder} includes {missing} ({edges[(folder, missing)]}), but {TABLE.as_posix()} "
                   f"does not link it {hint}")
        for stale in sorted(have - want):
            yield f"{TABLE.as_posix()}: links {folder} names {stale}, which it no longer includes {hint}"
    for folder in sorted(table.links):
        if feature_layer(folder) not in table.features:
            yield f"{TABLE.as_posix()}: links {folder}: its layer has no features line"
        elif not (root / "src" / folder).is_dir():
            yield f"{TABLE.as_posix()}: links {folder}: no such folder"


def feature_folders(root: pathlib.Path, table: Table):
    """Every feature folder with sources of the split layers (the layer's own
    folder for its loose files)."""
    found = set()
    for layer in table.features:
        for path in source_files(root / "src" / layer):
            rel = path.relative_to(root)
            if "module" not in rel.parts:
                found.add(feature_folder(rel))
    return found


LINKS_HEADER = "# The links of the feature libraries (written by tools/check_layering.py --update-links)."


def update_links(root: pathlib.Path):
    """Rewrites the links lines of the table from the includes: one line per
    feature folder of each split layer."""
    table = Table(root)
    edges = {}
    list(include_violations(root, table, edges))
    needed = needed_links(table, edges)
    path = root / TABLE
    kept = [line for line in path.read_text(encoding="utf-8").splitlines()
            if not line.startswith("links ") and line != LINKS_HEADER]
    while kept and not kept[-1].strip():
        kept.pop()
    lines = [f"links {folder} {' '.join(sorted(needed.get(folder, ())))}".rstrip()
             for folder in sorted(feature_folders(root, table) | set(needed))]
    text = "\n".join(kept + ([""] + [LINKS_HEADER] + lines if lines else [])) + "\n"
    path.write_text(text, encoding="utf-8")
    return len(lines)


def database_violations(root: pathlib.Path):
    top = root / "src"
    for path in source_files(top):
        if path.relative_to(top).parts[0] == "data":
            continue
        text = path.read_text(encoding="utf-8", errors="replace")
        for number, line in enumerate(text.splitlines(), 1):
            code = line.split("//", 1)[0] if not line.lstrip().startswith('"') else line
            for pattern, what in DATABASE:
                if pattern.search(code):
                    name = path.relative_to(root).as_posix()
                    yield f"{name}:{number}: {line.strip()} ({what} outside src/data)"
                    break


def violations(root: pathlib.Path):
    try:
        table = Table(root)
    except TableError as error:
        yield str(error)
        return
    edges = {}
    yield from undeclared_folders(root, table)
    yield from include_violations(root, table, edges)
    yield from cycle_violations(table, edges)
    yield from link_violations(root, table, edges)
    yield from database_violations(root)


def main() -> int:
    args = sys.argv[1:]
    update = "--update-links" in args
    args = [a for a in args if a != "--update-links"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    if update:
        try:
            count = update_links(root)
        except TableError as error:
            print(error)
            return 1
        print(f"layering: wrote the links of {count} feature libraries to {TABLE.as_posix()}")
    found = list(violations(root))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} finding(s) against the layering", file=sys.stderr)
        return 1
    print("layering: all includes point the right way, no feature folders loop, and only src/data "
          "reaches the database")
    return 0


if __name__ == "__main__":
    sys.exit(main())
