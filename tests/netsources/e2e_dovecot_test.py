"""End to end: tidbel32.exe under Wine watching a POP3 and an IMAP4 mailbox
on a private Dovecot (own configuration, users and maildirs in a temp dir,
127.0.0.1). What goes over the wire is read from the notifier's trace
("net send" lines); what is left in the mailbox from Dovecot itself."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from dovecot_rig import DovecotRig, message  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402

PASSWORD = "secret"


def date(hour, day=5):
    return f"Tue, {day} Jan 1999 {hour:02d}:00:00 -0500"


def tag(n):
    return f"A{n:010d}"


class Run(netkit.Run):
    """One notifier on the rig's mailbox."""

    def __init__(self, h, dv, source, extra=None, password=PASSWORD):
        super().__init__(h, netkit.settings(source, dv.pop3_port, dv.imap_port, password, extra))


def no_secret(lines, secret=PASSWORD):
    check(not any(secret in line for line in lines), f"password never traced: {lines}")


def test_pop3_polls_and_new_mail_by_received_dates():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        for i in range(1, 4):
            dv.deliver("ann", message(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>",
                                      date=date(10 + i)))
        run = Run(h, dv, POP3)
        check("count=3 listed=3 new=1" in run.end, run.end)
        check(f"net connect 127.0.0.1:{dv.pop3_port}" in run.lines, run.lines)
        check(run.sent() == ["USER ann", "PASS ***", "STAT", "TOP 1 0", "TOP 2 0", "TOP 3 0",
                             "QUIT"], run.sent())
        check("header 3 from=Sender 3 subject=Message 3" in run.lines, run.lines)
        no_secret(run.lines)

        run.poll()
        check("count=3 listed=3 new=0" in run.end, f"nothing new the second time: {run.end}")

        # Two newer messages, the later one first in mailbox order: after the
        # poll that finds them, neither is new again.
        dv.deliver("ann", message("Later", date=date(20)))
        dv.deliver("ann", message("Earlier", date=date(18)))
        run.poll()
        check("count=5 listed=5 new=1" in run.end, run.end)
        run.poll()
        check("count=5 listed=5 new=0" in run.end,
              f"the latest date of the poll is remembered: {run.end}")
        run.stop()


def test_pop3_last_100_unread_only_and_delete_filter():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        for i in range(1, 151):
            status = "Status: RO\n" if i % 3 == 0 else "Status: O\n"
            dv.deliver("ann", message(f"Message {i}", date=date(1 + i % 20), extra=status))
        run = Run(h, dv, POP3)
        check("count=150 listed=100 " in run.end, run.end)
        tops = [s for s in run.sent() if s.startswith("TOP ")]
        check(tops == [f"TOP {i} 0" for i in range(51, 151)], f"the last 100 only: {tops[:3]}")
        run.stop()

        run = Run(h, dv, POP3, {"UnreadOnly": "TRUE"})
        tops = [s for s in run.sent() if s.startswith("TOP ")]
        check(len(tops) == 150, f"every message fetched: {len(tops)}")
        check("count=100 listed=100 " in run.end, f"read ones left out: {run.end}")
        run.stop()

    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("Hello", sender="Friend <friend@example.org>"))
        dv.deliver("ann", message("Spam offer", sender="Spammer <spam@example.com>"))
        dv.deliver("ann", message("Bye", sender="Friend <friend@example.org>"))
        log = h.path("deleted.log")
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 1 ^spam\n")
        run = Run(h, dv, POP3, {"UseFilters": "TRUE", "ConfirmDeletes": "FALSE",
                                "LogDeletes": "TRUE", "DeleteFile": h.win_path(log)})
        check("count=2 listed=2 " in run.end, run.end)
        check("DELE 2" in run.sent(), run.sent())
        check(dv.subjects("ann") == ["Hello", "Bye"], dv.subjects("ann"))
        with open(log, "rb") as f:
            text = f.read().decode("latin-1")
        check("Subject: Spam offer" in text, text)
        run.stop()


