#!/usr/bin/env python3
"""Probes for tools/check_public_methods.py: throwaway trees with the one
class (or list entry) that must be refused, or a tree that must pass."""
import pathlib
import sys
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_public_methods as check  # noqa: E402
from check_support import probes  # noqa: E402


def methods(count, prefix="f"):
    return "".join(f"    void {prefix}{i}(int a, const std::vector<int>& b = {{}});\n" for i in range(count))


LIMIT = check.LIMIT
BASE = {
    "src/providers/hub.h": "#pragma once\nclass Hub : public QObject {\n    Q_OBJECT\npublic:\n" + methods(LIMIT + 5) + "};\n",
    "src/widgets/small.h": "class Small {\npublic:\n" + methods(LIMIT) + "};\n",
    check.ALLOWLIST: f"# waiting for their split\nHub {LIMIT + 5} # being split into controllers\n",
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
    ("an allowed class that grew", "src/providers/hub.h",
     "class Hub {\npublic:\n" + methods(LIMIT + 6) + "};\n", f"more than the {LIMIT + 5} listed"),
    ("a list entry without a reason", check.ALLOWLIST, f"Hub {LIMIT + 5}\n", "Hub has no reason"),
    ("a list entry without a count", check.ALLOWLIST, "Hub # splitting\n", "write \"ClassName count # reason\""),
    ("a list entry for a class within the limit", check.ALLOWLIST,
     f"Hub {LIMIT + 5} # split\nSmall {LIMIT} # once big\n", "Small has 60 public methods, within the limit"),
    ("a list count above the real one", check.ALLOWLIST, f"Hub {LIMIT + 9} # split\n", "lower its count"),
    ("more than three entries", check.ALLOWLIST,
     "".join(f"C{i} 99 # r\n" for i in range(check.MAX_ALLOWED + 1)), "at most 3 may wait"),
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
]


Probes = probes(check.violations, BASE, MUST_FAIL, MUST_PASS)


if __name__ == "__main__":
    unittest.main()
