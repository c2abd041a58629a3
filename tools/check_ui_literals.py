#!/usr/bin/env python3
"""Fails when a German user-interface text is written into the code of
src/screens, src/widgets or src/providers instead of the text catalogue
(src/l10n/app_de.tsv).

A string literal counts as a German UI text when
  1. it holds a letter or mark that only German text has here: ä ö ü Ä Ö Ü ß
     or the German quotation marks „ “ ‚ ‘; or
  2. it is handed straight to a call that shows text (setText, setToolTip,
     setPlaceholderText, setWindowTitle, addItem, addAction, new QLabel,
     new QPushButton, showSnack, QMessageBox::..., and the like) and, with
     markup tags and %1 placeholders taken out, still holds a word: a
     capitalised word of three letters or more, or two words.
Comments, #include lines and literals given to a log call (qWarning, qDebug,
qInfo, qCritical, reportUnawaited) or to QRegularExpression are not read.

Files that hold texts for an AI model or the program's own content (demo
stories, release notes, word patterns) are exempt through the allow-list
tools/ui_literal_allowlist.txt: one path a line, then "#" and the reason.
An entry without a reason, for a missing file or for a file without any
hit is an error too, so that the list never outlives its files.

    tools/check_ui_literals.py [project root]
Prints one line per hit (file:line: rule: text) and exits 1 if any.
"""
import pathlib
import re
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from check_support import report  # noqa: E402

FOLDERS = ("src/screens", "src/widgets", "src/providers")
ALLOWLIST = "tools/ui_literal_allowlist.txt"

GERMAN = re.compile("[äöüÄÖÜß„“‚‘]")
SINKS = {
    "setText", "setToolTip", "setPlaceholderText", "setWindowTitle", "setStatusTip", "setWhatsThis", "setTitle",
    "setLabelText", "setInformativeText", "setDetailedText", "setSpecialValueText", "setPrefix", "setSuffix",
    "setTabText", "setItemText", "addTab", "insertTab", "addItem", "insertItem", "addAction", "addButton", "addMenu",
    "showSnack", "information", "warning", "critical", "question",
    "QLabel", "QPushButton", "QToolButton", "QCheckBox", "QRadioButton", "QGroupBox", "QAction", "QMenu",
}
# Wrappers a literal may sit in between the call and its quotes.
WRAPPERS = {"QStringLiteral", "fromUtf8", "fromLatin1", "QLatin1String", "QString", "QStringView"}
CALLEE = re.compile(r"(\w+)\s*$")
EXEMPT_CALL = re.compile(r"\b(?:qWarning|qDebug|qInfo|qCritical|qFatal|reportUnawaited|QRegularExpression)\b")
WORD = re.compile(r"[A-ZÄÖÜ][a-zäöüß]{2,}|[A-Za-zÄÖÜäöüß]{2,}\s+[A-Za-zÄÖÜäöüß]{2,}")
RAW_OPEN = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')


def literals(text):
    """Yields (line, start, body) for every string literal outside comments."""
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            line += text.count("\n", i, j)
            i = j
        elif c == "R" or (c in "uUL" and RAW_OPEN.match(text, i)):
            m = RAW_OPEN.match(text, i)
            if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
                end = ")" + m.group(1) + '"'
                j = text.find(end, m.end())
                j = n if j < 0 else j
                body = text[m.end():j]
                yield line, i, body
                line += body.count("\n")
                i = j + len(end)
            else:
                i += 1
        elif c == "'" and not (i > 0 and text[i - 1].isalnum()):
            j = i + 1
            while j < n and text[j] not in "'\n":
                j += 2 if text[j] == "\\" else 1
            i = j + 1
        elif c == '"':
            j = i + 1
            while j < n and text[j] not in '"\n':
                j += 2 if text[j] == "\\" else 1
            yield line, i, text[i + 1:j]
            i = j + 1
        else:
            i += 1


def statement_before(text, start):
    """The code of the statement that leads up to a literal."""
    begin = max(text.rfind(";", 0, start), text.rfind("{", 0, start), text.rfind("}", 0, start))
    return text[begin + 1:start]


def enclosing_call(before):
    """The function or class whose argument list the code `before` ends in,
    looking through the string wrappers (QStringLiteral, QString::fromUtf8)."""
    code = re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', before)
    depth = 0
    for pos in range(len(code) - 1, -1, -1):
        c = code[pos]
        if c == ")":
            depth += 1
        elif c == "(":
            if depth:
                depth -= 1
                continue
            m = CALLEE.search(code[:pos])
            if not m:
                continue
            if m.group(1) not in WRAPPERS:
                return m.group(1)
    return None


def hits_in(text):
    for line, start, body in literals(text):
        line_start = text.rfind("\n", 0, start) + 1
        if text[line_start:start].lstrip().startswith("#"):
            continue
        before = statement_before(text, start)
        if EXEMPT_CALL.search(before):
            continue
        if GERMAN.search(body):
            yield line, "German letter", body
            continue
        words = re.sub(r"<[^>]*>|&\w+;|%\d", " ", body)
        if enclosing_call(before) in SINKS and WORD.search(words):
            yield line, "text shown without the catalogue", body


def read_allowlist(root):
    entries, errors = {}, []
    path = root / ALLOWLIST
    if not path.is_file():
        return entries, errors
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        name, _, reason = line.partition("#")
        name, reason = name.strip(), reason.strip()
        if not reason:
            errors.append(f"{ALLOWLIST}:{number}: {name} has no reason")
        elif not (root / name).is_file():
            errors.append(f"{ALLOWLIST}:{number}: {name} does not exist")
        entries[name] = number
    return entries, errors


def check(root: pathlib.Path):
    allowed, problems = read_allowlist(root)
    used = set()
    for folder in FOLDERS:
        top = root / folder
        if not top.is_dir():
            continue
        for path in sorted(top.rglob("*")):
            if path.suffix not in {".h", ".hpp", ".cpp", ".cc"} or not path.is_file():
                continue
            name = path.relative_to(root).as_posix()
            hits = list(hits_in(path.read_text(encoding="utf-8", errors="replace")))
            if not hits:
                continue
            if name in allowed:
                used.add(name)
                continue
            for line, rule, body in hits:
                problems.append(f"{name}:{line}: {rule}: \"{body[:80]}\"")
    for name, number in allowed.items():
        if name not in used and (root / name).is_file():
            problems.append(f"{ALLOWLIST}:{number}: {name} holds no such literal any more; remove the entry")
    return problems


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    problems = check(root)
    return report(problems, "German UI text(s) outside the catalogue (src/l10n/app_de.tsv)")


if __name__ == "__main__":
    sys.exit(main())
