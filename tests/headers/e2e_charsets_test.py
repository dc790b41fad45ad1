"""End to end: the notifier, started under Wine with the ANSI code page 1252
and then 1251, watching a folder of ".CNM" files whose From and Subject lines
come in several charsets. The header trace shows each text in the code page's
bytes, and a delete filter whose pattern holds "é" (typed in 1252) deletes a
message whose Subject was sent as UTF-8."""
import base64
import os
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

CMD_POLL_NOW = 1
check = tdbharness.check


def message(sender, subject):
    # Headers as bytes (raw 8-bit lines included); a body big enough for the
    # quick check to read the folder again.
    body = b"text of the message\r\n" * 10
    return b"From: " + sender + b"\r\nSubject: " + subject + b"\r\nX-PMFLAGS: 0\r\n\r\n" + body


def deliver(folder, name, sender, subject, order=None):
    """A message file; with `order`, stamped in the future in that order (the
    list is sorted by the files' times)."""
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(message(sender, subject))
    if order is not None:
        stamp = time.time() + 10 + 2 * order
        os.utime(path, (stamp, stamp))
    return path


def b_word(charset, text):
    return b"=?" + charset.encode() + b"?B?" + base64.b64encode(text.encode(charset)) + b"?="


def q_word(charset, text):
    data = b"".join(b"=%02X" % c if c >= 0x80 or c in b"=?_" else b"_" if c == 32 else bytes([c])
                    for c in text.encode(charset))
    return b"=?" + charset.encode() + b"?Q?" + data + b"?="


def header_lines(trace, since):
    return [t for t in trace.trace(since=since) if t.startswith("header ")]


def run(locale, acp, filters, messages, expect_headers, extra=None):
    """Starts the notifier in `locale`, delivers `messages` after its first
    poll and returns the harness paths for more checks by the caller."""
    with tdbharness.Harness() as h:
        mail = h.path("mail")
        os.makedirs(mail)
        deliver(mail, "FIRST.CNM", b"first@example.org", b"First")
        log = h.path("deleted.log")
        values = {
            "TidbellVersion": "4.2a", "MessageSource": "0",
            "MailFile": h.win_path(os.path.join(mail, "*.CNM")),
            "PollInterval": "600", "ShowHeaders": "TRUE", "SoundOption": "0",
            "UseFilters": "TRUE" if filters else "FALSE",
            "ConfirmDeletes": "FALSE", "LogDeletes": "TRUE",
            "DeleteFile": h.win_path(log),
        }
        ini = h.write_ini("TIDBELL.INI", values)
        with open(h.path("TIDBELL.FLT"), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in filters))

        trace = h.listen()
        env = {"LC_ALL": locale}
        app = h.start("tidbel32.exe", h.win_path(ini), env=env)
        hwnd = h.wait_notifier(timeout=60)
        trace.wait_trace(r"poll end count=1 ", timeout=60)

        paths = [deliver(mail, name, sender, subject, order)
                 for order, (name, sender, subject) in enumerate(messages)]
        mark = trace.mark()
        h.syscommand(hwnd, CMD_POLL_NOW)
        trace.wait_trace(r"poll end ", timeout=60, since=mark)
        shown = header_lines(trace, mark)
        # The trace is read as Latin-1 text: one character per byte.
        expected = [e.decode("latin-1") for e in expect_headers]
        check(shown == expected, f"{acp}: headers {shown!r}, expected {expected!r}")
        if extra:
            extra(h, paths, log)

        check(h.stop_notifiers() == 0, f"{acp}: killtd32")
        check(app.wait(30) == 0, f"{acp}: exit code")


def test_western_code_page_and_filter():
    # Pattern "^café" in 1252 bytes; the Subject arrives as a UTF-8 word.
    filters = [b"1 1 ^caf\xe9"]
    messages = [
        ("CAFE.CNM", b"Bar <bar@example.fr>", q_word("utf-8", "Café au lait")),
        ("KOELN.CNM", q_word("utf-8", "Jürgen") + b" <j@example.de>",
         "Grüße aus Köln".encode("utf-8")),
        ("PRAHA.CNM", q_word("iso-8859-2", "Jiří") + b" <j@example.cz>",
         b_word("utf-8", "Příští týden")),
    ]
    expect = [
        b"header 1 from=first@example.org subject=First",
        b"header 2 from=J\xfcrgen subject=Gr\xfc\xdfe aus K\xf6ln",
        b"header 3 from=Jir\xed subject=Pr\xed\x9at\xed t\xfdden",
    ]

    def deleted(h, paths, log):
        check(not os.path.exists(paths[0]), "1252: the UTF-8 café message is deleted")
        check(os.path.exists(paths[1]) and os.path.exists(paths[2]), "1252: the others stay")
        text = open(log, "rb").read() if os.path.exists(log) else b""
        check(b'Filter "^caf\xe9" for subject line matched message' in text, f"log: {text!r}")
        check(b"Subject: Caf\xe9 au lait\r\n" in text, f"log subject: {text!r}")

    run("en_US.UTF-8", 1252, filters, messages, expect, deleted)


def test_cyrillic_code_page():
    messages = [
        ("MOSCOW.CNM", "Ирина <irina@example.ru>".encode("utf-8"),
         b_word("utf-8", "Привет из Москвы")),
        ("KOI.CNM", q_word("koi8-r", "Олег") + b" <o@example.ru>",
         "Счёт на оплату".encode("cp1251")),
    ]
    expect = [
        b"header 1 from=first@example.org subject=First",
        b"header 2 from=" + "Ирина".encode("cp1251") + b" subject=" +
        "Привет из Москвы".encode("cp1251"),
        # Raw 8-bit text that is not UTF-8 is old mail in the local code page.
        b"header 3 from=" + "Олег".encode("cp1251") + b" subject=" +
        "Счёт на оплату".encode("cp1251"),
    ]
    run("ru_RU.UTF-8", 1251, [], messages, expect)


CASES = (test_western_code_page_and_filter, test_cyrillic_code_page)


if __name__ == "__main__":
    sys.exit(tdbharness.main(CASES))
