"""The network benchmark: the real tidbel32.exe under Wine polling a private
Dovecot through a proxy that adds a round-trip time D (0, 20 and 80 ms),
next to a reference client that sends everything it can at once
(bench_reference.py), both through the same proxy in the same run.

Per poll kind and D it prints the notifier's time and round trips, the
reference's, and the ratio of the times. The notifier's time runs from its
"poll begin" trace line to its "poll end" line (the publication comes right
before it), both stamped by the debug-output listener on arrival; its round
trips are the client send phases the proxy saw between them (bench_proxy.py).
The reference's time runs from its connect to the last header it needs;
its round trips likewise. Best of a few rounds; the figures are printed,
never judged. It fails only when a poll did not go through or the notifier
and the reference disagree on what is in the mailbox.

The TLS kinds (TLS from the first byte) poll a second Dovecot with a
certificate for "localhost" from the TLS rig's test CA, trusted only in a
Wine prefix of the benchmark's own; they also print the notifier's
handshake, from its "net connect" line to its "net tls" line (TCP connect,
handshake, certificate check), next to a connect and handshake by Python's
ssl module with the same CA and name.

Mailboxes (written straight into the maildirs, so 100,000 messages take
seconds): "ann" 1,000 messages and "big" 100,000, every 20th unseen;
"cleo" a few, for new mail while a session is open; the TLS server's user
1,000 unseen.

Arguments: words; only the poll kinds whose title holds one run (POP3,
UnreadOnly, kept-open ...). Run by scripts/bench.sh (TDB_BIN_DIR: the
Windows tree's programs, TDB_SOURCE_DIR: the checkout, WINEPREFIX: a booted
prefix)."""
import contextlib
import os
import ssl
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from dovecot_rig import DovecotRig, message  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402
from bench_proxy import DelayProxy  # noqa: E402
import bench_reference as ref  # noqa: E402
import tlsrig  # noqa: E402

PASSWORD = "secret"
DELAYS = (0, 20, 80)
ROUNDS = {0: 3, 20: 2, 80: 1}
# The reference client's polls per round of the notifier: they are quick.
REFERENCE_ROUNDS = 3
# Seconds the notifier is given to announce mail that arrived while its
# session was open; without a push from the server it polls only hourly.
ANNOUNCE_WAIT = 5
MAILBOXES = {"ann": (1000, 20), "big": (100000, 20), "cleo": (5, 1)}


def fill_maildir(dv, user, messages, unseen_every):
    """Writes the messages as maildir files (seen ones in cur/ with the S
    flag), names in mailbox order; Dovecot indexes them afterwards."""
    maildir = dv._maildir(user)
    base = int(time.time()) - messages
    for i in range(1, messages + 1):
        seen = i % unseen_every != 0
        name = f"{base}.M{i:07d}P1.bench"
        path = os.path.join(maildir, "cur" if seen else "new", name + (":2,S" if seen else ""))
        text = message(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>",
                       date=f"Tue, 5 Jan 1999 {i % 24:02d}:{i % 60:02d}:00 -0500")
        with open(path, "w", encoding="latin-1") as f:
            f.write(text)
        os.chown(path, dv.uid, dv.gid)
    dv.doveadm("force-resync", "-u", user, "INBOX")


class Notifier:
    """tidbel32.exe with its trace listened to, lines stamped on arrival."""

    def __init__(self, h, values):
        self.h = h
        self.trace = h.listen(times=True)
        ini = h.write_ini("TIDBELL.INI", values)
        self.app = h.start("tidbel32.exe", h.win_path(ini))
        self.hwnd = h.wait_notifier()

    def poll_now(self):
        self.h.syscommand(self.hwnd, netkit.CMD_POLL_NOW)

    def wait_poll(self, mark, timeout):
        """The first whole poll after mark: its begin and end stamps, its end
        line, and the time from its "net connect" line to its "net tls" line
        (None without TLS)."""
        self.trace.wait_trace(r"poll end ", timeout=timeout, since=mark)
        begin = connect = handshake = None
        for stamp, _, text in self.trace.stamped()[mark:]:
            if not text.startswith(tdbharness.TRACE_PREFIX):
                continue
            text = text[len(tdbharness.TRACE_PREFIX):]
            if text == "poll begin":
                begin = stamp
            elif text.startswith("net connect "):
                connect = stamp
            elif text.startswith("net tls ") and connect is not None:
                handshake = (stamp - connect) * 1000
            elif text.startswith("poll end ") and begin is not None:
                return begin, stamp, text, handshake
        raise RuntimeError("a poll end without its begin")

    def stop(self):
        self.h.stop_notifiers()
        self.app.wait(60)
        self.trace.stop()


