#!/usr/bin/env python3
"""The committed icons and pictures are exactly what resources/make_art.py
draws, and the pictures' flood-fill areas are sound."""
import filecmp
import os
import subprocess
import sys
import tempfile

src = os.path.join(os.environ["TDB_SOURCE_DIR"], "resources")
failures = 0
with tempfile.TemporaryDirectory() as out:
    rc = subprocess.call([sys.executable, os.path.join(src, "make_art.py"), "--out", out])
    if rc != 0:
        print("FAIL: make_art.py reported problems")
        failures += 1
    for name in sorted(os.listdir(out)):
        if not filecmp.cmp(os.path.join(out, name), os.path.join(src, name), shallow=False):
            print(f"FAIL: resources/{name} differs from what make_art.py draws; rerun it")
            failures += 1
    # Every committed icon and picture is drawn, and nothing else.
    committed = {n for n in os.listdir(src) if n.endswith((".ico", ".bmp"))}
    if set(os.listdir(out)) != committed:
        print(f"FAIL: drawn {sorted(os.listdir(out))}, committed {sorted(committed)}")
        failures += 1
print(f"{failures} failure(s)")
sys.exit(1 if failures else 0)
