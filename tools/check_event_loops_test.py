#!/usr/bin/env python3
"""Probes for tools/check_event_loops.py: throwaway trees with the one file
(or list entry) that must be refused, or a tree that must pass."""
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_event_loops as check  # noqa: E402
from check_support import probes  # noqa: E402

BASE = {
    "src/app/shutdown.cpp": "#include <QEventLoop>\nvoid wait() {\n    QEventLoop loop;\n    loop.exec();\n}\n",
    "src/widgets/calm.cpp": "void openIt(QDialog* d) {\n    d->open();\n}\n",
    check.WORKER_TASK: "#include <QtConcurrent/QtConcurrentRun>\n"
                       "template <class W> auto runWorkerTask(W w) { return QtConcurrent::run(w); }\n",
    check.ALLOWLIST: "# loops that stay\nsrc/app/shutdown.cpp # shutdown waits for the last save\n",
}

# name, file, text, what a finding must say
MUST_FAIL = [
    ("a new file with a QEventLoop", "src/screens/job/job.cpp",
     "void run() {\n    QEventLoop loop;\n    loop.exec();\n}\n", "src/screens/job/job.cpp:2: a nested event loop"),
    ("a dialog's exec() on an object", "src/widgets/ask.cpp",
     "bool ask(QWidget* p) {\n    QDialog d(p);\n    return d.exec() == QDialog::Accepted;\n}\n", "src/widgets/ask.cpp:3"),
    ("exec() through a pointer, with spaces", "src/widgets/ask.h",
     "inline int ask(QDialog* d) { return d -> exec ( ); }\n", "src/widgets/ask.h:1"),
    ("a menu's exec at a point", "src/widgets/menu.cpp",
     "void pop(QMenu* m) {\n    m->exec(QCursor::pos());\n}\n", "src/widgets/menu.cpp:2"),
    ("an object's own exec()", "src/widgets/own.cpp",
     "void Own::popup(QPoint pos) {\n    exec(pos);\n}\nint Own::ask() { return QDialog::exec(); }\n", "lines 2, 4"),
    ("a list entry without a reason", check.ALLOWLIST, "src/app/shutdown.cpp\n", "has no reason"),
    ("a list entry for a file without a loop", check.ALLOWLIST,
     "src/app/shutdown.cpp # shutdown\nsrc/widgets/calm.cpp # not yet converted\n", "src/widgets/calm.cpp holds no"),
    ("a list entry for a file that is gone", check.ALLOWLIST,
     "src/app/shutdown.cpp # shutdown\nsrc/gone.cpp # not yet converted\n", "src/gone.cpp holds no"),
    ("a list entry of two words", check.ALLOWLIST, "src/app/shutdown.cpp shutdown\n", "write \"src/path # reason\""),
    ("QtConcurrent::run and mapped outside worker_task.h", "src/services/job/job.cpp",
     "#include <QtConcurrent>\nQFuture<int> size() {\n    return QtConcurrent::run([] { return 1; });\n}\n"
     "auto all = QtConcurrent :: mapped(list, scale);\n",
     "src/services/job/job.cpp:3: QtConcurrent outside src/utils/worker_task.h (lines 3, 5)"),
    ("the QtConcurrent namespace taken in", "src/widgets/thumbs.cpp",
     "using namespace QtConcurrent;\nauto f = run(load);\n", "src/widgets/thumbs.cpp:1: QtConcurrent outside"),
]

MUST_PASS = [
    ("comments, literals and includes", "src/widgets/quiet.cpp",
     "#include <QEventLoop>\n// d.exec() ran here once\nconst char* t = \"loop.exec()\";\n/* QEventLoop */\n"),
    ("a declaration of exec and other exec names", "src/widgets/screen.h",
     "class Screen {\npublic:\n    int exec();\n    std::optional<int> exec(int code);\n};\n"
     "int Screen::exec() { return 0; }\n"
     "int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);\nQProcess::execute(program);\n"),
    ("a continuation instead", "src/screens/job/job.cpp",
     "void run(QObject* guard) {\n    onFinished(work(), guard, [](QFuture<int>) {});\n}\n"),
    ("runWorkerTask, and QtConcurrent only in an include, a comment or a literal", "src/services/job/job.cpp",
     "#include <QtConcurrent/QtConcurrentRun>\n// not QtConcurrent::run: it wraps the error\n"
     "const char* t = \"QtConcurrent::run\";\nQFuture<int> size() { return runWorkerTask([] { return 1; }); }\n"),
]


Probes = probes(check.violations, BASE, MUST_FAIL, MUST_PASS)


if __name__ == "__main__":
    unittest.main()
