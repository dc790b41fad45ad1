#!/usr/bin/env python3
"""tidbel32.exe end to end under Wine: an mbox that grows between polls is
read from its last message (the trace says where) and announced as a whole
read would; the same mbox rewritten (a message taken out, more added) is
read whole."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

check = tdbharness.check
PAD = "x" * 150  # the quick check reads only after a growth of more than 120 bytes


def later_stamp():
    """Mail is new when the file's stamp (2-second steps) is later than any
    seen before."""
    time.sleep(2.1)


def message(n, subject=None):
    return (f"From sender{n}@example.org Mon Jan  1 10:00:00 2024\n"
            f"From: Sender {n} <sender{n}@example.org>\n"
            f"Subject: {subject or f'Message {n}'}\n"
            f"\n"
            f"{PAD}\n\n")


def headers(lines):
    return [line for line in lines if line.startswith("header ")]


def test_grown_then_rewritten_mailbox():
    with tdbharness.Harness() as h:
        trace = h.listen()
        mbox = h.path("inbox.mbx")
        first = message(1) + message(2)
        with open(mbox, "w", newline="\n") as f:
            f.write(first)
        ini = h.write_ini("tidbell.ini", {
            "TidbellVersion": "4.2a", "MessageSource": "0", "MailFile": h.win_path(mbox),
            "PollInterval": "5", "WindowCaption": "Mail: %n", "SoundOption": "0",
            "WindowAction": "3", "BlinkIconOnPoll": "FALSE"})
        app = h.start("tidbel32.exe", h.win_path(ini))
        trace.wait_trace(r"poll end count=2 listed=2 new=1", timeout=60)
        check(not [l for l in trace.trace() if l.startswith("disk read")],
              f"the first read is whole: {trace.trace()}")

        # Grown: read from where the second message begins.
        later_stamp()
        mark = trace.mark()
        with open(mbox, "a", newline="\n") as f:
            f.write(message(3))
        trace.wait_trace(r"poll end count=3 listed=3 new=1", timeout=30, since=mark)
        lines = trace.trace(since=mark)
        reads = [l for l in lines if l.startswith("disk read")]
        check(reads == [f"disk read from {len(message(1))}"], f"the grown read: {lines}")
        check(headers(lines) == ["header 1 from=Sender 1 subject=Message 1",
                                 "header 2 from=Sender 2 subject=Message 2",
                                 "header 3 from=Sender 3 subject=Message 3"],
              f"headers after the growth: {lines}")
        check("sound beep" in lines, f"the growth is announced: {lines}")

        # Rewritten with the same start: read whole.
        later_stamp()
        mark = trace.mark()
        with open(mbox, "w", newline="\n") as f:
            f.write(message(1) + message(3, "Rewritten") + message(4) + message(5))
        trace.wait_trace(r"poll end count=4 listed=4 new=1", timeout=30, since=mark)
        lines = trace.trace(since=mark)
        check(not [l for l in lines if l.startswith("disk read")], f"read whole: {lines}")
        check(headers(lines) == ["header 1 from=Sender 1 subject=Message 1",
                                 "header 2 from=Sender 3 subject=Rewritten",
                                 "header 3 from=Sender 4 subject=Message 4",
                                 "header 4 from=Sender 5 subject=Message 5"],
              f"headers after the rewrite: {lines}")

        check(h.stop_notifiers() == 0, "killtd32 exit code 0")
        check(app.wait(60) == 0, "notifier exit code 0 after the stop command")


if __name__ == "__main__":
    sys.exit(tdbharness.main([test_grown_then_rewritten_mailbox]))
