#!/usr/bin/env python3
"""End to end: tidbel32.exe polling POP3 and IMAP4 over TLS (POP3Security /
IMAP4Security 1 and 2) against Dovecot with certificates made by the rig,
the test CA trusted only in this test's own Wine prefix. Refused
certificates, names, addresses and usages along the chain, a pinned one, servers that offer no TLS (nothing of the
login on the wire), broken handshakes, a kept-open IMAPS connection, a relay
splitting every record into reads of 1 to 7 bytes, the offer traced without
TLS, and a system without TLS."""
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, HERE)
import tdbharness  # noqa: E402
from tdbharness import check, read_profile  # noqa: E402
import tlsrig  # noqa: E402
from fake_server import FakeImap, FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402

rig = None
good = None  # Dovecot with the good certificate and three messages


class Run(netkit.Run):
    """One notifier polling `port` of localhost; polls again when asked."""

    wait = 90

    def __init__(self, h, source, port, security, extra=None, env=None, first=True):
        pop3 = source == POP3
        values = netkit.settings(source, port if pop3 else None, None if pop3 else port,
                                 tlsrig.PASSWORD, {
                                     "MailHost": "localhost",
                                     "POP3Security" if pop3 else "IMAP4Security": str(security),
                                     "Login": tlsrig.USER,
                                     **(extra or {})})
        super().__init__(h, values, env, first=first)

    def has(self, prefix):
        return [line for line in self.lines if line.startswith(prefix)]

    def headers(self):
        return [re.sub(r"^header \d+ ", "", line) for line in self.has("header ")]

    def stop(self):
        check(not any(tlsrig.PASSWORD in line for line in self.trace.trace()),
              "the password is never traced")
        super().stop()


def secured(run):
    return (any(re.fullmatch(r"net tls TLS1\.[23] \S+", line) for line in run.lines)
            and "net cert ok" in run.lines)


def test_polls_over_tls_all_four_ways():
    ways = [("POP3 TLS", POP3, good.ports["pop3s"], 2),
            ("IMAP4 TLS", IMAP4, good.ports["imaps"], 2),
            ("POP3 STLS", POP3, good.ports["pop3"], 1),
            ("IMAP4 STARTTLS", IMAP4, good.ports["imap"], 1)]
    for name, source, port, security in ways:
        with tdbharness.Harness() as h:
            run = Run(h, source, port, security, {"IMAPStayConnected": "FALSE"})
            check(run.end.startswith("poll end count=3 listed=3"), f"{name}: {run.end}")
            check(secured(run), f"{name}: TLS up and the certificate accepted: {run.lines}")
            login = run.sent()[:2]
            check(any("USER" in c or "LOGIN" in c for c in login), f"{name}: logged in: {login}")
            subjects = run.headers()
            check(any("Message number 3" in s for s in subjects), f"{name}: listed {subjects}")
            run.stop()
    log = good.log_text()
    check(log.count(f"Login: user=<{tlsrig.USER}>") >= 4 and ", TLS" in log,
          "Dovecot saw the logins over TLS")


def test_refused_certificates_end_the_poll_before_the_login():
    cases = [("expired", "expired", IMAP4, "imaps", 2), ("wrongname", "wrong host name", POP3,
                                                         "pop3", 1),
             ("unknownca", "unknown issuer", IMAP4, "imap", 1),
             ("selfsigned", "unknown issuer", POP3, "pop3s", 2)]
    for cert, reason, source, port, security in cases:
        server = rig.dovecot(cert)
        fp = rig.fingerprints[cert]
        with tdbharness.Harness() as h:
            run = Run(h, source, server.ports[port], security)
            text = f"Server certificate not trusted: {reason} (SHA-256 {fp})"
            check(f"net fail {text}" in run.lines, f"{cert}: {text} in {run.lines}")
            check(f"net cert fail {reason} {fp}" in run.lines, f"{cert}: traced with its reason")
            check(not run.sent(), f"{cert}: nothing sent: {run.sent()}")
            check(run.end.startswith("poll end count=0"), f"{cert}: {run.end}")
            run.stop()
        server.stop()
        check("Login:" not in server.log_text(), f"{cert}: the server got no login")

    # Shown with NetErrors on, as a question: No (the default) trusts
    # nothing, Yes writes the fingerprint and polls again, now trusting it.
    server = rig.dovecot("expired")
    rig.deliver(server, 2)
    fp = rig.fingerprints["expired"]
    for answer in ("No", "Yes"):
        with tdbharness.Harness() as h:
            run = Run(h, IMAP4, server.ports["imaps"], 2, {"NetErrors": "TRUE"})
            box, controls = h.dialog("Tidbell", timeout=60)
            texts = " ".join(text for _, _, text in controls)
            check(f"Server certificate not trusted: expired (SHA-256 {fp})" in texts
                  and "Trust this certificate for localhost from now on?" in texts,
                  f"the box tells why and asks: {texts}")
            check(h.control(box, 7)[0] and h.control(box, 6)[0], f"Yes and No: {controls}")
            mark = run.trace.mark()
            h.press("Tidbell", answer)
            stored = read_profile(h.path("TIDBELL.INI")).get("TrustedCertificate")
            if answer == "No":
                check(stored is None, f"No writes nothing: {stored}")
                run.poll()
                check(run.end.startswith("poll end count=0"), f"still refused: {run.end}")
                check(not h.boxes(), "and not asked again")
            else:
                run.trace.wait_trace(r"trust ", timeout=30, since=mark)
                stored = read_profile(h.path("TIDBELL.INI")).get("TrustedCertificate")
                check(stored == fp, f"Yes writes the fingerprint: {stored}")
                run.end = run._wait(mark)
                check(run.end.startswith("poll end count=2") and secured(run),
                      f"polled again, trusted: {run.lines}")
            run.stop()
    server.stop()


