"""End to end: tidbel32.exe under Wine against fake servers that behave as a
hostile or careless one might: a reply that arrives while an error box is
open, a 10 MB header written in one piece, a server that trickles its bytes,
bytes that are no TLS after an accepted STARTTLS, and a login, host or
mailbox that cannot be used after a Setup (nothing may reach the server)."""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from fake_server import FakeImap, FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402

WM_SYSCOMMAND, CMD_SETUP = 0x112, 2
TIMEOUT = "Timeout on POP3/IMAP4 server"
UNUSABLE = "Login, mail host or mailbox name cannot be used (check it in Setup)"


def headers(n):
    return [header_of(f"Message {i}") for i in range(1, n + 1)]


class Run(netkit.Run):
    def __init__(self, h, source, port, extra=None, env=None, exe="tidbel32.exe"):
        self.values = netkit.settings(source, port, port, extra={
            "IMAPStayConnected": "FALSE", **(extra or {})})
        super().__init__(h, self.values, env, exe)

    def fails(self):
        return self.traced("net fail ")

    def errors(self):
        return self.traced("error ")


def boxes_until_end(h, run, mark, timeout=60):
    """Presses OK on every box until the poll has ended; the poll's lines."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        lines = run.trace.trace(since=mark)
        ends = [line for line in lines if line.startswith("poll end ")]
        if ends:
            run.end = ends[0]
            run.lines = lines[:lines.index(ends[0]) + 1]
            return
        try:
            h.press("Tidbell", "OK", timeout=1)
        except TimeoutError:
            pass
    raise TimeoutError(f"no poll end: {run.trace.trace(since=mark)}")


def test_a_reply_that_arrives_while_the_error_box_is_open():
    """The server answers QUIT / LOGOUT at once, while the client's error
    box is open well past InactivityTimeout: the reply is read once the box
    is closed and publishes the result the refusal gives; no time-out."""
    cases = [
        (POP3, FakePop3, "STAT", "Error in POP3 STAT", "poll end count=0 listed=0 "),
        (IMAP4, FakeImap, "FETCH", "Error getting IMAP4 headers", "poll end count=3 listed=0 "),
    ]
    for source, server, refuse, message, end in cases:
        with server(headers(3)) as srv, tdbharness.Harness() as h:
            run = Run(h, source, srv.port, {"NetErrors": "TRUE", "InactivityTimeout": "2"})
            check(run.end.startswith("poll end count=3 listed=3 "), f"{refuse}: {run.end}")
            srv.refuse = refuse
            mark = run.trace.mark()
            h.post(run.hwnd, WM_SYSCOMMAND, netkit.CMD_POLL_NOW)
            _, controls = h.dialog("Tidbell", timeout=30)
            check(message in [text for _, _, text in controls], f"{refuse}: {controls}")
            time.sleep(5)  # the reply waits meanwhile
            boxes_until_end(h, run, mark)
            check(run.errors() == [message], f"{refuse}: one box only: {run.errors()}")
            check(run.fails() == [message], f"{refuse}: {run.fails()}")
            check(run.end.startswith(end), f"{refuse}: {run.end}")
            run.stop()


def test_a_ten_megabyte_header_written_in_one_piece():
    pad = "X-Pad: " + "y" * (10 * 1024 * 1024) + "\r\n"
    with FakePop3(headers(1) + [header_of("Long", extra=pad)]) as srv, tdbharness.Harness() as h:
        Run.wait = 120
        run = Run(h, POP3, srv.port, {"InactivityTimeout": "10"})
        for what in ("first poll", "second poll"):
            check(run.fails() == [], f"{what}: {run.fails()}")
            check(run.end.startswith("poll end count=2 listed=2 "), f"{what}: {run.end}")
            check("header 2 from=ann@example.org subject=Long" in run.lines, run.lines[-4:])
            if what == "first poll":
                run.poll()
        run.stop()
    Run.wait = netkit.Run.wait


def test_a_trickling_server_meets_the_overall_limit():
    """A byte every 0.4 s never lets one second of inactivity pass; the poll
    still ends after ten times InactivityTimeout with the time-out, and the
    next poll of a well-behaved server goes through."""
    for source, server in ((POP3, FakePop3), (IMAP4, FakeImap)):
        with server(headers(3)) as srv, tdbharness.Harness() as h:
            srv.trickle = 0.4
            run = Run(h, source, srv.port, {"InactivityTimeout": "1"})
            check(run.fails() == [TIMEOUT], f"source {source}: {run.fails()}")
            check(run.end.startswith("poll end count=0 "), f"source {source}: {run.end}")
            srv.trickle = None
            run.poll()
            check(run.end.startswith("poll end count=3 listed=3 "), f"source {source}: {run.end}")
            run.stop()


def test_bytes_that_are_no_tls_after_starttls():
    for source, server, key in ((POP3, FakePop3, "POP3Security"),
                                (IMAP4, FakeImap, "IMAP4Security")):
        for garbage in (b"+OK welcome\r\n", b"\x16\x03\x03\x00\x00", b"\x17\x01"):
            what = f"source {source} {garbage!r}"
            with server(headers(1)) as srv, tdbharness.Harness() as h:
                srv.after_starttls = garbage
                run = Run(h, source, srv.port, {key: "1", "InactivityTimeout": "5"})
                check(run.fails() == ["TLS handshake failed"], f"{what}: {run.fails()}")
                check(run.sent() == [] and not getattr(srv, "logins", []),
                      f"{what}: nothing of the login sent: {run.sent()}")
                check(all(not c.startswith(("USER", "PASS")) for c in srv.all_commands()),
                      f"{what}: {srv.all_commands()}")
                run.stop()


class SetupRun(Run):
    """A notifier run from a folder of its own beside the setup double
    (tests/standins/tdbstp32), so that Setup saves a prepared configuration."""

    def __init__(self, h, source, port, env=None):
        app = h.path("app")
        self.data = h.path("data")
        os.makedirs(app)
        os.makedirs(self.data)
        for name, copy in (("tidbel32.exe", "tidbel32.exe"), ("tdbrex32.dll", "tdbrex32.dll"),
                           ("standins/tdbstp32.dll", "TDBSTP32.DLL")):
            shutil.copy(os.path.join(h.bin, name), os.path.join(app, copy))
        env = {"TDB_STANDIN_DIR": h.win_path(self.data), **(env or {})}
        super().__init__(h, source, port, env=env, exe=os.path.join(app, "tidbel32.exe"))

    def setup(self, changes, box):
        """Setup saves `changes`; `box`: the text of the box the load
        afterwards shows for the value that fails (closed), or None."""
        self.values.update(changes)
        with open(os.path.join(self.data, "setup.ini"), "w", newline="\r\n") as f:
            f.write("[Tidbell]\n" + "".join(f"{k}={v}\n" for k, v in self.values.items()))
        mark = self.trace.mark()
        self.h.post(self.hwnd, WM_SYSCOMMAND, CMD_SETUP)
        log = os.path.join(self.data, "calls.log")
        tdbharness.wait_until(lambda: os.path.exists(log) and "doSetup " in open(log).read(),
                              30, "the Setup call")
        if box:
            self.h.press("Tidbell", "OK", timeout=30)
            self.trace.wait_trace("error " + re.escape(box), timeout=10, since=mark)


def test_an_unusable_login_host_or_mailbox_sends_nothing():
    """A value whose expansion fails or is cut after a Setup: the poll ends
    with the message, the server sees no connection, the password never
    leaves; before, the old login (or none) went out with the password."""
    env = {"TDBLONGBOX": "b" * 200, "TDBLONGUSER": "u" * 300}
    too_long = "Expanded text too long"
    cases = [
        (POP3, FakePop3, {"Login": "u" * 300}, too_long),
        (IMAP4, FakeImap, {"Login": "u" * 300}, too_long),
        (IMAP4, FakeImap, {"Login": "$TDBLONGUSER$"}, too_long),
        (IMAP4, FakeImap, {"IMAPMailBox": "$TDBLONGBOX$"}, None),  # cut to 126
        (POP3, FakePop3, {"MailHost": "$TDBNOSUCHHOST$"}, "Invalid environment variable:"),
    ]
    for source, server, changes, box in cases:
        what = f"source {source} {list(changes)[0]}={list(changes.values())[0][:14]}"
        with server(headers(2)) as srv, tdbharness.Harness() as h:
            run = SetupRun(h, source, srv.port, env=env)
            check(run.end.startswith("poll end count=2 listed=2 "), f"{what}: {run.end}")
            run.setup(changes, box)
            connections = srv.connections
            run.poll()
            check(run.fails() == [UNUSABLE], f"{what}: {run.fails()}")
            check(run.sent() == [] and srv.connections == connections,
                  f"{what}: nothing sent: {run.sent()}, {srv.connections} connections")
            check("secret" not in "\n".join(run.trace.trace()), f"{what}: no password traced")
            run.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_a_reply_that_arrives_while_the_error_box_is_open,
        test_a_ten_megabyte_header_written_in_one_piece,
        test_a_trickling_server_meets_the_overall_limit,
        test_bytes_that_are_no_tls_after_starttls,
        test_an_unusable_login_host_or_mailbox_sends_nothing,
    ]))
