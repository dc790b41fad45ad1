#!/usr/bin/env python3
"""The network benchmark's own tools, natively: the delaying proxy relays in
order and whole, holds each direction for half the round-trip time, ends a
connection as its ends end, and counts a client's send phases as the client
lives them; the reference client's sequence sets and its reading of IMAP
replies with literals cut anywhere."""
import os
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from bench_proxy import DelayProxy  # noqa: E402
import bench_reference as ref  # noqa: E402


class LineServer:
    """Greets, then answers every line "ok <line>"; "big" is answered with
    `size` bytes in one write, "bye" with a close after the answer."""

    def __init__(self, size=0):
        self.size = size
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self._talk, args=(conn,), daemon=True).start()

    def _talk(self, conn):
        with conn:
            conn.sendall(b"hello\r\n")
            buffer = b""
            while True:
                data = conn.recv(65536)
                if not data:
                    return
                buffer += data
                while b"\r\n" in buffer:
                    line, buffer = buffer.split(b"\r\n", 1)
                    if line == b"big":
                        conn.sendall(bytes(i % 251 for i in range(self.size)))
                    else:
                        conn.sendall(b"ok " + line + b"\r\n")
                    if line == b"bye":
                        return

    def close(self):
        self.listener.close()


def talk(port, script):
    """Runs a client script: ("send", text) writes, ("read", n) waits for n
    answer lines, ("wait", seconds) sleeps. Returns the lines read."""
    got = []
    # Without TCP_NODELAY a second small write waits for the first one's
    # acknowledgement, which rides on the answer: a phase of its own.
    with ref.connect(port) as sock:
        reader = ref.Reader(sock, timeout=10)
        got.append(reader.line())
        for step, arg in script:
            if step == "send":
                sock.sendall(arg.encode())
            elif step == "read":
                got += [reader.line() for _ in range(arg)]
            else:
                time.sleep(arg)
    return got


def test_send_phases():
    # (what the client does, delay, phases the proxy must count)
    cases = [
        ("three commands in one write", 0,
         [("send", "a\r\nb\r\nc\r\n"), ("read", 3)], 1),
        ("three commands, each after its answer", 0,
         [("send", "a\r\n"), ("read", 1), ("send", "b\r\n"), ("read", 1),
          ("send", "c\r\n"), ("read", 1)], 3),
        ("two writes before the first answer is in", 60,
         [("send", "a\r\n"), ("wait", 0.005), ("send", "b\r\n"), ("read", 2)], 1),
        ("a write, its answer, then two writes at once", 20,
         [("send", "a\r\n"), ("read", 1), ("send", "b\r\n"), ("send", "c\r\n"),
          ("read", 2)], 2),
        ("nothing sent after the greeting", 0, [], 0),
    ]
    server = LineServer()
    with DelayProxy(server.port) as proxy:
        for name, delay, script, phases in cases:
            proxy.delay_ms = delay
            start = time.time()
            got = talk(proxy.port, script)
            end = time.time()
            check(proxy.wait_closed(10), f"{name}: the connection ended")
            counted = proxy.phases_between(start, end)
            check(counted == phases, f"{name}: {counted} phases, expected {phases}")
            answers = sum(n for step, n in script if step == "read")
            check(len(got) == 1 + answers and got[0] == b"hello",
                  f"{name}: every answer relayed: {got}")
        # A window that ends before a connection's phases counts none of them.
        before = time.time()
        talk(proxy.port, [("send", "a\r\n"), ("read", 1)])
        check(proxy.phases_between(0, before) == proxy.phases_between(0, before - 1e-6)
              and proxy.phases_between(before, time.time()) == 1,
              "phases counted by their start only")
    server.close()


def test_delay_order_and_end():
    size = 3_000_000
    server = LineServer(size)
    with DelayProxy(server.port, delay_ms=100) as proxy:
        start = time.monotonic()
        with socket.create_connection(("127.0.0.1", proxy.port)) as sock:
            reader = ref.Reader(sock)
            check(reader.line() == b"hello", "greeting")
            greeted = time.monotonic()
            sock.sendall(b"x\r\n")
            check(reader.line() == b"ok x", "answer")
            answered = time.monotonic()
            # The greeting waited half the round trip, a command's answer a
            # whole one: lower bounds only, the machine may add to them.
            check(greeted - start >= 0.05, f"greeting after {greeted - start:.3f} s")
            check(answered - greeted >= 0.1, f"answer after {answered - greeted:.3f} s")
            sock.sendall(b"big\r\nbye\r\n")
            data = reader.exactly(size)
            check(data == bytes(i % 251 for i in range(size)),
                  "three megabytes relayed in order, byte for byte")
            check(reader.line() == b"ok bye", "the answer after the big one")
            sock.settimeout(5)
            check(sock.recv(10) == b"", "the server's close reaches the client after its data")
        check(proxy.wait_closed(10), "the proxy ends the connection once both sides ended")
    server.close()


def test_sequence_sets():
    cases = [([], ""), ([5], "5"), ([1, 2, 3], "1:3"), ([1, 2, 3, 7, 9, 10], "1:3,7,9:10"),
             ([4, 6, 8], "4,6,8"), (list(range(901, 1001)), "901:1000")]
    for numbers, expected in cases:
        got = ref.sequence_set(numbers)
        check(got == expected, f"{numbers[:6]}: {got!r}, expected {expected!r}")


def test_imap_replies_with_literals_cut_anywhere():
    wire = (b"* 1 FETCH (BODY[HEADER.FIELDS (FROM)] {12}\r\nFrom: a\r\n\r\n)\r\n"
            b"* 2 FETCH (BODY[HEADER.FIELDS (FROM)] {0}\r\n)\r\n"
            b"* 3 FETCH (X {5}\r\nab{2} Y {2}\r\nab)\r\n"
            b"t1 OK done\r\n")
    expected = [b"* 1 FETCH (BODY[HEADER.FIELDS (FROM)] {12}\r\nFrom: a\r\n\r\n)",
                b"* 2 FETCH (BODY[HEADER.FIELDS (FROM)] {0}\r\n)",
                b"* 3 FETCH (X {5}\r\nab{2} Y {2}\r\nab)",
                b"t1 OK done"]
    for piece in (len(wire), 7, 1):
        a, b = socket.socketpair()
        with a, b:
            def feed(sock, piece):
                for i in range(0, len(wire), piece):
                    sock.sendall(wire[i:i + piece])
                    time.sleep(0.001)
            threading.Thread(target=feed, args=(b, piece), daemon=True).start()
            reader = ref.Reader(a, timeout=10)
            got = [reader.imap_response() for _ in expected]
            check(got == expected, f"pieces of {piece}: {got}")


if __name__ == "__main__":
    sys.exit(tdbharness.main([test_send_phases, test_delay_order_and_end, test_sequence_sets,
                              test_imap_replies_with_literals_cut_anywhere]))
