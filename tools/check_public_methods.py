#!/usr/bin/env python3
"""Fails on a class in src/ (headers and sources, or in the folders named
after the root) with more public methods than LIMIT.

A class whose public face keeps growing becomes the hub everything depends
on: every view includes it, every change rebuilds them all. Past the limit a
class is split into parts that each own one area.

tools/public_method_allowlist.txt has two parts. The first names the at most
MAX_ALLOWED classes that may stay over the limit, each with the reason it is
sound for that class. The second, after the line "[still to split]", names
the classes that are over it today and wait for their split: work still to
do, not a permission. Every entry gives the class's current count and a
reason; an entry for a class that is back within the limit (or gone), with
no reason, or with a count below the real one is a finding too, so the list
shrinks with the classes and cannot hide growth.

Public methods are the member functions declared in the public part of a
class (a struct's members are public until told otherwise), constructors,
the destructor, public slots and Qt signals included (moc makes signals
public); deleted functions, fields, macros such as Q_OBJECT, and the
members of private or protected parts are not counted. A nested class is
counted on its own, as "Outer::Inner"; a class defined out of line as
"class Outer::Inner {" is named the same way. The files are read without a
compiler: comments and literals are blanked, then each class body is walked
at its own brace depth. The probes check the counts against Universal Ctags
on the real tree when it is installed."""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_support import allowlist_entries, report  # noqa: E402

LIMIT = 60
MAX_ALLOWED = 3
ALLOWLIST = "tools/public_method_allowlist.txt"
TODO_SECTION = "[still to split]"

# "enum class X : int {" is no class; "class Outer::Inner {" defines a nested one.
HEAD = re.compile(r"(?<!enum )\b(class|struct)\s+(?:\[\[[^\]]*\]\]\s*)?(?:[A-Z][A-Z0-9_]+\s+)?"
                  r"(\w+(?:\s*::\s*\w+)*)\s*(?:final\s*)?(?::(?!:)[^{;()]*)?\{")
# An access specifier ends the text read so far (a macro without ";" such
# as Q_OBJECT may stand before it).
ACCESS = re.compile(r"(?:^|[\s)])(public|protected|private|signals|Q_SIGNALS|"
                    r"(?:public|protected|private)\s+(?:slots|Q_SLOTS))\s*$")
NOT_A_METHOD = re.compile(r"^\s*(using|typedef|friend|static_assert|enum|template\s*<[^>]*>\s*(class|struct))\b")


def strip_comments(text):
    """Comments and string literals become blanks; line numbers stay."""
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    pattern = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    text = pattern.sub(blank, text)
    # Preprocessor lines hold no members.
    return re.sub(r"^[ \t]*#[^\n]*(?:\\\n[^\n]*)*", blank, text, flags=re.M)


def body_end(text, start):
    """Index just past the brace that closes the one at `start`."""
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i + 1
    return len(text)


def statements(body):
    """The member declarations of a class body, nested bodies skipped.

    Yields (kind, text): kind "access" for a specifier, "member" for one
    declaration up to its ";" or its function body."""
    current, i = [], 0
    while i < len(body):
        ch = body[i]
        if ch == "{":
            end = body_end(body, i)
            head = "".join(current)
            if re.search(r"\b(class|struct|union|enum)\b[^;()]*$", head) and "(" not in head:
                # A nested type: its members are not this class's; its own
                # ";" closes it.
                semi = body.find(";", end)
                i = (semi + 1) if semi >= 0 else end
                current = []
                continue
            if re.search(r"[=,]\s*$|\w\s*$", head) and "(" not in head:
                # A braced initialiser of a field.
                current.append(body[i:end])
                i = end
                continue
            yield "member", head
            current = []
            i = end
            continue
        if ch == ";":
            yield "member", "".join(current)
            current = []
        elif ch == ":" and body[i + 1:i + 2] != ":" and body[i - 1:i] != ":":
            match = ACCESS.search("".join(current))
            if match:
                yield "access", match.group(1)
                current = []
                i += 1
                continue
            current.append(ch)
        else:
            current.append(ch)
        i += 1


def is_method(decl):
    decl = " ".join(decl.split())
    if not decl or NOT_A_METHOD.match(decl):
        return False
    if re.search(r"=\s*delete\b", decl):
        return False
    # The parameter list is the first "(" outside template arguments.
    angle, paren_at = 0, -1
    for i, ch in enumerate(decl):
        if decl.startswith("operator", i):
            paren_at = decl.find("(", i + len("operator") + 1)
            break
        if ch == "<":
            angle += 1
        elif ch == ">":
            angle = max(0, angle - 1)
        elif ch == "=" and angle == 0:
            return False  # a field with an initialiser
        elif ch == "(" and angle == 0:
            paren_at = i
            break
    if paren_at < 0:
        return False
    before = decl[:paren_at].rstrip()
    name = re.search(r"(~?\w+|operator\s*\S+)$", before)
    if not name:
        return False
    # Macros (Q_OBJECT, Q_PROPERTY, Q_DISABLE_COPY …) are no methods.
    return not re.fullmatch(r"[A-Z][A-Z0-9_]+", name.group(1))


