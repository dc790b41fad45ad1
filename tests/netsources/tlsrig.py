"""TLS test rig: certificates made with openssl, Dovecot instances with TLS
on free loopback ports, a relay that splits the traffic into tiny reads, and
a Wine prefix of the test's own in which the test CA is trusted (and
nowhere else).

    rig = TlsRig()                    # temp dir, certificates (TlsRig(["good"]): that one)
    rig.wine_up()                     # own prefix; the CA added to its Root store
    server = rig.dovecot("good")      # .ports["imaps"|"pop3s"|"imap"|"pop3"]
    rig.deliver(server, 100)          # messages into the user's Maildir
    code, out = rig.wine("tdbtlsprobe.exe", "localhost", str(server.ports["imaps"]), ...)
    rig.close()
"""
import os
import random
import shutil
import socket
import subprocess
import tempfile
import threading
import time

USER, PASSWORD = "tester", "pw-for-tests"

# name -> (subject CN, subject alt name, issuer, validity[, extensions]);
# extensions: the section of the issuer's configuration used (default
# "server"). A certificate of an intermediate CA is served with that CA.
CERTS = {
    "good": ("localhost", "DNS:localhost", "ca", None),
    "wrongname": ("otherhost", "DNS:otherhost", "ca", None),
    "expired": ("localhost", "DNS:localhost", "ca", ("20200101000000Z", "20200201000000Z")),
    "selfsigned": ("localhost", "DNS:localhost", None, None),
    "unknownca": ("localhost", "DNS:localhost", "otherca", None),
    # names and addresses
    "starzeroone": ("127.0.0.1", "DNS:*.0.0.1", "ca", None),
    "dnsaddress": ("127.0.0.1", "DNS:127.0.0.1", "ca", None),
    "ipaddress": ("Tidbell test server", "IP:127.0.0.1", "ca", None),
    "starcom": ("example.com", "DNS:*.com", "ca", None),
    "starcouk": ("example.co.uk", "DNS:*.co.uk", "ca", None),
    "starexample": ("example.com", "DNS:*.example.com", "ca", None),
    # usage along the chain
    "viaclientca": ("localhost", "DNS:localhost", "clientca", None),
    "viaca": ("localhost", "DNS:localhost", "plainca", None),
    "caleaf": ("localhost", "DNS:localhost", "ca", None, "caleaf"),
}

# Issuers: name -> (CN, issuer (None: a root), extensions section).
ISSUERS = {
    "ca": ("Tidbell Test CA", None, None),
    "otherca": ("Some Other CA", None, None),
    "clientca": ("Client Only CA", "ca", "clientca"),
    "plainca": ("Intermediate CA", "ca", "plainca"),
}


from dovecot_rig import START_TRIES, free_port  # noqa: E402  (shared port choice)


def run(*args, **kw):
    return subprocess.run(args, check=True, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


class Dovecot:
    def __init__(self, rig, name, cert, key):
        """cert None: a server without TLS (no STARTTLS offered, no TLS ports)."""
        self.dir = os.path.join(rig.dir, f"dovecot-{len(rig.servers) + 1}-{name}")
        os.makedirs(os.path.join(self.dir, "run"))
        self.home = os.path.join(self.dir, "home", USER)
        for sub in ("new", "cur", "tmp"):
            os.makedirs(os.path.join(self.home, "Maildir", sub))
        names = ("imap", "imaps", "pop3", "pop3s") if cert else ("imap", "pop3")
        for attempt in range(START_TRIES):
            if self._start(names, cert, key, last=attempt == START_TRIES - 1):
                break

    def _start(self, names, cert, key, last):
        """Starts the server on fresh ports: False when it ended at once (a
        port taken meanwhile) and another try is left."""
        self.ports = {p: free_port() for p in names}
        with open(os.path.join(self.dir, "users"), "w") as f:
            f.write(f"{USER}:{{PLAIN}}{PASSWORD}::::::\n")
        self.log = os.path.join(self.dir, "dovecot.log")
        self.conf = os.path.join(self.dir, "dovecot.conf")
        d = self.dir
        nl = "\n"

        def tls_listener(name):
            if not cert:
                return ""
            return (f"  inet_listener {name} {{{nl}    address = 127.0.0.1{nl}"
                    f"    port = {self.ports[name]}{nl}    ssl = yes{nl}  }}")

        with open(self.conf, "w") as f:
            f.write(f"""base_dir = {d}/run
state_dir = {d}/run
log_path = {self.log}
protocols = imap pop3
{f"ssl = yes{nl}ssl_cert = <{cert}{nl}ssl_key = <{key}" if cert else "ssl = no"}
disable_plaintext_auth = no
auth_mechanisms = plain
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {d}/users
}}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={d}/home/%u
}}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.ports["imap"]}
  }}
{tls_listener("imaps")}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {self.ports["pop3"]}
  }}
{tls_listener("pop3s")}
}}
""")
        run("chown", "-R", "nobody:nogroup", os.path.join(d, "home"))
        # In the foreground, its output into the log: a daemon would keep the
        # rig's pipes open.
        with open(os.path.join(d, "dovecot.out"), "wb") as out:
            self.proc = subprocess.Popen(["dovecot", "-c", self.conf, "-F"],
                                         stdin=subprocess.DEVNULL, stdout=out,
                                         stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 10
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.ports["imap"]), 1).close()
                break
            except OSError:
                if self.proc.poll() is not None and not last:
                    return False
                if self.proc.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("dovecot did not start: " + self.log_text())
                time.sleep(0.05)
        return True

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        # As "dovecot stop" does, without its once-a-second look for the end.
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


