#!/usr/bin/env python3
"""Probes for tools/check_layering.py: each one a throwaway project tree
under the real layer table, with the one include (or line of code) that must
be refused, or a tree that must pass."""
import pathlib
import shutil
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_layering as check  # noqa: E402

REAL_TABLE = HERE.parent / check.TABLE

# A small tree that passes: one file per layer, each including downwards,
# two screen folders, one using the other.
BASE = {
    "src/utils/json.h": "#pragma once\n#include <QString>\n",
    "src/records/record_text.h": '#pragma once\n#include "utils/json.h"\n',
    "src/models/book_setup.h": '#pragma once\n#include "records/record_text.h"\n#include <vector>\n',
    "src/l10n/app_localizations_scope.h": '#pragma once\n#include "models/book_setup.h"\n',
    "src/data/project_repository.h": '#pragma once\n#include "models/book_setup.h"\n',
    "src/data/app_database.cpp": ('#include "data/project_repository.h"\n'
                                  'void f() { db.connection().execute("SELECT id FROM books"); }\n'),
    "src/services/sync/sync_engine.h": '#pragma once\n#include "data/project_repository.h"\n',
    "src/services/cloud/auth_service.h": '#pragma once\n#include "services/sync/sync_engine.h"\n',
    "src/providers/cloud_provider.h": '#pragma once\n#include <services/cloud/auth_service.h>\n',
    "src/theme/app_theme.h": "#pragma once\n",
    "src/widgets/status_views.h": '#pragma once\n#include "providers/cloud_provider.h"\n#include "theme/app_theme.h"\n',
    "src/screens/home/home_screen.h": '#pragma once\n#include "screens/book_editor/book_editor_screen.h"\n',
    "src/screens/home/home_screen.cpp": '#include "home_screen.h"\n#include "../../widgets/status_views.h"\n',
    "src/screens/book_editor/book_editor_screen.h": '#pragma once\n#include "widgets/status_views.h"\n',
    "src/app/main.cpp": '#include "screens/home/home_screen.h"\n',
    "tests/support/look_check.h": '#pragma once\n#include "widgets/status_views.h"\n',
    "tests/support/temp_dir.cpp": '#include "data/project_repository.h"\n',
    "tests/models/book_setup_test.cpp": '#include "models/book_setup.h"\n#include "support/temp_dir.h"\n',
    "tests/screens/home/home_screen_test.cpp": ('#include "screens/home/home_screen.h"\n'
                                               '#include "../../support/look_check.h"\n'),
}

