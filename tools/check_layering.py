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

    tools/check_layering.py [project root]
Prints one line per wrong include (file:line: text) and exits 1 if any.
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
    if found:
        print(f"{len(found)} include(s) against the layering", file=sys.stderr)
        return 1
    print("layering: all includes point the right way")
    return 0


if __name__ == "__main__":
    sys.exit(main())
