"""End to end: what the network sources do around the socket library and
the Setup command. tidbel32.exe runs from a folder of its own beside the
stand-in WSOCK32.DLL (tests/standins/wsock32: the system's sockets, with a
log of the library's starts and clean-ups, host look-ups and sockets) and
the setup double (tests/standins/tdbstp32: saves a prepared configuration
or cancels), against the scripted fake servers. Both stand-ins log to the
same calls.log, so the log shows what happened before the Setup call and
what after it."""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from dovecot_rig import stored_password  # noqa: E402
from fake_server import FakeImap, FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402

CMD_SETUP = 2


def headers(n):
    return [header_of(f"Message {i}") for i in range(1, n + 1)]


class Run(netkit.Run):
    """One notifier polling `port` of 127.0.0.1 (or of `MailHost` in extra),
    run from a folder of its own beside the two stand-ins; every poll must
    go through."""

    def __init__(self, h, source, port, extra=None):
        app = h.path("app")
        self.data = h.path("data")
        os.makedirs(app)
        os.makedirs(self.data)
        for name, copy in (("tidbel32.exe", "tidbel32.exe"), ("tdbrex32.dll", "tdbrex32.dll"),
                           ("standins/wsock32/wsock32.dll", "WSOCK32.DLL"),
                           ("standins/tdbstp32.dll", "TDBSTP32.DLL")):
            shutil.copy(os.path.join(h.bin, name), os.path.join(app, copy))
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        env = {"WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "wsock32=n",
               "TDB_STANDIN_DIR": h.win_path(self.data)}
        self.values = netkit.settings(source, port, port,
                                      extra={"IMAPStayConnected": "FALSE", **(extra or {})})
        super().__init__(h, self.values, env, os.path.join(app, "tidbel32.exe"))

    def _wait(self, mark, *timeout):
        line = super()._wait(mark, *timeout)
        failed = self.traced("net fail ")
        check(not failed, f"the poll went through: {failed}")
        return line

    def calls(self, since=0):
        try:
            with open(os.path.join(self.data, "calls.log"), encoding="latin-1") as f:
                return [line.rstrip("\n") for line in f][since:]
        except FileNotFoundError:
            return []

    def setup(self, changes):
        """The Setup command: saves the configuration with `changes`, or is
        cancelled when `changes` is None. Returns (calls-log mark, trace
        mark) from before it, once the Setup call is over."""
        saved = os.path.join(self.data, "setup.ini")
        if changes is None:
            if os.path.exists(saved):
                os.remove(saved)
        else:
            self.values.update(changes)
            with open(saved, "w", newline="\r\n") as f:
                f.write("[Tidbell]\n" + "".join(f"{k}={v}\n" for k, v in self.values.items()))
        cmark, tmark = len(self.calls()), self.trace.mark()
        self.h.syscommand(self.hwnd, CMD_SETUP)
        # The command is sent: Setup and what follows it are over by now.
        tdbharness.wait_until(lambda: any(c.startswith("doSetup ") for c in self.calls(cmark)),
                              30, "the Setup call")
        return cmark, tmark


def library_steps(calls):
    """The socket library's part of the log as letters: S a start, C a
    clean-up, k a socket made, x one closed, L a host look-up, D the Setup
    call. A failed call or a socket made while the library is not started
    shows as "!"."""
    out = ""
    for c in calls:
        m = re.match(r"(WSAStartup|WSACleanup) -> (-?\d+) started=(-?\d+)", c)
        if m:
            out += ("S" if m.group(1) == "WSAStartup" else "C") if m.group(2) == "0" else "!"
        elif c.startswith("socket "):
            out += "k" if c == "socket -> valid started=1" else "!"
        elif c == "closesocket":
            out += "x"
        elif c.startswith("WSAAsyncGetHostByName "):
            out += "L"
        elif c.startswith("doSetup "):
            out += "D"
    return out


