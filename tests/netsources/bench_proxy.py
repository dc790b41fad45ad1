"""A delaying proxy for the network benchmark: listens on 127.0.0.1 and
relays every connection to a server, holding each direction's data for half
the round-trip time before passing it on. Order is kept, and what arrived in
one read leaves in one write (data already due when the writer wakes leaves
with it), so a burst stays a burst. The TCP handshake itself is not delayed.

It also counts round trips the way the client lives them: a send phase
starts when the client sends after the server's data last reached it (or for
the first time); a client that sends everything it can before it waits has
one phase per answer it needs. Each phase start is recorded with its
time.time() stamp, so a caller can count the phases inside a window.

    with DelayProxy(upstream_port) as proxy:
        proxy.delay_ms = 20               # any time; applies to data read after
        ... connect to proxy.port ...
        proxy.phases_between(t0, t1)      # phases begun in [t0, t1]
        proxy.wait_closed()               # every relayed connection ended
"""
import collections
import socket
import threading
import time


class _Direction:
    """One direction of one connection: a reader thread stamps each read
    with its due time, a writer thread sends it when due."""

    def __init__(self, proxy, link, source, target, from_client):
        self.proxy, self.link = proxy, link
        self.source, self.target = source, target
        self.from_client = from_client
        self.queue = collections.deque()
        self.ready = threading.Condition()
        self.ended = False
        self.threads = [threading.Thread(target=self._read, daemon=True),
                        threading.Thread(target=self._write, daemon=True)]
        for t in self.threads:
            t.start()

    def _read(self):
        while True:
            try:
                data = self.source.recv(65536)
            except OSError:
                data = b""
            now = time.time()
            if data and self.from_client:
                self.link.client_sent(now)
            with self.ready:
                if data:
                    self.queue.append((now + self.proxy.delay_ms / 2000.0, data))
                else:
                    self.ended = True
                self.ready.notify()
            if not data:
                return

    def _write(self):
        while True:
            with self.ready:
                while not self.queue and not self.ended:
                    self.ready.wait()
                if not self.queue:
                    break
                due = self.queue[0][0]
            wait = due - time.time()
            if wait > 0:
                time.sleep(wait)
            with self.ready:
                now = time.time()
                burst = []
                while self.queue and self.queue[0][0] <= now:
                    burst.append(self.queue.popleft()[1])
            # Marked before the write: a client may answer before this thread
            # runs again, and its answer must start a new phase.
            if not self.from_client:
                self.link.server_delivered()
            try:
                self.target.sendall(b"".join(burst))
            except OSError:
                break
        # The other side learns of the end once everything before it went.
        try:
            self.target.shutdown(socket.SHUT_WR)
        except OSError:
            pass
        self.link.direction_done()


class _Link:
    def __init__(self, proxy, client, server):
        self.proxy = proxy
        self.client, self.server = client, server
        self.lock = threading.Lock()
        self.answered = True  # the first send starts a phase
        self.phases = []
        self.open_directions = 2
        self.opened = time.time()
        self.closed = None
        self.directions = [_Direction(proxy, self, client, server, True),
                           _Direction(proxy, self, server, client, False)]

    def client_sent(self, now):
        with self.lock:
            if self.answered:
                self.phases.append(now)
                self.answered = False

    def server_delivered(self):
        with self.lock:
            self.answered = True

    def direction_done(self):
        with self.lock:
            self.open_directions -= 1
            if self.open_directions:
                return
            self.closed = time.time()
        for s in (self.client, self.server):
            try:
                s.close()
            except OSError:
                pass
        with self.proxy.changed:
            self.proxy.changed.notify_all()


class DelayProxy:
    def __init__(self, upstream_port, upstream_host="127.0.0.1", delay_ms=0):
        self.upstream = (upstream_host, upstream_port)
        self.delay_ms = delay_ms
        self.links = []
        self.changed = threading.Condition()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)
        self.port = self.listener.getsockname()[1]
        self.running = True
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        self.running = False
        try:
            self.listener.close()
        except OSError:
            pass
        with self.changed:
            links = list(self.links)
        for link in links:
            for s in (link.client, link.server):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def _accept(self):
        while self.running:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            try:
                server = socket.create_connection(self.upstream, timeout=10)
                server.settimeout(None)
            except OSError:
                client.close()
                continue
            for s in (client, server):
                s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self.changed:
                self.links.append(_Link(self, client, server))
                self.changed.notify_all()

    def phases_between(self, start, end):
        """Send phases of every connection begun within [start, end]."""
        with self.changed:
            links = list(self.links)
        total = 0
        for link in links:
            with link.lock:
                total += sum(1 for t in link.phases if start <= t <= end)
        return total

    def connections_since(self, start):
        with self.changed:
            return [link for link in self.links if link.opened >= start]

    def wait_closed(self, timeout=30):
        """Waits until every relayed connection has ended; False on time-out."""
        end = time.monotonic() + timeout
        with self.changed:
            while any(link.closed is None for link in self.links):
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.changed.wait(left)
        return True