def sources(root, folders):
    for folder in folders:
        yield from sorted(p for p in (root / folder).rglob("*") if p.suffix in (".h", ".hpp", ".cpp"))


def classes(root, folders=("src",)):
    """(name, path, line, public method count) for every class defined in a
    file under `folders`; a nested class is named "Outer::Inner"."""
    for path in sources(root, folders):
        text = strip_comments(path.read_text(encoding="utf-8", errors="replace"))
        spans = []  # (open, close, qualified name) of the classes met so far
        for match in HEAD.finditer(text):
            open_at = match.end() - 1
            close_at = body_end(text, open_at)
            outer = [name for start, end, name in spans if start < match.start() < end]
            own = re.sub(r"\s+", "", match.group(2))
            name = "::".join(outer[-1:] + [own])
            spans.append((open_at, close_at, name))
            body = text[open_at + 1:close_at - 1]
            public = match.group(1) == "struct"
            count = 0
            for kind, decl in statements(body):
                if kind == "access":
                    public = decl.startswith("public") or decl in ("signals", "Q_SIGNALS")
                elif public and is_method(decl):
                    count += 1
            line = text.count("\n", 0, match.start()) + 1
            yield name, path.relative_to(root).as_posix(), line, count


def read_allowlist(root):
    """{name: (count, reason)} of the allowed classes and of those still to
    split, and the findings of the list itself."""
    allowed, todo, problems = {}, {}, []
    lines = (root / ALLOWLIST).read_text(encoding="utf-8").splitlines() if (root / ALLOWLIST).exists() else []
    todo_from = next((i + 1 for i, line in enumerate(lines) if line.strip() == TODO_SECTION), len(lines) + 1)
    for number, parts, reason in allowlist_entries(root, ALLOWLIST):
        if number == todo_from:
            continue
        section = todo if number > todo_from else allowed
        if len(parts) != 2 or not parts[1].isdigit():
            problems.append(f"{ALLOWLIST}:{number}: write \"ClassName count # reason\"")
            continue
        if not reason:
            problems.append(f"{ALLOWLIST}:{number}: {parts[0]} has no reason")
        if parts[0] in allowed or parts[0] in todo:
            problems.append(f"{ALLOWLIST}:{number}: {parts[0]} is listed twice")
        section[parts[0]] = (int(parts[1]), reason)
    if len(allowed) > MAX_ALLOWED:
        problems.append(f"{ALLOWLIST}: {len(allowed)} allowed classes; at most {MAX_ALLOWED} may stay over the "
                        f"limit, the others are split or listed under {TODO_SECTION}")
    return {**allowed, **todo}, problems


def violations(root, folders=("src",)):
    listed, problems = read_allowlist(root)
    counts = {}
    for name, path, line, count in classes(root, folders):
        counts[name] = max(count, counts.get(name, 0))
        if count <= LIMIT:
            continue
        if name in listed:
            if count > listed[name][0]:
                problems.append(f"{path}:{line}: {name} has {count} public methods, more than the {listed[name][0]} "
                                f"listed in {ALLOWLIST}; move methods out instead of adding them")
            continue
        problems.append(f"{path}:{line}: {name} has {count} public methods (at most {LIMIT}); split it into "
                        f"parts that each own one area")
    for name in sorted(listed):
        if counts.get(name, 0) <= LIMIT:
            problems.append(f"{ALLOWLIST}: {name} has {counts.get(name, 0)} public methods, within the limit "
                            f"(or is gone); drop it")
        elif counts[name] < listed[name][0]:
            problems.append(f"{ALLOWLIST}: {name} has {counts[name]} public methods now; lower its count to that")
    return problems


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    root = pathlib.Path(args[0] if args else ".").resolve()
    folders = args[1:] or ["src"]
    if "--counts" in sys.argv:
        for name, path, line, count in sorted(classes(root, folders), key=lambda c: -c[3]):
            if count > LIMIT // 2:
                print(f"{count:5d} {name} {path}:{line}")
        return 0
    problems = violations(root, folders)
    return report(problems, "public method finding(s)")


if __name__ == "__main__":
    sys.exit(main())
