#!/usr/bin/env python3
"""Probes for tools/check_error_classes.py: throwaway trees with the one
exception class (or list entry) that must be refused, or a tree that must pass."""
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_error_classes as check  # noqa: E402
from check_support import probes  # noqa: E402

BASE = {
    "src/utils/user_error.h": "#pragma once\nclass UserError : public std::runtime_error {\n};\n",
    "src/utils/cancelled.h": "#pragma once\nclass Cancelled : public UserError {\n};\n",
    "src/data/sql/sqlite_connection.h": "#pragma once\nclass SqliteException : public std::runtime_error {\n};\n",
    check.ALLOWLIST: "# internal errors\nSqliteException # the repository translates it\n",
}

# name, file, text, what a finding must say
MUST_FAIL = [
    ("a runtime_error outside the list", "src/services/pdf/pdf_fonts.h",
     "class PdfError : public std::runtime_error {\n};\n", "PdfError derives from std::runtime_error"),
    ("a struct deriving without 'public'", "src/services/spellcheck/bridge.h",
     "struct NoHandler : std::exception {};\n", "NoHandler derives from std::exception"),
    ("a final class with its base on the next line", "src/services/pod/pod_models.h",
     "class PodException final\n    : public std::logic_error\n{\n};\n", "PodException derives from std::logic_error"),
    ("a QException", "src/services/pdf/pdf_interior.h",
     "class PdfBuildError : public QException {\n};\n", "PdfBuildError derives from QException"),
    ("a second base beside QObject", "src/widgets/player.h",
     "class Player : public QObject, public std::exception {\n};\n", "Player derives from std::exception"),
    ("a class in a source file", "src/services/sync/file_sync.cpp",
     "namespace {\nclass FileTransferError : public std::runtime_error {};\n}\n",
     "FileTransferError derives from std::runtime_error"),
    ("a second UserError root elsewhere", "src/widgets/user_error.h",
     "class UserError : public std::runtime_error {};\n", "UserError derives from std::runtime_error"),
    ("a list entry without a reason", check.ALLOWLIST, "SqliteException\n", "SqliteException has no reason"),
    ("a list entry for a class that is gone", check.ALLOWLIST,
     "SqliteException # translated\nOldError # once internal\n", "OldError derives from no standard exception"),
]

MUST_PASS = [
    ("a class under UserError", "src/services/pod/pod_models.h", "class PodException : public UserError {\n};\n"),
    ("a class under a UserError subclass", "src/data/archive.h",
     "class ArchiveFailed : public RepositoryException {};\n"),
    ("a commented-out class", "src/utils/old.h", "// class Old : public std::exception {};\n/* struct X : std::runtime_error {}; */\n"),
    ("a class in a string", "src/utils/text.cpp", 'const char* t = "class A : public std::exception {";\n'),
    ("a forward declaration and a use", "src/utils/uses.cpp",
     "class Foo;\nvoid f() { try {} catch (const std::exception& e) {} }\n"),
]


Probes = probes(check.violations, BASE, MUST_FAIL, MUST_PASS)


if __name__ == "__main__":
    unittest.main()
