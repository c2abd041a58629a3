#!/usr/bin/env python3
"""Fails when a `#include "folder/..."` line runs against the layering.

Dependencies point one way: screens -> widgets -> providers -> services/data
-> models/l10n -> records/utils. records holds the generated row records: plain
values on Qt, the standard library and the value types of utils (times, JSON,
present-or-absent values), so that models, utils and l10n can use them without
the database. The core folders (data, models, utils, services, providers, l10n,
records) form the library without QtWidgets and never reach into theme,
widgets, screens or app. Tests of a folder follow the library their folder links: a
test of a core folder includes no UI folder.

One door to the database: outside src/data no code reaches the SQLite
connection (`connection()`, `SqliteConnection`, the record operations) or
writes an SQL statement; everything else goes through the repository.

    tools/check_layering.py [project root]
Prints one line per wrong include or database access (file:line: text) and
exits 1 if any.
"""
import pathlib
import re
import sys

UI = {"theme", "widgets", "screens", "app"}
CORE = {"data", "models", "utils", "services", "providers", "l10n", "records"}

# Folders each source folder must not include (its own folder is always fine).
FORBIDDEN = {
    "records": UI | {"models", "l10n", "data", "services", "providers"},
    "models": UI | {"data", "services", "providers"},
    "utils": UI | {"data", "services", "providers"},
    "l10n": UI | {"data", "services", "providers"},
    "data": UI | {"providers"},
    "services": UI | {"providers"},
    "providers": UI,
    "theme": {"widgets", "screens", "app"},
    "widgets": {"screens", "app"},
    "screens": {"app"},
    "app": set(),
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(([A-Za-z0-9_]+)/[^"]*)"')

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


def database_violations(root: pathlib.Path):
    top = root / "src"
    if not top.is_dir():
        return
    for path in sorted(top.rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".cc"} or not path.is_file():
            continue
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
    for base, rules in (("src", FORBIDDEN), ("tests", {f: UI for f in CORE})):
        top = root / base
        if not top.is_dir():
            continue
        for path in sorted(top.rglob("*")):
            if path.suffix not in {".h", ".hpp", ".cpp", ".cc"} or not path.is_file():
                continue
            folder = path.relative_to(top).parts[0]
            banned = rules.get(folder)
            if not banned:
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(2) in banned and match.group(2) != folder:
                    name = path.relative_to(root).as_posix()
                    yield f"{name}:{number}: {line.strip()} ({folder} must not include {match.group(2)}/)"


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
    found = []
    for line in violations(root):
        found.append(line)
        print(line)
    for line in database_violations(root):
        found.append(line)
        print(line)
    if found:
        print(f"{len(found)} line(s) against the layering", file=sys.stderr)
        return 1
    print("layering: all includes point the right way, and only src/data reaches the database")
    return 0


if __name__ == "__main__":
    sys.exit(main())
