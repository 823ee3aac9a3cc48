#!/usr/bin/env python3
"""Fails when a test that must run did not: usage required_tests.py BUILD_DIR CTEST_LOG LABELS [--present]

LABELS: space-separated CTest labels (e.g. "render window jni integration"). Every test carrying
one of them that CTEST_LOG lists as skipped or not run is named, and the exit status is 1.
With --present, each label must also be carried by at least one test of BUILD_DIR (a label
with none means a part of the suite was left out of the build: no JDK, no ClickHouse client
library, ...).
"""
import json
import re
import subprocess
import sys


def main():
    args = [a for a in sys.argv[1:] if a != "--present"]
    if len(args) != 3:
        sys.exit(__doc__)
    build, log, labels = args[0], args[1], set(args[2].split())
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True,
                           capture_output=True, text=True).stdout
    labelled = {}
    for test in json.loads(shown).get("tests", []):
        for prop in test.get("properties", []):
            if prop.get("name") == "LABELS":
                labelled[test["name"]] = set(prop.get("value", [])) & labels
    problems = []
    not_run = re.compile(r"^\s*\d+ - (\S+) \((Skipped|Not Run|Disabled)\)")
    for line in open(log, encoding="utf-8", errors="replace"):
        m = not_run.match(line)
        if m and labelled.get(m[1]):
            problems.append(f"{m[1]} ({', '.join(sorted(labelled[m[1]]))}) did not run: {m[2].lower()}")
    if "--present" in sys.argv:
        for label in sorted(labels):
            if not any(label in found for found in labelled.values()):
                problems.append(f"no test carries the label {label}")
    for p in problems:
        print(p)
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
