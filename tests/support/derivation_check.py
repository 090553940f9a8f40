"""What the checks of the code against its derivation (scripts/derive/)
share: the source tree, its scripts importable, the failures gathered and
the verdict.

A check imports it after putting tests/support on its path, and takes the
source tree as its one argument (default: this tree)."""
import os
import sys

SOURCE = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
sys.path.insert(0, os.path.join(SOURCE, "scripts", "derive"))
failures = []


def run(checks, verdict):
    """Runs the checks, which print what holds and add to failures what does
    not; prints every failure and exits with 1 if there are any, else prints
    the verdict."""
    for check in checks:
        check()
    if failures:
        print("\n".join("FAIL " + f for f in failures))
        sys.exit(1)
    print(verdict)
