#!/usr/bin/env python3
"""killtd32.exe end to end under Wine, against fake notifiers
(fake_notifier.exe) that log the system commands they receive."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402


def read_log(path):
    try:
        with open(path) as f:
            return [line.rstrip("\n") for line in f]
    except FileNotFoundError:
        return []


def start_fake(h, name, classes, delay=0, owned=False, hang=0):
    log = h.path(f"{name}.log")
    args = ["--log", h.win_path(log), "--delay", delay, "--hang", hang]
    for c in classes:
        args += ["--class", c]
    if owned:
        args.append("--owned")
    proc = h.start("fake_notifier.exe", *args)
    tdbharness.wait_until(lambda: "ready" in read_log(log) or not proc.alive(), 60,
                          f"fake notifier {name} to start")
    check(proc.alive(), f"fake notifier {name} started")
    return proc, log


def test_nothing_running():
    with tdbharness.Harness() as h:
        rc = h.stop_notifiers(timeout=60)
        check(rc == 0, f"no notifier: exit code {rc}, expected 0")


def test_closes_every_notifier_and_nothing_else():
    with tdbharness.Harness() as h:
        # Like the notifier: a hidden-owner "TidbellTop" window owning the
        # main window; this one closes only after a delay.
        slow, slow_log = start_fake(h, "slow", ["TidbellTop4101", "Tidbell4101"], delay=3000, owned=True)
        quick, quick_log = start_fake(h, "quick", ["tidbell4202"])
        # Classes that must be left alone.
        other, other_log = start_fake(h, "other", ["TidbellTop4303", "TidbellX5", "Tidbel6"])

        mains = {w.hwnd for w in h.windows("tidbel") if w.cls in ("Tidbell4101", "tidbell4202")}
        check(len(mains) == 2 and {w.hwnd for w in h.notifier_windows()} == mains,
              f"notifier windows {h.notifier_windows()}")
        check(h.wait_notifier() in mains, "wait_notifier finds a main window")

        started = time.monotonic()
        rc = h.stop_notifiers()
        elapsed = time.monotonic() - started
        check(rc == 0, f"exit code {rc}, expected 0")

        # Both main windows are gone the moment killtd32 has ended: it waited.
        left = [w.cls for w in h.windows("tidbel")]
        check("Tidbell4101" not in left, f"slow main window still there: {left}")
        check("tidbell4202" not in left, f"quick main window still there: {left}")
        check(elapsed >= 3.0, f"ended after {elapsed:.2f} s, before the slow window closed (3 s)")
        for c in ("TidbellTop4101", "TidbellTop4303", "TidbellX5", "Tidbel6"):
            check(c in left, f"{c} was closed: {left}")

        slow_lines, quick_lines, other_lines = read_log(slow_log), read_log(quick_log), read_log(other_log)
        check(slow_lines[1:] == ["Tidbell4101 syscommand 7", "Tidbell4101 destroyed"],
              f"slow notifier log: {slow_lines}")
        check(quick_lines[1:] == ["tidbell4202 syscommand 7", "tidbell4202 destroyed"],
              f"quick notifier log: {quick_lines}")
        check(other_lines == ["ready"], f"windows that are no notifier got commands: {other_lines}")
        # The owner window of the slow fake outlives its main window only in
        # this fake; it must never have been sent the command.
        check(not any("TidbellTop" in line for line in slow_lines), f"owner window got a command: {slow_lines}")
        check(quick.wait(30) == 0, "quick fake ended")
        check(h.notifier_windows() == [], f"notifier windows left: {h.notifier_windows()}")


def test_hung_notifier_does_not_keep_the_others_running():
    with tdbharness.Harness() as h:
        # A quick notifier on either side of the hung one, so one of them
        # comes after it whatever order the windows are listed in. The hung
        # one takes no message for 25 s, 10 s beyond the 15 s the utility
        # gives a window to take the command; the others must be gone before
        # it wakes.
        before, before_log = start_fake(h, "before", ["Tidbell6101"])
        hung, hung_log = start_fake(h, "hung", ["Tidbell6202"], hang=25000)
        after, after_log = start_fake(h, "after", ["Tidbell6303"])
        stopper = h.start("killtd32.exe")
        tdbharness.wait_until(lambda: not before.alive() and not after.alive(), 22,
                              "the answering notifiers to close while the hung one sleeps")
        check(hung.alive() and read_log(hung_log) == ["ready"],
              f"the hung notifier was still hung then: {read_log(hung_log)}")
        check(stopper.alive(), "killtd32 went on waiting for the hung notifier")
        # Once it takes messages again, the queued command closes it too.
        rc = stopper.wait(120)
        check(rc == 0, f"exit code {rc}, expected 0")
        check(h.notifier_windows() == [], f"notifier windows left: {h.notifier_windows()}")
        for name, log, cls in (("before", before_log, "Tidbell6101"), ("hung", hung_log, "Tidbell6202"),
                               ("after", after_log, "Tidbell6303")):
            check(read_log(log)[1:] == [f"{cls} syscommand 7", f"{cls} destroyed"],
                  f"{name} notifier log: {read_log(log)}")
        check(hung.wait(30) == 0, "hung fake ended")


CASES = (test_nothing_running, test_closes_every_notifier_and_nothing_else,
         test_hung_notifier_does_not_keep_the_others_running)


if __name__ == "__main__":
    sys.exit(tdbharness.main(CASES))
