"""A scripted POP3 / IMAP4 server for the fault cases a real server rarely
shows: refusals at every step, no greeting, replies split at every byte or
trickled, an EXPUNGE in the middle of a poll, a close in the middle of a
poll, odd capabilities, bytes that are no TLS after STARTTLS / STLS. Test
code only, never shipped. Listens on 127.0.0.1 on a free port and serves one
connection after another (one per poll), each from the start, until stopped.

    with FakePop3(messages, refuse="TOP") as srv:
        srv.port; srv.commands  # every command line received, per connection
        srv.round_trips         # per connection: times it waited for the
                                # client after having spoken
"""
import re
import socket
import threading
import time


def header_of(subject, sender="ann@example.org", date="Tue, 5 Jan 1999 14:03:27 -0500",
              extra=""):
    return (f"Received: from mx by mail; {date}\r\nFrom: {sender}\r\n"
            f"Subject: {subject}\r\n{extra}\r\n")


def sequence_set(text):
    """The message numbers of an IMAP4 sequence set ("1:3,7"), in its order."""
    out = []
    for part in text.split(","):
        lo, _, hi = part.partition(":")
        out += range(int(lo), int(hi or lo) + 1)
    return out


class Listener:
    """A socket on 127.0.0.1 on a free port; a thread of its own hands each
    connection to `_accepted` until the `with` block ends."""

    def __init__(self):
        self._stop = threading.Event()
        self._sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self._sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self._sock.bind(("127.0.0.1", 0))
        self._sock.listen(5)
        self._sock.settimeout(0.2)
        self.port = self._sock.getsockname()[1]
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join(5)
        self._sock.close()

    def _run(self):
        while not self._stop.is_set():
            try:
                conn, _ = self._sock.accept()
            except socket.timeout:
                continue
            except OSError:
                return
            self._accepted(conn)


class _Server(Listener):
    def __init__(self, split=False, silent=False, close_at=None):
        super().__init__()
        self.split = split        # send every reply one byte at a time
        self.silent = silent      # accept, never greet
        self.close_at = close_at  # close the connection when this command arrives
        self.close_after = None   # close it right after answering this command
        self.mute = False         # answer nothing more (the connection stays open)
        self.trickle = None       # seconds between the bytes of every reply
        self.after_starttls = None  # offer STARTTLS / STLS, then send these bytes
        self._last = None
        self.commands = []        # one list per connection
        self.round_trips = []     # one count per connection
        self._spoke = False
        self.turns = []           # per connection: the client's writes that
                                  # followed an answer (its round trips)
        self._answered = False
        self.connections = 0

    def all_commands(self):
        return [c for conn in self.commands for c in conn]

    def _accepted(self, conn):
        # One connection at a time, each from the start.
        self.connections += 1
        log = []
        self.commands.append(log)
        self.round_trips.append(0)
        self._spoke = False
        self.turns.append(0)
        self._answered = False
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        conn.settimeout(0.2)
        self._conn, self._buf, self._log, self._last = conn, b"", log, None
        try:
            self.session()
        except (OSError, _Closed):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass

    # -- wire helpers ------------------------------------------------------
    def send(self, data):
        if isinstance(data, str):
            data = data.encode("latin-1")
        self._answered = True
        # A large reply waits for the client to read it (the short time-out
        # is for the reads only).
        self._conn.settimeout(60)
        try:
            if self.split or self.trickle:
                for i in range(len(data)):
                    self._conn.sendall(data[i:i + 1])
                    time.sleep(self.trickle or 0.0005)
            else:
                self._conn.sendall(data)
        finally:
            self._conn.settimeout(0.2)
        self._spoke = True
        if self.close_after and self._last and re.match(self.close_after, self._last, re.I):
            raise _Closed()

    def _fill(self):
        # Waiting for more after an answer: the client had to hear it first.
        if self._spoke:
            self.round_trips[-1] += 1
            self._spoke = False
        while not self._stop.is_set():
            if self._fill_once():
                return
        raise _Closed()

    def _fill_once(self):
        """One read into the buffer: False when nothing came in time."""
        try:
            chunk = self._conn.recv(4096)
        except socket.timeout:
            return False
        if not chunk:
            raise _Closed()
        if self._answered:
            self.turns[-1] += 1
            self._answered = False
        self._buf += chunk
        return True

    def read_line(self):
        while b"\r\n" not in self._buf:
            self._fill()
        line, self._buf = self._buf.split(b"\r\n", 1)
        text = line.decode("latin-1")
        return text

    def _drain(self):
        """Reads what the client sent ahead (pipelined commands), so that
        the close is an orderly one, not a reset."""
        try:
            while self._conn.recv(4096):
                pass
        except OSError:
            pass

    def read_bytes(self, n):
        while len(self._buf) < n:
            self._fill()
        data, self._buf = self._buf[:n], self._buf[n:]
        return data

    def idle(self):
        while not self._stop.is_set():
            try:
                if not self._conn.recv(4096):
                    return
            except socket.timeout:
                continue

    def go_ahead_then_garbage(self, reply):
        """Accepts the TLS request, then sends bytes that are no TLS record
        (in a read of their own) and waits."""
        self.send(reply)
        time.sleep(0.3)
        self.send(self.after_starttls)
        self.idle()
        raise _Closed()

    def record(self, text):
        self._log.append(text)
        self._last = text
        if self.close_at and re.match(self.close_at, text, re.I):
            self._drain()
            raise _Closed()
        if self.mute:
            self.idle()
            raise _Closed()


