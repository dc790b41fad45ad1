"""Network poll benchmark: a private Dovecot on 127.0.0.1 with a mailbox of
10,000 messages (the last 100 unseen). Times one POP3 poll and one IMAP4
poll of tidbel32's transport and clients (the last 100 headers) and an
IMAP4 UnreadOnly poll, with bench_netpoll_win.exe under Wine, next to
`fetchmail -c` checking the same mailbox over the same protocol, and prints
the ratio and the round trips of each poll.

Then the same over TLS from the first byte: a second Dovecot with the same
mailbox and a certificate for "localhost" from the TLS rig's test CA, one
POP3S and one IMAPS poll in a Wine prefix of the benchmark's own where that
CA is trusted (and nowhere else), next to `fetchmail -c --ssl` given the CA
through its own options. The handshake time is printed apart: from the
notifier's "net connect" trace line to its "net tls" line (TCP connect, TLS
handshake and the certificate check), next to the same connect and
handshake made by Python's ssl module (OpenSSL) with the CA. Run by
scripts/bench.sh."""
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dovecot_rig import DovecotRig, message  # noqa: E402
import tlsrig  # noqa: E402

MESSAGES = 10000
UNSEEN = 100
ROUNDS = 5


def fields_of(kind, output):
    fields = dict(part.split("=", 1) for part in output.split()[1:] if "=" in part)
    if "ms" not in fields or fields.get("count") != str(MESSAGES if kind != "imapunread"
                                                        else UNSEEN):
        raise RuntimeError(f"{kind}: the poll did not list the mailbox: {output[-2000:]}")
    return fields


def tidbell(bench_exe, kind, port):
    out = subprocess.run(["wine", bench_exe, kind, str(port), str(ROUNDS)],
                         capture_output=True, text=True, timeout=600)
    return fields_of(kind, out.stdout + out.stderr)


def fetchmail(protocol, port, home, host="127.0.0.1", tls_options=""):
    """Best time of `fetchmail -c`; without tls_options it logs in plainly
    (sslproto '': left alone it insists on upgrading the connection)."""
    rc = os.path.join(home, f"fetchmailrc.{protocol}{'.ssl' if tls_options else ''}")
    with open(rc, "w") as f:
        f.write(f"poll {host} protocol {protocol} port {port} user ann password secret"
                f"{tls_options or ' sslproto ' + chr(39) * 2}\n")
    os.chmod(rc, 0o600)
    env = dict(os.environ, HOME=home)
    best = None
    for _ in range(ROUNDS):
        start = time.perf_counter()
        done = subprocess.run(["fetchmail", "-c", "-f", rc, "--nosyslog", "-s"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        took = (time.perf_counter() - start) * 1000
        # 0: messages there; anything else (1 would be an empty mailbox) means
        # it did not check this one, and its time says nothing.
        if done.returncode != 0:
            raise RuntimeError(f"fetchmail {protocol}{' ssl' if tls_options else ''}: "
                               f"exit {done.returncode}: {done.stderr.decode(errors='replace')}")
        best = took if best is None else min(best, took)
    return best


def openssl_handshake(port, cafile):
    """Best and mean of connect + handshake with the CA, the host name checked."""
    context = ssl.create_default_context(cafile=cafile)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        with socket.create_connection(("127.0.0.1", port)) as raw:
            with context.wrap_socket(raw, server_hostname="localhost"):
                times.append((time.perf_counter() - start) * 1000)
    return min(times), sum(times) / len(times)


def fill(dv):
    for i in range(1, MESSAGES + 1):
        dv.deliver("ann", message(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>",
                                  date=f"Tue, 5 Jan 1999 {i % 24:02d}:00:00 -0500"),
                   seen=i <= MESSAGES - UNSEEN)
    # Dovecot indexes the new maildir once; do it before timing anything.
    dv.doveadm("force-resync", "-u", "ann", "INBOX")


def row(title, ms, trips, count, ref, reference_name):
    print(f"{title:30s} tidbell {ms:8.1f} ms ({trips} round trips, count {count})   "
          f"{reference_name} {ref:8.1f} ms   ratio {ms / ref:5.2f}")


def plain_rows(bench_exe, home):
    with DovecotRig({"ann": "secret"}) as dv:
        fill(dv)
        rows = (("POP3 poll, last 100 headers", "pop3", dv.pop3_port, "pop3"),
                ("IMAP4 poll, last 100 headers", "imap", dv.imap_port, "imap"),
                ("IMAP4 UnreadOnly poll", "imapunread", dv.imap_port, "imap"))
        for title, kind, port, protocol in rows:
            f = tidbell(bench_exe, kind, port)
            row(title, float(f["ms"]), f["roundtrips"], f["count"],
                fetchmail(protocol, port, home), "fetchmail -c")


def tls_rows(bench_exe, home):
    # The rig's programs (tdbtrustca.exe) sit beside the benchmark program.
    os.environ["TDB_BIN_DIR"] = os.path.dirname(os.path.abspath(bench_exe))
    rig = tlsrig.TlsRig(["good"])
    try:
        rig.wine_up()
        cafile = rig.path("ca.pem")
        with DovecotRig({"ann": "secret"}, tls=(rig.path("good.pem"),
                                                rig.path("good.key"))) as dv:
            fill(dv)
            options = f" ssl sslcertck sslcertfile {cafile}"
            rows = (("POP3S poll, last 100 headers", "pop3s", dv.pop3s_port, "pop3"),
                    ("IMAPS poll, last 100 headers", "imaps", dv.imaps_port, "imap"))
            handshakes = []
            for title, kind, port, protocol in rows:
                code, out = rig.wine(os.path.basename(bench_exe), kind, str(port), str(ROUNDS),
                                     "localhost", timeout=600)
                f = fields_of(kind, out)
                if code != 0 or "handshake" not in f:
                    raise RuntimeError(f"{kind}: not every poll came up over TLS: {out[-2000:]}")
                row(title, float(f["ms"]), f["roundtrips"], f["count"],
                    fetchmail(protocol, port, home, "localhost", options), "fetchmail -c --ssl")
                handshakes.append((kind, f, openssl_handshake(port, cafile)))
            print("TLS handshake, from the connect to TLS up with the certificate checked "
                  "(tidbell: between its trace lines, the first round also loads the "
                  "system's TLS; python: its ssl module, same CA and host name)")
            for kind, f, (best, mean) in handshakes:
                print(f"  {kind:6s} tidbell {float(f['handshake']):6.1f} ms best "
                      f"{float(f['handshakefirst']):6.1f} ms first "
                      f"{float(f['handshakemean']):6.1f} ms mean   "
                      f"python ssl {best:6.1f} ms best {mean:6.1f} ms mean")
    finally:
        rig.close()


def main():
    bench_exe = sys.argv[1]
    home = tempfile.mkdtemp(prefix="tidbell-fetchmail.")
    print(f"mailbox: {MESSAGES} messages, {UNSEEN} unseen; best of {ROUNDS} rounds; "
          f"fetchmail -c includes its process start")
    try:
        plain_rows(bench_exe, home)
        tls_rows(bench_exe, home)
    finally:
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    main()
