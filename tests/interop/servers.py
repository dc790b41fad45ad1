"""Private Cyrus IMAP, Courier and GNU mailutils servers for the
interoperability checks, each like dovecot_rig.DovecotRig: its own
configuration, users and mail stores in a temporary directory, IMAP4 and
POP3 on free ports of 127.0.0.1, started and ended by the check. Nothing of
the machine's own services is touched: the servers run from the Debian
packages unpacked (never installed) into a cache folder by
scripts/interop.sh.

    with make_rig("cyrus", cache, {"ann": "secret"}) as rig:
        rig.deliver("ann", message_bytes, seen=False)
        rig.login("ann"), rig.imap_port, rig.pop3_port
        rig.imap_subjects("ann"), rig.pop3_subjects("ann")   # the server's own numbering

Every rig delivers the way its server expects (Cyrus through its LMTP
socket, Courier with deliverquota into a maildir, mailutils into an mbox
under its dot-lock) and reads back through its own IMAP4 and POP3 with
Python's clients, so a check compares the notifier with what the server
itself numbers and holds.
"""
import email.parser
import glob
import imaplib
import os
import poplib
import grp
import pwd
import shutil
import signal
import smtplib
import socket
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "netsources"))
from dovecot_rig import DovecotRig, free_port  # noqa: E402

START_TRIES = 5


def hashed(password):
    """A SHA-512 crypt hash of the password (given on stdin, never on a
    command line)."""
    out = subprocess.run(["openssl", "passwd", "-6", "-stdin"], input=password,
                         capture_output=True, text=True, check=True)
    return out.stdout.strip()


def libdirs(root):
    """The library folders of an unpacked package tree."""
    found = []
    for pattern in ("usr/lib/*-linux-gnu", "usr/lib/*-linux-gnu/*", "usr/lib"):
        found += [d for d in sorted(glob.glob(os.path.join(root, pattern))) if os.path.isdir(d)]
    return ":".join(found)


def all_pids():
    return [int(entry) for entry in os.listdir("/proc") if entry.isdigit()]


