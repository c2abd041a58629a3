#!/usr/bin/env python3
"""Fails on a nested event loop in src/ outside the files listed in
tools/event_loop_allowlist.txt, and on QtConcurrent anywhere in src/ but
src/utils/worker_task.h.

A local loop (a QEventLoop, a dialog's or menu's exec()) runs every other
slot of the program while its caller waits in the middle of its own work:
the shared book state is re-entered while it debounces and saves. Work that
waits is written as a continuation instead (utils/async.h; a dialog opens
with open() and answers through its finished signal).

Found are the name QEventLoop and calls of exec(…): on an object (".exec(",
"->exec(") and an object's own call ("exec(pos);", "return exec();"); a
declaration such as "int exec();" is none. Comments, literals and
preprocessor lines are blanked first, so an #include alone is no finding.

Work for a worker thread goes through runWorkerTask (utils/worker_task.h):
QtConcurrent::run wraps what the work throws in QUnhandledException, so a
caller's catch of the real error (a UserError and its German text, a
Cancelled) would miss it. Any use of the QtConcurrent namespace (run,
mapped, filtered, "using namespace QtConcurrent") elsewhere is a finding;
it has no allow-list. Database work keeps its repository executor.

Each line of the allow-list is "src/path # reason" (the program's main loop,
shutdown, the quit dialog, or "not yet converted"). An entry without a
reason, for a file that no longer exists or no longer holds a loop, is a
finding too, so the list shrinks with the conversions."""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_public_methods import strip_comments  # noqa: E402
from check_support import allowlist_entries, report  # noqa: E402

ALLOWLIST = "tools/event_loop_allowlist.txt"
WORKER_TASK = "src/utils/worker_task.h"

LOOP = re.compile(r"\bQEventLoop\b"
                  r"|(?:\.|->)\s*exec\s*\("
                  # An object's own exec(): a call where a statement or an
                  # expression starts, not after a return type.
                  r"|(?:^|[;{}(=,!?]|(?<!:):|\breturn)\s*(?:\w+::)?exec\s*\(", re.M)
CONCURRENT = re.compile(r"\bQtConcurrent\s*::|\bnamespace\s+QtConcurrent\b")


def sources(root):
    for suffix in ("*.cpp", "*.h"):
        yield from (root / "src").rglob(suffix)


def matching_lines(root, pattern):
    """{path: [line, …]} of every file under src/ where `pattern` matches
    outside comments, literals and preprocessor lines."""
    found = {}
    for path in sorted(sources(root)):
        text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
        lines = sorted({text.count("\n", 0, m.start() + len(m.group(0)) - 1) + 1 for m in pattern.finditer(text)})
        if lines:
            found[path.relative_to(root).as_posix()] = lines
    return found


def loops(root):
    """{path: [line, …]} of every file under src/ with a loop."""
    return matching_lines(root, LOOP)


def read_allowlist(root):
    """{path: reason} and the findings of the list itself."""
    entries, problems = {}, []
    for number, words, reason in allowlist_entries(root, ALLOWLIST):
        if len(words) != 1:
            problems.append(f"{ALLOWLIST}:{number}: write \"src/path # reason\"")
            continue
        if not reason:
            problems.append(f"{ALLOWLIST}:{number}: {words[0]} has no reason")
        entries[words[0]] = reason
    return entries, problems


def violations(root):
    allowed, problems = read_allowlist(root)
    found = loops(root)
    for path, lines in found.items():
        if path not in allowed:
            where = ", ".join(str(n) for n in lines)
            problems.append(f"{path}:{lines[0]}: a nested event loop (lines {where}); await the work "
                            f"(utils/async.h) or open the dialog with open() and its finished signal")
    for path in sorted(allowed):
        if path not in found:
            problems.append(f"{ALLOWLIST}: {path} holds no event loop (or is gone); drop it")
    for path, lines in matching_lines(root, CONCURRENT).items():
        if path != WORKER_TASK:
            where = ", ".join(str(n) for n in lines)
            problems.append(f"{path}:{lines[0]}: QtConcurrent outside {WORKER_TASK} (lines {where}); run the work "
                            f"with runWorkerTask, which hands on what it throws unchanged")
    return problems


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = pathlib.Path(args[0] if args else ".").resolve()
    if "--counts" in sys.argv:
        found = loops(root)
        print(f"{sum(len(v) for v in found.values())} lines in {len(found)} files")
        return 0
    problems = violations(root)
    return report(problems, "event loop finding(s)")


if __name__ == "__main__":
    sys.exit(main())