class Relay:
    """Forwards one connection at a time to target; what the server sends
    reaches the client in pieces of 1 to 7 bytes, each sent on its own."""

    def __init__(self, target_port, seed=1, pause=0.002):
        self.target = target_port
        self.pause = pause
        self.random = random.Random(seed)
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(4)
        self.port = self.listener.getsockname()[1]
        self.closed = False
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while not self.closed:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            server = socket.create_connection(("127.0.0.1", self.target))
            client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            threading.Thread(target=self._pump, args=(server, client, True), daemon=True).start()
            threading.Thread(target=self._pump, args=(client, server, False), daemon=True).start()

    def _pump(self, source, dest, split):
        try:
            while True:
                data = source.recv(4096)
                if not data:
                    break
                if not split:
                    dest.sendall(data)
                    continue
                at = 0
                while at < len(data):
                    n = self.random.randint(1, 7)
                    dest.sendall(data[at:at + n])
                    at += n
                    time.sleep(self.pause)
        except OSError:
            pass
        finally:
            for s in (source, dest):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def close(self):
        self.closed = True
        self.listener.close()


class FakeTlsServer:
    """Accepts one connection and misbehaves: "close" reads the client's
    first bytes and closes; "garbage" answers with bytes that are no TLS."""

    def __init__(self, mode):
        self.mode = mode
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.port = self.listener.getsockname()[1]
        self.received = b""
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        with conn:
            conn.settimeout(10)
            try:
                self.received = conn.recv(65536)
                if self.mode == "garbage":
                    conn.sendall(bytes(random.Random(5).randrange(256) for _ in range(3000)))
                    time.sleep(2)
                elif self.mode == "half":
                    # a handshake record header that promises more than comes
                    conn.sendall(bytes([0x16, 0x03, 0x03, 0x10, 0x00]) + b"\x02" * 40)
            except OSError:
                pass

    def close(self):
        self.listener.close()