def test_imap_polls_kept_open_and_logout_at_exit():
    # Dovecot looks at an idling mailbox every second (the test's server
    # setting; it may also be told at once).
    with DovecotRig({"ann": PASSWORD}, "mailbox_idle_check_interval = 1 secs") as dv, \
            netkit.LoggingProxy(dv.imap_port) as proxy, tdbharness.Harness() as h:
        for i in range(1, 4):
            dv.deliver("ann", message(f"Message {i}", date=date(10 + i)))
        run = netkit.Run(h, netkit.settings(IMAP4, None, proxy.port, PASSWORD))
        check("count=3 listed=3 new=1" in run.end, run.end)
        fetch = " BODY.PEEK[HEADER.FIELDS (RECEIVED FROM SUBJECT SENDER)]"
        check(run.sent() == [f"{tag(0)} CAPABILITY", f"{tag(0)} LOGIN *** ***",
                             f'{tag(1)} EXAMINE "INBOX"'] +
              [f"{tag(1 + i)} FETCH {i}{fetch}" for i in range(1, 4)],
              f"no CLOSE: the mailbox stays selected: {run.sent()}")
        no_secret(run.lines)
        # Dovecot offers IDLE: the session waits in it between polls.
        run.trace.wait_trace(r"net idle$", timeout=30)
        check(f"net send {tag(5)} IDLE" in run.trace.trace(), "IDLE sent")

        # New mail during IDLE: announced by a poll of its own, which selects
        # again (tags going on) and fetches; no new connection.
        mark = run.trace.mark()
        dv.deliver("ann", message("Message 4", date=date(20)))
        run.trace.wait_trace(r"net idle wake$", timeout=30, since=mark)
        run.end = run._wait(mark)
        check("count=4 listed=4 new=1" in run.end, run.end)
        woken = run.trace.trace(since=mark)
        check(woken.index("net idle wake") < woken.index("net send DONE") <
              woken.index("poll begin"), f"wake, DONE, then the poll: {woken[:8]}")
        check(run.sent() == ["DONE", f'{tag(6)} EXAMINE "INBOX"'] +
              [f"{tag(6 + i)} FETCH {i}{fetch}" for i in range(1, 5)], run.sent())
        check(not any("net connect" in line for line in run.lines), "no new connection")

        # A poll with nothing new: out of IDLE, one NOOP, no FETCH, the same
        # result published again.
        run.trace.wait_trace(r"net idle$", timeout=30, since=mark)
        before = len(proxy.lines())
        mark = run.trace.mark()
        run.poll()
        check("count=4 listed=4 new=0" in run.end, run.end)
        check("header 4 from=ann@example.org subject=Message 4" in run.lines, run.lines)
        run.trace.wait_trace(r"net idle$", timeout=30, since=mark)
        asked = proxy.lines()[before:]
        check(asked == ["DONE", f"{tag(12)} NOOP", f"{tag(13)} IDLE"],
              f"what the server got for the poll: {asked}")

        # Exit while in IDLE: DONE, then LOGOUT; the notifier ends cleanly.
        run.stop()
        tail = proxy.lines()[-2:]
        check(tail == ["DONE", f"{tag(14)} LOGOUT"], f"IDLE left cleanly at exit: {tail}")
        check(len(proxy.connections) == 1, f"one connection throughout: {len(proxy.connections)}")


def test_imap_last_100_unread_only_and_delete_filter():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        for i in range(1, 251):
            dv.deliver("ann", message(f"Message {i}", date=date(1 + i % 20)), seen=i % 5 == 0)
        run = Run(h, dv, IMAP4, {"IMAPStayConnected": "FALSE"})
        check("count=250 listed=100 " in run.end, run.end)
        fetched = [s.split()[2] for s in run.sent() if " FETCH " in s]
        check(fetched == [str(i) for i in range(151, 251)], f"the last 100 only: {fetched[:3]}")
        check(run.sent()[-1].endswith(" LOGOUT"), run.sent()[-1:])
        run.stop()

        run = Run(h, dv, IMAP4, {"UnreadOnly": "TRUE", "IMAPStayConnected": "FALSE"})
        searches = [s.split(" ", 2)[2] for s in run.sent() if " SEARCH " in s]
        check(searches == [f"{a}:{min(a + 39, 250)} UNSEEN" for a in range(1, 251, 40)],
              searches)
        check("count=200 listed=100 " in run.end, f"the 200 unseen: {run.end}")
        check(dv.doveadm("search", "-u", "ann", "mailbox", "INBOX", "SEEN").count("\n") == 50,
              "fetching leaves the seen flags alone")
        run.stop()

    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("Hello"))
        dv.deliver("ann", message("Spam offer", sender="Spammer <spam@example.com>"))
        dv.deliver("ann", message("Bye"))
        log = h.path("deleted.log")
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 1 ^spam\n")
        run = Run(h, dv, IMAP4, {"UseFilters": "TRUE", "ConfirmDeletes": "FALSE",
                                 "LogDeletes": "TRUE", "DeleteFile": h.win_path(log),
                                 "IMAPStayConnected": "FALSE"})
        check("count=2 listed=2 " in run.end, run.end)
        verbs = [s.split()[1] for s in run.sent()]
        check(verbs == ["CAPABILITY", "LOGIN", "SELECT", "FETCH", "FETCH", "STORE", "FETCH",
                        "CLOSE", "LOGOUT"], verbs)
        check(dv.subjects("ann") == ["Hello", "Bye"], dv.subjects("ann"))
        with open(log, "rb") as f:
            check("Subject: Spam offer" in f.read().decode("latin-1"), "logged")
        run.stop()


def test_password_with_quote_backslash_and_space():
    tricky = 'pa"ss\\ word'
    with DovecotRig({"ann": tricky}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("Hello"))
        for source in (IMAP4, POP3):
            run = Run(h, dv, source, {"IMAPStayConnected": "FALSE"}, password=tricky)
            check("count=1 listed=1 " in run.end, f"source {source} logs in: {run.end}")
            no_secret(run.lines, tricky)
            run.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_pop3_polls_and_new_mail_by_received_dates,
        test_pop3_last_100_unread_only_and_delete_filter,
        test_imap_polls_kept_open_and_logout_at_exit,
        test_imap_last_100_unread_only_and_delete_filter,
        test_password_with_quote_backslash_and_space,
    ]))
