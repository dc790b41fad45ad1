"""The reference client of the network benchmark: each poll as a client
that sends everything it can at once would make it, waiting only for what
the next commands need. Plain login, as the notifier's security 0, or TLS from the first byte (security 2).

    pop3_poll(port, user, password)         USER PASS STAT | TOP x 100 QUIT
    imap_poll(port, user, password)         LOGIN EXAMINE | FETCH set LOGOUT
    imap_poll(..., unread_only=True)        LOGIN EXAMINE SEARCH UNSEEN |
                                            FETCH set LOGOUT
    ImapSession: a kept-open session for NOOP and IDLE.

Each poll returns a Poll: messages counted, headers fetched, and the
time.time() stamps of its start (before the connect) and of the moment the
last header needed was in (its publication)."""
import dataclasses
import re
import socket
import time

LISTED = 100
HEADER_FIELDS = "BODY.PEEK[HEADER.FIELDS (RECEIVED FROM SUBJECT SENDER)]"


@dataclasses.dataclass
class Poll:
    count: int
    listed: int
    start: float
    published: float

    @property
    def ms(self):
        return (self.published - self.start) * 1000


class Reader:
    """Lines of a server's replies over a socket, CR LF split anywhere."""

    def __init__(self, sock, timeout=60):
        self.sock = sock
        self.sock.settimeout(timeout)
        self.buffer = bytearray()

    def _fill(self):
        data = self.sock.recv(262144)
        if not data:
            raise ConnectionError("the server closed the connection")
        self.buffer += data

    def line(self):
        while True:
            end = self.buffer.find(b"\r\n")
            if end >= 0:
                line = bytes(self.buffer[:end])
                del self.buffer[:end + 2]
                return line
            self._fill()

    def exactly(self, n):
        while len(self.buffer) < n:
            self._fill()
        data = bytes(self.buffer[:n])
        del self.buffer[:n]
        return data

    def imap_response(self):
        """One IMAP response line with its literals' data inlined."""
        line = self.line()
        whole = line
        while True:
            m = re.search(rb"\{(\d+)\}$", line)
            if not m:
                return whole
            literal = self.exactly(int(m.group(1)))
            line = self.line()
            whole += b"\r\n" + literal + line


def connect(port, tls=None):
    """A connection to 127.0.0.1; with an ssl context TLS from the first
    byte, the certificate checked for "localhost"."""
    sock = socket.create_connection(("127.0.0.1", port), timeout=30)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    if tls:
        sock = tls.wrap_socket(sock, server_hostname="localhost")
    return sock


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def sequence_set(numbers):
    """Ascending numbers as the shortest IMAP set (1:3,7,9:10)."""
    parts = []
    for n in numbers:
        if parts and parts[-1][1] == n - 1:
            parts[-1][1] = n
        else:
            parts.append([n, n])
    return ",".join(str(a) if a == b else f"{a}:{b}" for a, b in parts)


def pop3_poll(port, user, password, tls=None):
    start = time.time()
    with connect(port, tls) as sock:
        r = Reader(sock)
        if not r.line().startswith(b"+OK"):
            raise RuntimeError("POP3: no greeting")
        sock.sendall(f"USER {user}\r\nPASS {password}\r\nSTAT\r\n".encode("latin-1"))
        replies = [r.line() for _ in range(3)]
        if not all(reply.startswith(b"+OK") for reply in replies):
            # Never the password in a message: only the server's words.
            raise RuntimeError(f"POP3 login or STAT refused: {replies[-1][:80]!r}")
        count = int(replies[2].split()[1])
        first = max(1, count - LISTED + 1)
        numbers = range(first, count + 1) if count else range(0)
        sock.sendall("".join(f"TOP {i} 0\r\n" for i in numbers).encode() + b"QUIT\r\n")
        listed = 0
        for _ in numbers:
            if not r.line().startswith(b"+OK"):
                raise RuntimeError("POP3 TOP refused")
            while r.line() != b".":
                pass
            listed += 1
        published = time.time()
        r.line()  # the QUIT reply
    return Poll(count, listed, start, published)


