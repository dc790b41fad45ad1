"""A private Dovecot for the network tests: its own configuration, users and
mailboxes in a temporary directory, listening on 127.0.0.1 on free ports.
Never the machine's own service.

    with DovecotRig(users={"ann": "secret"}) as dv:
        dv.deliver("ann", message_bytes)            # unread
        dv.deliver("ann", message_bytes, seen=True)
        dv.imap_port, dv.pop3_port
        dv.subjects("ann")                          # what is in INBOX

With tls=(certificate file, key file) it also listens with TLS from the
first byte on dv.imaps_port and dv.pop3s_port (and offers STARTTLS/STLS).
With oauth2=(introspection URL, CA file) it also takes OAuth 2.0 bearer
tokens (XOAUTH2, OAUTHBEARER) and asks that endpoint whether each is
active (oauth_provider.py is such a provider).
"""
import os
import pwd
import grp
import shutil
import socket
import subprocess
import random
import tempfile
import time


# Ports for the servers of a test come from below the kernel's ephemeral
# range, so that no outgoing connection of a test running beside it takes a
# port between its choice and the server's bind; tests run side by side, so a
# server that still meets a taken port is started again on others.
SERVER_PORTS = range(20000, 32000)
START_TRIES = 5


def free_port():
    for _ in range(200):
        port = random.choice(SERVER_PORTS)
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free port for a test server")


