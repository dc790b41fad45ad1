"""End to end: the notifier starts the mail reader at start-up (a stand-in
that reports its command line and waits for a stop file). With SuspendPoll
no poll runs while the reader lives, not even after "Poll now", and the
tick after its end polls."""
import os
import re
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

CMDPOLLNOW = 1


def main():
    with tdbharness.Harness() as h:
        mailbox = h.path("INBOX.MBX")
        open(mailbox, "wb").close()  # empty: the start-up tick reads nothing
        start_dir = h.path("reader dir")
        os.makedirs(start_dir)
        reader = os.path.join(h.bin, "tdb_fake_reader.exe")
        ini = h.write_ini("TIDBELL.INI", {
            "TidbellVersion": "4.2a",
            "MessageSource": "0",
            "MailFile": h.win_path(mailbox),
            "PollInterval": "600",
            "MailReader": h.win_path(reader) + " /inbox %s",
            "ReaderStartDir": h.win_path(start_dir),
            "LaunchReader": "TRUE",
            "SuspendPoll": "TRUE",
        })
        out = h.path("reader.txt")
        stop = h.path("reader.stop")
        env = dict(os.environ, TDB_FAKE_READER_OUT=h.win_path(out),
                   TDB_FAKE_READER_STOPFILE=h.win_path(stop))

        trace = h.listen()
        app = h.start("tidbel32.exe", h.win_path(ini), env=env)
        h.wait_window("Tidbell")
        hwnd = h.wait_notifier()
        expected = h.win_path(reader) + " /inbox " + h.win_path(mailbox)
        trace.wait_trace(re.escape("reader launch " + expected) + "$")
        tdbharness.wait_until(lambda: os.path.exists(out) and "dir=" in open(out).read(),
                              30, "the reader to start")
        lines = open(out).read().splitlines()
        assert lines[0] == "cmd=" + expected, lines
        assert lines[1].lower() == ("dir=" + h.win_path(start_dir)).lower(), lines

        # Mail arrives and the user asks for a poll: nothing while reading.
        with open(mailbox, "wb") as f:
            f.write(("From a@example.com Mon Jan  5 09:00:00 2026\r\n"
                     "From: Ann <a@example.com>\r\nSubject: hello\r\n\r\n"
                     + "a line of the body\r\n" * 10).encode())
        mark = trace.mark()
        h.syscommand(hwnd, CMDPOLLNOW)
        time.sleep(4)
        assert not [t for t in trace.trace(since=mark) if t.startswith("poll ")], \
            trace.trace(since=mark)

        open(stop, "wb").close()
        trace.wait_trace(r"poll end count=1 ", timeout=15, since=mark)

        assert h.stop_notifiers() == 0
        assert app.wait(30) == 0
    print("ok")


if __name__ == "__main__":
    main()
