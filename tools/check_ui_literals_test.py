#!/usr/bin/env python3
"""Probes for tools/check_ui_literals.py: code that must be refused and code
that must pass, each in a throwaway project tree."""
import pathlib
import sys
import tempfile
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import check_ui_literals as lint  # noqa: E402

# Each probe is one line of C++ inside a function body.
MUST_FAIL = [
    ('umlaut in QStringLiteral', 'label->setText(QStringLiteral("Schließen"));'),
    ('umlaut in a plain literal', 'const char* t = "Größe";'),
    ('German quotation marks', 'return QStringLiteral("„") + name + QStringLiteral("“");'),
    ('umlaut in a u""_s literal', 'QString t = u"Löschen"_s;'),
    ('umlaut in a raw literal', 'QString t = QString::fromUtf8(R"(Vorschläge)");'),
    ('umlaut in an exception text', 'throw std::runtime_error("Das Buch ist nicht mehr geöffnet");'),
    ('words in setToolTip', 'button->setToolTip(QStringLiteral("Neu laden"));'),
    ('one capitalised word in setText', 'label->setText(QStringLiteral("Abbrechen"));'),
    ('words in new QPushButton', 'auto* b = new QPushButton(QStringLiteral("Erneut versuchen"), this);'),
    ('words in a placeholder', 'edit->setPlaceholderText(u"Titel eingeben"_s);'),
    ('words in showSnack', 'showSnack(this, QStringLiteral("Als Datei gespeichert."), SnackKind::success);'),
    ('words in addItem', 'box->addItem(QStringLiteral("Deutsch"), QStringLiteral("de"));'),
    ('words inside markup', 'label->setText(QStringLiteral("<b>Figur bearbeiten</b>"));'),
    ('text split over lines', 'label->setText(QStringLiteral("Noch keine Einträge "\n        "vorhanden"));'),
]

MUST_PASS = [
    ('catalogue text', 'label->setText(uiTexts(this).proofreadClose());'),
    ('comment with umlauts', '// Schließen ohne Rückfrage\nint x = 0;'),
    ('block comment with umlauts', '/* „Vorschläge“ kommen später */ int x = 0;'),
    ('object name', 'button->setObjectName(QStringLiteral("proofApply"));'),
    ('style sheet', 'w->setStyleSheet(QStringLiteral("QLabel { color: red; border: 1px solid blue; }"));'),
    ('icon only', 'close->setText(QStringLiteral("✕"));'),
    ('markup with placeholders only', 'label->setText(QStringLiteral("<span style=\\"color:%1\\">%2</span>").arg(a, b));'),
    ('log line', 'qWarning().noquote() << QStringLiteral("Löschen fehlgeschlagen: ") << e.what();'),
    ('log format', 'qWarning("Buchformat nicht geändert: %s", e.what());'),
    ('word pattern', 'static const QRegularExpression p(QStringLiteral("[A-ZÄÖÜ][äöüß]*"));'),
    ('settings key', 'settings.setValue(QStringLiteral("collapse.monitoring.print"), true);'),
    ('lower-case word in setText', 'label->setText(QStringLiteral("ok"));'),
    ('character literal', "const QChar c = QChar(u'ä');"),
]


def project(files, allowlist=None):
    root = pathlib.Path(tempfile.mkdtemp())
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    if allowlist is not None:
        (root / "tools").mkdir(exist_ok=True)
        (root / lint.ALLOWLIST).write_text(allowlist, encoding="utf-8")
    return root


def source(line):
    return '#include "widgets/widget_texts.h"\n\nvoid f()\n{\n    ' + line + '\n}\n'


class Probes(unittest.TestCase):
    def test_german_ui_literals_are_refused(self):
        for name, line in MUST_FAIL:
            with self.subTest(name):
                problems = lint.check(project({"src/screens/x/x.cpp": source(line)}))
                self.assertTrue(problems, line)
                self.assertIn("src/screens/x/x.cpp:", problems[0])

    def test_other_literals_pass(self):
        for name, line in MUST_PASS:
            with self.subTest(name):
                self.assertEqual(lint.check(project({"src/widgets/x.cpp": source(line)})), [], line)

    def test_every_checked_folder_is_read_and_others_not(self):
        line = source('label->setText(QStringLiteral("Schließen"));')
        for folder in ("src/screens/a", "src/widgets", "src/providers/b"):
            with self.subTest(folder):
                self.assertEqual(len(lint.check(project({folder + "/x.h": line}))), 1)
        self.assertEqual(lint.check(project({"src/services/x.cpp": line, "src/l10n/x.cpp": line})), [])

    def test_hit_names_the_line(self):
        problems = lint.check(project({"src/screens/x.cpp": source('auto t = QStringLiteral("Größe");')}))
        self.assertEqual(len(problems), 1)
        self.assertTrue(problems[0].startswith("src/screens/x.cpp:5: German letter"), problems[0])

    def test_allowlist_exempts_a_file_with_its_reason(self):
        files = {"src/screens/prompts.cpp": source('return QStringLiteral("Kürze den Text.");')}
        self.assertEqual(lint.check(project(files, "src/screens/prompts.cpp # prompt sent to the model\n")), [])

    def test_allowlist_entries_must_be_sound(self):
        files = {"src/screens/prompts.cpp": source('return QStringLiteral("Kürze den Text.");'),
                 "src/screens/clean.cpp": source("int x = 0;")}
        cases = [
            ("src/screens/prompts.cpp\n", "has no reason"),
            ("src/screens/prompts.cpp # prompt\nsrc/screens/gone.cpp # was a prompt\n", "does not exist"),
            ("src/screens/prompts.cpp # prompt\nsrc/screens/clean.cpp # once a prompt\n", "remove the entry"),
        ]
        for text, message in cases:
            with self.subTest(message):
                problems = lint.check(project(files, text))
                self.assertTrue(any(message in p for p in problems), problems)

    def test_project_tree_passes(self):
        root = pathlib.Path(__file__).resolve().parent.parent
        self.assertEqual(lint.check(root), [])


if __name__ == "__main__":
    unittest.main()
