"""End to end: tidbel32.exe under Wine against the scripted fake servers, for
what a real server rarely does: every refusal of the POP3 and IMAP4 failure
tables, no greeting, a refused connection, replies split at every byte, a
100,000-byte header, an EXPUNGE and a close in the middle of a poll, odd
capabilities, and Exit while a poll runs. One notifier serves many polls:
the fake server changes its behaviour between connections."""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from fake_server import FakeImap, FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402

CMD_EXIT = 7
TOP_MESSAGE = "POP3 server doesn't implement TOP\\nor error getting mail headers"


def headers(n, first=1):
    return [header_of(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>")
            for i in range(first, first + n)]


class Run(netkit.Run):
    def __init__(self, h, source, port, extra=None):
        super().__init__(h, netkit.settings(
            source, port, port,
            extra={"IMAPStayConnected": "FALSE", "InactivityTimeout": "3", **(extra or {})}))

    def fails(self):
        return self.traced("net fail ")


def expect(run, what, fails, end):
    check(run.fails() == fails, f"{what}: failures {run.fails()}")
    check(run.end.startswith(end), f"{what}: {run.end}")


def mid_poll_faults(run, srv, close_at, good):
    """The server closes at the command matching close_at, then sends a
    100,000-byte header, then never greets, then greets again."""
    srv.close_at = close_at
    run.poll()
    expect(run, "closed mid-poll", ["Connection closed by the server"], good)
    srv.close_at = None
    srv.headers = headers(1) + [header_of("Long", extra="X-Pad: " + "y" * 100000 + "\r\n")]
    run.poll()
    expect(run, "100,000-byte header", [], "poll end count=2 listed=2 ")
    check("header 2 from=ann@example.org subject=Long" in run.lines, run.lines[-4:])
    srv.silent = True
    run.poll(timeout=30)
    expect(run, "no greeting", ["Timeout on POP3/IMAP4 server"], "poll end count=2 ")
    srv.silent = False
    run.poll()
    expect(run, "afresh after the time-out", [], "poll end count=2 listed=2 ")


def test_pop3_refusals_and_faults():
    good = "poll end count=3 listed=3 "
    with FakePop3(headers(3)) as srv, tdbharness.Harness() as h:
        run = Run(h, POP3, srv.port)
        expect(run, "first poll", [], good)
        # Refused before STAT: dropped, nothing published, the list stays.
        for refuse, message in (("greeting", "No authorization from POP3 server"),
                                ("USER", "Invalid POP3 mailbox"),
                                ("PASS", "Invalid POP3 password or mailbox locked")):
            srv.refuse = refuse
            run.poll()
            expect(run, refuse, [message], good)
            check("net send QUIT" not in run.lines, f"{refuse}: no QUIT")
        srv.refuse = "STAT"
        run.poll()
        expect(run, "STAT", ["Error in POP3 STAT"], "poll end count=0 listed=0 ")
        check(run.sent()[-1] == "QUIT", f"STAT: QUIT follows {run.sent()}")
        srv.refuse = "TOP"
        run.poll()
        expect(run, "TOP", [TOP_MESSAGE], "poll end count=3 listed=0 ")

        srv.refuse = None
        srv.split = True
        run.poll()
        expect(run, "replies split at every byte", [], good)
        srv.split = False
        mid_poll_faults(run, srv, r"TOP 2", good)
        check(srv.deleted == [], f"nothing deleted: {srv.deleted}")
        run.stop()


def test_refused_connection_and_shown_messages():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]  # nothing listens here once closed
    with tdbharness.Harness() as h:
        run = Run(h, POP3, port)
        expect(run, "refused", ["WinSock error"], "poll end count=0 ")
        check(not any(line.startswith("error ") for line in run.lines),
              f"NetErrors off: no box {run.lines}")
        run.stop()
    with FakePop3(headers(2), refuse="USER") as srv, tdbharness.Harness() as h:
        trace = h.listen()
        ini = h.write_ini("TIDBELL.INI", netkit.settings(POP3, srv.port,
                                                         extra={"NetErrors": "TRUE"}))
        app = h.start("tidbel32.exe", h.win_path(ini))
        hwnd, controls = h.dialog("Tidbell", timeout=60)
        texts = [text for _, _, text in controls]
        check("Invalid POP3 mailbox" in texts, f"the message box shows it: {texts}")
        h.press("Tidbell", "OK")
        trace.wait_trace(r"poll end ", timeout=30)
        check(h.stop_notifiers() == 0, "stopped")
        check(app.wait(60) == 0, "exit code 0")
        trace.stop()