def session_pids(sid):
    """Every process of the session the rig started (its daemons and the
    children they forked), found by session id."""
    pids = []
    for pid in all_pids():
        try:
            with open(f"/proc/{pid}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        if int(fields[3]) == sid:
            pids.append(pid)
    return pids


def mount_namespace(pid):
    try:
        return os.readlink(f"/proc/{pid}/ns/mnt")
    except OSError:
        return None


def end_session(proc):
    """Ends a daemon started in a session of its own and everything it
    forked: SIGTERM, then SIGKILL for what is left."""
    if proc is None:
        return
    sid = proc.pid
    for sig in (signal.SIGTERM, signal.SIGKILL):
        pids = session_pids(sid)
        if not pids:
            break
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        end = time.monotonic() + 5
        while time.monotonic() < end and any(
                p for p in session_pids(sid) if not _zombie(p)):
            time.sleep(0.05)
    try:
        proc.wait(5)
    except subprocess.TimeoutExpired:
        pass


def _zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as f:
            stat = f.read()
    except OSError:
        return True
    return stat[stat.rindex(")") + 2] == "Z"


def subject_of(header_bytes):
    msg = email.parser.BytesHeaderParser().parsebytes(header_bytes)
    return (msg.get("Subject") or "").strip()


class Rig:
    """What every server's rig shares: the users, a temporary directory,
    daemons in sessions of their own, and reading the mailbox back through
    the server's own IMAP4 and POP3."""

    name = "?"

    def __init__(self, cache, users):
        self.cache = cache
        self.users = dict(users)
        self.dir = None
        self.procs = []
        self.uid = pwd.getpwnam("nobody").pw_uid
        self.gid = grp.getgrnam("nogroup").gr_gid

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix=f"tidbell-{self.name}.")
        os.chmod(self.dir, 0o755)
        try:
            self.prepare()
            for attempt in range(START_TRIES):
                self.imap_port = free_port()
                self.pop3_port = free_port()
                self.start()
                if self._listening(last=attempt == START_TRIES - 1):
                    return self
                self.stop()
        except BaseException:
            # No with-block will end what did start.
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        if self.dir and not os.environ.get("TDB_KEEP_E2E"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def spawn(self, args, env=None, log="daemon.log"):
        full_env = dict(os.environ)
        full_env.update(env or {})
        with open(self.path(log), "ab") as out:
            proc = subprocess.Popen(args, env=full_env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, start_new_session=True)
        self.procs.append(proc)
        return proc

    def stop(self):
        for proc in self.procs:
            end_session(proc)
        self.procs = []

    def _listening(self, last):
        """Waits for both ports: False when a daemon ended at once (a port
        taken meanwhile) and another try is left."""
        deadline = time.monotonic() + 20
        for port in (self.imap_port, self.pop3_port):
            while True:
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=1):
                        break
                except OSError:
                    ended = any(p.poll() is not None for p in self.procs)
                    if ended and not last:
                        return False
                    if ended or time.monotonic() > deadline:
                        raise RuntimeError(f"{self.name} did not start: {self.log()}")
                    time.sleep(0.05)
        return True

    def log(self):
        text = ""
        for name in sorted(glob.glob(self.path("*.log"))):
            with open(name, errors="replace") as f:
                text += f"[{os.path.basename(name)}]\n" + f.read()[-2000:]
        return text

    def login(self, user):
        """The login name the server knows the user by."""
        return user

    def chown_tree(self, top):
        for base, dirs, files in os.walk(top):
            os.chown(base, self.uid, self.gid)
            for name in files:
                os.chown(os.path.join(base, name), self.uid, self.gid)

    # -- reading back through the server itself
    def imap(self, user):
        client = imaplib.IMAP4("127.0.0.1", self.imap_port, timeout=30)
        client.login(self.login(user), self.users[user])
        return client

    def imap_subjects(self, user, unseen_only=False):
        """Subjects in the server's IMAP4 numbering (of the unseen messages
        only, when asked)."""
        client = self.imap(user)
        try:
            typ, data = client.select("INBOX", readonly=True)
            count = int(data[0])
            if unseen_only:
                typ, data = client.search(None, "UNSEEN")
                numbers = [int(n) for n in data[0].split()]
            else:
                numbers = list(range(1, count + 1))
            subjects = {}
            if numbers:
                typ, data = client.fetch("1:*", "(BODY.PEEK[HEADER.FIELDS (SUBJECT)])")
                for item in data:
                    if isinstance(item, tuple):
                        seq = int(item[0].split()[0])
                        subjects[seq] = subject_of(item[1])
            return [subjects.get(n, "") for n in sorted(numbers)]
        finally:
            try:
                client.logout()
            except (imaplib.IMAP4.error, OSError):
                pass

    def pop3_subjects(self, user):
        """Subjects in the server's POP3 numbering."""
        client = poplib.POP3("127.0.0.1", self.pop3_port, timeout=30)
        try:
            client.user(self.login(user))
            client.pass_(self.users[user])
            count, _ = client.stat()
            result = []
            for n in range(1, count + 1):
                _, lines, _ = client.top(n, 0)
                result.append(subject_of(b"\r\n".join(lines) + b"\r\n\r\n"))
            return result
        finally:
            try:
                client.quit()
            except (poplib.error_proto, OSError):
                pass

    def mark_seen(self, user, message_ids):
        """Sets \\Seen through IMAP4 on the messages with these Message-IDs."""
        client = self.imap(user)
        try:
            client.select("INBOX")
            for mid in message_ids:
                typ, data = client.search(None, "HEADER", "Message-ID", mid)
                for n in data[0].split():
                    client.store(n.decode(), "+FLAGS", "(\\Seen)")
        finally:
            client.logout()


