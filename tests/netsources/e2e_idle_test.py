"""End to end: tidbel32.exe under Wine keeping an IMAP4 session open against
the scripted fake server: NOOP at the start of a poll on the selected
mailbox, IDLE between polls when offered (woken by EXISTS and EXPUNGE, left
for the timer's poll and for Exit), refused, or dropped by the server."""
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from fake_server import FakeImap, header_of  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4  # noqa: E402


def headers(n):
    return [header_of(f"Message {i}") for i in range(1, n + 1)]


def verbs(sent):
    """The commands' verbs ("DONE" has no tag)."""
    return [s if s == "DONE" else s.split()[1] for s in sent]


class Run(netkit.Run):
    def __init__(self, h, port):
        super().__init__(h, netkit.settings(IMAP4, None, port,
                                            extra={"IMAPStayConnected": "TRUE",
                                                   "InactivityTimeout": "5"}))

    def idle_again(self, since):
        self.trace.wait_trace(r"net idle$", timeout=30, since=since)


def test_idle_woken_left_and_dropped():
    with FakeImap(headers(2), capability="IMAP4rev1 IDLE") as srv, tdbharness.Harness() as h:
        mark = 0
        run = Run(h, srv.port)
        check(run.end.startswith("poll end count=2 listed=2 "), run.end)
        run.idle_again(mark)

        # EXISTS, then EXPUNGE during IDLE: each wakes a poll that reads
        # the mailbox again (no NOOP: the change is known).
        for change, count in (("* 3 EXISTS\r\n", 3), ("* 1 EXPUNGE\r\n", 2)):
            mark = run.trace.mark()
            srv.headers = headers(count)
            srv.pushes.append(change)
            run.trace.wait_trace(r"net idle wake$", timeout=30, since=mark)
            run.end = run._wait(mark)
            check(run.end.startswith(f"poll end count={count} listed={count} "),
                  f"{change!r}: {run.end}")
            check(verbs(run.sent()) == ["DONE", "EXAMINE", "FETCH"], run.sent())
            run.idle_again(mark)

        # The timer's poll in IDLE: DONE, NOOP, the last result again.
        mark = run.trace.mark()
        seen = len(srv.all_commands())
        run.poll()
        check(run.end.startswith("poll end count=2 listed=2 new=0"), run.end)
        check(verbs(run.sent()) == ["DONE", "NOOP"], run.sent())
        run.idle_again(mark)
        check(verbs(srv.all_commands()[seen:]) == ["DONE", "NOOP", "IDLE"],
              srv.all_commands()[seen:])

        # The server drops the connection in IDLE: the next poll connects
        # afresh and logs in again.
        srv.drop_in_idle = True
        for _ in range(100):
            if not srv.drop_in_idle:
                break
            time.sleep(0.1)
        check(not srv.drop_in_idle, "dropped")
        time.sleep(0.5)  # the close reaches the notifier between polls
        mark = run.trace.mark()
        run.poll()
        check(run.end.startswith("poll end count=2 listed=2 "), run.end)
        check(any(line.startswith("net connect ") for line in run.lines), run.lines[:3])
        check(verbs(run.sent()) == ["LOGIN", "EXAMINE", "FETCH"], run.sent())
        run.idle_again(mark)

        # Exit in IDLE: DONE, then LOGOUT, exit code 0.
        run.stop()
        last = srv.commands[-1][-2:]
        check(verbs(last) == ["DONE", "LOGOUT"], last)
        check(srv.connections == 2, srv.connections)


def test_noop_without_idle_or_refused():
    for idle_answer in (None, "NO"):
        what = "IDLE refused" if idle_answer else "no IDLE offered"
        caps = "IMAP4rev1 IDLE" if idle_answer else "IMAP4rev1"
        with FakeImap(headers(2), capability=caps) as srv, tdbharness.Harness() as h:
            srv.idle_answer = idle_answer
            run = Run(h, srv.port)
            check(run.end.startswith("poll end count=2 listed=2 "), f"{what}: {run.end}")
            # Nothing new: one NOOP, no FETCH; no IDLE after it.
            run.poll()
            check(run.end.startswith("poll end count=2 listed=2 new=0"), f"{what}: {run.end}")
            check(verbs(run.sent()) == ["NOOP"], f"{what}: {run.sent()}")
            # An EXISTS in NOOP's answer: the mailbox read again.
            srv.headers = headers(3)
            srv.noop_untagged = "* 3 EXISTS\r\n"
            run.poll()
            check(run.end.startswith("poll end count=3 listed=3 "), f"{what}: {run.end}")
            check(verbs(run.sent()) == ["NOOP", "EXAMINE", "FETCH"],
                  f"{what}: {run.sent()}")
            run.stop()
            sent = verbs(srv.all_commands())
            check(sent.count("IDLE") == (1 if idle_answer else 0), f"{what}: {sent}")
            check(not any("net idle" in line for line in run.trace.trace()), what)


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_idle_woken_left_and_dropped,
        test_noop_without_idle_or_refused,
    ]))
