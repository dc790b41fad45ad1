#!/usr/bin/env python3
"""tidbel32.exe end to end under Wine: a configuration watching an mbox in a
temporary folder, mail appended while it runs, the caption and the trace
read from outside, Clear and Show chosen from outside, the program stopped
with killtd32.exe; the first run through the Setup dialog (and without the
setup library); the version outcome; the older-platform window."""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

CMD_CLEAR, CMD_SHOW, CMD_EXIT = 4, 5, 7
SC_MINIMIZE = 0xF020


check = tdbharness.check


def message(n):
    return (f"From sender{n}@example.org Mon Jan  1 10:00:0{n} 2024\n"
            f"From: Sender {n} <sender{n}@example.org>\n"
            f"Subject: Test message {n}\n"
            f"\n"
            f"Body of message {n}, long enough for the quick size check to see it.\n\n")


def config(h, mbox, **extra):
    values = {"TidbellVersion": "4.2a", "MessageSource": "0",
              "MailFile": h.win_path(mbox), "PollInterval": "5",
              "WindowCaption": "Mail: %n", "SoundOption": "0", "WindowAction": "3",
              "BlinkIconOnPoll": "FALSE"}
    values.update(extra)
    return h.write_ini("tidbell.ini", values)


def main_window(h, timeout=60):
    """The notifier's main window (class "Tidbell" + digits, not the
    hidden "TidbellTop" owner)."""
    return tdbharness.wait_until(lambda: next(iter(h.notifier_windows()), None),
                                 timeout, "the notifier's main window")


def test_mail_arrives_clear_show_and_stop():
    with tdbharness.Harness() as h:
        trace = h.listen()
        mbox = h.path("inbox.mbx")
        open(mbox, "w").close()
        ini = config(h, mbox, Position="140,110")
        app = h.start("tidbel32.exe", h.win_path(ini))
        win = main_window(h)
        h.wait_caption(win.hwnd, "Mail: 0")

        mark = trace.mark()
        with open(mbox, "a", newline="\n") as f:
            f.write(message(1))
        trace.wait_trace(r"poll end count=1 listed=1 new=1", timeout=30, since=mark)
        lines = trace.trace(since=mark)
        check("header 1 from=Sender 1 subject=Test message 1" in lines, f"header line: {lines}")
        check("state new-mail" in lines, f"new-mail state: {lines}")
        check("sound beep" in lines, f"the beep: {lines}")
        check(lines.index("poll begin") < lines.index("state new-mail")
              < lines.index("poll end count=1 listed=1 new=1"), f"order: {lines}")
        h.wait_caption(win.hwnd, "Mail: 1")

        mark = trace.mark()
        with open(mbox, "a", newline="\n") as f:
            f.write(message(2))
        trace.wait_trace(r"poll end count=2 listed=2", timeout=30, since=mark)
        lines = trace.trace(since=mark)
        check([l for l in lines if l.startswith("header")] ==
              ["header 1 from=Sender 1 subject=Test message 1",
               "header 2 from=Sender 2 subject=Test message 2"], f"headers: {lines}")
        h.wait_caption(win.hwnd, "Mail: 2")

        mark = trace.mark()
        check(h.syscommand(win.hwnd, CMD_CLEAR), "Clear delivered")
        trace.wait_trace(r"state no-mail", timeout=15, since=mark)
        mark = trace.mark()
        check(h.syscommand(win.hwnd, CMD_SHOW), "Show delivered")
        trace.wait_trace(r"state new-mail", timeout=15, since=mark)
        check("sound beep" not in trace.trace(since=mark), "Show announces nothing")

        check(h.stop_notifiers() == 0, "killtd32 exit code 0")
        check(app.wait(60) == 0, "notifier exit code 0 after the stop command")
        saved = tdbharness.read_profile(ini)
        check(saved.get("Position") == "140,110", f"saved Position: {saved.get('Position')}")
        check(bool(saved.get("NoHeaderSize")), f"saved NoHeaderSize: {saved}")


