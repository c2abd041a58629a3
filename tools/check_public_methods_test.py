#!/usr/bin/env python3
"""Probes for tools/check_public_methods.py: throwaway trees with the one
class (or list entry) that must be refused, or a tree that must pass."""
import collections
import json
import pathlib
import shutil
import subprocess
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_public_methods as check  # noqa: E402
from check_support import probes  # noqa: E402


def methods(count, prefix="f"):
    return "".join(f"    void {prefix}{i}(int a, const std::vector<int>& b = {{}});\n" for i in range(count))


LIMIT = check.LIMIT
ALLOWED = {"Texts": f"{LIMIT + 2} # one accessor per text", "A": "70 # a", "B": "70 # b"}
TODO = {"Hub": f"{LIMIT + 5} # being split into controllers", "Store": f"{LIMIT + 3} # splits by area"}


def listing(allowed=None, todo=None):
    """The allow-list text: three allowed classes, then those still to split."""
    def lines(entries):
        return "".join(f"{name} {entry}\n" for name, entry in entries.items())
    return (f"# allowed\n{lines(ALLOWED if allowed is None else allowed)}\n# work to do\n"
            f"{check.TODO_SECTION}\n{lines(TODO if todo is None else todo)}")


# Three allowed classes beside more than three still to split is a passing tree.
BASE = {
    "src/providers/hub.h": "#pragma once\nclass Hub : public QObject {\n    Q_OBJECT\npublic:\n" + methods(LIMIT + 5) + "};\n",
    "src/widgets/small.h": "class Small {\npublic:\n" + methods(LIMIT) + "};\n",
    "src/screens/texts.h": "struct Texts {\n" + methods(LIMIT + 2, "t") + "};\n",
    "src/data/store.h": "class Store {\npublic:\n" + methods(LIMIT + 3) + "};\n",
    "src/a.h": "struct A {\n" + methods(70) + "};\n",
    "src/b.h": "struct B {\n" + methods(70) + "};\n",
    check.ALLOWLIST: listing(),
}

# name, file, text, what a finding must say
MUST_FAIL = [
    ("a class one over the limit", "src/widgets/big.h",
     "class Big {\npublic:\n" + methods(LIMIT + 1) + "};\n", f"Big has {LIMIT + 1} public methods"),
    ("a struct, public by default", "src/models/rec.h",
     "struct Rec {\n" + methods(LIMIT + 1) + "};\n", f"Rec has {LIMIT + 1} public methods"),
    ("signals and public slots count", "src/widgets/noisy.h",
     "class Noisy : public QObject {\n    Q_OBJECT\npublic:\n" + methods(40) + "signals:\n" + methods(11, "s")
     + "public slots:\n" + methods(10, "p") + "};\n", "Noisy has 61 public methods"),
    ("inline bodies and a final class", "src/widgets/inline.h",
     "class Inline final : public Base {\npublic:\n"
     + "".join(f"    int g{i}() const {{ return {i}; }}\n" for i in range(LIMIT + 1)) + "};\n",
     f"Inline has {LIMIT + 1} public methods"),
    ("a nested class over the limit, on its own", "src/widgets/outer.h",
     "class Outer {\npublic:\n    class Inner {\n    public:\n" + methods(LIMIT + 1, "i") + "    };\n"
     + methods(10) + "};\n", f"Outer::Inner has {LIMIT + 1} public methods"),
    ("a class over the limit in a source file", "src/screens/view.cpp",
     "namespace {\nstruct Local {\n" + methods(LIMIT + 1) + "};\n}\n", f"Local has {LIMIT + 1} public methods"),
    ("a nested class defined out of line", "src/screens/view.cpp",
     "class View::Part : public QWidget {\npublic:\n" + methods(LIMIT + 1) + "};\n",
     f"View::Part has {LIMIT + 1} public methods"),
    ("a listed class that grew", "src/providers/hub.h",
     "class Hub {\npublic:\n" + methods(LIMIT + 6) + "};\n", f"more than the {LIMIT + 5} listed"),
    ("an allowed class that grew", "src/a.h", "struct A {\n" + methods(71) + "};\n", "more than the 70 listed"),
    ("a list entry without a reason", check.ALLOWLIST,
     listing(todo={**TODO, "Hub": f"{LIMIT + 5}"}), "Hub has no reason"),
    ("a list entry without a count", check.ALLOWLIST,
     listing(todo={**TODO, "Hub": "# splitting"}), "write \"ClassName count # reason\""),
    ("an allowed class within the limit", check.ALLOWLIST,
     listing(allowed={"Texts": f"{LIMIT + 2} # t", "A": "70 # a", "Small": f"{LIMIT} # once big"},
             todo={**TODO, "B": "70 # b"}), "Small has 60 public methods, within the limit"),
    ("a class still to split that is now within the limit", check.ALLOWLIST,
     listing(todo={**TODO, "Small": f"{LIMIT} # was split"}), "Small has 60 public methods, within the limit"),
    ("a class still to split that is gone", check.ALLOWLIST,
     listing(todo={**TODO, "Gone": "80 # removed"}), "Gone has 0 public methods, within the limit (or is gone)"),
    ("a class over the limit named in neither part", check.ALLOWLIST,
     listing(todo={"Hub": TODO["Hub"]}), f"Store has {LIMIT + 3} public methods (at most {LIMIT})"),
    ("a list count above the real one", check.ALLOWLIST,
     listing(todo={**TODO, "Hub": f"{LIMIT + 9} # split"}), "lower its count"),
    ("a class listed in both parts", check.ALLOWLIST,
     listing(todo={**TODO, "A": "70 # a"}), "A is listed twice"),
    ("four allowed classes", check.ALLOWLIST,
     listing(allowed={**ALLOWED, "Hub": TODO["Hub"]}, todo={"Store": TODO["Store"]}),
     "4 allowed classes; at most 3 may stay over the limit"),
    ("no part for the classes still to split", check.ALLOWLIST,
     "".join(f"{n} {e}\n" for n, e in {**ALLOWED, **TODO}.items()), "5 allowed classes"),
]

