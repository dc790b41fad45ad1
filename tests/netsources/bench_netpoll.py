"""Network poll benchmark: a private Dovecot on 127.0.0.1 with a mailbox of
10,000 messages (the last 100 unseen). Times one POP3 poll and one IMAP4
poll of tidbel32's transport and clients (the last 100 headers) and an
IMAP4 UnreadOnly poll, with bench_netpoll_win.exe under Wine, next to
`fetchmail -c` checking the same mailbox over the same protocol, and prints
the ratio and the round trips of each poll. Run by scripts/bench.sh."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dovecot_rig import DovecotRig, message  # noqa: E402

MESSAGES = 10000
UNSEEN = 100
ROUNDS = 5


def tidbell(bench_exe, kind, port):
    out = subprocess.run(["wine", bench_exe, kind, str(port), str(ROUNDS)],
                         capture_output=True, text=True, timeout=600)
    fields = dict(part.split("=", 1) for part in out.stdout.split()[1:] if "=" in part)
    if "ms" not in fields:
        raise RuntimeError(f"{kind}: {out.stdout} {out.stderr[-2000:]}")
    return float(fields["ms"]), fields["roundtrips"], fields["count"]


def fetchmail(protocol, port, home):
    rc = os.path.join(home, f"fetchmailrc.{protocol}")
    with open(rc, "w") as f:
        f.write(f"poll 127.0.0.1 protocol {protocol} port {port} user ann password secret\n")
    os.chmod(rc, 0o600)
    env = dict(os.environ, HOME=home)
    best = None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        subprocess.run(["fetchmail", "-c", "-f", rc, "--nosyslog", "-s"], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=600)
        took = (time.perf_counter() - start) * 1000
        best = took if best is None else min(best, took)
    return best


def main():
    bench_exe = sys.argv[1]
    with DovecotRig({"ann": "secret"}) as dv:
        for i in range(1, MESSAGES + 1):
            dv.deliver("ann", message(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>",
                                      date=f"Tue, 5 Jan 1999 {i % 24:02d}:00:00 -0500"),
                       seen=i <= MESSAGES - UNSEEN)
        # Dovecot indexes the new maildir once; do it before timing anything.
        dv.doveadm("force-resync", "-u", "ann", "INBOX")
        home = tempfile.mkdtemp(prefix="tidbell-fetchmail.")
        print(f"mailbox: {MESSAGES} messages, {UNSEEN} unseen; best of {ROUNDS} rounds; "
              f"fetchmail -c includes its process start")
        rows = (("POP3 poll, last 100 headers", "pop3", dv.pop3_port, "pop3"),
                ("IMAP4 poll, last 100 headers", "imap", dv.imap_port, "imap"),
                ("IMAP4 UnreadOnly poll", "imapunread", dv.imap_port, "imap"))
        for title, kind, port, protocol in rows:
            ms, trips, count = tidbell(bench_exe, kind, port)
            ref = fetchmail(protocol, port, home)
            print(f"{title:30s} tidbell {ms:8.1f} ms ({trips} round trips, count {count})   "
                  f"fetchmail -c {ref:8.1f} ms   ratio {ms / ref:5.2f}")


if __name__ == "__main__":
    main()