class CyrusRig(Rig):
    """Cyrus IMAP 3: its master with its own imapd.conf and cyrus.conf, a
    private sasldb, delivery through its LMTP socket."""

    name = "cyrus"

    def prepare(self):
        self.root = os.path.join(self.cache, "cyrus", "root")
        self.bin = os.path.join(self.root, "usr", "lib", "cyrus", "bin")
        for sub in ("conf", "spool", "socket"):
            os.makedirs(self.path(sub))
        sasldb = self.path("sasldb2")
        for user, password in self.users.items():
            subprocess.run([os.path.join(self.root, "usr", "sbin", "saslpasswd2"), "-f", sasldb,
                            "-p", "-c", "-u", "localhost", user], input=password.encode(),
                           check=True, env=self.env())
        self.conf = self.path("imapd.conf")
        with open(self.conf, "w") as f:
            f.write(f"""configdirectory: {self.path("conf")}
partition-default: {self.path("spool")}
servername: localhost
sasl_pwcheck_method: auxprop
sasl_auxprop_plugin: sasldb
sasl_sasldb_path: {sasldb}
sasl_mech_list: PLAIN LOGIN
allowplaintext: yes
autocreate_quota: 0
autocreate_post: 1
popminpoll: 0
lmtpsocket: {self.path("socket", "lmtp")}
idlesocket: {self.path("socket", "idle")}
notifysocket: {self.path("socket", "notify")}
cyrus_user: nobody
cyrus_group: nogroup
syslog_prefix: tidbell-cyrus
""")

    def env(self):
        return {"LD_LIBRARY_PATH": libdirs(self.root)}

    def start(self):
        c = f"-C {self.conf}"
        with open(self.path("cyrus.conf"), "w") as f:
            f.write(f"""START {{
  recover cmd="{self.bin}/ctl_cyrusdb {c} -r"
}}
SERVICES {{
  imap cmd="{self.bin}/imapd {c}" listen="127.0.0.1:{self.imap_port}" prefork=0
  pop3 cmd="{self.bin}/pop3d {c}" listen="127.0.0.1:{self.pop3_port}" prefork=0
  lmtpunix cmd="{self.bin}/lmtpd {c}" listen="{self.path("socket", "lmtp")}" prefork=0
}}
EVENTS {{
}}
""")
        self.chown_tree(self.dir)
        self.spawn([os.path.join(self.bin, "master"), "-C", self.conf,
                    "-M", self.path("cyrus.conf"), "-p", self.path("master.pid"), "-D"],
                   env=self.env(), log="master.log")

    def _lmtp_ready(self):
        deadline = time.monotonic() + 20
        while not os.path.exists(self.path("socket", "lmtp")):
            if time.monotonic() > deadline:
                raise RuntimeError("cyrus: no LMTP socket: " + self.log())
            time.sleep(0.05)

    def deliver(self, user, message, seen=False):
        if isinstance(message, str):
            message = message.encode("latin-1")
        message = message.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
        self._lmtp_ready()
        lmtp = smtplib.LMTP(self.path("socket", "lmtp"))
        try:
            refused = lmtp.sendmail("sender@example.org", [user], message)
        finally:
            lmtp.quit()
        if refused:
            raise RuntimeError(f"cyrus refused delivery: {refused}")
        if seen:
            self.mark_seen(user, [email.parser.BytesHeaderParser().parsebytes(message)
                                  .get("Message-ID")])