class _Closed(Exception):
    pass


class FakePop3(_Server):
    """refuse: "greeting", "USER", "PASS", "STAT", "TOP", "DELE" answer -ERR
    (or a whole command, as "TOP 2 0").
    capa: None answers CAPA -ERR; a list of capability lines is the CAPA
    list; "silent" leaves CAPA unanswered (the next commands are answered).
    lose_after_pass: what came in the same write as a PASS that
    was taken is lost (the login hands the connection over, as Courier's
    does)."""

    def __init__(self, headers, refuse=None, user="ann", password="secret", capa=None,
                 lose_after_pass=False, **kw):
        super().__init__(**kw)
        self.headers = list(headers)
        self.refuse = refuse
        self.capa = capa
        self.lose_after_pass = lose_after_pass
        self.user, self.password = user, password
        self.deleted = []

    @staticmethod
    def stuffed(text):
        """A multi-line reply's lines: a leading dot doubled."""
        return "".join("." + line if line.startswith(".") else line
                       for line in text.splitlines(keepends=True))

    def session(self):
        if self.silent:
            return self.idle()
        if self.refuse == "greeting":
            self.send("-ERR not today\r\n")
            return self.idle()
        self.send("+OK fake POP3 ready\r\n")
        while True:
            line = self.read_line()
            verb = line.split(" ", 1)[0].upper()
            self.record("PASS ***" if verb == "PASS" else line)
            if self.refuse in (verb, line):
                self.send(f"-ERR {verb} refused\r\n")
                continue
            if verb == "USER":
                self.send("+OK\r\n")
            elif verb == "PASS":
                ok = line[5:] == self.password
                self.send("+OK\r\n" if ok else "-ERR wrong\r\n")
                if ok and self.lose_after_pass:
                    self._buf = b""
            elif verb == "STAT":
                self.send(f"+OK {len(self.headers)} {len(self.headers) * 500}\r\n")
            elif verb == "TOP":
                n = int(line.split()[1])
                self.send("+OK\r\n" + self.stuffed(self.headers[n - 1]) + ".\r\n")
            elif verb == "DELE":
                self.deleted.append(int(line.split()[1]))
                self.send("+OK deleted\r\n")
            elif verb == "QUIT":
                self.send("+OK bye\r\n")
                return
            elif verb == "CAPA" and self.after_starttls is not None:
                self.send("+OK\r\nUSER\r\nSTLS\r\n.\r\n")
            elif verb == "CAPA" and self.capa == "silent":
                pass
            elif verb == "CAPA" and self.capa is not None:
                self.send("+OK capability list\r\n" + "".join(f"{c}\r\n" for c in self.capa)
                          + ".\r\n")
            elif verb == "STLS" and self.after_starttls is not None:
                self.go_ahead_then_garbage("+OK begin TLS\r\n")
            else:
                self.send("-ERR unknown\r\n")