# name, file, text, what the finding must say (or name, {file: text}, None, ...)
MUST_FAIL = [
    ("angle-bracket include going the wrong way", "src/data/project_repository_copy.cpp",
     "#include <services/sync/sync_engine.h>\n", "data must not include services/"),
    ("relative include going the wrong way", "src/models/book_status.cpp",
     '#include "../data/project_repository.h"\n', "models must not include data/"),
    ("relative include from a feature folder", "src/services/sync/file_sync.cpp",
     '#include "../../providers/cloud_provider.h"\n', "services must not include providers/"),
    ("utils includes models", "src/utils/author_summary.h",
     '#pragma once\n#include "models/book_setup.h"\n', "utils must not include models/"),
    ("data includes services", "src/data/sync_row_access.h",
     '#pragma once\n#include "services/sync/sync_engine.h"\n', "data must not include services/"),
    ("widgets include a screen", "src/widgets/cloud_status.cpp",
     '#include "screens/home/home_screen.h"\n', "widgets must not include screens/"),
    ("a generated header of a higher layer", "src/utils/isbn.cpp",
     '#include "records/tables.h"\n', "utils must not include records/"),
    ("a screen folder includes back: a cycle", "src/screens/book_editor/book_editor_view.cpp",
     '#include "screens/home/home_screen.h"\n',
     "loop: screens/book_editor -> screens/home -> screens/book_editor"),
    ("a cycle through three service folders", {
        "src/services/sync/backend_client.cpp": '#include "services/pod/pod_config.h"\n',
        "src/services/pod/pod_config.h": '#pragma once\n#include "services/cloud/auth_service.h"\n'},
     None, "loop: services/cloud -> services/sync -> services/pod -> services/cloud"),
    ("an include named by a macro", "src/models/print_render.cpp",
     '#define BILVARO_REPO "data/project_repository.h"\n#include BILVARO_REPO\n', "models must not include data/"),
    ("SQL outside src/data", "src/services/sync/sync_engine.cpp",
     'void f() { run(QStringLiteral("SELECT id FROM books WHERE x = ?")); }\n', "holds SQL outside src/data"),
    ("connection() outside src/data", "src/providers/project_list_provider.cpp",
     "void f() { repo.connection().execute(sql); }\n", "calls connection() outside src/data"),
    ("the SQLite connection outside src/data", "src/services/sync/sync_lock.h",
     "#pragma once\nclass SqliteConnection;\n", "uses the SQLite connection outside src/data"),
    ("a record operation outside src/data", "src/screens/home/home_creation.cpp",
     "void f() { records::insert(db, row); }\n", "runs a record operation outside src/data"),
    ("a core test includes a widget", "tests/models/book_status_test.cpp",
     '#include "widgets/status_views.h"\n', "core library must not include widgets/"),
    ("a core test reaches widgets through a support header", "tests/services/sync_test.cpp",
     '#include "support/look_check.h"\n', "(reached from tests/services/sync_test.cpp)"),
    ("a feature library uses one its links line does not name", "src/screens/home/home_menu.cpp",
     '#include "screens/about/about_dialog.h"\n',
     "screens/home includes screens/about (src/screens/home/home_menu.cpp:1: "),
    ("a feature library uses the loose files of its layer unlinked", {
        "src/services/story_splitter.h": "#pragma once\n",
        "src/services/sync/sync_plan.cpp": '#include "services/story_splitter.h"\n'},
     None, "services/sync includes services (src/services/sync/sync_plan.cpp:1: "),
    ("the book session's header outside its folder", {
        "src/providers/book_editor/book_session.h": "#pragma once\n",
        "src/screens/book_editor/book_editor_view.cpp": '#include "providers/book_editor/book_session.h"\n'},
     None, "is private to src/providers/book_editor/"),
    ("the book session's header in a public header of its folder", {
        "src/providers/book_editor/book_session.h": "#pragma once\n",
        "src/providers/book_editor/book_texts_controller.h": '#pragma once\n#include "book_session.h"\n'},
     None, "is private to src/providers/book_editor/"),
    ("a folder the table does not declare", "src/plugins/thing.cpp",
     '#include "utils/json.h"\n', "src/plugins/: a folder the layer table"),
]

MUST_PASS = [
    ("own folder, bare name", "src/services/sync/file_sync.cpp", '#include "sync_engine.h"\n'),
    ("system and Qt headers", "src/utils/app_log.cpp", "#include <QString>\n#include <vector>\n#include <ft2build.h>\n"),
    ("a macro that names a system header", "src/services/pdf/pdf_fonts.cpp",
     "#include <ft2build.h>\n#include FT_FREETYPE_H\n"),
    ("skipping layers downwards", "src/screens/home/home_creation.cpp",
     '#include "data/project_repository.h"\n#include "utils/json.h"\n'),
    ("a commented-out include", "src/utils/isbn.cpp",
     '/*\n#include "models/book_setup.h"\n*/\n// #include "data/project_repository.h"\n'),
    ("SQL words in a comment", "src/services/sync/sync_engine.cpp",
     '// SELECT id FROM books is what the repository runs\nint x = 0;\n'),
    ("a UI test includes app code", "tests/screens/cinema/intro_test.cpp", '#include "app/main.cpp"\n'),
]


# The real table's links lines name the real feature folders; the probe
# trees get the links of the base tree instead.
BASE_LINKS = "links screens/home screens/book_editor\nlinks services/cloud services/sync\n"


def probe_table():
    lines = [line for line in REAL_TABLE.read_text(encoding="utf-8").splitlines(keepends=True)
             if not line.startswith("links ")]
    return "".join(lines) + BASE_LINKS


def project(files, table=None):
    root = pathlib.Path(tempfile.mkdtemp())
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")
    (root / "cmake").mkdir(exist_ok=True)
    (root / check.TABLE).write_text(probe_table() if table is None else table, encoding="utf-8")
    return root


def findings(files, table=None):
    root = project(files, table)
    try:
        return list(check.violations(root))
    finally:
        shutil.rmtree(root)