MUST_PASS = [
    ("private and protected methods", "src/widgets/shy.h",
     "class Shy {\npublic:\n    Shy();\nprotected:\n" + methods(40) + "private:\n" + methods(40, "p") + "};\n"),
    ("a nested class's own methods", "src/widgets/outer.h",
     "class Outer {\npublic:\n    struct Inner {\n" + methods(40, "i") + "    };\n" + methods(40) + "};\n"),
    ("fields, callbacks and macros", "src/widgets/fields.h",
     "class Fields {\n    Q_OBJECT\n    Q_PROPERTY(int a READ a)\npublic:\n"
     + "".join(f"    std::function<void(int)> cb{i};\n    int v{i} = f({i});\n    QString s{i}{{}};\n"
               for i in range(LIMIT))
     + "    using Fn = std::function<void()>;\n    Fields(const Fields&) = delete;\n};\n"),
    ("commented-out methods", "src/widgets/old.h",
     "class Old {\npublic:\n" + "".join(f"    // void o{i}();\n" for i in range(LIMIT + 1)) + "};\n"),
    ("private slots, protected methods and Q_OBJECT", "src/widgets/slots.h",
     "class Slots : public QObject {\n    Q_OBJECT\npublic:\n" + methods(30) + "private slots:\n"
     + methods(40, "p") + "protected:\n" + methods(40, "q") + "};\n"),
    ("an enum class with a base", "src/models/kind.h",
     "enum class Kind : int {\n" + "".join(f"    K{i},\n" for i in range(LIMIT + 1)) + "};\n"),
]


Probes = probes(check.violations, BASE, MUST_FAIL, MUST_PASS)


class AgreesWithCtags(unittest.TestCase):
    """The counts on the real tree match Universal Ctags' reading of it, so
    the reader without a compiler is no weaker than ctags. Ctags names some
    destructors and not others, and names deleted members, which the check
    does not count; both sides leave them out here."""

    @unittest.skipUnless(shutil.which("ctags"), "Universal Ctags is not installed")
    def test_counts_of_large_classes_match(self):
        root = HERE.parent
        files = [p.relative_to(root).as_posix() for p in check.sources(root, ["src"]) if p.suffix == ".h"]
        out = subprocess.run(["ctags", "--c++-kinds=+p", "--fields=+aKsZ", "--language-force=C++",
                              "--output-format=json", "-f", "-", *files], cwd=root, capture_output=True,
                             text=True, check=True).stdout
        tagged = collections.Counter()  # by the scope ctags names, namespaces included
        for line in out.splitlines():
            tag = json.loads(line)
            if (tag.get("kind") in ("prototype", "function") and tag.get("access") == "public"
                    and tag.get("scopeKind") in ("class", "struct") and not tag["name"].startswith("~")
                    and "= delete" not in tag.get("pattern", "")):
                tagged[tag["scope"]] += 1
        ours = {}
        for name, path, line, count in check.classes(root, ["src"]):
            if path.endswith(".h"):
                has_destructor = f"~{name.split('::')[-1]}(" in (root / path).read_text(encoding="utf-8")
                ours[name] = max(ours.get(name, 0), count - has_destructor)
        differ = {}
        for name, count in ours.items():
            theirs = max((c for scope, c in tagged.items() if scope == name or scope.endswith("::" + name)),
                         default=0)
            if count > check.LIMIT // 2 and count != theirs:
                differ[name] = (count, theirs)
        self.assertEqual(differ, {}, "(ours, ctags) without destructors for the classes that differ")


if __name__ == "__main__":
    unittest.main()