def counts(end_line):
    fields = dict(part.split("=", 1) for part in end_line.split()[2:])
    return int(fields["count"]), int(fields["listed"])


class Server:
    """What a poll kind talks to: the upstream ports by protocol, the
    password, how to deliver a message to a user; for TLS from the first
    byte the host name the certificate carries and the reference's ssl
    context."""

    def __init__(self, ports, password, deliver, tls=None):
        self.ports, self.password, self.deliver, self.tls = ports, password, deliver, tls

    def settings(self, kind, port):
        extra = dict(kind.extra, Login=kind.user)
        if self.tls:
            extra.update(MailHost="localhost", POP3Security="2", IMAP4Security="2")
        return netkit.settings(kind.source, port, port, self.password, extra)


class Kind:
    """One poll kind: the notifier's settings, the delays it runs at (and
    how many rounds, when not ROUNDS), and its server: "plain" (the shared
    Dovecot) or "tls"."""

    def __init__(self, title, source, user, extra, delays=DELAYS, server="plain", rounds=None):
        self.title, self.source, self.user = title, source, user
        self.extra, self.delays, self.server = extra, delays, server
        self.rounds = rounds  # instead of ROUNDS


def reference_poll(kind, server, port):
    if kind.source == POP3:
        return ref.pop3_poll(port, kind.user, server.password, tls=server.tls)
    return ref.imap_poll(port, kind.user, server.password, tls=server.tls,
                         unread_only=kind.extra.get("UnreadOnly") == "TRUE")


def reference_handshake(server, port):
    """Connect and TLS handshake by Python's ssl module, certificate checked:
    (ms, protocol version)."""
    start = time.time()
    with ref.connect(port, server.tls) as sock:
        return (time.time() - start) * 1000, sock.version()


def reference_noop(proxy, session):
    start = time.time()
    if not session.noop():
        raise RuntimeError("NOOP refused")
    end = time.time()
    return (end - start) * 1000, proxy.phases_between(start, end)


def best(rounds):
    """The fastest of (ms, round trips[, handshake ms]) rounds."""
    return min(rounds, key=lambda r: r[0])


def ratio(a, b):
    return f"{a / b:7.1f}x" if b > 0 else "      -"


def print_row(title, delay, mine, theirs):
    (ms, trips), (rms, rtrips) = mine[:2], theirs[:2]
    print(f"{title:44s} {delay:3d} ms  tidbell {ms:9.1f} ms {trips:6d} rt   "
          f"reference {rms:8.1f} ms {rtrips:3d} rt   ratio {ratio(ms, rms)}", flush=True)
    if len(mine) > 2:
        (handshake, version) = theirs[2]
        print(f"{'  TLS handshake (connect to TLS up, checked)':44s} {delay:3d} ms  "
              f"tidbell {mine[2]:9.1f} ms            python ssl {handshake:7.1f} ms "
              f"({version})", flush=True)