class Probes(unittest.TestCase):
    def test_base_tree_passes(self):
        self.assertEqual(findings(BASE), [])

    def test_refused(self):
        for name, path, text, expected in MUST_FAIL:
            with self.subTest(name):
                files = dict(BASE)
                files.update(path if text is None else {path: text})
                found = findings(files)
                self.assertTrue(any(expected in line for line in found),
                                f"{name}: expected a finding with {expected!r}, got {found}")

    def test_passes(self):
        for name, path, text in MUST_PASS:
            with self.subTest(name):
                files = dict(BASE)
                files[path] = text
                self.assertEqual(findings(files), [], name)

    def test_cycle_names_one_include_per_edge(self):
        files = dict(BASE)
        files["src/screens/book_editor/book_editor_view.cpp"] = '#include "screens/home/home_screen.h"\n'
        (loop,) = [line for line in findings(files) if "loop" in line]
        self.assertIn("screens/book_editor -> screens/home: src/screens/book_editor/book_editor_view.cpp:1", loop)
        self.assertIn("screens/home -> screens/book_editor: src/screens/home/home_screen.h:2", loop)

    def test_allow_line_excuses_one_edge_and_must_stay_needed(self):
        files = dict(BASE)
        files["src/screens/book_editor/book_editor_view.cpp"] = '#include "screens/home/home_screen.h"\n'
        # Only a layer built as one library may excuse a loop of its folders.
        table = probe_table().replace("features screens\n", "").replace(
            "links screens/home screens/book_editor\n", "")
        allowed = table + "allow screens/book_editor screens/home the menu glyph is not moved yet\n"
        self.assertEqual(findings(files, allowed), [])
        stale = findings(BASE, allowed)
        self.assertEqual(len(stale), 1)
        self.assertIn("excuses an include that is gone", stale[0])

    def test_table_must_not_loop_or_reach_up_a_library(self):
        for table, expected in [
            ("layer utils core models\nlayer models core utils\n", "loop: models -> utils -> models"),
            ("layer widgets ui\nlayer utils core widgets\n", "cannot use widgets"),
            ("layer utils core nothing\n", "undeclared layer nothing"),
        ]:
            with self.subTest(expected):
                found = findings({"src/utils/json.h": "#pragma once\n"}, table)
                self.assertTrue(any(expected in line for line in found), found)

    def test_allow_line_cannot_excuse_a_loop_of_feature_libraries(self):
        files = dict(BASE)
        files["src/screens/book_editor/book_editor_view.cpp"] = '#include "screens/home/home_screen.h"\n'
        table = probe_table() + "allow screens/book_editor screens/home the menu glyph is not moved yet\n"
        found = findings(files, table)
        self.assertTrue(any("cannot link each other in a loop" in line for line in found), found)

    def test_stale_and_misplaced_links_lines_fail(self):
        for extra, expected in [
            ("links screens/home screens/about\n", "links screens/home names screens/about, which it no longer"),
            ("links models/book models\n", "links models/book: its layer has no features line"),
            ("links screens/gone\n", "links screens/gone: no such folder"),
        ]:
            with self.subTest(expected):
                table = probe_table().replace("links screens/home screens/book_editor\n", "")
                if not extra.startswith("links screens/home"):
                    table += "links screens/home screens/book_editor\n"
                found = findings(BASE, table + extra)
                self.assertTrue(any(expected in line for line in found), found)

    def test_update_links_writes_what_the_includes_need(self):
        files = dict(BASE)
        files["src/screens/home/home_menu.cpp"] = '#include "screens/about/about_dialog.h"\n'
        files["src/screens/about/about_dialog.h"] = "#pragma once\n"
        root = project(files, probe_table().replace(BASE_LINKS, "links services/cloud services/pod\n"))
        try:
            self.assertNotEqual(list(check.violations(root)), [])
            check.update_links(root)
            self.assertEqual(list(check.violations(root)), [])
            links = [line for line in (root / check.TABLE).read_text(encoding="utf-8").splitlines()
                     if line.startswith("links ")]
            self.assertIn("links screens/home screens/about screens/book_editor", links)
            self.assertIn("links services/cloud services/sync", links)
            self.assertIn("links screens/about", links)
        finally:
            shutil.rmtree(root)

    def test_real_table_links_match_the_includes(self):
        edges = {}
        table = check.Table(HERE.parent)
        list(check.include_violations(HERE.parent, table, edges))
        self.assertEqual(list(check.link_violations(HERE.parent, table, edges)), [])

    def test_real_table_matches_the_build_folders(self):
        table = check.Table(HERE.parent)
        self.assertEqual(set(table.library), {p.name for p in (HERE.parent / "src").iterdir() if p.is_dir()})


if __name__ == "__main__":
    unittest.main()
