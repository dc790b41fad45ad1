#!/usr/bin/env python3
"""The TLS link with the system engine under Wine (tdbtlsprobe), against
Dovecot with certificates made here: IMAPS, POP3S, STARTTLS and STLS; a
server without TLS ends the poll with nothing sent; each bad certificate
refused with its reason and fingerprint before anything is
sent; a table of host names, addresses and usages along the chain; the pinned fingerprint accepted; a relay splitting the server's bytes
into reads of 1 to 7 bytes; servers that close or babble during the
handshake; a server that speaks only TLS 1.1; the closing alert."""
import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tlsrig  # noqa: E402

failures = []


def check(ok, what, detail=""):
    if not ok:
        failures.append(what)
        print("FAIL:", what)
        if detail:
            print(detail)


IMAP, POP3 = ("--protocol", "imap"), ("--protocol", "pop3")
PLAIN, STARTTLS, TLS = ("--security", "0"), ("--security", "1"), ("--security", "2")


def probe(rig, port, *args, host="localhost"):
    code, out = rig.wine("tdbtlsprobe.exe", host, str(port), *args)
    return code, "\n" + out  # every line, the first too, follows a line end


LOGIN_IMAP = ("--until", "* OK", "--send", f"a1 LOGIN {tlsrig.USER} {tlsrig.PASSWORD}",
              "--until", "a1 OK")
LOGIN_POP3 = ("--until", "+OK", "--send", f"USER {tlsrig.USER}", "--until", "+OK",
              "--send", f"PASS {tlsrig.PASSWORD}", "--until", "+OK")


def established(out):
    return re.search(r"^net tls TLS1\.[23] \S+$", out, re.M) and "\nnet cert ok\n" in out


def test_good_certificate_all_four_ways(rig, server):
    rig.deliver(server, 3)
    ways = [
        ("IMAPS", server.ports["imaps"], IMAP + TLS
         + LOGIN_IMAP + ("--send", "a2 EXAMINE INBOX", "--until", "a2 OK",
                         "--send", "a3 LOGOUT", "--until", "a3 OK", "--close"), "* 3 EXISTS"),
        ("POP3S", server.ports["pop3s"], POP3 + TLS
         + LOGIN_POP3 + ("--send", "STAT", "--until", "+OK", "--send", "QUIT", "--until", "+OK"),
         "+OK 3 "),
        ("IMAP STARTTLS", server.ports["imap"], IMAP + STARTTLS
         + LOGIN_IMAP + ("--send", "a2 LOGOUT", "--until", "a2 OK"), "a1 OK"),
        ("POP3 STLS", server.ports["pop3"], POP3 + STARTTLS
         + LOGIN_POP3 + ("--send", "STAT", "--until", "+OK 3", "--send", "QUIT", "--until", "+OK"),
         "+OK 3 "),
    ]
    for name, port, steps, expect in ways:
        code, out = probe(rig, port, *steps)
        check(code == 0 and established(out) and expect in out, name + " polls", out)
        check(tlsrig.PASSWORD not in out, name + ": no password in the output")
        check(re.search(r"^handshake ms=\d+$", out, re.M), name + ": handshake time", out)
    # With STARTTLS the client is handed the greeting, without the
    # capabilities of before TLS.
    code, out = probe(rig, server.ports["imap"], *IMAP, *STARTTLS, "--until", "* OK")
    check(code == 0 and "\n< * OK Dovecot" in out and "CAPABILITY" not in out,
          "IMAP STARTTLS: the greeting again, for the client", out)
    log = server.log_text()
    check(log.count(f"Login: user=<{tlsrig.USER}>") >= 4 and ", TLS" in log,
          "the server saw four logins over TLS", log)
    # Without TLS asked for: the offer is traced, the poll goes on plainly.
    code, out = probe(rig, server.ports["imap"], *IMAP, *PLAIN, *LOGIN_IMAP)
    check(code == 0 and "\nnet tls offered, not used\n" in out and "net tls TLS" not in out,
          "IMAP without TLS: the offer is traced", out)


def test_server_without_tls(rig):
    server = rig.dovecot(None)
    for name, port, proto in [("IMAP", server.ports["imap"], IMAP),
                              ("POP3", server.ports["pop3"], POP3)]:
        login = LOGIN_IMAP if proto == IMAP else LOGIN_POP3
        code, out = probe(rig, port, *proto, *STARTTLS, *login)
        check(code == 1 and "\nerror TLS not offered by POP3/IMAP4 server\n" in out
              and "< " not in out, name + ": TLS not offered ends the poll", out)
    time.sleep(0.3)
    log = server.log_text()
    check("Login:" not in log and "auth failed" not in log, "the server got no login", log)