def test_first_run_opens_setup():
    with tdbharness.Harness() as h:
        # No configuration file: Setup opens; Cancel ends the program with
        # code 1 and leaves no file behind.
        work = h.path("first")
        os.makedirs(work)
        app = h.start("tidbel32.exe", cwd=work)
        h.dialog("Tidbell Setup", timeout=60)
        h.press("Tidbell Setup", "Cancel")
        check(app.wait(60) == 1, "exit code 1 after a cancelled first run")
        check(os.listdir(work) == [], f"nothing written: {os.listdir(work)}")

        # The Mailbox page filled in, OK: the file is written and polled.
        mbox = h.path("inbox.mbx")
        with open(mbox, "w", newline="\n") as f:
            f.write(message(1) + message(2))
        trace = h.listen()
        app = h.start("tidbel32.exe", cwd=work)
        dialog, _ = h.dialog("Tidbell Setup", timeout=60)
        mailbox, window = h.child(dialog, "Mailbox"), h.child(dialog, "Window")
        check(mailbox and window, "the Mailbox and Window pages")
        check(h.set_text(mailbox, 107, h.win_path(mbox)), "mail file typed")
        check(h.set_text(window, 110, "Mail: %n"), "caption typed")
        h.press("Tidbell Setup", "OK")
        win = main_window(h)
        trace.wait_trace(r"poll end count=2 ", timeout=30)
        h.wait_caption(win.hwnd, "Mail: 2")
        names = {name.upper(): name for name in os.listdir(work)}
        check("TIDBELL.INI" in names, f"configuration written: {sorted(names)}")
        saved = tdbharness.read_profile(os.path.join(work, names["TIDBELL.INI"]))
        check(saved.get("MailFile") == h.win_path(mbox), f"MailFile: {saved.get('MailFile')}")
        check(saved.get("TidbellVersion") == "4.2a", f"version: {saved.get('TidbellVersion')}")
        check(h.stop_notifiers() == 0, "killtd32 exit code 0")
        check(app.wait(60) == 0, "notifier exit code 0")


def test_first_run_without_setup_library():
    with tdbharness.Harness() as h:
        # The notifier alone in a folder: the setup library is not found.
        alone = h.path("alone")
        os.makedirs(alone)
        exe = os.path.join(alone, "tidbel32.exe")
        shutil.copy(h.exe("tidbel32.exe"), exe)
        app = h.start(exe, "mine", cwd=alone)
        _, controls = h.dialog("Tidbell", timeout=60)
        texts = [text for _, _, text in controls]
        check("Unable to load TDBSTP32.DLL" in texts, f"first-run box: {texts}")
        h.press("Tidbell", "OK")
        check(app.wait(60) == 1, "exit code 1 after the first run without Setup")
        ini = os.path.join(alone, "mine.ini")
        check(os.path.exists(ini) and os.path.getsize(ini) == 0,
              "mine.ini created empty, no positions written")


def test_old_settings_refused():
    with tdbharness.Harness() as h:
        trace = h.listen()
        mbox = h.path("inbox.mbx")
        open(mbox, "w").close()
        ini = config(h, mbox, TidbellVersion="4.1")
        before = open(ini, "rb").read()
        app = h.start("tidbel32.exe", h.win_path(ini))
        # The box's text has two lines; the trace carries it on one.
        trace.wait_trace(r"error Please run the TDCV4232 utility to update your Tidbell settings",
                         timeout=60)
        h.press("Tidbell", "OK")
        check(app.wait(60) == 1, "exit code 1 for 4.1 settings")
        check(open(ini, "rb").read() == before, "refused settings left untouched")


def test_older_platform_keeps_a_desktop_icon():
    with tdbharness.Harness() as h:
        # Version 3.51: the platform before the notification area.
        h.windows_version("nt351")
        mbox = h.path("inbox.mbx")
        open(mbox, "w").close()
        ini = config(h, mbox)
        app = h.start("tidbel32.exe", h.win_path(ini))
        win = main_window(h)
        h.wait_caption(win.hwnd, "Mail: 0")
        check(not any(w.cls.startswith("TidbellTop") for w in h.windows("Tidbell")),
              "no hidden owner window on the older platform")
        check(h.state(win.hwnd)["owner"] == "0x0",
              f"main window is top-level: {h.state(win.hwnd)}")
        h.syscommand(win.hwnd, SC_MINIMIZE)
        state = tdbharness.wait_until(lambda: (lambda s: s if s["iconic"] else None)(h.state(win.hwnd)),
                                      15, "the window to be minimised")
        check(state["visible"] == 1, f"minimised window stays visible as an icon: {state}")
        check(h.stop_notifiers() == 0, "killtd32 exit code 0")
        check(app.wait(60) == 0, "notifier exit code 0")


CASES = (test_mail_arrives_clear_show_and_stop, test_first_run_opens_setup,
         test_first_run_without_setup_library,
         test_old_settings_refused, test_older_platform_keeps_a_desktop_icon)


if __name__ == "__main__":
    sys.exit(tdbharness.main(CASES))