def test_host_names():
    with FakePop3(headers(2)) as srv, tdbharness.Harness() as h:
        run = Run(h, POP3, srv.port, {"MailHost": "localhost"})
        expect(run, "a name looked up", [], "poll end count=2 listed=2 ")
        check(f"net connect localhost:{srv.port}" in run.lines, run.lines)
        run.poll()
        expect(run, "the address kept", [], "poll end count=2 listed=2 ")
        check(srv.connections == 2, f"both polls connected: {srv.connections}")
        run.stop()
    with tdbharness.Harness() as h:
        run = Run(h, POP3, 110, {"MailHost": "no-such-host.invalid"})
        expect(run, "a name that does not resolve", ["Error getting host IP address"],
               "poll end count=0 ")
        run.stop()


def test_pop3_delete_refused_deletes_nothing_else():
    with FakePop3(headers(1) + [header_of("Spam offer")] + headers(1, 3), refuse="DELE") as srv, \
            tdbharness.Harness() as h:
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 1 ^spam\n")
        run = Run(h, POP3, srv.port, {"UseFilters": "TRUE", "ConfirmDeletes": "FALSE"})
        expect(run, "DELE refused", ["Error deleting POP3 message"], "poll end count=2 listed=1 ")
        check(run.sent()[-2:] == ["DELE 2", "QUIT"], run.sent())
        run.stop()


def test_imap_refusals_and_faults():
    good = "poll end count=3 listed=3 "
    with FakeImap(headers(3), refuse="CAPABILITY") as srv, tdbharness.Harness() as h:
        run = Run(h, IMAP4, srv.port)
        expect(run, "CAPABILITY", ["Error getting IMAP4 capability"], "poll end count=0 ")
        srv.refuse = None
        run.poll()
        expect(run, "asked again after it failed", [], good)
        check(run.sent()[0].endswith(" CAPABILITY"), run.sent()[:1])
        for refuse, message in (("banner", "Bad banner from IMAP4 server"),
                                ("LOGIN", "Invalid IMAP4 login or password")):
            srv.refuse = refuse
            run.poll()
            expect(run, refuse, [message], good)
        srv.refuse = "SELECT"
        run.poll()
        expect(run, "EXAMINE", ["Invalid IMAP4 mailbox"], "poll end count=0 listed=0 ")
        srv.refuse = "FETCH"
        run.poll()
        expect(run, "FETCH", ["Error getting IMAP4 headers"], "poll end count=3 listed=0 ")

        srv.refuse = None
        srv.split = True
        run.poll()
        expect(run, "replies split at every byte", [], good)
        srv.split = False
        srv.expunge_at = 2
        mark = run.trace.mark()
        run.poll()
        # The mailbox work is abandoned with the FETCH that saw it: the
        # numbers after the EXPUNGE mean other messages.
        expect(run, "EXPUNGE mid-poll", [], "poll end count=3 listed=0 ")
        check(run.sent()[-1].endswith(" LOGOUT"), run.sent()[-2:])
        # The next tick polls again by itself.
        srv.expunge_at = None
        run.trace.wait_trace(r"poll end count=3 listed=3 ", timeout=30,
                             since=mark + len(run.lines))
        mid_poll_faults(run, srv, r"\S+ FETCH ", good)
        check(srv.stored == [], f"nothing deleted: {srv.stored}")
        run.stop()


def test_kept_session_closed_or_silent_between_polls():
    with FakeImap(headers(2)) as srv, tdbharness.Harness() as h:
        srv.close_after = r"\S+ FETCH 1:2 "
        run = Run(h, IMAP4, srv.port, {"IMAPStayConnected": "TRUE"})
        expect(run, "first poll", [], "poll end count=2 listed=2 ")
        # The server ended the kept session after its last answer: the next poll
        # connects afresh (capabilities known: straight to LOGIN).
        srv.close_after = None
        run.poll()
        expect(run, "after the server closed", [], "poll end count=2 listed=2 ")
        check(any(line.startswith("net connect ") for line in run.lines), run.lines[:3])
        check(run.sent()[0].endswith(" LOGIN *** ***"), run.sent()[:1])
        # The kept session goes silent: the resumed poll ends by the
        # inactivity time-out instead of waiting for ever.
        srv.mute = True
        run.poll(timeout=30)
        expect(run, "silent kept session", ["Timeout on POP3/IMAP4 server"], "poll end count=2 ")
        check(not any(line.startswith("net connect ") for line in run.lines), "resumed")
        srv.mute = False
        run.poll()
        expect(run, "afresh after the time-out", [], "poll end count=2 listed=2 ")
        run.stop()