def run_plain(kind, server, h):
    """Polls that connect afresh: POP3, IMAP4 without a kept session."""
    upstream = server.ports["pop3" if kind.source == POP3 else "imap"]
    with DelayProxy(upstream) as proxy:
        # Also warms the server's caches.
        expected = reference_poll(kind, server, proxy.port)
        notifier = Notifier(h, server.settings(kind, proxy.port))
        try:
            first = True
            for delay in kind.delays:
                proxy.delay_ms = delay
                mine, theirs = [], []
                for _ in range(kind.rounds or ROUNDS[delay]):
                    mark = 0  # the poll at start may be over already
                    if not first:
                        mark = notifier.trace.mark()
                        notifier.poll_now()
                    first = False
                    begin, end, line, handshake = notifier.wait_poll(mark, timeout=600)
                    proxy.wait_closed()
                    if counts(line) != (expected.count, expected.listed):
                        raise RuntimeError(f"{kind.title}: the notifier's {line!r} against "
                                           f"{expected.count} messages, {expected.listed} listed")
                    if server.tls and handshake is None:
                        raise RuntimeError(f"{kind.title}: a poll without TLS")
                    mine.append(((end - begin) * 1000, proxy.phases_between(begin, end))
                                + ((handshake,) if server.tls else ()))
                    for _ in range(REFERENCE_ROUNDS):
                        poll = reference_poll(kind, server, proxy.port)
                        theirs.append((poll.ms,
                                       proxy.phases_between(poll.start, poll.published))
                                      + ((reference_handshake(server, proxy.port),)
                                         if server.tls else ()))
                        proxy.wait_closed()
                print_row(kind.title, delay, best(mine), best(theirs))
        finally:
            notifier.stop()


def run_kept_open(kind, server, h):
    """A second poll on a session that saw nothing change, next to NOOP."""
    with DelayProxy(server.ports["imap"]) as proxy:
        notifier = Notifier(h, server.settings(kind, proxy.port))
        session = ref.ImapSession(proxy.port, kind.user, server.password)
        try:
            line = notifier.wait_poll(0, timeout=600)[2]  # opens the session
            expected = counts(line)
            for delay in kind.delays:
                proxy.delay_ms = delay
                mine, theirs = [], []
                for _ in range(kind.rounds or ROUNDS[delay]):
                    mark = notifier.trace.mark()
                    notifier.poll_now()
                    begin, end, line, _ = notifier.wait_poll(mark, timeout=600)
                    if counts(line) != expected or not line.endswith("new=0"):
                        raise RuntimeError(f"{kind.title}: {line!r} after {expected}")
                    mine.append(((end - begin) * 1000, proxy.phases_between(begin, end)))
                    theirs += [reference_noop(proxy, session)
                               for _ in range(REFERENCE_ROUNDS)]
                print_row(kind.title, delay, best(mine), best(theirs))
        finally:
            session.close()
            notifier.stop()


def pushed(n):
    """The n-th message delivered to an open session, each received later
    than the last: new mail by its date."""
    return message(f"Pushed {n}", date=f"Tue, 5 Jan 2099 {n % 24:02d}:{n // 24 % 60:02d}:00 -0500")


def run_push(kind, server, h):
    """Mail delivered while the session is open: from the delivery to the
    notifier's publication of it, next to a client in IDLE seeing EXISTS."""
    with DelayProxy(server.ports["imap"]) as proxy:
        notifier = Notifier(h, server.settings(kind, proxy.port))
        session = ref.ImapSession(proxy.port, kind.user, server.password)
        try:
            notifier.wait_poll(0, timeout=600)
            delivered = 0
            for delay in kind.delays:
                proxy.delay_ms = delay
                mark = notifier.trace.mark()
                time.sleep(0.5)  # whatever the notifier does after a poll is done
                delivered += 1
                start = time.time()
                server.deliver(kind.user, pushed(delivered))
                try:
                    end, line = notifier.wait_poll(mark, timeout=ANNOUNCE_WAIT)[1:3]
                    if not line.endswith("new=1"):
                        raise RuntimeError(f"{kind.title}: {line!r} for a new message")
                    mine = f"{(end - start) * 1000:9.1f} ms"
                except TimeoutError:
                    mine = f"none in {ANNOUNCE_WAIT} s"
                    mark = notifier.trace.mark()
                    notifier.poll_now()  # takes the message in before the next round
                    notifier.wait_poll(mark, timeout=600)
                delivered += 1
                number = delivered
                mark = notifier.trace.mark()
                sent, seen = session.idle_until_exists(
                    lambda: server.deliver(kind.user, pushed(number)))
                # The notifier in IDLE polls for that one too: done before
                # the next round's delivery.
                with contextlib.suppress(TimeoutError):
                    notifier.wait_poll(mark, timeout=ANNOUNCE_WAIT)
                print(f"{kind.title:44s} {delay:3d} ms  tidbell {mine:>12s}           "
                      f"reference {(seen - sent) * 1000:8.1f} ms (IDLE)", flush=True)
        finally:
            session.close()
            notifier.stop()