def test_bad_certificates_are_refused_before_anything_is_sent(rig):
    cases = [("wrongname", "wrong host name"), ("expired", "expired"),
             ("selfsigned", "unknown issuer"), ("unknownca", "unknown issuer")]
    for name, reason in cases:
        server = rig.dovecot(name)
        fp = rig.fingerprints[name]
        for proto, port, steps in [("IMAPS", server.ports["imaps"], IMAP + TLS + LOGIN_IMAP),
                                   ("POP3S", server.ports["pop3s"], POP3 + TLS + LOGIN_POP3)]:
            code, out = probe(rig, port, *steps)
            check(code == 1 and f"\nnet cert fail {reason} {fp}\n" in out
                  and f"\nerror Server certificate not trusted: {reason} (SHA-256 {fp})\n" in out
                  and "net cert ok" not in out and "< " not in out,
                  f"{proto} {name}: refused as {reason}", out)
        time.sleep(0.3)
        log = server.log_text()
        check("Login:" not in log and log.count("no auth attempts") >= 2,
              f"{name}: the server got no login", log)


# (certificate, host the certificate must name, expected: "ok" or the reason).
# A host the machine cannot look up is reached at 127.0.0.1 (--connect).
CERTIFICATE_RULES = [
    ("starzeroone", "127.0.0.1", "wrong host name"),  # a wildcard never stands over an address
    ("dnsaddress", "127.0.0.1", "wrong host name"),   # an address matches address entries only
    ("ipaddress", "127.0.0.1", "ok"),
    ("ipaddress", "localhost", "wrong host name"),
    ("starcom", "example.com", "wrong host name"),    # no wildcard over a public suffix
    ("starcouk", "example.co.uk", "wrong host name"),
    ("starexample", "mail.example.com", "ok"),
    ("starexample", "a.mail.example.com", "wrong host name"),  # one label only
    ("good", "LocalHost", "ok"),
    ("viaca", "localhost", "ok"),                     # a chain through an intermediate CA
    ("viaclientca", "localhost", "not for server use"),  # ... limited to client authentication
    ("caleaf", "localhost", "not for server use"),    # a CA certificate as the server's
]


def test_certificate_rules(rig):
    servers = {}
    for name, host, expected in CERTIFICATE_RULES:
        if name not in servers:
            servers[name] = rig.dovecot(name)
        connect = () if host.lower() == "localhost" or host[0].isdigit() else ("--connect",
                                                                                 "127.0.0.1")
        code, out = probe(rig, servers[name].ports["imaps"], *IMAP, *TLS, *connect,
                          "--until", "* OK", "--send", "a1 LOGOUT", "--until", "a1 OK", host=host)
        if expected == "ok":
            check(code == 0 and established(out), f"{name} for {host}: accepted", out)
        else:
            fp = rig.fingerprints[name]
            check(code == 1 and f"\nnet cert fail {expected} {fp}\n" in out and "< " not in out,
                  f"{name} for {host}: refused as {expected}", out)
    for server in servers.values():
        server.stop()


def test_pinned_fingerprint(rig):
    server = rig.dovecot("selfsigned")
    code, out = probe(rig, server.ports["imaps"], *IMAP, "--trust", rig.fingerprints["selfsigned"],
                      *LOGIN_IMAP, "--send", "a2 LOGOUT", "--until", "a2 OK")
    check(code == 0 and established(out) and "a1 OK" in out, "the pinned certificate is used", out)
    # Pasted in lower case without colons, as some tools print it.
    plain = rig.fingerprints["selfsigned"].replace(":", "").lower()
    code, out = probe(rig, server.ports["imaps"], *IMAP, "--trust", plain, "--until", "* OK")
    check(code == 0 and established(out), "a pin in another spelling", out)
    code, out = probe(rig, server.ports["imaps"], *IMAP, "--trust", rig.fingerprints["good"],
                      *LOGIN_IMAP)
    check(code == 1 and "net cert fail unknown issuer" in out,
          "a pin of another certificate trusts nothing", out)
    server2 = rig.dovecot("wrongname")
    code, out = probe(rig, server2.ports["pop3"], *POP3, *STARTTLS,
                      "--trust", rig.fingerprints["wrongname"],
                      "--until", "+OK", "--send", "QUIT", "--until", "+OK")
    check(code == 0 and established(out), "a pin overrides a wrong host name (STLS)", out)


def header_lines(out):
    return [line for line in out.splitlines()
            if line.startswith("< ") and ("FETCH" in line or "From:" in line
                                          or "Subject:" in line)]