def test_delete_confirmation_pauses_the_count():
    with FakePop3(headers(1) + [header_of("Spam offer")]) as srv, tdbharness.Harness() as h:
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 1 ^spam\n")
        notifier = netkit.Notifier(h, netkit.settings(POP3, srv.port, extra={
            "InactivityTimeout": "2", "UseFilters": "TRUE", "ConfirmDeletes": "TRUE"}))
        h.dialog("Tidbell", timeout=60)
        time.sleep(5)  # well past InactivityTimeout while the question is open
        h.press("Tidbell", "Yes")
        _, end = notifier.trace.wait_trace(r"poll end ", timeout=30)
        check(end.startswith("poll end count=1 listed=1 "), end)
        check(srv.deleted == [2], f"the late Yes still deletes: {srv.deleted}")
        fails = [t for t in notifier.trace.trace() if t.startswith("net fail ")]
        check(fails == [], f"no time-out: {fails}")
        notifier.stop()


def test_imap_capabilities():
    for caps, form in (("imap4REV1 IDLE", " BODY.PEEK[HEADER.FIELDS (RECEIVED FROM SUBJECT SENDER)]"),
                       ("IMAP4 IDLE", " RFC822.HEADER.LINES (RECEIVED FROM SUBJECT SENDER)")):
        with FakeImap(headers(1), capability=caps) as srv, tdbharness.Harness() as h:
            run = Run(h, IMAP4, srv.port)
            fetches = [s for s in run.sent() if " FETCH " in s]
            check(len(fetches) == 1 and fetches[0].endswith(form), f"{caps}: {fetches}")
            check(run.end.startswith("poll end count=1 listed=1 "), run.end)
            run.stop()


def listed(run):
    return [line for line in run.lines if line.startswith("header ")]


def test_imap_one_fetch_answered_in_any_order():
    """One FETCH over the set, whatever the server makes of it: answers in
    reverse with an EXISTS among them, a LOGOUT never answered, an answer
    missing; the round trips at the server."""
    shown = [f"header {i} from=Sender {i} subject=Message {i}" for i in (1, 2, 3)]
    with FakeImap(headers(3)) as srv, tdbharness.Harness() as h:
        srv.fetch_order = "reverse"
        srv.exists_during_fetch = True
        run = Run(h, IMAP4, srv.port)
        expect(run, "answers in reverse, an EXISTS among them", [], "poll end count=3 listed=3 ")
        check(listed(run) == shown, listed(run))
        check([c.split()[1] for c in srv.commands[-1]] ==
              ["CAPABILITY", "LOGIN", "EXAMINE", "FETCH", "LOGOUT"], srv.commands[-1])
        check(srv.commands[-1][3].split()[2] == "1:3", srv.commands[-1][3])
        # CAPABILITY on the first poll only.
        check(srv.turns == [5], srv.turns)
        run.poll()
        check(srv.turns[-1] == 4, f"login included: {srv.turns}")

        srv.fetch_order = [2]
        srv.silent_logout = True
        run.poll()
        expect(run, "LOGOUT never answered", [], "poll end count=3 listed=3 ")
        check(listed(run) == shown, listed(run))
        check(run.sent()[-1].endswith(" LOGOUT"), run.sent()[-1:])

        srv.silent_logout = False
        srv.missing = {2}
        run.poll()
        expect(run, "no answer for message 2", [], "poll end count=3 listed=3 ")
        check(listed(run)[1] == "header 2 from=<no from> subject=<no subject>", listed(run))
        run.stop()

    # The capabilities in the greeting: no CAPABILITY, four round trips from
    # the first poll on; the older fetch form when IMAP4rev1 is not there.
    for caps, item in (("IMAP4rev1 IDLE", "BODY.PEEK[HEADER.FIELDS"),
                       ("IMAP4 IDLE", "RFC822.HEADER.LINES")):
        with FakeImap(headers(3)) as srv, tdbharness.Harness() as h:
            srv.greeting_caps = caps
            run = Run(h, IMAP4, srv.port)
            expect(run, f"greeting with {caps}", [], "poll end count=3 listed=3 ")
            check([c.split()[1] for c in srv.commands[-1]] ==
                  ["LOGIN", "EXAMINE", "FETCH", "LOGOUT"], srv.commands[-1])
            check(srv.commands[-1][2].split()[3].startswith(item), srv.commands[-1][2])
            check(srv.turns == [4], srv.turns)
            run.stop()


