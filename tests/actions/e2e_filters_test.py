"""End to end: the notifier watching a folder of ".CNM" files with a delete
filter, ConfirmDeletes off and LogDeletes on. A new file that matches is
deleted and logged, an old one that matches is only left out of the count,
and the deletions log holds exactly the entry's lines."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

CMDPOLLNOW = 1


def message(sender, subject):
    # Bodies big enough for the quick check to call for a full read (it
    # reads again only when the folder grew by more than 120 bytes).
    body = "text of the message\r\n" * 10
    return (f"From: {sender}\r\nSubject: {subject}\r\nX-PMFLAGS: 0\r\n\r\n{body}").encode()


def main():
    with tdbharness.Harness() as h:
        mail = h.path("mail")
        os.makedirs(mail)
        keep = os.path.join(mail, "KEEP.CNM")
        with open(keep, "wb") as f:
            f.write(message("Friend <friend@example.org>", "Lunch"))
        log = h.path("deleted.log")
        ini = h.write_ini("TIDBELL.INI", {
            "TidbellVersion": "4.2a",
            "MessageSource": "0",
            "MailFile": h.win_path(os.path.join(mail, "*.CNM")),
            "PollInterval": "600",
            "UseFilters": "TRUE",
            "ConfirmDeletes": "FALSE",
            "LogDeletes": "TRUE",
            "DeleteFile": h.win_path(log),
        })
        with open(h.path("TIDBELL.FLT"), "w", newline="\r\n") as f:
            f.write("1 0 ^Spam\n")

        trace = h.listen()
        app = h.start("tidbel32.exe", h.win_path(ini))
        h.wait_window("Tidbell")
        hwnd = h.wait_notifier()
        trace.wait_trace(r"poll end count=1 ", timeout=60)

        # An old message (stamped before anything seen) and a new one, both
        # matched by the delete filter.
        old = os.path.join(mail, "OLD.CNM")
        new = os.path.join(mail, "NEW.CNM")
        with open(old, "wb") as f:
            f.write(message("Spam Old <old@example.com>", "Ancient offer"))
        past = os.stat(keep).st_mtime - 86400
        os.utime(old, (past, past))
        with open(new, "wb") as f:
            f.write(message("Spam King <spam@example.com>", "Buy now"))
        future = time.time() + 10
        os.utime(new, (future, future))

        mark = trace.mark()
        h.syscommand(hwnd, CMDPOLLNOW)
        trace.wait_trace(r"poll end count=1 ", timeout=60, since=mark)

        assert not os.path.exists(new), "the new filtered file must be deleted"
        assert os.path.exists(old), "an old filtered file is never deleted"
        assert os.path.exists(keep)
        with open(log, "rb") as f:
            text = f.read().decode("latin-1")
        lines = text.split("\r\n")
        assert re.fullmatch(r"Date: \d\d/\d\d/\d\d  Time: \d\d:\d\d:\d\d", lines[0]), text
        assert lines[1:] == [
            'Filter "^spam" for from line matched message',
            "From:    Spam King",
            "(raw):   Spam King <spam@example.com>",
            "Subject: Buy now",
            "",
            "",
        ], text
        shown = [t for t in trace.trace(since=mark) if t.startswith("header ")]
        assert shown == ["header 1 from=Friend subject=Lunch"], shown

        assert h.stop_notifiers() == 0
        assert app.wait(30) == 0
    print("ok")


if __name__ == "__main__":
    main()
