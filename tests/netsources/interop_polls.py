#!/usr/bin/env python3
"""Interoperability check: one poll of each kind by the real tidbel32.exe
under Wine against every RFC 1939 / RFC 3501 server this machine has, each
with the same mailbox, and the results compared with Dovecot's: the count,
the number listed, the newness and every listed header line. Also the
reference client of the benchmark on each server, which must count the same.

Servers: Dovecot (tests/netsources/dovecot_rig.py, maildir), GNU
mailutils' imap4d and pop3d (mbox with Status lines, logins "ann@localhost"
through a passwd file of their own) and Cyrus IMAP (unpacked into
TDB_CYRUS_ROOT by scripts/interop.sh, LMTP delivery), each started here with
a configuration of its own on free loopback ports. Kinds: POP3 the last 100 headers, POP3
UnreadOnly, IMAP4 the last 100, IMAP4 UnreadOnly, and a kept-open IMAP4
session polled again with nothing changed and once more after a delivery.

Run by scripts/interop.sh (which installs the servers); TDB_BIN_DIR,
TDB_SOURCE_DIR and WINEPREFIX as for the end-to-end tests."""
import os
import shutil
import smtplib
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from dovecot_rig import DovecotRig, free_port, message  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402
import bench_reference as ref  # noqa: E402

PASSWORD = "secret"
MESSAGES = 150
SEEN_EVERY = 3  # every third message read: 100 unseen


def mailbox():
    """(text, seen) of each message; read ones carry "Status: RO" as an mbox
    store keeps the flag, so that POP3 UnreadOnly sees them everywhere."""
    result = []
    for i in range(1, MESSAGES + 1):
        seen = i % SEEN_EVERY == 0
        result.append((message(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>",
                               date=f"Tue, 5 Jan 1999 {i % 24:02d}:{i % 60:02d}:00 -0500",
                               extra="Status: RO\n" if seen else "Status: O\n"), seen))
    return result


def end(servers, folder):
    """Stops the servers (SIGTERM, then SIGKILL after 10 s) and removes their
    folder unless TDB_KEEP_E2E is set."""
    for server in servers:
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()
    if not os.environ.get("TDB_KEEP_E2E"):
        shutil.rmtree(folder, ignore_errors=True)


class Dovecot:
    name = "Dovecot"
    login = "ann"

    def __enter__(self):
        self.rig = DovecotRig({"ann": PASSWORD}).__enter__()
        for text, seen in mailbox():
            self.rig.deliver("ann", text, seen=seen)
        self.pop3_port, self.imap_port = self.rig.pop3_port, self.rig.imap_port
        return self

    def __exit__(self, *exc):
        self.rig.__exit__(*exc)

    def deliver(self, text):
        self.rig.deliver("ann", text)


