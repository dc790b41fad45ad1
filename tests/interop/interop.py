"""The real notifier (tidbel32.exe under Wine) against one mail server of
servers.py: POP3 and IMAP4 polls, IMAP4 UnreadOnly, a kept-open IMAP4
session polled again, deletions by a filter, a password with a quote, a
backslash and a space, and a wrong password. Every
result is compared with what was delivered, in the order the server itself
numbers the messages (read back with Python's clients); the server's habits
that a client must live with are probed over plain sockets and printed.

    python3 interop.py SERVER CACHE     (scripts/interop.sh runs it)

Needs WINEPREFIX, DISPLAY, TDB_BIN_DIR and TDB_SOURCE_DIR. Prints
"habit SERVER ..." lines, then one line "SERVER CHECK pass|fail" per check;
exit code 1 when a check failed.
"""
import os
import socket
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "netsources"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402
import servers  # noqa: E402

# One user per check, so no check sees another's mail.
USERS = {user: f"{user.capitalize()}-pw-{n}17" for n, user in
         enumerate(("ann", "bob", "cid", "dan", "eve", "pat"))}
# Quoted and escaped in IMAP4, sent as it is in POP3.
USERS["tia"] = 'Tia pa"ss\\ 17'

WRONG = "Not-the-pw-93"
LISTED = 100  # the header list's limit
# How long the habits wait for mail to be pushed in IDLE (seconds).
IDLE_WAIT = float(os.environ.get("TDB_INTEROP_IDLE_WAIT", "10"))


def message(i, subject=None, sender=None):
    """Message i: a Received date i minutes after a fixed start (so later
    mail is newer), sender "Sender i", subject "Message i"."""
    subject = subject or f"Message {i}"
    sender = sender or f"Sender {i} <s{i}@example.org>"
    stamp = f"Tue, 5 Jan 1999 {10 + i // 60:02d}:{i % 60:02d}:00 -0500"
    return (f"Received: from mx.example.org by mail.example.org; {stamp}\n"
            f"From: {sender}\nTo: you@example.org\nSubject: {subject}\n"
            f"Date: {stamp}\nMessage-ID: <{i}.{subject.replace(' ', '-')}@example.org>\n\n"
            f"Body of {subject}\n")


def display_name(sender):
    return sender.split(" <")[0] if " <" in sender else sender


class Run(netkit.Run):
    """One notifier on the rig's mailbox of `user`."""

    def __init__(self, h, rig, source, user, extra=None, password=None):
        values = netkit.settings(source, rig.pop3_port, rig.imap_port,
                                 password or rig.users[user],
                                 {"Login": rig.login(user), **(extra or {})})
        super().__init__(h, values)

    def headers(self):
        return self.traced("header ")


def listing(subjects, senders):
    """The notifier's header lines for these subjects, in this order."""
    return [f"{i} from={senders[s]} subject={s}" for i, s in enumerate(subjects, 1)]


def no_secret(lines):
    secrets = list(USERS.values()) + [WRONG]
    # Also as an IMAP4 quoted string carries them.
    secrets += [quoted(secret)[1:-1] for secret in secrets]
    leaked = [line for line in lines if any(s in line for s in secrets)]
    for secret in secrets:  # the report names the lines, never the password
        leaked = [line.replace(secret, "<password>") for line in leaked]
    check(not leaked, f"no password in the trace: {leaked[:2]}")


def deliver(rig, user, numbers, seen=()):
    senders = {}
    for i in numbers:
        text = message(i)
        rig.deliver(user, text, seen=i in seen)
        senders[f"Message {i}"] = f"Sender {i}"
    return senders


def same_mail(rig, user, subjects, what):
    """The server holds exactly the delivered mail (a rig fault otherwise)."""
    held = rig.imap_subjects(user)
    check(sorted(held) == sorted(subjects), f"{what}: the server holds {held[:5]}...")
    return held


# -- the checks (each gets the running rig)

FULL = LISTED + 4  # the mailbox of the plain polls: more than the list holds