class DovecotRig:
    def __init__(self, users, extra_config="", tls=None, oauth2=None):
        self.users = dict(users)
        self.extra_config = extra_config
        self.tls = tls
        self.oauth2 = oauth2
        self.dir = None
        self.proc = None
        self.counter = 0

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="tidbell-dovecot.")
        os.chmod(self.dir, 0o755)
        self.uid = pwd.getpwnam("nobody").pw_uid
        self.gid = grp.getgrnam("nogroup").gr_gid
        for sub in ("base", "state", "home"):
            os.makedirs(os.path.join(self.dir, sub))
        for attempt in range(START_TRIES):
            if self._start(last=attempt == START_TRIES - 1):
                return self
        return self

    def _start(self, last):
        """Starts the server on fresh ports: False when it ended at once (a
        port taken meanwhile) and another try is left."""
        self.imap_port = free_port()
        self.pop3_port = free_port()
        self.imaps_port = free_port() if self.tls else 0
        self.pop3s_port = free_port() if self.tls else 0
        if self.tls:
            ssl = f"ssl = yes\nssl_cert = <{self.tls[0]}\nssl_key = <{self.tls[1]}"
        else:
            ssl = "ssl = no"

        def tls_listener(name, port):
            if not port:
                return f"  inet_listener {name} {{\n    port = 0\n  }}"
            return (f"  inet_listener {name} {{\n    address = 127.0.0.1\n"
                    f"    port = {port}\n    ssl = yes\n  }}")

        with open(os.path.join(self.dir, "passwd"), "w", encoding="latin-1") as f:
            for user, password in self.users.items():
                f.write(f"{user}:{{PLAIN}}{password}::::::\n")
        for user in self.users:
            self._maildir(user)
        mechanisms = "plain login"
        oauth2 = ""
        if self.oauth2:
            mechanisms += " xoauth2 oauthbearer"
            args = os.path.join(self.dir, "oauth2.conf.ext")
            with open(args, "w") as f:
                f.write(f"introspection_mode = post\nintrospection_url = {self.oauth2[0]}\n"
                        f"username_attribute = username\nactive_attribute = active\n"
                        f"active_value = true\nforce_introspection = yes\n"
                        f"tls_ca_cert_file = {self.oauth2[1]}\n")
            oauth2 = (f"passdb {{\n  driver = oauth2\n  mechanisms = xoauth2 oauthbearer\n"
                      f"  args = {args}\n}}")
        conf = os.path.join(self.dir, "dovecot.conf")
        with open(conf, "w") as f:
            f.write(f"""
base_dir = {self.dir}/base
state_dir = {self.dir}/state
log_path = {self.dir}/dovecot.log
info_log_path = {self.dir}/dovecot.log
protocols = imap pop3
listen = 127.0.0.1
{ssl}
disable_plaintext_auth = no
auth_mechanisms = {mechanisms}
mail_location = maildir:~/Maildir
pop3_uidl_format = %08Xu%08Xv
default_login_user = nobody
default_internal_user = nobody
default_internal_group = nogroup
passdb {{
  driver = passwd-file
  args = scheme=PLAIN {self.dir}/passwd
}}
{oauth2}
userdb {{
  driver = static
  args = uid=nobody gid=nogroup home={self.dir}/home/%u
}}
service imap-login {{
  inet_listener imap {{
    address = 127.0.0.1
    port = {self.imap_port}
  }}
{tls_listener("imaps", self.imaps_port)}
}}
service pop3-login {{
  inet_listener pop3 {{
    address = 127.0.0.1
    port = {self.pop3_port}
  }}
{tls_listener("pop3s", self.pop3s_port)}
}}
{self.extra_config}
""")
        self.conf = conf
        self.proc = subprocess.Popen(["dovecot", "-c", conf, "-F"],
                                     stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 15
        ports = [p for p in (self.imap_port, self.pop3_port, self.imaps_port, self.pop3s_port) if p]
        for port in ports:
            while True:
                try:
                    with socket.create_connection(("127.0.0.1", port), timeout=1):
                        break
                except OSError:
                    if self.proc.poll() is not None and not last:
                        return False
                    if time.time() > deadline or self.proc.poll() is not None:
                        raise RuntimeError("dovecot did not start: " + self.log())
                    time.sleep(0.05)
        return True

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            # SIGTERM to the master in the foreground, as "dovecot stop"
            # sends it; that command then looks only once a second whether
            # the master has gone.
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.dir and not os.environ.get("TDB_KEEP_E2E"):
            shutil.rmtree(self.dir, ignore_errors=True)

    def log(self):
        try:
            with open(os.path.join(self.dir, "dovecot.log"), errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return ""

    def _maildir(self, user):
        root = os.path.join(self.dir, "home", user)
        maildir = os.path.join(root, "Maildir")
        if os.path.isdir(os.path.join(maildir, "tmp")):
            return maildir
        for sub in ("Maildir/new", "Maildir/cur", "Maildir/tmp"):
            os.makedirs(os.path.join(root, sub), exist_ok=True)
        for base, dirs, files in os.walk(root):
            os.chown(base, self.uid, self.gid)
        os.chown(os.path.join(self.dir, "home"), self.uid, self.gid)
        return maildir

    def deliver(self, user, message, seen=False):
        """Writes one message into the user's INBOX (tmp/, then renamed)."""
        if isinstance(message, str):
            message = message.encode("latin-1")
        message = message.replace(b"\r\n", b"\n")
        maildir = self._maildir(user)
        self.counter += 1
        name = f"{int(time.time())}.M{self.counter}P{os.getpid()}.tidbell"
        tmp = os.path.join(maildir, "tmp", name)
        with open(tmp, "wb") as f:
            f.write(message)
        os.chown(tmp, self.uid, self.gid)
        if seen:
            os.rename(tmp, os.path.join(maildir, "cur", name + ":2,S"))
        else:
            os.rename(tmp, os.path.join(maildir, "new", name))

    def doveadm(self, *args):
        out = subprocess.run(["doveadm", "-c", self.conf] + list(args),
                             capture_output=True, text=True, errors="replace")
        return out.stdout

    def subjects(self, user):
        """Subjects of the messages in INBOX, in mailbox order."""
        out = self.doveadm("fetch", "-u", user, "hdr.subject", "mailbox", "INBOX")
        result = []
        for line in out.splitlines():
            if line.lower().startswith("hdr.subject:"):
                result.append(line.split(":", 1)[1].strip().replace("Subject:", "").strip())
        return result


def stored_password(password, mask=0x5A):
    """The Password value as the configuration file stores it."""
    data = password.encode("latin-1")
    hexd = "0123456789ABCDEF"
    length = len(data) ^ mask
    out = hexd[length >> 4 & 0xF] + hexd[length & 0xF]
    for i, b in enumerate(data):
        code = b ^ ((mask + i) & 0xFF)
        out += hexd[code & 0xF] + hexd[code >> 4 & 0xF]
    return out


def message(subject, sender="ann@example.org", date="Tue, 5 Jan 1999 14:03:27 -0500",
            extra=""):
    return (f"Received: from mx.example.org by mail.example.org; {date}\n"
            f"From: {sender}\nTo: you@example.org\nSubject: {subject}\n{extra}\n"
            f"Body of {subject}\n")


if __name__ == "__main__":
    with DovecotRig({"ann": "secret"}) as dv:
        dv.deliver("ann", message("One"))
        dv.deliver("ann", message("Two"), seen=True)
        print("imap", dv.imap_port, "pop3", dv.pop3_port, dv.subjects("ann"))
        s = socket.create_connection(("127.0.0.1", dv.imap_port))
        print(s.recv(1000))
        s.sendall(b'a LOGIN ann secret\r\nb EXAMINE INBOX\r\nc LOGOUT\r\n')
        time.sleep(0.5)
        print(s.recv(4000).decode())


def stored_secret(secret, mask=0x5A):
    """A value in the password's longer stored form (OAuthClientSecret): the
    length ^ mask as four hex digits, then the pairs as in the password."""
    data = secret.encode("latin-1")
    hexd = "0123456789ABCDEF"
    length = len(data) ^ (mask * 0x101)
    out = "".join(hexd[length >> shift & 0xF] for shift in (12, 8, 4, 0))
    for i, b in enumerate(data):
        code = b ^ ((mask + i) & 0xFF)
        out += hexd[code & 0xF] + hexd[code >> 4 & 0xF]
    return out