def test_imap_unread_only_search():
    """UnreadOnly: one SEARCH UNSEEN on an IMAP4rev1 server, ranges of 40 on
    an older one; then one FETCH of the unseen set."""
    for caps, searches, item in (
            ("IMAP4rev1", ["UNSEEN"], "BODY.PEEK[HEADER.FIELDS"),
            ("IMAP4", ["1:40 UNSEEN", "41:45 UNSEEN"], "RFC822.HEADER.LINES")):
        with FakeImap(headers(45), capability=caps, unseen={3, 4, 5, 44}) as srv, \
                tdbharness.Harness() as h:
            run = Run(h, IMAP4, srv.port, {"UnreadOnly": "TRUE"})
            expect(run, caps, [], "poll end count=4 listed=4 ")
            sent = run.sent()
            check([s.split(" ", 2)[2] for s in sent if " SEARCH " in s] == searches, sent)
            fetches = [s.split(" ", 3)[2:] for s in sent if " FETCH " in s]
            check(len(fetches) == 1 and fetches[0][0] == "3:5,44" and
                  fetches[0][1].startswith(item), fetches)
            check(listed(run)[-1] == "header 4 from=Sender 44 subject=Message 44", listed(run))
            run.stop()


def test_imap_search_store_close_refused():
    with FakeImap(headers(3), refuse="SEARCH") as srv, tdbharness.Harness() as h:
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 1 ^message 2\n")
        run = Run(h, IMAP4, srv.port, {"UnreadOnly": "TRUE", "UseFilters": "TRUE",
                                       "ConfirmDeletes": "FALSE"})
        expect(run, "SEARCH", ["Error building IMAP4 unread table"], "poll end count=0 listed=0 ")
        check([s.split()[1] for s in run.sent()][-2:] == ["CLOSE", "LOGOUT"], run.sent())
        # CLOSE refused; the new filtered message was marked before it.
        srv.refuse = "CLOSE"
        run.poll()
        expect(run, "CLOSE", ["Error closing IMAP4 mailbox"], "poll end count=2 listed=2 ")
        check(srv.stored == [2], f"only the filtered message marked: {srv.stored}")
        # STORE refused for a newer one; the old one is not marked again.
        srv.headers.append(header_of("Message 2 again", date="Wed, 6 Jan 1999 10:00:00 -0500"))
        srv.unseen.add(4)
        srv.refuse = "STORE"
        run.poll()
        expect(run, "STORE", ["Error deleting IMAP4 message"], "poll end count=2 listed=2 ")
        check(srv.stored == [2], f"nothing else marked: {srv.stored}")
        run.stop()


def test_exit_during_a_poll():
    for source, server in ((POP3, FakePop3), (IMAP4, FakeImap)):
        with server(headers(60), split=True) as srv, tdbharness.Harness() as h:
            values = netkit.settings(source, srv.port, srv.port,
                                     extra={"IMAPStayConnected": "TRUE"})
            del values["NetErrors"]  # left at its default
            notifier = netkit.Notifier(h, values)
            trace = notifier.trace
            trace.wait_trace(r"net send (TOP 3 |\S+ FETCH )", timeout=60)
            h.post(notifier.hwnd, 0x112, CMD_EXIT)
            check(notifier.app.wait(60) == 0, f"source {source}: ends after the poll with code 0")
            lines = trace.trace()
            ends = [line for line in lines if line.startswith("poll end ")]
            check(ends and ends[-1].startswith("poll end count=0 listed=0 "),
                  f"source {source}: the empty publication: {ends}")
            sent = [line for line in lines if line.startswith("net send ")]
            check(sent and (sent[-1].endswith("QUIT") or sent[-1].endswith("LOGOUT")),
                  f"source {source}: {sent[-2:]}")
            trace.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_pop3_refusals_and_faults,
        test_refused_connection_and_shown_messages,
        test_host_names,
        test_pop3_delete_refused_deletes_nothing_else,
        test_imap_refusals_and_faults,
        test_kept_session_closed_or_silent_between_polls,
        test_delete_confirmation_pauses_the_count,
        test_imap_capabilities,
        test_imap_one_fetch_answered_in_any_order,
        test_imap_unread_only_search,
        test_imap_search_store_close_refused,
        test_exit_during_a_poll,
    ]))