def test_restart_winsock_around_polls():
    # (source, settings, the steps of three polls, the steps at exit)
    cases = [
        (POP3, {"RestartWinSock": "FALSE"}, "Skxkxkx", "C"),
        (POP3, {"RestartWinSock": "TRUE"}, "SkxC" * 3, ""),
        (IMAP4, {"RestartWinSock": "TRUE"}, "SkxC" * 3, ""),
        (IMAP4, {"RestartWinSock": "FALSE"}, "Skxkxkx", "C"),
        # A kept IMAP4 session needs the library between polls.
        (IMAP4, {"RestartWinSock": "TRUE", "IMAPStayConnected": "TRUE"}, "Sk", "xC"),
        (IMAP4, {"RestartWinSock": "FALSE", "IMAPStayConnected": "TRUE"}, "Sk", "xC"),
    ]
    for source, extra, polls, at_exit in cases:
        what = f"{source} {extra}"
        server = FakePop3 if source == POP3 else FakeImap
        with server(headers(2)) as srv, tdbharness.Harness() as h:
            run = Run(h, source, srv.port, extra)
            for _ in range(2):
                check(run.end.startswith("poll end count=2 listed=2 "), f"{what}: {run.end}")
                run.poll()
            check(run.end.startswith("poll end count=2 listed=2 "), f"{what}: {run.end}")
            steps = library_steps(run.calls())
            check(steps == polls, f"{what}: three polls: {steps} (log {run.calls()})")
            run.stop()
            steps = library_steps(run.calls())
            check(steps == polls + at_exit, f"{what}: at exit: {steps}")
            check(srv.connections == (1 if extra.get("IMAPStayConnected") == "TRUE" else 3),
                  f"{what}: connections {srv.connections}")


def test_setup_forgets_the_server_when_it_changes():
    """A name looked up once and the IMAP4 capabilities asked once are
    forgotten, and the result shown reset, when Setup changes the login, the
    password, the host, the mailbox or a port; kept otherwise."""
    with FakeImap(headers(2)) as srv, \
            FakeImap(headers(3), capability="IMAP4", user="bob", password="sesame") as other, \
            tdbharness.Harness() as h:
        run = Run(h, IMAP4, srv.port, {"MailHost": "localhost"})
        check(run.end.startswith("poll end count=2 "), run.end)
        check(library_steps(run.calls()) == "SLkx", run.calls())
        check(any(s.endswith(" CAPABILITY") for s in run.sent()), run.sent())
        run.poll()
        check(not any(s.endswith(" CAPABILITY") for s in run.sent()), "asked once")

        def password(text):
            srv.password = text
            return {"Password": stored_password(text)}

        def login(name):
            srv.user = name
            return {"Login": name}

        # (what, the change (None: cancelled), forgotten, looked up again, count)
        cases = [
            ("cancelled", lambda: None, False, False, 2),
            ("saved unchanged", lambda: {}, False, False, 2),
            ("another setting", lambda: {"PollInterval": "3000"}, False, False, 2),
            ("mailbox", lambda: {"IMAPMailBox": "Archive"}, True, True, 2),
            ("login", lambda: login("bob"), True, True, 2),
            ("password", lambda: password("sesame"), True, True, 2),
            ("POP3 port", lambda: {"POP3Port": "1110"}, True, True, 2),
            ("IMAP4 port", lambda: {"IMAP4Port": str(other.port)}, True, True, 3),
            ("host", lambda: {"MailHost": "127.0.0.1"}, True, False, 3),
        ]
        for what, change, forgotten, looked_up, count in cases:
            cmark, tmark = run.setup(change())
            run.poll()
            lines = run.trace.trace(since=tmark)
            reset = "state no-mail" in lines[:lines.index("poll begin")]
            check(reset == forgotten, f"{what}: result reset {reset}")
            check(run.end.startswith(f"poll end count={count} "), f"{what}: {run.end}")
            steps = library_steps(run.calls(cmark))
            check(steps == ("DLkx" if looked_up else "Dkx"), f"{what}: {steps}")
            asked = any(s.endswith(" CAPABILITY") for s in run.sent())
            check(asked == forgotten, f"{what}: CAPABILITY asked {asked}: {run.sent()}")
        # The new server's capabilities decide the fetch: no IMAP4rev1 there.
        check(any(" RFC822.HEADER" in c for c in other.all_commands()), other.all_commands())
        check(not any(" RFC822.HEADER" in c for c in srv.all_commands()), srv.all_commands())
        check(f"net connect 127.0.0.1:{other.port}" in run.lines, run.lines)
        run.stop()