KINDS = (
    (run_plain, Kind("POP3, last 100 headers", POP3, "ann", {})),
    (run_plain, Kind("IMAP4, last 100 headers", IMAP4, "ann",
                     {"IMAPStayConnected": "FALSE"})),
    (run_plain, Kind("IMAP4 UnreadOnly, 50 unseen of 1,000", IMAP4, "ann",
                     {"IMAPStayConnected": "FALSE", "UnreadOnly": "TRUE"})),
    (run_plain, Kind("IMAP4 UnreadOnly, 5,000 unseen of 100,000", IMAP4, "big",
                     {"IMAPStayConnected": "FALSE", "UnreadOnly": "TRUE"},
                     delays=(0,), rounds=1)),
    (run_kept_open, Kind("kept-open IMAP4, nothing changed", IMAP4, "ann",
                         {"IMAPStayConnected": "TRUE"})),
    (run_push, Kind("kept-open IMAP4, new mail to announcement", IMAP4, "cleo",
                    {"IMAPStayConnected": "TRUE"})),
    (run_plain, Kind("POP3S, last 100 headers", POP3, tlsrig.USER, {},
                     delays=(0, 20), server="tls")),
    (run_plain, Kind("IMAPS, last 100 headers", IMAP4, tlsrig.USER,
                     {"IMAPStayConnected": "FALSE"}, delays=(0, 20), server="tls")),
)


@contextlib.contextmanager
def plain_server(kinds):
    users = {kind.user for kind in kinds}
    with DovecotRig({user: PASSWORD for user in users}) as dv:
        for user in users:
            fill_maildir(dv, user, *MAILBOXES[user])
        yield Server({"pop3": dv.pop3_port, "imap": dv.imap_port}, PASSWORD, dv.deliver)


@contextlib.contextmanager
def tls_server(kinds):
    """A Dovecot with a certificate for "localhost" from the TLS rig's test
    CA, which only a Wine prefix of the benchmark's own trusts: the notifier
    and its tools run there meanwhile."""
    rig = tlsrig.TlsRig(["good"])
    saved = {key: os.environ.get(key) for key in ("WINEPREFIX", "WINEARCH", "WINEDLLOVERRIDES")}
    try:
        rig.wine_up()
        for key in saved:
            os.environ[key] = rig.env[key]
        dovecot = rig.dovecot("good")
        rig.deliver(dovecot, MAILBOXES["ann"][0])
        context = ssl.create_default_context(cafile=rig.path("ca.pem"))
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        yield Server({"pop3": dovecot.ports["pop3s"], "imap": dovecot.ports["imaps"]},
                     tlsrig.PASSWORD, None, tls=context)
    finally:
        for key, value in saved.items():
            if value is None:
                os.environ.pop(key, None)
            else:
                os.environ[key] = value
        rig.close()


SERVERS = {"plain": plain_server, "tls": tls_server}


def main(words):
    """Runs every poll kind, or those whose title holds one of the words."""
    kinds = [(run, kind) for run, kind in KINDS
             if not words or any(w.lower() in kind.title.lower() for w in words)]
    began = time.monotonic()
    print(f"D = added round-trip time; rt = round trips (client send phases); best of "
          f"{'/'.join(str(ROUNDS[d]) for d in DELAYS)} rounds at D = "
          f"{'/'.join(str(d) for d in DELAYS)} ms, the reference's of {REFERENCE_ROUNDS} "
          f"a round", flush=True)
    for name, start_server in SERVERS.items():
        mine = [(run, kind) for run, kind in kinds if kind.server == name]
        if not mine:
            continue
        ready = time.monotonic()
        with start_server([kind for _, kind in mine]) as server:
            print(f"{name} server: mailboxes written and indexed in "
                  f"{time.monotonic() - ready:.1f} s", flush=True)
            for run, kind in mine:
                with tdbharness.Harness() as h:
                    run(kind, server, h)
    print(f"network benchmark took {time.monotonic() - began:.0f} s")


if __name__ == "__main__":
    main(sys.argv[1:])