def poll_full_mailbox(rig, source, order, what):
    """A fresh poll of ann's FULL messages lists the last LISTED of them,
    in `order` (the server's numbering for that protocol)."""
    senders = {f"Message {i}": f"Sender {i}" for i in range(1, FULL + 1)}
    with tdbharness.Harness() as h:
        run = Run(h, rig, source, "ann", {"IMAPStayConnected": "FALSE"})
        check(f"count={FULL} listed={LISTED} new=1" in run.end, run.end)
        check(run.headers() == listing(order[-LISTED:], senders),
              f"the last {LISTED} in the server's {what} numbering: {run.headers()[:2]}")
        no_secret(run.lines)
        run.stop()


def full_mailbox(rig):
    """ann's FULL messages, delivered once for both plain polls."""
    if not getattr(rig, "full_mailbox", False):
        deliver(rig, "ann", range(1, FULL + 1))
        rig.full_mailbox = True
    # What was delivered, also after a poll of the other protocol.
    same_mail(rig, "ann", [f"Message {i}" for i in range(1, FULL + 1)], "ann's mailbox")


def check_pop3_poll(rig):
    full_mailbox(rig)
    poll_full_mailbox(rig, POP3, rig.pop3_subjects("ann"), "POP3")


def check_imap_poll(rig):
    full_mailbox(rig)
    poll_full_mailbox(rig, IMAP4, rig.imap_subjects("ann"), "IMAP4")


def check_imap_unread_only(rig):
    seen = {3, 6, 9, 12}
    senders = deliver(rig, "bob", range(1, 13), seen=seen)
    unseen = rig.imap_subjects("bob", unseen_only=True)
    check(sorted(unseen) == sorted(f"Message {i}" for i in range(1, 13) if i not in seen),
          f"the server has the delivered flags: {unseen}")
    with tdbharness.Harness() as h:
        run = Run(h, rig, IMAP4, "bob", {"UnreadOnly": "TRUE", "IMAPStayConnected": "FALSE"})
        check("count=8 listed=8 new=1" in run.end, run.end)
        check(run.headers() == listing(unseen, senders), f"the unseen ones: {run.headers()}")
        run.stop()
    check(rig.imap_subjects("bob", unseen_only=True) == unseen, "the poll leaves the flags alone")


def check_kept_open_session(rig):
    senders = deliver(rig, "cid", range(1, 4))
    delivered = time.time()
    with tdbharness.Harness() as h:
        run = Run(h, rig, IMAP4, "cid", {"IMAPStayConnected": "TRUE"})
        check("count=3 listed=3 new=1" in run.end, f"first poll: {run.end}")
        check(run.headers() == listing(rig.imap_subjects("cid"), senders), run.headers())

        # Cyrus heads each message with a Received line of its own, stamped
        # at delivery to the second, and only a later date makes mail new:
        # the mail between the polls goes in a second after the first.
        time.sleep(max(0.0, delivered + 1.1 - time.time()))
        senders.update(deliver(rig, "cid", range(4, 6)))
        run.poll()
        order = rig.imap_subjects("cid")
        check("count=5 listed=5 new=1" in run.end, f"mail delivered between polls: {run.end}")
        check(run.headers() == listing(order, senders), f"and listed: {run.headers()}")
        check(run.traced("sound ") and run.traced("notify 5 new messages"),
              f"and announced: {run.lines[-9:]}")
        check(not run.traced("net connect "), "the session was kept")

        run.poll()
        check("count=5 listed=5 new=0" in run.end, f"nothing delivered: {run.end}")
        check(run.headers() == listing(order, senders), f"the same list: {run.headers()}")
        check(not run.traced("sound ") and not run.traced("notify "),
              f"nothing announced: {run.lines[-9:]}")
        check(not run.traced("net connect "), "the session was kept again")
        no_secret(run.lines)
        mark = run.trace.mark()
        run.stop()
        check(any(line.endswith(" LOGOUT") for line in run.trace.trace(since=mark)),
              "LOGOUT at exit")


