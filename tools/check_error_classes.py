#!/usr/bin/env python3
"""Fails on an exception class in src/ that is neither a UserError nor a
listed internal error.

What the author reads of a failure is a UserError's German message; any other
exception shows a general message and its own text goes to the log. So a
class that derives straight from a standard exception (std::exception,
std::runtime_error and their kin, or QException) is one of two things: a
failure the author should read about, which then derives from UserError, or
an internal error that is translated or handled before it could reach the
author, which is then named in tools/error_class_allowlist.txt with the
reason. UserError itself, in src/utils/user_error.h, is the one root.

The list holds one class a line: its name, then "#" and the reason. An entry
without a reason, or for a class that no longer derives from a standard
exception, is a finding too, so the list does not outlive its classes."""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_support import report  # noqa: E402

ALLOWLIST = "tools/error_class_allowlist.txt"
ROOT_CLASS = ("UserError", "src/utils/user_error.h")

STANDARD_BASES = {
    "exception", "runtime_error", "logic_error", "invalid_argument", "out_of_range", "domain_error",
    "length_error", "range_error", "overflow_error", "underflow_error", "system_error", "bad_alloc",
}

# A class head up to its body: "class [[attr]] Name [final] : bases {".
HEAD = re.compile(r"\b(?:class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)\s*(?:final\s*)?:([^{;()]*)\{")
BASE_NAME = re.compile(r"(?:public|protected|private|virtual|\s)*((?:::)?[\w:]+)")


def strip_comments(text):
    """Comments and string literals become blanks; line numbers stay."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return pattern.sub(blank, text)


def standard_base(bases):
    for part in bases.split(","):
        match = BASE_NAME.match(part.strip())
        if not match:
            continue
        name = match.group(1).lstrip(":")
        if name == "QException":
            return name
        if name.startswith("std::") and name[len("std::"):] in STANDARD_BASES:
            return name
    return None


def exception_classes(root):
    """(name, path, line, base) for every class in src/ that derives from a standard exception."""
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in {".h", ".hpp", ".cpp", ".inc"} or not path.is_file():
            continue
        text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
        for match in HEAD.finditer(text):
            base = standard_base(match.group(2))
            if base:
                line = text.count("\n", 0, match.start()) + 1
                yield match.group(1), path.relative_to(root).as_posix(), line, base


def read_allowlist(root):
    """{name: reason} and the findings of the list itself."""
    entries, problems = {}, []
    path = root / ALLOWLIST
    if not path.exists():
        return entries, problems
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        name, _, reason = line.partition("#")
        name, reason = name.strip(), reason.strip()
        if not reason:
            problems.append(f"{ALLOWLIST}:{number}: {name} has no reason")
        entries[name] = reason
    return entries, problems


def violations(root):
    allowed, problems = read_allowlist(root)
    seen = set()
    for name, path, line, base in exception_classes(root):
        seen.add(name)
        if (name, path) == ROOT_CLASS or name in allowed:
            continue
        problems.append(f"{path}:{line}: {name} derives from {base}; derive it from UserError with a German "
                        f"message, or list it in {ALLOWLIST} with why it never reaches the user")
    for name in sorted(set(allowed) - seen):
        problems.append(f"{ALLOWLIST}: {name} derives from no standard exception in src/ (any more); drop it")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = violations(root)
    return report(problems, "exception class finding(s)")


if __name__ == "__main__":
    sys.exit(main())