class ImapSession:
    """A logged-in IMAP4 session with INBOX examined (LOGIN and EXAMINE in
    one write; SELECT with select=True, neither with mailbox None). exists
    holds the last EXISTS seen."""

    def __init__(self, port, user, password, mailbox="INBOX", search_unseen=False, tls=None,
                 select=False):
        self.start = time.time()
        self.sock = connect(port, tls)
        self.r = Reader(self.sock)
        self.n = 0
        self.exists = 0
        self.unseen = []
        greeting = self.r.line()
        if not greeting.startswith(b"* OK"):
            raise RuntimeError(f"IMAP4: no greeting: {greeting[:80]!r}")
        commands = [f"LOGIN {quoted(user)} {quoted(password)}"]
        if mailbox:
            commands.append(f"{'SELECT' if select else 'EXAMINE'} {quoted(mailbox)}")
        if search_unseen:
            commands.append("SEARCH UNSEEN")
        replies = self.commands(commands)
        if any(not ok for ok in replies):
            raise RuntimeError("IMAP4 login, SELECT / EXAMINE or SEARCH refused")

    def _untagged(self, line):
        m = re.match(rb"\* (\d+) EXISTS", line)
        if m:
            self.exists = int(m.group(1))
        elif line.startswith(b"* SEARCH"):
            self.unseen = [int(n) for n in line.split()[2:]]

    def commands(self, commands, on_untagged=None):
        """Sends the commands in one write; reads until each is done;
        returns whether each ended OK (done_at: when each ended)."""
        tags = []
        data = b""
        for command in commands:
            self.n += 1
            tags.append(f"b{self.n}".encode())
            data += tags[-1] + b" " + command.encode("latin-1") + b"\r\n"
        self.sock.sendall(data)
        results = {}
        ended = {}
        while len(results) < len(tags):
            line = self.r.imap_response()
            tag, _, rest = line.partition(b" ")
            if tag in tags:
                results[tag] = rest.startswith(b"OK")
                ended[tag] = time.time()
            elif tag == b"*":
                self._untagged(line)
                if on_untagged:
                    on_untagged(line)
        self.done_at = [ended[t] for t in tags]
        return [results[t] for t in tags]

    def fetch_headers(self, numbers, then_logout=False):
        """One FETCH of the numbers' header fields (LOGOUT in the same
        write when asked); returns how many came and when its OK was in."""
        if not numbers:
            if then_logout:
                self.commands(["LOGOUT"])
            return 0, time.time()
        fetched = set()

        def seen(line):
            m = re.match(rb"\* (\d+) FETCH", line)
            if m:
                fetched.add(int(m.group(1)))
        commands = [f"FETCH {sequence_set(numbers)} ({HEADER_FIELDS})"]
        if then_logout:
            # A LOGOUT's BYE may come before the FETCH's OK is read: only
            # the FETCH must succeed.
            commands.append("LOGOUT")
        ok = self.commands(commands, seen)[0]
        if not ok:
            raise RuntimeError("IMAP4 FETCH refused")
        return len(fetched & set(numbers)), self.done_at[0]

    def noop(self):
        return self.commands(["NOOP"])[0]

    def idle_until_exists(self, deliver, timeout=30):
        """IDLE; once the server's continuation is in, calls deliver() and
        waits for an EXISTS above the last one; returns the time.time() of
        deliver's start and of the EXISTS. Leaves IDLE with DONE."""
        self.noop()  # what came since the last command first
        self.n += 1
        tag = f"b{self.n}".encode()
        self.sock.sendall(tag + b" IDLE\r\n")
        while not self.r.line().startswith(b"+"):
            pass
        before = self.exists
        delivered = time.time()
        deliver()
        self.sock.settimeout(timeout)
        while self.exists <= before:
            line = self.r.imap_response()
            self._untagged(line)
        arrived = time.time()
        self.sock.sendall(b"DONE\r\n")
        while not self.r.imap_response().startswith(tag + b" "):
            pass
        return delivered, arrived

    def close(self):
        try:
            self.commands(["LOGOUT"])
        except (OSError, ConnectionError):
            pass
        self.sock.close()


def imap_poll(port, user, password, unread_only=False, tls=None):
    session = ImapSession(port, user, password, search_unseen=unread_only, tls=tls)
    try:
        if unread_only:
            numbers = session.unseen[-LISTED:]
            count = len(session.unseen)
        else:
            count = session.exists
            numbers = list(range(max(1, count - LISTED + 1), count + 1))
        listed, published = session.fetch_headers(numbers, then_logout=True)
    finally:
        session.sock.close()
    return Poll(count, listed, session.start, published)