def test_kept_session_logged_out_before_the_dialog():
    with FakeImap(headers(2)) as srv, tdbharness.Harness() as h:
        run = Run(h, IMAP4, srv.port, {"IMAPStayConnected": "TRUE"})
        check(run.end.startswith("poll end count=2 "), run.end)
        for n, change in enumerate((None, {})):
            cmark, _ = run.setup(change)
            # LOGOUT went out and the socket was closed before the dialog.
            check(library_steps(run.calls(cmark)) == "xD", f"{change}: {run.calls(cmark)}")
            tdbharness.wait_until(lambda: srv.commands[n][-1:] and
                                  srv.commands[n][-1].endswith(" LOGOUT"), 10, "the LOGOUT")
            check(srv.connections == n + 1, f"no new connection yet: {srv.connections}")
            # The next poll logs in afresh and keeps the new session.
            run.poll()
            check(run.end.startswith("poll end count=2 "), run.end)
            check(srv.connections == n + 2, srv.connections)
            first = srv.commands[n + 1][0]
            check(first.endswith(" LOGIN *** ***"), f"capabilities still known: {first}")
            check(not srv.commands[n + 1][-1].endswith(" LOGOUT"), srv.commands[n + 1])
        run.stop()
        tdbharness.wait_until(lambda: srv.commands[-1][-1].endswith(" LOGOUT"), 10,
                              "the LOGOUT at exit")


def test_setup_restarts_winsock_switched_off():
    """With RestartWinSock the library is shut down after each poll: when
    Setup switches it off, the library is started at once and then kept."""
    # (source, settings before, the steps of the Setup, then of two polls)
    cases = [
        (POP3, {}, "DS", "kxkx"),
        (IMAP4, {}, "DS", "kxkx"),
        # The kept session (logged out before the dialog) had the library
        # started all along; the next session is kept again.
        (IMAP4, {"IMAPStayConnected": "TRUE"}, "xD", "k"),
    ]
    for source, extra, at_setup, polls in cases:
        what = f"{source} {extra}"
        server = FakePop3 if source == POP3 else FakeImap
        with server(headers(2)) as srv, tdbharness.Harness() as h:
            run = Run(h, source, srv.port, dict(extra, RestartWinSock="TRUE"))
            cmark, _ = run.setup({"RestartWinSock": "FALSE"})
            steps = library_steps(run.calls(cmark))
            check(steps == at_setup, f"{what}: at the Setup: {steps}")
            run.poll()
            run.poll()
            check(run.end.startswith("poll end count=2 "), f"{what}: {run.end}")
            steps = library_steps(run.calls(cmark))
            check(steps == at_setup + polls, f"{what}: then kept started: {steps}")
            run.stop()


def test_library_started_for_a_session_kept_after_setup():
    """RestartWinSock on: the library is shut down after each IMAP4 poll;
    when Setup then keeps the session open (IMAPStayConnected), the next poll
    still finds the library started."""
    with FakeImap(headers(2)) as srv, tdbharness.Harness() as h:
        run = Run(h, IMAP4, srv.port, {"RestartWinSock": "TRUE"})
        cmark, _ = run.setup({"IMAPStayConnected": "TRUE"})
        run.poll()
        check(run.end.startswith("poll end count=2 "), run.end)
        steps = library_steps(run.calls(cmark))
        check(steps == "DSk", f"started for the kept session: {steps}")
        run.poll()
        check(srv.connections == 2, f"the session kept: {srv.connections}")
        run.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_restart_winsock_around_polls,
        test_setup_forgets_the_server_when_it_changes,
        test_kept_session_logged_out_before_the_dialog,
        test_setup_restarts_winsock_switched_off,
        test_library_started_for_a_session_kept_after_setup,
    ]))
