#!/usr/bin/env python3
"""Counts test cases in a ctest log (Testing/Temporary/LastTest.log): the
cases a GoogleTest program reports, and one case for a program that reports
none of its own (the end-to-end scripts). Prints "PASSED FAILED"."""
import re
import sys

passed = failed = 0
block = []


def close(lines):
    global passed, failed
    if not lines or not re.match(r"^\d+/\d+ Testing: ", lines[0]):
        return  # the log's preamble
    text = "\n".join(lines)
    ok = re.search(r"^Test Pass(ed\.| Reason:)", text, re.M) is not None
    p = re.findall(r"^\[  PASSED  \] (\d+) tests?\.", text, re.M)
    f = re.findall(r"^\[  FAILED  \] (\d+) tests?, listed below", text, re.M)
    if p or f:
        passed += sum(map(int, p))
        failed += sum(map(int, f))
        if not ok and not f:
            failed += 1  # crashed after its cases, or never finished
    elif ok:
        passed += 1
    else:
        failed += 1


try:
    log = open(sys.argv[1], errors="replace")
except OSError:
    print("0 0")
    sys.exit(0)
for line in log:
    line = line.rstrip("\n")
    if re.match(r"^\d+/\d+ Testing: ", line):
        close(block)
        block = []
    block.append(line)
close(block)
print(passed, failed)