class CourierRig(Rig):
    """Courier-IMAP and Courier POP3: couriertcpd with imaplogin and
    courierpop3login, their authdaemond on a private userdb. The programs
    look for their configuration in /etc/courier, their libraries in
    /usr/lib and their socket in /run/courier, so they run in a mount
    namespace of their own (unshare -m) in which the unpacked packages and
    the rig's own folders are laid over those (overlay mounts, the upper
    layers in the rig's folder): the machine's own files stay untouched."""

    name = "courier"

    def prepare(self):
        self.root = os.path.join(self.cache, "courier", "root")
        etc = self.path("etc", "courier")
        os.makedirs(etc)
        for sub in ("etc-upper", "usr-upper", "work-etc", "work-usr", "home"):
            os.makedirs(self.path(sub))
        for name in ("imapd", "pop3d"):
            shutil.copy(os.path.join(self.root, "etc", "courier", name), etc)
        with open(os.path.join(etc, "authdaemonrc"), "w") as f:
            f.write('authmodulelist="authuserdb"\ndaemons=2\n'
                    'authdaemonvar=/run/courier/authdaemon\nDEBUG_LOGIN=0\n'
                    'DEFAULTOPTIONS=""\nLOGGEROPTS=""\n')
        makedat = os.path.join(self.root, "usr", "lib", "courier", "courier-authlib",
                               "makedatprog")
        users = ""
        shadow = ""
        for user, password in self.users.items():
            home = self.path("home", user)
            os.makedirs(home)
            subprocess.run([os.path.join(self.root, "usr", "bin", "maildirmake.courier"),
                            os.path.join(home, "Maildir")], check=True)
            users += (f"{user}\tuid={self.uid}|gid={self.gid}|home={home}"
                      f"|mail={home}/Maildir\n")
            shadow += f"{user}\tsystempw={hashed(password)}\n"
        for name, text in (("userdb", users), ("userdbshadow", shadow)):
            subprocess.run([makedat, "-", os.path.join(etc, name + ".tmp"),
                            os.path.join(etc, name + ".dat")],
                           input=(text + ".\n").encode(), check=True,
                           env={"LD_LIBRARY_PATH": libdirs(self.root)})
            os.chmod(os.path.join(etc, name + ".dat"), 0o600)
        self.chown_tree(self.path("home"))

    def start(self):
        root, d = self.root, self.dir
        tcpd = "/usr/sbin/couriertcpd -address=127.0.0.1 -nodnslookup -noidentlookup -maxprocs=20"
        script = self.path("start.sh")
        with open(script, "w") as f:
            f.write(f"""set -e
mount --make-rprivate /
mount -t overlay overlay -o lowerdir={root}/usr:/usr,upperdir={d}/usr-upper,workdir={d}/work-usr /usr
mount -t overlay overlay -o lowerdir={d}/etc:{root}/etc:/etc,upperdir={d}/etc-upper,workdir={d}/work-etc /etc
mount -t tmpfs tmpfs /run
mkdir -p /run/courier/authdaemon
/usr/lib/courier/courier-authlib/authdaemond &
set -a; . /etc/courier/imapd; set +a
{tcpd} -stderr={d}/imapd.log {self.imap_port} /usr/lib/courier/courier/imaplogin /usr/bin/imapd Maildir &
set -a; . /etc/courier/pop3d; set +a
{tcpd} -stderr={d}/pop3d.log {self.pop3_port} /usr/lib/courier/courier/courierpop3login /usr/lib/courier/courier/courierpop3d Maildir &
wait
""")
        self.spawn(["unshare", "-m", "sh", script], log="start.log")

    def stop(self):
        # Courier's IDLE starts the file-alteration monitor's server, which
        # leaves the session but stays in the namespace: everything there
        # is the rig's.
        namespaces = {mount_namespace(pid) for proc in self.procs
                      for pid in session_pids(proc.pid)} - {mount_namespace(os.getpid()), None}
        super().stop()
        for pid in [p for p in all_pids() if mount_namespace(p) in namespaces]:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass

    def deliver(self, user, message, seen=False):
        if isinstance(message, str):
            message = message.encode("latin-1")
        maildir = self.path("home", user, "Maildir")
        before = set(os.listdir(os.path.join(maildir, "new")))
        subprocess.run([os.path.join(self.root, "usr", "bin", "deliverquota.courier"), maildir],
                       input=message.replace(b"\r\n", b"\n"), check=True,
                       user=self.uid, group=self.gid)
        if seen:
            # As a mail reader files a message it has shown.
            for name in set(os.listdir(os.path.join(maildir, "new"))) - before:
                os.rename(os.path.join(maildir, "new", name),
                          os.path.join(maildir, "cur", name + ":2,S"))


