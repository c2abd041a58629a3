"""What the source checks in tools/ share: their allow-lists, and the
throwaway trees their probe tests run them on."""
import pathlib
import shutil
import tempfile
import unittest


def allowlist_entries(root, name):
    """(line number, words before "#", reason after it) of each entry of the
    allow-list `name` under `root`; blank and comment lines are skipped, and
    a missing list has no entries."""
    path = root / name
    if not path.exists():
        return
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        head, _, reason = line.partition("#")
        yield number, head.split(), reason.strip()


def report(problems, summary):
    """Prints each finding and, when there are any, their count with
    `summary` ("exception class finding(s)"); the exit code of a check."""
    for p in problems:
        print(p)
    if problems:
        print(f"{len(problems)} {summary}")
        return 1
    return 0


def probe_findings(violations, files):
    """`violations(root)` over a throwaway tree of `files` ({path: text})."""
    root = pathlib.Path(tempfile.mkdtemp())
    try:
        for name, text in files.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
        return violations(root)
    finally:
        shutil.rmtree(root)


def probes(violations, base, must_fail, must_pass):
    """The probe tests of one check: `base` passes; each must_fail case
    (name, path, text, expected) put into it gives a finding containing
    `expected`; each must_pass case (name, path, text) leaves it clean."""
    def findings(files):
        return probe_findings(violations, files)

    class Probes(unittest.TestCase):
        def test_base_tree_passes(self):
            self.assertEqual(findings(base), [])

        def test_refused(self):
            for name, path, text, expected in must_fail:
                with self.subTest(name):
                    found = findings({**base, path: text})
                    self.assertTrue(any(expected in line for line in found),
                                    f"{name}: expected a finding with {expected!r}, got {found}")

        def test_passes(self):
            for name, path, text in must_pass:
                with self.subTest(name):
                    self.assertEqual(findings({**base, path: text}), [], name)

    return Probes
