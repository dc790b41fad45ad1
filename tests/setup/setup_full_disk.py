#!/usr/bin/env python3
"""Runs the full-disk cases of setup_dialog_test on a 64 KB tmpfs of their
own, mounted for the run and unmounted after it. Mounting needs root (CI
runs as root); where it is impossible the test is skipped with the reason."""
import os
import subprocess
import sys
import tempfile
import time

SKIPPED = 77  # the test's SKIP_RETURN_CODE


def main():
    exe = sys.argv[1]
    mount_point = tempfile.mkdtemp(prefix="tidbell-small-disk.")
    try:
        mounted = subprocess.run(
            ["mount", "-t", "tmpfs", "-o", "size=64k", "tidbell-small-disk", mount_point],
            stdin=subprocess.DEVNULL, capture_output=True, text=True)
        if mounted.returncode != 0:
            print("skipped: cannot mount a 64 KB tmpfs here: "
                  + (mounted.stderr.strip() or f"mount exited {mounted.returncode}"))
            return SKIPPED
        try:
            env = dict(os.environ, GTEST_FILTER="SetupFullDisk.*",
                       TDB_SMALL_DISK="Z:" + mount_point.replace("/", "\\"))
            ran = subprocess.run(["wine", exe], env=env, stdin=subprocess.DEVNULL, timeout=300)
            return ran.returncode
        finally:
            # The wineserver may still hold the folder for a moment.
            for _ in range(50):
                if subprocess.run(["umount", mount_point], capture_output=True).returncode == 0:
                    break
                time.sleep(0.1)
            else:
                subprocess.run(["umount", "-l", mount_point], capture_output=True)
    finally:
        os.rmdir(mount_point)


if __name__ == "__main__":
    sys.exit(main())
