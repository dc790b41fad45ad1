"""End to end: tidbel32.exe under Wine watching a POP3 and an IMAP4 mailbox
on a private Dovecot (own configuration, users and maildirs in a temp dir,
127.0.0.1). What goes over the wire is read from the notifier's trace
("net send" lines); what is left in the mailbox from Dovecot itself."""
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from dovecot_rig import DovecotRig, message  # noqa: E402
from turnproxy import TurnProxy  # noqa: E402
from fake_server import sequence_set  # noqa: E402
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


class CountingProxy:
    """Passes one connection at a time to `port` on 127.0.0.1 and counts
    its round trips: the times the client wrote after the server had
    spoken."""

    def __init__(self, port):
        self.target = port
        self.round_trips = []  # per connection
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.port = self._listener.getsockname()[1]
        self._lock = threading.Lock()
        threading.Thread(target=self._serve, daemon=True).start()

    def close(self):
        self._listener.close()

    def _serve(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            self.round_trips.append(0)
            spoke = [False]
            done = threading.Event()

            def pump(src, dst, from_client):
                try:
                    while data := src.recv(65536):
                        with self._lock:
                            if from_client and spoke[0]:
                                self.round_trips[-1] += 1
                            spoke[0] = not from_client
                        dst.sendall(data)
                except OSError:
                    pass
                done.set()

            for args in ((client, server, True), (server, client, False)):
                threading.Thread(target=pump, args=args, daemon=True).start()
            done.wait()
            client.close()
            server.close()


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
        check(run.sent() == ["CAPA", "USER ann", "PASS ***", "STAT", "TOP 1 0", "TOP 2 0", "TOP 3 0",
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


def test_pop3_poll_in_four_round_trips():
    """Dovecot lists PIPELINING: after its greeting the poll of the last 100
    messages takes CAPA, USER with PASS, STAT, and the TOPs with QUIT."""
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        for i in range(1, 121):
            dv.deliver("ann", message(f"Message {i}", date=date(1 + i % 20)))
        proxy = CountingProxy(dv.pop3_port)
        try:
            run = netkit.Run(h, netkit.settings(POP3, proxy.port, None, PASSWORD))
            check("count=120 listed=100 " in run.end, run.end)
            check(run.sent()[:4] == ["CAPA", "USER ann", "PASS ***", "STAT"], run.sent()[:4])
            check(proxy.round_trips == [4], f"round trips after the greeting: {proxy.round_trips}")
            print(f"Dovecot, last 100 of 120 messages: {proxy.round_trips[0]} round trips "
                  "after the greeting")
            run.stop()
        finally:
            proxy.close()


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
        # The greeting lists the capabilities: no CAPABILITY command.
        check(run.sent() == [f"{tag(0)} LOGIN *** ***", f'{tag(1)} EXAMINE "INBOX"',
                             f"{tag(2)} FETCH 1:3{fetch}"],
              f"no CLOSE: the mailbox stays selected: {run.sent()}")
        no_secret(run.lines)
        # Dovecot offers IDLE: the session waits in it between polls.
        run.trace.wait_trace(r"net idle$", timeout=30)
        check(f"net send {tag(3)} IDLE" in run.trace.trace(), "IDLE sent")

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
        check(run.sent() == ["DONE", f'{tag(4)} EXAMINE "INBOX"', f"{tag(5)} FETCH 1:4{fetch}"],
              run.sent())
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
        check(asked == ["DONE", f"{tag(7)} NOOP", f"{tag(8)} IDLE"],
              f"what the server got for the poll: {asked}")

        # Exit while in IDLE: DONE, then LOGOUT; the notifier ends cleanly.
        run.stop()
        tail = proxy.lines()[-2:]
        check(tail == ["DONE", f"{tag(9)} LOGOUT"], f"IDLE left cleanly at exit: {tail}")
        check(len(proxy.connections) == 1, f"one connection throughout: {len(proxy.connections)}")


def test_imap_last_100_unread_only_and_delete_filter():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        for i in range(1, 251):
            dv.deliver("ann", message(f"Message {i}", date=date(1 + i % 20)), seen=i % 5 == 0)
        run = Run(h, dv, IMAP4, {"IMAPStayConnected": "FALSE"})
        check("count=250 listed=100 " in run.end, run.end)
        fetched = [s.split()[2] for s in run.sent() if " FETCH " in s]
        check(fetched == ["151:250"], f"the last 100 only: {fetched}")
        check(run.sent()[-1].endswith(" LOGOUT"), run.sent()[-1:])
        run.stop()

        run = Run(h, dv, IMAP4, {"UnreadOnly": "TRUE", "IMAPStayConnected": "FALSE"})
        searches = [s.split(" ", 2)[2] for s in run.sent() if " SEARCH " in s]
        check(searches == ["UNSEEN"], searches)
        # The last 100 of the 200 unseen (every fifth one is seen).
        unseen = [i for i in range(1, 251) if i % 5][-100:]
        fetched = [n for s in run.sent() if " FETCH " in s
                   for n in sequence_set(s.split()[2])]
        check(fetched == unseen, f"the last 100 unseen: {fetched[:5]}")
        check("count=200 listed=100 " in run.end, f"the 200 unseen: {run.end}")
        check("header 100 from=ann@example.org subject=Message 249" in run.lines, run.lines[-3:])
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
        check(verbs == ["LOGIN", "SELECT", "FETCH", "STORE", "CLOSE", "LOGOUT"], verbs)
        check(run.sent()[3].split()[2] == "2", run.sent()[3])
        check(dv.subjects("ann") == ["Hello", "Bye"], dv.subjects("ann"))
        with open(log, "rb") as f:
            check("Subject: Spam offer" in f.read().decode("latin-1"), "logged")
        run.stop()


def test_imap_round_trips_of_a_poll():
    """Counted at a proxy: each write of the notifier that follows an
    answer is one round trip, the greeting's included."""
    with DovecotRig({"ann": PASSWORD}) as dv, TurnProxy(dv.imap_port) as proxy, \
            tdbharness.Harness() as h:
        for i in range(1, 151):
            dv.deliver("ann", message(f"Message {i}", date=date(1 + i % 20)), seen=i % 3 == 0)
        values = netkit.settings(IMAP4, dv.pop3_port, proxy.port, PASSWORD,
                                 {"IMAPStayConnected": "FALSE"})
        run = netkit.Run(h, values)
        check("count=150 listed=100 " in run.end, run.end)
        run.poll()
        check("count=150 listed=100 new=0" in run.end, run.end)
        check(len(proxy.turns) == 2, proxy.turns)
        # LOGIN, EXAMINE, FETCH, LOGOUT: the greeting lists the capabilities.
        check(max(proxy.turns) <= 4, f"a plain poll, login included: {proxy.turns}")
        print(f"round trips, last 100 of 150: first poll {proxy.turns[0]}, "
              f"then {proxy.turns[1]}")
        run.stop()

        run = netkit.Run(h, {**values, "UnreadOnly": "TRUE"})
        check("count=100 listed=100 " in run.end, f"the 100 unseen: {run.end}")
        run.poll()
        check(proxy.turns[-1] <= 5, f"UnreadOnly adds the SEARCH: {proxy.turns}")
        print(f"round trips, UnreadOnly, 100 unseen of 150: {proxy.turns[-1]}")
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
        test_pop3_poll_in_four_round_trips,
        test_imap_polls_kept_open_and_logout_at_exit,
        test_imap_last_100_unread_only_and_delete_filter,
        test_imap_round_trips_of_a_poll,
        test_password_with_quote_backslash_and_space,
    ]))