class MailutilsRig(Rig):
    """GNU mailutils imap4d and pop3d with --config-file, users in a virtual
    domain's password file, one mbox per user (dot-locked; read mail carries
    "Status: RO"). Users log in as user@example.org."""

    name = "mailutils"
    domain = "example.org"

    def prepare(self):
        self.root = os.path.join(self.cache, "mailutils", "root")
        os.makedirs(self.path("virt"))
        with open(self.path("virt", self.domain), "w") as f:
            for user, password in self.users.items():
                home = self.path("home", user)
                os.makedirs(home)
                open(os.path.join(home, "INBOX"), "wb").close()
                f.write(f"{user}:{hashed(password)}:{self.uid}:{self.gid}::{home}:/bin/false\n")
        self.chown_tree(self.path("home"))

    def login(self, user):
        return f"{user}@{self.domain}"

    def start(self):
        for name, port in (("imap4d", self.imap_port), ("pop3d", self.pop3_port)):
            conf = self.path(f"{name}.conf")
            with open(conf, "w") as f:
                f.write(f"""logging {{ syslog no; }};
auth {{ authentication generic; authorization virtdomain; }};
virtdomain {{ passwd-dir "{self.path("virt")}"; }};
mode daemon;
foreground yes;
server 127.0.0.1:{port} {{ }};
""")
            self.spawn([os.path.join(self.root, "usr", "sbin", name), f"--config-file={conf}"],
                       env={"LD_LIBRARY_PATH": libdirs(self.root)}, log=f"{name}.log")

    def deliver(self, user, message, seen=False):
        if isinstance(message, str):
            message = message.encode("latin-1")
        head, sep, body = message.replace(b"\r\n", b"\n").partition(b"\n\n")
        if seen:
            head += b"\nStatus: RO"
        lines = (head + b"\n\n" + body).split(b"\n")
        quoted = b"\n".join(b">" + line if line.startswith(b"From ") else line for line in lines)
        inbox = self.path("home", user, "INBOX")
        lock = inbox + ".lock"
        deadline = time.monotonic() + 20
        while True:
            try:
                fd = os.open(lock, os.O_CREAT | os.O_EXCL | os.O_WRONLY, 0o644)
                break
            except FileExistsError:
                if time.monotonic() > deadline:
                    raise RuntimeError(f"mailbox of {user} stays locked")
                time.sleep(0.05)
        try:
            os.close(fd)
            with open(inbox, "ab") as f:
                stamp = time.strftime("%a %b %d %H:%M:%S %Y", time.gmtime())
                f.write(b"From sender@example.org " + stamp.encode() + b"\n"
                        + quoted.rstrip(b"\n") + b"\n\n")
        finally:
            os.unlink(lock)


class DovecotAsRig(Rig):
    """The Dovecot of the other network tests, behind the same calls, so
    the checks can be seen passing on the server the notifier is built
    against."""

    name = "dovecot"

    def __enter__(self):
        self.rig = DovecotRig(self.users).__enter__()
        self.dir = self.rig.dir
        self.imap_port, self.pop3_port = self.rig.imap_port, self.rig.pop3_port
        return self

    def __exit__(self, *exc):
        self.rig.__exit__(*exc)

    def log(self):
        return self.rig.log()

    def deliver(self, user, message, seen=False):
        self.rig.deliver(user, message, seen)


RIGS = {rig.name: rig for rig in (CyrusRig, CourierRig, MailutilsRig, DovecotAsRig)}


def make_rig(name, cache, users):
    return RIGS[name](cache, users)
