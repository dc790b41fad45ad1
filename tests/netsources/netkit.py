"""Shared steps of the network sources' end-to-end tests: the settings of a
notifier watching a mailbox on 127.0.0.1, the notifier started with them and
stopped through the stop utility, and a run that polls on demand and keeps
each poll's trace lines."""
import os
import select
import socket
import sys
import threading

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tdbharness import check  # noqa: E402
from dovecot_rig import stored_password  # noqa: E402
from fake_server import Listener  # noqa: E402

CMD_POLL_NOW = 1
POP3, IMAP4 = 7, 8


def settings(source, pop3_port, imap_port=None, password="secret", extra=None):
    """Login "ann" on 127.0.0.1, polling hourly, network errors not shown.
    No POP3Port / IMAP4Port when its port is None, no Password when password
    is None."""
    values = {
        "TidbellVersion": "4.2a",
        "MessageSource": str(source),
        "MailHost": "127.0.0.1",
    }
    if pop3_port is not None:
        values["POP3Port"] = str(pop3_port)
    if imap_port is not None:
        values["IMAP4Port"] = str(imap_port)
    values["Login"] = "ann"
    if password is not None:
        values["Password"] = stored_password(password)
    values["PollInterval"] = "3600"
    values["NetErrors"] = "FALSE"
    values.update(extra or {})
    return values


class Notifier:
    """The notifier (`exe`: the bin folder's or a full path) with `values` in
    its TIDBELL.INI, its trace listened to from before its start."""

    def __init__(self, h, values, env=None, exe="tidbel32.exe"):
        self.h = h
        self.trace = h.listen()
        ini = h.write_ini("TIDBELL.INI", values)
        self.app = h.start(exe, h.win_path(ini), env=env)
        self.hwnd = h.wait_notifier()

    def stop(self):
        check(self.h.stop_notifiers() == 0, "the stop utility ends the notifier")
        check(self.app.wait(60) == 0, "exit code 0")
        self.trace.stop()


class Run(Notifier):
    """A notifier whose first poll has ended (unless `first` is False: the
    caller meets what comes first, then calls _wait(0)); polls again when
    asked. `lines` holds the trace of the last poll up to its end, `end` its
    "poll end" line. A poll may take `wait` seconds unless told otherwise."""

    wait = 60

    def __init__(self, h, values, env=None, exe="tidbel32.exe", first=True):
        super().__init__(h, values, env, exe)
        if first:
            self.end = self._wait(0)

    def poll(self, timeout=None):
        mark = self.trace.mark()
        self.h.syscommand(self.hwnd, CMD_POLL_NOW)
        self.end = self._wait(mark, timeout)
        return self.end

    def _wait(self, mark, timeout=None):
        _, line = self.trace.wait_trace(r"poll end ", timeout=timeout or self.wait, since=mark)
        lines = self.trace.trace(since=mark)
        self.lines = lines[:lines.index(line) + 1]
        return line

    def traced(self, prefix):
        """The rest of each line of the last poll that starts with prefix."""
        return [line[len(prefix):] for line in self.lines if line.startswith(prefix)]

    def sent(self):
        return self.traced("net send ")


def _without_secrets(line):
    """A client line as a log may keep it: LOGIN's arguments and PASS's
    password hidden."""
    words = line.split(" ")
    if len(words) > 1 and words[1].upper() == "LOGIN":
        return f"{words[0]} LOGIN *** ***"
    if words[0].upper() == "PASS":
        return "PASS ***"
    return line


class LoggingProxy(Listener):
    """A relay on 127.0.0.1 in front of a server port that keeps every line
    the client sent, per connection (what the server saw, read on our side
    of the wire rather than from the notifier's own trace)."""

    def __init__(self, target_port):
        super().__init__()
        self.target = target_port
        self.connections = []  # one list of client lines per connection

    def lines(self):
        return [line for conn in self.connections for line in conn]

    def _accepted(self, client):
        log = []
        self.connections.append(log)
        threading.Thread(target=self._relay, args=(client, log), daemon=True).start()

    def _relay(self, client, log):
        server = socket.create_connection(("127.0.0.1", self.target))
        pending = b""
        try:
            while not self._stop.is_set():
                ready, _, _ = select.select([client, server], [], [], 0.2)
                for s in ready:
                    data = s.recv(65536)
                    if not data:
                        return
                    (server if s is client else client).sendall(data)
                    if s is client:
                        pending += data
                        while b"\r\n" in pending:
                            line, pending = pending.split(b"\r\n", 1)
                            log.append(_without_secrets(line.decode("latin-1")))
        except OSError:
            pass
        finally:
            client.close()
            server.close()