def delete_by_filter(rig, source, user):
    mail = [("Hello", "Friend <friend@example.org>"),
            ("Spam offer", "Spammer <spam@example.com>"),
            ("Bye", "Friend <friend@example.org>")]
    for i, (subject, sender) in enumerate(mail, 1):
        rig.deliver(user, message(i, subject, sender))
    senders = {subject: display_name(sender) for subject, sender in mail}
    with tdbharness.Harness() as h:
        log = h.path("deleted.log")
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 1 ^spam\n")
        run = Run(h, rig, source, user, {"UseFilters": "TRUE", "ConfirmDeletes": "FALSE",
                                         "LogDeletes": "TRUE", "DeleteFile": h.win_path(log),
                                         "IMAPStayConnected": "FALSE"})
        check("count=2 listed=2 " in run.end, run.end)
        kept = rig.imap_subjects(user)
        check(sorted(kept) == ["Bye", "Hello"], f"the server keeps the others: {kept}")
        check(sorted(rig.pop3_subjects(user)) == ["Bye", "Hello"], "over POP3 too")
        check(run.headers() == listing(kept, senders), f"listed: {run.headers()}")
        try:
            with open(log, "rb") as f:
                text = f.read().decode("latin-1")
        except OSError:
            text = ""
        check("Subject: Spam offer" in text, f"the deletion logged: {text!r}")
        run.stop()


def check_pop3_delete_filter(rig):
    delete_by_filter(rig, POP3, "dan")


def check_imap_delete_filter(rig):
    delete_by_filter(rig, IMAP4, "eve")


def check_wrong_password(rig):
    with tdbharness.Harness() as h:
        for source, failure in ((POP3, "Invalid POP3 password or mailbox locked"),
                                (IMAP4, "Invalid IMAP4 login or password")):
            run = Run(h, rig, source, "ann", {"IMAPStayConnected": "FALSE"}, password=WRONG)
            fails = run.traced("net fail ")
            check(fails == [failure], f"source {source}: {fails}")
            check("count=0 listed=0 " in run.end, f"source {source}: {run.end}")
            no_secret(run.lines)
            run.stop()


def check_password_with_quote_backslash_space(rig):
    rig.deliver("tia", message(1))
    with tdbharness.Harness() as h:
        for source in (POP3, IMAP4):
            run = Run(h, rig, source, "tia", {"IMAPStayConnected": "FALSE"})
            check("count=1 listed=1 " in run.end, f"source {source} logs in: {run.end}")
            no_secret(run.lines)
            run.stop()


CHECKS = [
    ("pop3-poll", check_pop3_poll),
    ("imap-poll", check_imap_poll),
    ("imap-unread-only", check_imap_unread_only),
    ("imap-kept-open", check_kept_open_session),
    ("pop3-delete-filter", check_pop3_delete_filter),
    ("imap-delete-filter", check_imap_delete_filter),
    ("password-quote-backslash-space", check_password_with_quote_backslash_space),
    # Last: some servers hold logins from an address back after a failed one.
    ("wrong-password", check_wrong_password),
]


# -- the server's habits, over plain sockets