class TlsRig:
    def __init__(self, certs=None):
        """certs: the names of CERTS to make (all when None); the test CA always."""
        self.cert_names = list(certs) if certs else list(CERTS)
        self.dir = tempfile.mkdtemp(prefix="tidbell-tls.")
        # Dovecot's own users (auth, mail) must reach the files below.
        os.chmod(self.dir, 0o755)
        self.servers = []
        self.wineprefix = None
        self.env = dict(os.environ)
        self._make_certs()

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def _openssl(self, *args):
        run("openssl", *args, cwd=self.dir)

    def _make_ca(self, name):
        cn, parent, section = ISSUERS[name]
        if parent is None:
            self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                          name + ".key", "-out", name + ".pem", "-days", "30", "-subj", "/CN=" + cn,
                          "-addext", "basicConstraints=critical,CA:TRUE",
                          "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        else:
            self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                          "-out", name + ".csr", "-subj", "/CN=" + cn)
            self._openssl("ca", "-batch", "-config", parent + ".cnf", "-extensions", section,
                          "-in", name + ".csr", "-out", name + ".pem", "-notext", "-days", "30")
        os.makedirs(self.path(name + "-db"))
        open(self.path(name + "-db", "index.txt"), "w").close()
        with open(self.path(name + "-db", "serial"), "w") as f:
            f.write(f"{1000 + 1000 * list(ISSUERS).index(name)}\n")
        with open(self.path(name + ".cnf"), "w") as f:
            f.write(f"""[ca]
default_ca = test
[test]
dir = {self.path(name + "-db")}
database = $dir/index.txt
serial = $dir/serial
new_certs_dir = $dir
certificate = {self.path(name + ".pem")}
private_key = {self.path(name + ".key")}
default_md = sha256
policy = any
copy_extensions = copy
unique_subject = no
[any]
commonName = supplied
[server]
basicConstraints = CA:FALSE
extendedKeyUsage = serverAuth
keyUsage = digitalSignature,keyEncipherment
[caleaf]
basicConstraints = critical,CA:TRUE
extendedKeyUsage = serverAuth
keyUsage = digitalSignature,keyEncipherment,keyCertSign
[clientca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
extendedKeyUsage = clientAuth
[plainca]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign,cRLSign
""")

    def _make_certs(self):
        needed = ["ca"]
        for name in self.cert_names:
            issuer = CERTS[name][2]
            while issuer and issuer not in needed:
                needed.append(issuer)
                issuer = ISSUERS[issuer][1]
        # Each issuer after its own.
        for issuer in sorted(needed, key=lambda n: ISSUERS[n][1] is not None):
            self._make_ca(issuer)
        self._openssl("x509", "-in", "ca.pem", "-outform", "DER", "-out", "ca.der")
        self.fingerprints = {}
        for name in self.cert_names:
            cn, san, issuer, validity, *extensions = CERTS[name]
            if issuer is None:
                self._openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                              name + ".key", "-out", name + ".pem", "-days", "30",
                              "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + san)
            else:
                self._openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", name + ".key",
                              "-out", name + ".csr", "-subj", "/CN=" + cn,
                              "-addext", "subjectAltName=" + san)
                dates = (["-startdate", validity[0], "-enddate", validity[1]] if validity
                         else ["-days", "30"])
                self._openssl("ca", "-batch", "-config", issuer + ".cnf", "-extensions",
                              extensions[0] if extensions else "server",
                              "-in", name + ".csr", "-out", name + ".pem", "-notext", *dates)
                if ISSUERS[issuer][1] is not None:
                    with open(self.path(name + ".pem"), "a") as out, \
                            open(self.path(issuer + ".pem")) as chain:
                        out.write(chain.read())
            out = run("openssl", "x509", "-in", self.path(name + ".pem"), "-noout",
                      "-fingerprint", "-sha256").stdout.decode()
            self.fingerprints[name] = out.strip().split("=", 1)[1]

    def dovecot(self, cert="good"):
        """A Dovecot with the named certificate, or without TLS (None)."""
        if cert:
            server = Dovecot(self, cert, self.path(cert + ".pem"), self.path(cert + ".key"))
        else:
            server = Dovecot(self, "notls", None, None)
        self.servers.append(server)
        return server

    def deliver(self, server, count, start=1):
        maildir = os.path.join(server.home, "Maildir")
        for n in range(start, start + count):
            name = f"{1700000000 + n}.M{n}P1.tidbell"
            with open(os.path.join(maildir, "tmp", name), "w") as f:
                f.write(f"Received: from relay.example.org by mail.example.org; "
                        f"Mon, 1 Jan 2024 10:{n // 60:02d}:{n % 60:02d} +0000\r\n"
                        f"From: Sender {n} <sender{n}@example.org>\r\n"
                        f"Subject: Message number {n}\r\n\r\nBody {n}\r\n")
            os.rename(os.path.join(maildir, "tmp", name), os.path.join(maildir, "new", name))
        run("chown", "-R", "nobody:nogroup", maildir)

    def wine_up(self, trust_ca=True):
        """A prefix of this test's own (the CA must be trusted here only)."""
        self.wineprefix = self.path("prefix")
        self.env.update(WINEPREFIX=self.wineprefix, WINEARCH="win32",
                        WINEDLLOVERRIDES="mscoree,mshtml=", WINEDEBUG="-all")
        template = os.environ.get("TDB_WINE_TEMPLATE")
        if template and os.path.isdir(template):
            # The test run's booted prefix, copied: far quicker than a boot.
            env_sh = os.path.join(os.environ["TDB_SOURCE_DIR"], "scripts", "wine-env.sh")
            subprocess.run(["bash", "-c", '. "$0" && tdb_wine_copy "$1" "$2"', env_sh,
                            template, self.wineprefix], check=True, stdin=subprocess.DEVNULL)
        else:
            subprocess.run(["wineboot", "-i"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            subprocess.run(["wineserver", "-w"], env=self.env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-p"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if trust_ca:
            code, out = self.wine("tdbtrustca.exe", self.win_path(self.path("ca.der")))
            if code != 0:
                raise RuntimeError("tdbtrustca failed: " + out)

    @staticmethod
    def win_path(path):
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def wine(self, exe, *args, timeout=120):
        """Runs a Windows program; (exit code, output). The output goes through
        a file: Wine's own processes would keep a pipe open."""
        full = os.path.join(os.environ["TDB_BIN_DIR"], exe)
        out_path = self.path("wine-output.txt")
        with open(out_path, "wb") as out:
            p = subprocess.run(["wine", full, *args], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.STDOUT, timeout=timeout)
        with open(out_path, "rb") as f:
            return p.returncode, f.read().decode("latin-1").replace("\r\n", "\n")

    def wine_cmd(self, *args, timeout=60):
        """A builtin Wine program (reg, cmd) in the prefix; (exit code, output)."""
        out_path = self.path("wine-output.txt")
        with open(out_path, "wb") as out:
            p = subprocess.run(["wine", *args], env=self.env, stdin=subprocess.DEVNULL,
                               stdout=out, stderr=subprocess.STDOUT, timeout=timeout)
        with open(out_path, "rb") as f:
            return p.returncode, f.read().decode("latin-1")

    def close(self):
        for server in self.servers:
            server.stop()
        if self.wineprefix:
            subprocess.run(["wineserver", "-k"], env=self.env, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
        if not os.environ.get("TDB_KEEP_E2E"):
            shutil.rmtree(self.dir, ignore_errors=True)