def test_certificate_rules():
    """Names, addresses and usages along the chain, judged by the notifier's
    own rules (MailHost as written)."""
    cases = [("ipaddress", "127.0.0.1", None), ("starzeroone", "127.0.0.1", "wrong host name"),
             ("dnsaddress", "127.0.0.1", "wrong host name"),
             ("ipaddress", "localhost", "wrong host name"),
             ("viaclientca", "localhost", "not for server use"),
             ("caleaf", "localhost", "not for server use")]
    for cert, host, reason in cases:
        server = rig.dovecot(cert)
        rig.deliver(server, 2)
        fp = rig.fingerprints[cert]
        with tdbharness.Harness() as h:
            run = Run(h, POP3, server.ports["pop3s"], 2, {"MailHost": host})
            if reason is None:
                check(run.end.startswith("poll end count=2") and secured(run),
                      f"{cert} for {host}: accepted: {run.lines}")
            else:
                check(f"net cert fail {reason} {fp}" in run.lines,
                      f"{cert} for {host}: refused as {reason}: {run.lines}")
                check(not run.sent() and run.end.startswith("poll end count=0"),
                      f"{cert} for {host}: nothing sent: {run.sent()}")
            run.stop()
        server.stop()


def test_the_pinned_certificate_is_used():
    server = rig.dovecot("selfsigned")
    rig.deliver(server, 2)
    # Pasted as the openssl tool prints it.
    pin = "SHA256 Fingerprint=" + rig.fingerprints["selfsigned"]
    with tdbharness.Harness() as h:
        run = Run(h, IMAP4, server.ports["imaps"], 2, {"TrustedCertificate": pin})
        check(run.end.startswith("poll end count=2"), f"pinned: {run.end}")
        check(secured(run), f"pinned: accepted: {run.lines}")
        run.stop()
    with tdbharness.Harness() as h:
        run = Run(h, POP3, server.ports["pop3s"], 2,
                  {"TrustedCertificate": rig.fingerprints["good"]})
        check(any(line.startswith("net fail Server certificate not trusted: unknown issuer")
                  for line in run.lines), f"a pin of another certificate: {run.lines}")
        run.stop()
    server.stop()


def test_no_tls_offered_sends_nothing_of_the_login():
    with FakePop3([header_of("one")], user=tlsrig.USER, password=tlsrig.PASSWORD) as srv, \
            tdbharness.Harness() as h:
        run = Run(h, POP3, srv.port, 1)
        check("net fail TLS not offered by POP3/IMAP4 server" in run.lines, f"POP3: {run.lines}")
        check(srv.commands == [["CAPA"]], f"POP3: only CAPA on the wire: {srv.commands}")
        run.stop()
    with FakeImap([header_of("one")], user=tlsrig.USER, password=tlsrig.PASSWORD) as srv, \
            tdbharness.Harness() as h:
        run = Run(h, IMAP4, srv.port, 1)
        check("net fail TLS not offered by POP3/IMAP4 server" in run.lines, f"IMAP4: {run.lines}")
        check(srv.commands == [["T1 CAPABILITY"]] and not srv.logins,
              f"IMAP4: only CAPABILITY on the wire: {srv.commands}")
        run.stop()
    server = rig.dovecot(None)
    with tdbharness.Harness() as h:
        run = Run(h, IMAP4, server.ports["imap"], 1)
        check("net fail TLS not offered by POP3/IMAP4 server" in run.lines,
              f"Dovecot without TLS: {run.lines}")
        run.stop()
    server.stop()
    check("Login:" not in server.log_text(), "Dovecot without TLS got no login")