class Mailutils:
    """imap4d and pop3d of GNU mailutils on one mbox file. The login's
    domain names the passwd file (virtdomain); the passwords are checked
    against its crypt() hashes."""
    name = "mailutils"
    login = "ann@localhost"

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="tidbell-mailutils.")
        os.chmod(self.dir, 0o755)
        home = os.path.join(self.dir, "home")
        os.makedirs(os.path.join(self.dir, "passwd"))
        os.makedirs(home)
        hashed = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=PASSWORD,
                                capture_output=True, text=True, check=True).stdout.strip()
        with open(os.path.join(self.dir, "passwd", "localhost"), "w") as f:
            f.write(f"ann:{hashed}:65534:65534::{home}:/bin/false\n")
        self.inbox = os.path.join(home, "INBOX")
        with open(self.inbox, "w", encoding="latin-1") as f:
            for text, _ in mailbox():
                f.write(self._mbox_entry(text))
        shutil.chown(home, "nobody", "nogroup")
        shutil.chown(self.inbox, "nobody", "nogroup")
        self.servers = []
        for program, attr in (("imap4d", "imap_port"), ("pop3d", "pop3_port")):
            port = free_port()
            setattr(self, attr, port)
            conf = os.path.join(self.dir, f"{program}.conf")
            with open(conf, "w") as f:
                f.write(f"""logging {{ syslog no; }}
auth {{ authorization virtdomain; authentication generic; }}
virtdomain {{ passwd-dir {self.dir}/passwd; }}
locking {{ type dotlock; }}
server 127.0.0.1:{port} {{ }}
""")
            log = open(os.path.join(self.dir, f"{program}.log"), "w")
            self.servers.append(subprocess.Popen(
                [program, f"--config-file={conf}", "--daemon", "--foreground"],
                stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT))
            log.close()
            tdbharness.wait_until(lambda: self._listening(port), 15, f"{program} to listen")
        return self

    @staticmethod
    def _listening(port):
        try:
            ref.connect(port).close()
            return True
        except OSError:
            return False

    @staticmethod
    def _mbox_entry(text):
        body = text.replace("\nFrom ", "\n>From ")
        return f"From sender@example.org Tue Jan  5 10:00:00 1999\n{body}\n"

    def deliver(self, text):
        """Appends under the mbox dot-lock the servers honour."""
        lock = self.inbox + ".lock"
        fd = tdbharness.wait_until(lambda: self._lock(lock), 10, "the mailbox lock")
        try:
            with open(self.inbox, "a", encoding="latin-1") as f:
                f.write(self._mbox_entry(text))
        finally:
            os.close(fd)
            os.unlink(lock)

    @staticmethod
    def _lock(path):
        try:
            return os.open(path, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
        except FileExistsError:
            return None

    def __exit__(self, *exc):
        end(self.servers, self.dir)


class Cyrus:
    """Cyrus IMAP's master with imapd, pop3d and lmtpd, unpacked from its
    Debian packages into TDB_CYRUS_ROOT (scripts/interop.sh does that: its
    packages would replace Dovecot), a configuration of its own in a
    temporary folder, run as nobody. Its SASL check takes any password
    (pwcheck "alwaystrue"): nothing to set up, and the login is not what is
    checked here. Mail arrives through its LMTP socket, the read flags
    through an IMAP4 STORE."""
    name = "Cyrus"
    login = "ann"

    def __enter__(self):
        root = os.environ.get("TDB_CYRUS_ROOT")
        if not root or not os.path.isdir(root):
            raise RuntimeError("TDB_CYRUS_ROOT: no unpacked Cyrus (run scripts/interop.sh)")
        self.dir = tempfile.mkdtemp(prefix="tidbell-cyrus.")
        os.chmod(self.dir, 0o755)
        for sub in ("conf", "spool", "socket"):
            os.makedirs(os.path.join(self.dir, sub))
        self.imap_port, self.pop3_port = free_port(), free_port()
        programs = os.path.join(root, "usr", "lib", "cyrus", "bin")
        conf = os.path.join(self.dir, "imapd.conf")
        self.lmtp = os.path.join(self.dir, "socket", "lmtp")
        with open(conf, "w") as f:
            f.write(f"""configdirectory: {self.dir}/conf
partition-default: {self.dir}/spool
admins: admin
sasl_pwcheck_method: alwaystrue
sasl_mech_list: PLAIN LOGIN
allowplaintext: yes
cyrus_user: nobody
cyrus_group: nogroup
popminpoll: 0
unixhierarchysep: no
altnamespace: no
lmtpsocket: {self.lmtp}
idlesocket: {self.dir}/socket/idle
notifysocket: {self.dir}/socket/notify
""")
        services = os.path.join(self.dir, "cyrus.conf")
        with open(services, "w") as f:
            f.write(f"""START {{
  recover cmd="{programs}/ctl_cyrusdb -r -C {conf}"
}}
SERVICES {{
  imap cmd="{programs}/imapd -C {conf}" listen="127.0.0.1:{self.imap_port}" prefork=0
  pop3 cmd="{programs}/pop3d -C {conf}" listen="127.0.0.1:{self.pop3_port}" prefork=0
  lmtp cmd="{programs}/lmtpd -C {conf}" listen="{self.lmtp}" prefork=0
}}
EVENTS {{
}}
""")
        subprocess.run(["chown", "-R", "nobody:nogroup", self.dir], check=True)
        env = dict(os.environ, LD_LIBRARY_PATH=os.path.join(root, "usr", "lib", "x86_64-linux-gnu"))
        self.master = subprocess.Popen(
            [os.path.join(programs, "master"), "-C", conf, "-M", services,
             "-p", os.path.join(self.dir, "master.pid")],
            env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        tdbharness.wait_until(lambda: self.master.poll() is not None
                              or Mailutils._listening(self.pop3_port), 15, "Cyrus to listen")
        if self.master.poll() is not None:
            raise RuntimeError("Cyrus's master ended at once (it logs to syslog only)")
        admin = ref.ImapSession(self.imap_port, "admin", "any", mailbox=None)
        if not admin.commands(["CREATE user.ann"])[0]:
            raise RuntimeError("Cyrus: the mailbox could not be made")
        admin.close()
        seen = []
        for number, (text, is_seen) in enumerate(mailbox(), 1):
            self.deliver(text)
            if is_seen:
                seen.append(number)
        session = ref.ImapSession(self.imap_port, "ann", PASSWORD, select=True)
        if not session.commands([f"STORE {ref.sequence_set(seen)} +FLAGS.SILENT (\\Seen)"])[0]:
            raise RuntimeError("Cyrus: the read flags could not be set")
        session.close()
        return self

    def deliver(self, text):
        with smtplib.LMTP(self.lmtp) as lmtp:
            lmtp.sendmail("sender@example.org", ["ann"], text.replace("\n", "\r\n"))

    def __exit__(self, *exc):
        end([self.master], self.dir)


# (title, source, extra settings, reference poll, count, listed)
KINDS = [
    ("POP3, last 100 headers", POP3, {}, "pop3", MESSAGES, 100),
    ("POP3 UnreadOnly", POP3, {"UnreadOnly": "TRUE"}, None, 100, 100),
    ("IMAP4, last 100 headers", IMAP4, {"IMAPStayConnected": "FALSE"}, "imap", MESSAGES, 100),
    ("IMAP4 UnreadOnly", IMAP4, {"IMAPStayConnected": "FALSE", "UnreadOnly": "TRUE"},
     "imapunread", 100, 100),
]


def reference(kind, server):
    if kind == "pop3":
        return ref.pop3_poll(server.pop3_port, server.login, PASSWORD)
    return ref.imap_poll(server.imap_port, server.login, PASSWORD,
                         unread_only=kind == "imapunread")


def settings(server, source, extra):
    return netkit.settings(source, server.pop3_port, server.imap_port, PASSWORD,
                           dict(extra, Login=server.login))


def published(run):
    """What a poll published: its end line and its header lines."""
    return [line for line in run.lines if line.startswith(("poll end ", "header "))]


def headers(lines):
    return [line for line in lines if line.startswith("header ")]


def net_failures(run):
    return [line for line in run.lines if line.startswith("net fail")]


def polls(server):
    """Every kind's publication on this server, by title."""
    results = {}
    for title, source, extra, kind, count, listed in KINDS:
        with tdbharness.Harness() as h:
            run = netkit.Run(h, settings(server, source, extra))
            results[title] = published(run)
            check(len(headers(results[title])) == listed, f"{server.name} {title}: "
                  f"{len(headers(results[title]))} header lines")
            check(run.end.startswith(f"poll end count={count} listed={listed} new=1"),
                  f"{server.name} {title}: {run.end} {net_failures(run)}")
            run.stop()
        if kind:
            poll = reference(kind, server)
            check((poll.count, poll.listed) == (count, listed),
                  f"{server.name} {title}: the reference client counts {poll.count}, "
                  f"fetches {poll.listed}")
    title = "kept-open IMAP4"
    with tdbharness.Harness() as h:
        run = netkit.Run(h, settings(server, IMAP4, {"IMAPStayConnected": "TRUE"}))
        first = published(run)
        again = run.poll()
        check(again.startswith(f"poll end count={MESSAGES} listed=100 new=0")
              and headers(published(run)) == headers(first) and len(headers(first)) == 100,
              f"{server.name} {title}: nothing changed, the same result: {again}")
        check(not any(line.startswith("net connect") for line in run.lines),
              f"{server.name} {title}: the session was kept")
        server.deliver(message("Late arrival", sender="Late <late@example.org>",
                               date="Wed, 6 Jan 1999 10:00:00 -0500"))
        time.sleep(1.1)  # a new modification time, to the second, for mbox stores
        after = run.poll()
        check(after.startswith(f"poll end count={MESSAGES + 1} listed=100 new=1"),
              f"{server.name} {title}: the delivery found: {after} {net_failures(run)}")
        results[title] = first + published(run)
        run.stop()
    return results


SERVERS = (Dovecot, Mailutils, Cyrus)


def test_every_server_polls_as_dovecot_does():
    base = None
    for server_class in SERVERS:
        with server_class() as server:
            results = polls(server)
        if base is None:
            base = results
            continue
        for title, lines in results.items():
            differ = [(a, b) for a, b in zip(base[title], lines) if a != b]
            check(lines == base[title],
                  f"{server_class.name} {title}: publishes as Dovecot does; first "
                  f"difference {differ[:1]}, {len(lines)} lines against {len(base[title])}")
        print(f"{server_class.name}: {len(results)} poll kinds as with Dovecot", flush=True)


if __name__ == "__main__":
    sys.exit(tdbharness.main([test_every_server_polls_as_dovecot_does]))