def test_split_reads(rig, server):
    rig.deliver(server, 100, start=10)
    fetch = ("--send", "a2 EXAMINE INBOX", "--until", "a2 OK",
             "--send", "a3 FETCH 1:* (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])",
             "--until", "a3 OK", "--send", "a4 LOGOUT", "--until", "a4 OK", "--close")
    code, direct = probe(rig, server.ports["imaps"], *IMAP, *LOGIN_IMAP, *fetch)
    check(code == 0, "direct fetch", direct)
    subjects = [line for line in header_lines(direct) if "Subject:" in line]
    check(len(subjects) >= 100, f"100 subjects directly (got {len(subjects)})", direct[-2000:])
    for name, port, security in [("IMAPS", server.ports["imaps"], TLS),
                                 ("IMAP STARTTLS", server.ports["imap"], STARTTLS)]:
        relay = tlsrig.Relay(port)
        try:
            code, split = probe(rig, relay.port, *IMAP, *security, *LOGIN_IMAP, *fetch)
        finally:
            relay.close()
        check(code == 0 and established(split), name + " through the splitting relay", split[-3000:])
        check(header_lines(split) == header_lines(direct),
              name + ": the same headers through the relay")
        # The socket may join pieces that arrive while the client is busy;
        # most reads must still be the relay's small pieces.
        m = re.search(r"^reads n=(\d+) largest=(\d+) small=(\d+)$", split, re.M)
        check(m and int(m.group(1)) > 2000 and int(m.group(3)) * 2 > int(m.group(1)),
              name + ": the records came in many small reads", m.group(0) if m else split[-500:])
    relay = tlsrig.Relay(server.ports["pop3"], seed=3)
    try:
        code, split = probe(rig, relay.port, *POP3, *STARTTLS, *LOGIN_POP3,
                            "--send", "TOP 50 0", "--until", ".", "--send", "QUIT", "--until", "+OK")
    finally:
        relay.close()
    check(code == 0 and established(split) and "< Subject: Message number" in split,
          "POP3 STLS through the splitting relay", split[-2000:])


def test_broken_handshakes(rig, server):
    code, out = probe(rig, server.ports["imap"], *IMAP, *TLS, *LOGIN_IMAP)
    check(code == 1 and "error TLS handshake failed" in out and "< " not in out,
          "a plain greeting instead of a handshake", out)
    for mode in ("close", "garbage", "half"):
        fake = tlsrig.FakeTlsServer(mode)
        try:
            code, out = probe(rig, fake.port, *IMAP, *TLS, *LOGIN_IMAP)
        finally:
            fake.close()
        check(code == 1 and "error TLS handshake failed" in out and "net cert" not in out,
              f"server {mode} during the handshake", out)
        check(fake.received[:1] == b"\x16", f"{mode}: the client sent a handshake record first")


def test_protocols_and_closing_alert(rig):
    port = tlsrig.free_port()
    proc = subprocess.Popen(["openssl", "s_server", "-accept", str(port), "-naccept", "1", "-msg",
                             "-cert", rig.path("good.pem"), "-key", rig.path("good.key")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    time.sleep(0.7)
    code, out = probe(rig, port, "--send", "hello over tls", "--close")
    time.sleep(0.5)
    server_out = proc.communicate(timeout=20)[0].decode("latin-1")
    check(code == 0 and established(out), "TLS with a plain TLS server", out)
    check("hello over tls" in server_out, "the server read the data", server_out[-1500:])
    # s_server -msg marks what it read with "<<<".
    check(re.search(r"^<<< TLS 1\.[23], Alert .*close_notify", server_out, re.M),
          "the closing alert reached the server", server_out[-1500:])

    port = tlsrig.free_port()
    proc = subprocess.Popen(["openssl", "s_server", "-accept", str(port), "-naccept", "1",
                             "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0",
                             "-cert", rig.path("good.pem"), "-key", rig.path("good.key")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    time.sleep(0.7)
    code, out = probe(rig, port, "--send", "hello")
    proc.kill()
    proc.communicate(timeout=20)
    check(code == 1 and "error TLS handshake failed" in out and "net tls" not in out,
          "a server offering only TLS 1.1 is refused", out)

    # A server asking for a client certificate (not requiring one) gets none
    # and goes on.
    port = tlsrig.free_port()
    proc = subprocess.Popen(["openssl", "s_server", "-accept", str(port), "-naccept", "1",
                             "-verify", "1", "-CAfile", rig.path("ca.pem"),
                             "-cert", rig.path("good.pem"), "-key", rig.path("good.key")],
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)
    time.sleep(0.7)
    code, out = probe(rig, port, "--send", "no client certificate", "--close")
    time.sleep(0.5)
    server_out = proc.communicate(timeout=20)[0].decode("latin-1")
    check(code == 0 and established(out) and "no client certificate" in server_out,
          "a server asking for a client certificate", out + server_out[-1500:])


def main():
    rig = tlsrig.TlsRig()
    try:
        rig.wine_up()
        good = rig.dovecot("good")
        test_good_certificate_all_four_ways(rig, good)
        test_server_without_tls(rig)
        test_bad_certificates_are_refused_before_anything_is_sent(rig)
        test_certificate_rules(rig)
        test_pinned_fingerprint(rig)
        test_split_reads(rig, good)
        test_broken_handshakes(rig, good)
        test_protocols_and_closing_alert(rig)
    finally:
        rig.close()
    if failures:
        print(f"{len(failures)} checks failed")
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