def test_broken_handshakes():
    for mode in ("close", "garbage", "half"):
        fake = tlsrig.FakeTlsServer(mode)
        try:
            with tdbharness.Harness() as h:
                run = Run(h, POP3, fake.port, 2)
                check("net fail TLS handshake failed" in run.lines, f"{mode}: {run.lines}")
                check(not run.has("net tls") and not run.sent(), f"{mode}: nothing more")
                run.stop()
        finally:
            fake.close()
        check(fake.received[:1] == b"\x16", f"{mode}: a handshake record went out first")


def test_kept_open_imaps_connection_resumes():
    server = rig.dovecot("good")
    rig.deliver(server, 2)
    with tdbharness.Harness() as h:
        run = Run(h, IMAP4, server.ports["imaps"], 2, {"IMAPStayConnected": "TRUE"})
        check(run.end.startswith("poll end count=2") and secured(run), f"first: {run.lines}")
        # The session waits in IDLE; the new mail wakes its next poll.
        run.trace.wait_trace(r"net idle$", timeout=30)
        mark = run.trace.mark()
        rig.deliver(server, 3, start=10)
        end = run.end = run._wait(mark)
        check(end.startswith("poll end count=5"), f"resumed: {end}")
        check(not run.has("net connect") and not run.has("net tls"),
              f"the same encrypted connection: {run.lines}")
        check(run.sent()[:1] == ["DONE"] and
              re.search(r' (SELECT|EXAMINE) "?INBOX"?$', run.sent()[1]),
              f"out of IDLE, the mailbox selected again: {run.sent()}")
        run.stop()
    time.sleep(0.5)
    server.stop()
    log = server.log_text()
    check(log.count(f"Login: user=<{tlsrig.USER}>") == 1, "one login for both polls")


def test_relay_splitting_records_lists_the_same_headers():
    server = rig.dovecot("good")
    rig.deliver(server, 100)
    for name, source, port in [("IMAP4", IMAP4, "imaps"), ("POP3", POP3, "pop3s")]:
        with tdbharness.Harness() as h:
            direct = Run(h, source, server.ports[port], 2, {"IMAPStayConnected": "FALSE"})
            direct.stop()
        relay = tlsrig.Relay(server.ports[port], pause=0.0005)
        try:
            with tdbharness.Harness() as h:
                split = Run(h, source, relay.port, 2, {"IMAPStayConnected": "FALSE",
                                                       "InactivityTimeout": "120"})
                split.stop()
        finally:
            relay.close()
        check(direct.end.startswith("poll end count=100 listed=100"), f"{name}: {direct.end}")
        check(len(direct.headers()) == 100, f"{name}: 100 listed directly")
        check(split.headers() == direct.headers(),
              f"{name}: the same headers through the relay: {split.lines[-5:]}")
    server.stop()


def test_without_tls_the_offer_is_traced_once():
    with tdbharness.Harness() as h:
        run = Run(h, IMAP4, good.ports["imap"], 0, {"IMAPStayConnected": "FALSE"})
        run.poll()
        lines = run.trace.trace()
        check(lines.count("net tls offered, not used") == 1, f"once: {lines}")
        check(not any(line.startswith("net tls TLS") for line in lines), "no TLS used")
        check(run.end.startswith("poll end count=3"), f"plain poll: {run.end}")
        run.stop()


def test_a_system_without_tls_never_logs_in_plainly():
    env = {"WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") + ";secur32=d"}
    with tdbharness.Harness() as h:
        run = Run(h, POP3, good.ports["pop3s"], 2, env=env, first=False)
        h.press("Tidbell", "OK", timeout=60)  # "Unable to load SECUR32.DLL"
        run.end = run._wait(0)
        lines = run.trace.trace()
        check("error Unable to load SECUR32.DLL" in lines, f"the library named: {lines}")
        check("net fail TLS not available on this system" in run.lines, f"{run.lines}")
        check(not run.sent(), "nothing sent")
        run.stop()


def main():
    global rig, good
    rig = tlsrig.TlsRig()
    try:
        rig.wine_up()
        # The harness and everything it starts run in this test's prefix.
        for key in ("WINEPREFIX", "WINEARCH", "WINEDLLOVERRIDES"):
            os.environ[key] = rig.env[key]
        good = rig.dovecot("good")
        rig.deliver(good, 3)
        return tdbharness.main([
            test_polls_over_tls_all_four_ways,
            test_refused_certificates_end_the_poll_before_the_login,
            test_certificate_rules,
            test_the_pinned_certificate_is_used,
            test_no_tls_offered_sends_nothing_of_the_login,
            test_broken_handshakes,
            test_kept_open_imaps_connection_resumes,
            test_relay_splitting_records_lists_the_same_headers,
            test_without_tls_the_offer_is_traced_once,
            test_a_system_without_tls_never_logs_in_plainly,
        ])
    finally:
        rig.close()


if __name__ == "__main__":
    sys.exit(main())