class Line:
    """A plain connection read line by line, with a time limit."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=10)
        self.buf = b""

    def send(self, text):
        self.sock.sendall(text.encode("latin-1"))

    def line(self, timeout=5):
        """The next line without CR LF; None when the server closed or said
        nothing in time."""
        self.sock.settimeout(timeout)
        while b"\r\n" not in self.buf:
            try:
                data = self.sock.recv(65536)
            except (socket.timeout, OSError):
                return None
            if not data:
                return None
            self.buf += data
        line, _, self.buf = self.buf.partition(b"\r\n")
        return line.decode("latin-1")

    def until(self, tag, timeout=5):
        """Lines up to the one starting with tag (included); the list ends
        early, without it, when the server closed or stayed silent."""
        lines = []
        while True:
            line = self.line(timeout)
            if line is None:
                return lines
            lines.append(line)
            if line.startswith(tag):
                return lines

    def closed(self, timeout=3):
        self.sock.settimeout(timeout)
        try:
            return self.sock.recv(1) == b""
        except (socket.timeout, OSError):
            return False

    def close(self):
        self.sock.close()


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def habits(rig):
    """What this server does that a client has to live with, as lines."""
    out = []
    user = "pat"
    # Enough mail, delivered as fast as the rig can, for the numbering to
    # show whether it follows delivery.
    delivered = [f"Message {i}" for i in range(1, 31)]
    for i in range(1, 31):
        rig.deliver(user, message(i))
    login, password = rig.login(user), rig.users[user]

    c = Line(rig.imap_port)
    greeting = c.line() or ""
    caps = greeting.split("[CAPABILITY ", 1)[1].split("]")[0] if "[CAPABILITY " in greeting else ""
    out.append(f"imap greeting capabilities: {caps or 'none'}")
    c.send("a CAPABILITY\r\n")
    before = " ".join(line[len("* CAPABILITY "):] for line in c.until("a ")
                      if line.startswith("* CAPABILITY "))
    out.append(f"imap CAPABILITY before login: {before}")
    # A command sent in the same write as LOGIN, before its answer.
    c.send(f"b LOGIN {quoted(login)} {quoted(password)}\r\nc NOOP\r\n")
    answers = c.until("c ", timeout=10)
    login_ok = any(line.startswith("b OK") for line in answers)
    out.append("imap command written with LOGIN: "
               + ("answered" if any(line.startswith("c ") for line in answers)
                  else "lost (never answered)"))
    out.append("imap LOGIN answer carries [CAPABILITY]: "
               + ("yes" if any(line.startswith("b OK [CAPABILITY ") for line in answers)
                  else "no"))
    if not login_ok:
        out.append(f"imap LOGIN refused: {answers[-1:]}")
        c.close()
        return out
    c.send("d CAPABILITY\r\n")
    after = " ".join(line[len("* CAPABILITY "):] for line in c.until("d ")
                     if line.startswith("* CAPABILITY "))
    names = after.upper().split()
    out.append(f"imap IDLE: {'offered' if 'IDLE' in names else 'not offered'}")
    c.send("e EXAMINE INBOX\r\n")
    c.until("e ")
    c.send("f FETCH 1:3 (BODY.PEEK[HEADER.FIELDS (FROM SUBJECT)])\r\n")
    order, section, fields = [], "", []
    while True:
        line = c.line()
        if line is None or line.startswith("f "):
            break
        if " FETCH (" in line:
            order.append(line.split()[1])
            section = section or line[line.index("BODY["):line.index("]") + 1]
        elif ":" in line and not line.startswith(" "):
            fields.append(line.split(":", 1)[0])
    out.append(f"imap FETCH 1:3 answered in order: {' '.join(order)}; section {section}; "
               f"field names {sorted(set(fields))}")
    c.send("l NOOP\r\nm NOOP\r\nn NOOP\r\n")
    tags = [line[0] for line in c.until("n ", timeout=3) if line[:2] in ("l ", "m ", "n ")]
    out.append(f"imap three commands in one write (after login): {' '.join(tags) or 'none'} answered")
    c.send("k FETCH 1 (BODY.PEEK[HEADER.FIELDS (RECEIVED)])\r\n")
    first = next((line for line in c.until("k ") if line.lower().startswith("received:")), "")
    out.append("own Received line heading delivered mail: " + (
        "no" if "mx.example.org" in first else f"yes ({first[:60]})"))
    c.send("g SEARCH UNSEEN\r\n")
    out.append("imap SEARCH UNSEEN: " + (c.until("g ") or ["no answer"])[-1])
    if "IDLE" in names:
        c.send("i SELECT INBOX\r\n")
        c.until("i ")
        c.send("j IDLE\r\n")
        went = (c.line() or "").startswith("+")
        rig.deliver(user, message(31))
        delivered.append("Message 31")
        sent = time.monotonic()
        pushed = None
        while pushed is None and time.monotonic() - sent < IDLE_WAIT:
            line = c.line(timeout=IDLE_WAIT)
            if line is None:
                break
            if line.endswith(" EXISTS"):
                pushed = time.monotonic() - sent
        c.send("DONE\r\n")
        done = c.until("j ")
        out.append("imap mail delivered in IDLE: " + ("IDLE refused" if not went else
                   f"EXISTS pushed after {pushed:.1f} s" if pushed is not None else
                   f"not pushed within {IDLE_WAIT:.0f} s")
                   + ("" if done and done[-1].startswith("j OK") else f", DONE answered {done[-1:]}"))
    c.send("h LOGOUT\r\n")
    bye = c.until("h ", timeout=3)
    out.append("imap LOGOUT: " + ("answered" if any(line.startswith("h OK") for line in bye)
                                  else f"not answered {bye}")
               + (", then closed" if c.closed() else ", connection left open"))
    c.close()

    p = Line(rig.pop3_port)
    out.append(f"pop3 greeting: {(p.line() or '')[:60]}")
    p.send("CAPA\r\n")
    first = p.line() or "no answer"
    capa = []
    if first.startswith("+OK"):
        while True:
            line = p.line()
            if line is None or line == ".":
                break
            capa.append(line)
    out.append(f"pop3 CAPA: {'; '.join(capa) if capa else first}")
    out.append("pop3 PIPELINING: " + ("offered" if any(c_.upper() == "PIPELINING" for c_ in capa)
                                      else "not offered"))
    # USER, PASS and STAT in one write.
    p.send(f"USER {login}\r\nPASS {password}\r\nSTAT\r\n")
    replies = [p.line(timeout=3) for _ in range(3)]
    out.append("pop3 USER PASS STAT in one write: "
               + " | ".join(r.split(" ")[0] if r else "no answer" for r in replies))
    p.send("TOP 1 0\r\nTOP 2 0\r\nTOP 3 0\r\n")
    tops = 0
    for _ in range(3):
        if not (p.line(timeout=3) or "").startswith("+OK"):
            break
        line = ""
        while line not in (".", None):
            line = p.line(timeout=3)
        if line is None:
            break
        tops += 1
    out.append(f"pop3 three TOPs in one write: {tops} answered")
    p.send("QUIT\r\n")
    quit_reply = p.line(timeout=3)
    out.append(f"pop3 QUIT: {'answered' if quit_reply and quit_reply.startswith('+OK') else quit_reply}")
    p.close()

    imap_order, pop3_order = rig.imap_subjects(user), rig.pop3_subjects(user)
    out.append("numbering of the same mail: " + (
        "POP3 equals IMAP4" if imap_order == pop3_order else
        f"POP3 differs from IMAP4 at {sum(a != b for a, b in zip(imap_order, pop3_order))} "
        f"of {len(imap_order)} messages"))
    out.append("IMAP4 numbering: " + ("delivery order" if imap_order == delivered else
                                      "not delivery order"))
    return out


def main(argv):
    name, cache = argv[1], argv[2]
    wanted = os.environ.get("TDB_INTEROP_CHECKS", "").split()
    results = []
    began = time.monotonic()
    with servers.make_rig(name, cache, USERS) as rig:
        # First, before any failed login, which some servers answer by
        # holding the next logins from the same address back a while.
        try:
            for line in habits(rig):
                print(f"habit {name} {line}", flush=True)
        except Exception as e:
            print(f"habit {name} probe failed: {e!r}", flush=True)
        for what, case in CHECKS:
            if wanted and what not in wanted:
                continue
            before = len(tdbharness.failures)
            start = time.monotonic()
            try:
                case(rig)
            except Exception as e:  # a time-out or a crash of the check itself
                tdbharness.failures.append(f"{what}: {e!r}")
                print(f"FAIL: {what}: {e!r}", flush=True)
            ok = len(tdbharness.failures) == before
            results.append(f"{name} {what} {'pass' if ok else 'fail'} "
                           f"({time.monotonic() - start:.1f} s)")
            if not ok:
                print(f"--- {name} log:\n{rig.log()}", flush=True)
    for line in results:
        print(line)
    failed = sum(" fail " in line for line in results)
    print(f"{name}: {len(results) - failed} passed, {failed} failed "
          f"({time.monotonic() - began:.0f} s)", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