class FakeImap(_Server):
    """refuse: "banner" (a greeting without "* "), "CAPABILITY", "LOGIN",
    "SELECT" (also EXAMINE), "SEARCH", "FETCH", "STORE", "CLOSE" answer NO.
    expunge_at: the FETCH answer of this message number is followed by
    "* n EXPUNGE". capability: the CAPABILITY line's text. A FETCH over a
    set answers in its order, or as fetch_order says ("reverse", or a list
    of numbers: those first); missing: numbers it leaves unanswered;
    exists_during_fetch: an "* n EXISTS" after the first answer.
    silent_logout: LOGOUT is never answered. greeting_caps: the greeting's
    "[CAPABILITY ...]" code (None: a greeting without one). With "IDLE" in
    capability the session takes IDLE; idle_answer: a status ("NO", "BAD")
    that refuses IDLE. While a client idles (`idling`), the lines put on
    `pushes` are sent to it, and drop_in_idle (cleared once done) closes the
    connection. noop_untagged: lines sent before the next NOOP's OK (then
    cleared)."""

    def __init__(self, headers, refuse=None, capability="IMAP4rev1 LITERAL+",
                 expunge_at=None, user="ann", password="secret", unseen=None, **kw):
        super().__init__(**kw)
        self.headers = list(headers)
        self.refuse = refuse
        self.capability = capability
        self.expunge_at = expunge_at
        self.fetch_order = None
        self.missing = set()
        self.exists_during_fetch = False
        self.silent_logout = False
        self.greeting_caps = None
        self.user, self.password = user, password
        self.unseen = set(unseen) if unseen is not None else set(range(1, len(headers) + 1))
        self.stored = []
        self.logins = []  # (user, password) as the server parsed them
        self.idle_answer = None
        self.idling = False
        self.pushes = []
        self.drop_in_idle = False
        self.noop_untagged = ""

    def _idle(self, tag):
        """IDLE until DONE: pushes go out as they come."""
        self.send("+ idling\r\n")
        self.idling = True
        try:
            while True:
                while self.pushes:
                    self.send(self.pushes.pop(0))
                if self.drop_in_idle:
                    self.drop_in_idle = False
                    raise _Closed()
                if b"\r\n" in self._buf:
                    line = self.read_line()
                    self.record(line)
                    if line.upper() == "DONE":
                        self.send(f"{tag} OK idle done\r\n")
                        return
                    self.send("* BAD expected DONE\r\n")
                    continue
                if self._stop.is_set():
                    raise _Closed()
                self._fill_once()
        finally:
            self.idling = False

    def _fetch(self, tag, rest):
        asked = [n for n in sequence_set(rest.split()[0]) if 1 <= n <= len(self.headers)]
        if self.fetch_order == "reverse":
            asked.reverse()
        elif self.fetch_order:
            asked = [n for n in self.fetch_order if n in asked] + \
                    [n for n in asked if n not in self.fetch_order]
        item = ("BODY[HEADER.FIELDS (RECEIVED FROM SUBJECT SENDER)]"
                if "BODY.PEEK" in rest else "RFC822.HEADER")
        out = ""
        for i, n in enumerate(asked):
            if n in self.missing:
                continue
            body = self.headers[n - 1]
            out += f"* {n} FETCH ({item} {{{len(body)}}}\r\n{body})\r\n"
            if n == self.expunge_at:
                out += f"* {n} EXPUNGE\r\n"
            if i == 0 and self.exists_during_fetch:
                out += f"* {len(self.headers) + 1} EXISTS\r\n"
        self.send(out + f"{tag} OK done\r\n")

    def _string(self, rest):
        """One IMAP string at the start of rest: (value, remaining text)."""
        rest = rest.lstrip(" ")
        if rest.startswith('"'):
            out, i = "", 1
            while i < len(rest) and rest[i] != '"':
                if rest[i] == "\\":
                    i += 1
                out += rest[i]
                i += 1
            return out, rest[i + 1:]
        m = re.match(r"\{(\d+)\+?\}$", rest)
        if m:
            self.send("+ go ahead\r\n")
            data = self.read_bytes(int(m.group(1))).decode("latin-1")
            return data, self.read_line()
        word = rest.split(" ", 1)
        return word[0], (word[1] if len(word) > 1 else "")

    def session(self):
        if self.silent:
            return self.idle()
        if self.refuse == "banner":
            self.send("+ hello?\r\n")
            return self.idle()
        code = f"[CAPABILITY {self.greeting_caps}] " if self.greeting_caps else ""
        self.send(f"* OK {code}fake IMAP4 ready\r\n")
        selected = False
        while True:
            line = self.read_line()
            parts = line.split(" ", 2)
            tag, verb = parts[0], (parts[1].upper() if len(parts) > 1 else "")
            rest = parts[2] if len(parts) > 2 else ""
            if verb == "LOGIN":
                user, rest2 = self._string(rest)
                password, _ = self._string(rest2)
                self.logins.append((user, password))
                self.record(f"{tag} LOGIN *** ***")
            else:
                self.record(line)
            kind = "SELECT" if verb == "EXAMINE" else verb
            if kind == self.refuse:
                self.send(f"{tag} NO {verb} refused\r\n")
                continue
            if verb == "CAPABILITY":
                caps = self.capability + (" STARTTLS" if self.after_starttls is not None else "")
                self.send(f"* CAPABILITY {caps}\r\n{tag} OK done\r\n")
            elif verb == "STARTTLS" and self.after_starttls is not None:
                self.go_ahead_then_garbage(f"{tag} OK begin TLS\r\n")
            elif verb == "LOGIN":
                ok = (user, password) == (self.user, self.password)
                self.send(f"{tag} OK logged in\r\n" if ok else f"{tag} NO wrong\r\n")
            elif verb in ("SELECT", "EXAMINE"):
                selected = True
                self.send(f"* FLAGS (\\Seen \\Deleted)\r\n* {len(self.headers)} EXISTS\r\n"
                          f"* 0 RECENT\r\n{tag} OK done\r\n")
            elif verb == "SEARCH":
                if rest.upper() == "UNSEEN":
                    lo, hi = 1, len(self.headers)
                else:
                    lo, hi = (int(x) for x in rest.split()[0].split(":"))
                nums = [n for n in range(lo, hi + 1) if n in self.unseen]
                self.send("* SEARCH" + "".join(f" {n}" for n in nums) + f"\r\n{tag} OK done\r\n")
            elif verb == "FETCH":
                self._fetch(tag, rest)
            elif verb == "STORE":
                self.stored += sequence_set(rest.split()[0])
                self.send(f"{tag} OK done\r\n")
            elif verb == "CLOSE":
                selected = False
                self.send(f"{tag} OK done\r\n")
            elif verb == "IDLE" and re.search(r"\bIDLE\b", self.capability, re.I):
                if self.idle_answer:
                    self.send(f"{tag} {self.idle_answer} not now\r\n")
                else:
                    self._idle(tag)
            elif verb == "NOOP":
                untagged, self.noop_untagged = self.noop_untagged, ""
                self.send(f"{untagged}{tag} OK done\r\n")
            elif verb == "LOGOUT":
                if self.silent_logout:
                    return self.idle()
                self.send(f"* BYE bye\r\n{tag} OK done\r\n")
                return
            else:
                self.send(f"{tag} BAD unknown\r\n")


if __name__ == "__main__":
    import sys
    heads = [header_of(f"Message {i}") for i in range(1, 4)]
    with FakeImap(heads, split=True, expunge_at=2) as srv:
        s = socket.create_connection(("127.0.0.1", srv.port))
        s.sendall(b'a CAPABILITY\r\nb LOGIN "ann" {6}\r\n')
        time.sleep(0.3)
        s.sendall(b"secret\r\nc EXAMINE INBOX\r\nd FETCH 2 BODY.PEEK[HEADER]\r\ne LOGOUT\r\n")
        time.sleep(2)
        print(s.recv(10000).decode())
        s.close()
    print(srv.commands, srv.logins)
