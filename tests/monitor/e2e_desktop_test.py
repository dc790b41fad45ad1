#!/usr/bin/env python3
"""tidbel32.exe end to end under Wine, as a desktop program: one notifier per
configuration file (a second start on the same file, spelt another way,
brings the running one forward and ends; another file runs beside it; a
second start during the first run's Setup leaves one Setup), and the first
run in a folder that cannot be written keeps its configuration in the
user's application-data folder."""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402
from e2e_test import message  # noqa: E402

read_profile = tdbharness.read_profile

SC_MINIMIZE = 0xF020

check = tdbharness.check


def mailbox(h, name, count):
    path = h.path(name)
    with open(path, "w", newline="\n") as f:
        f.write("".join(message(n) for n in range(1, count + 1)))
    return path


def write_config(path, mbox, caption):
    with open(path, "w", newline="\r\n") as f:
        f.write("[Tidbell]\n")
        for key, value in (("TidbellVersion", "4.2a"), ("MessageSource", "0"),
                           ("MailFile", tdbharness.win_path(mbox)), ("PollInterval", "5"),
                           ("WindowCaption", caption), ("SoundOption", "3"),
                           ("BlinkIconOnPoll", "FALSE")):
            f.write(f"{key}={value}\n")


def notifiers_of(h, pid=None):
    return [w for w in h.notifier_windows() if pid is None or w.pid == pid]


def setup_dialogs(h):
    return [w for w in h.windows("#32770") if w.title == "Tidbell Setup"]


def test_second_start_on_one_configuration_brings_the_first_forward():
    with tdbharness.Harness() as h:
        h.virtual_desktop("800x600")
        trace = h.listen()
        folder = h.path("Mail Files")
        os.makedirs(folder)
        ini = os.path.join(folder, "Tidbell.ini")
        write_config(ini, mailbox(h, "a.mbx", 1), "First: %n")
        first = h.start("tidbel32.exe", h.win_path(ini))
        trace.wait_trace(r"poll end count=1 ", timeout=60)
        win = tdbharness.wait_until(lambda: next(iter(notifiers_of(h)), None), 30,
                                    "the first notifier's window")
        h.wait_caption(win.hwnd, "First: 1")

        # The same file, spelt in capitals, then as a relative name without
        # its extension from its own folder: each start ends at once.
        for args, cwd in (((h.win_path(ini).upper(),), None), (("TIDBELL",), folder)):
            h.syscommand(win.hwnd, SC_MINIMIZE)
            tdbharness.wait_until(lambda: not h.state(win.hwnd)["visible"], 15,
                                  "the first window to go to its icon")
            mark = trace.mark()
            second = h.start("tidbel32.exe", *args, cwd=cwd)
            check(second.wait(60) == 0, f"second start {args} ends with code 0")
            trace.wait_trace(r"instance forward", timeout=30, since=mark)
            state = tdbharness.wait_until(
                lambda: (lambda s: s if s["visible"] and not s["iconic"] else None)(
                    h.state(win.hwnd)), 15, "the first window to come back")
            check(state["visible"] == 1 and state["iconic"] == 0,
                  f"first window restored after {args}: {state}")
            check(len(notifiers_of(h)) == 1, f"one notifier after {args}: {notifiers_of(h)}")
            lines = trace.trace(since=mark)
            check("instance running" in lines, f"the second start says why it ends: {lines}")
        check(first.alive(), "the first notifier keeps running")

        # Another file runs beside it.
        other = h.path("other.ini")
        write_config(other, mailbox(h, "b.mbx", 2), "Second: %n")
        beside = h.start("tidbel32.exe", h.win_path(other))
        tdbharness.wait_until(lambda: len(notifiers_of(h)) == 2, 60, "two notifiers")
        tdbharness.wait_until(
            lambda: sorted(h.caption(w.hwnd) for w in notifiers_of(h)) == ["First: 1", "Second: 2"],
            30, "both notifiers' captions")
        check(beside.alive(), "the notifier of another file runs beside the first")

        check(h.stop_notifiers() == 0, "killtd32 exit code 0")
        check(first.wait(60) == 0 and beside.wait(60) == 0, "both notifiers end with code 0")


def test_second_start_during_first_run_setup_leaves_one_setup():
    with tdbharness.Harness() as h:
        work = h.path("first")
        os.makedirs(work)
        first = h.start("tidbel32.exe", cwd=work)
        h.dialog("Tidbell Setup", timeout=60)
        second = h.start("tidbel32.exe", cwd=work)
        check(second.wait(60) == 0, "the second start ends with code 0")
        check(len(setup_dialogs(h)) == 1, f"one Setup dialog: {setup_dialogs(h)}")
        h.press("Tidbell Setup", "Cancel")
        check(first.wait(60) == 1, "the first run ends with code 1 after Cancel")
        check(os.listdir(work) == [], f"nothing written: {os.listdir(work)}")


def client_size(h, hwnd):
    rc, lines = h.probe("client", hwnd)
    if rc != 0:
        raise LookupError(f"no window {hwnd}")
    return tuple(int(v) for v in lines[0].split())


def test_window_drawn_to_the_display_scale():
    # Without stored sizes the window is made for its 96-pixel picture at
    # the display's scale: 96 pixels of client height at 96 DPI, 144 at 144.
    desktop = "HKCU\\Control Panel\\Desktop"
    seen = {}
    for dpi in (96, 144):
        with tdbharness.Harness() as h:
            h.reg("add", desktop, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
            try:
                ini = h.path("tidbell.ini")
                write_config(ini, mailbox(h, "a.mbx", 0), "Mail: %n")
                app = h.start("tidbel32.exe", h.win_path(ini))
                win = tdbharness.wait_until(lambda: next(iter(notifiers_of(h)), None), 60,
                                            "the notifier's window")
                h.wait_caption(win.hwnd, "Mail: 0")
                seen[dpi] = client_size(h, win.hwnd)
                # The window is made one pixel smaller than its stored size.
                check(seen[dpi][1] >= dpi - 1,
                      f"client height at {dpi} DPI holds the picture at scale: {seen[dpi]}")
                check(h.stop_notifiers() == 0 and app.wait(60) == 0, f"stopped at {dpi} DPI")
            finally:
                h.reg("delete", desktop, "/v", "LogPixels", "/f")
    check(seen.get(144, (0, 0))[0] > seen.get(96, (0, 0))[0],
          f"the window is wider at 144 DPI than at 96: {seen}")


def wine_folder(variable):
    """A folder variable as the prefix's programs see it, as a host path."""
    out = subprocess.run(["wine", "cmd", "/c", f"echo %{variable}%"], stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=120).stdout.decode("latin-1")
    windows = out.strip().splitlines()[-1].strip()
    host = subprocess.run(["winepath", "-u", windows], stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=120).stdout.decode("latin-1").strip()
    return windows, host


def set_immutable(path, on):
    """A folder nobody can write, not even root (tests run as root, so the
    permission bits would not stop Wine)."""
    rc = subprocess.run(["chattr", "+i" if on else "-i", path], capture_output=True).returncode
    if on and rc != 0:
        raise RuntimeError(f"chattr +i {path} failed: this test needs a file system with "
                           "the immutable attribute (ext4) and root")


def start_without_arguments(h, trace, folder, caption):
    """A start in `folder` with no name that finds its configuration: it
    polls at once (no Setup) under `caption`, and is stopped again."""
    mark = trace.mark()
    app = h.start("tidbel32.exe", cwd=folder)
    trace.wait_trace(r"poll end count=2 ", timeout=60, since=mark)
    win = tdbharness.wait_until(lambda: next(iter(notifiers_of(h)), None), 30,
                                "the notifier's window")
    h.wait_caption(win.hwnd, caption)
    check(not setup_dialogs(h), f"no Setup on the start under {caption!r}")
    check(h.stop_notifiers() == 0 and app.wait(60) == 0, f"the run under {caption!r} stopped")


def test_first_run_in_a_read_only_folder_lands_in_appdata():
    with tdbharness.Harness() as h:
        app_data, app_data_host = wine_folder("APPDATA")
        check(app_data_host.startswith("/"), f"APPDATA maps to a host folder: {app_data!r}")
        ours = os.path.join(app_data_host, "Tidbell")
        shutil.rmtree(ours, ignore_errors=True)
        locked = h.path("Program Files", "Tidbell")
        os.makedirs(locked)
        mbox = mailbox(h, "inbox.mbx", 2)
        set_immutable(locked, True)
        try:
            trace = h.listen()
            app = h.start("tidbel32.exe", cwd=locked)
            dialog, _ = h.dialog("Tidbell Setup", timeout=60)
            page, window = h.child(dialog, "Mailbox"), h.child(dialog, "Window")
            check(h.set_text(page, 107, h.win_path(mbox)), "mail file typed")
            check(h.set_text(window, 110, "Mail: %n"), "caption typed")
            h.press("Tidbell Setup", "OK")
            trace.wait_trace(r"poll end count=2 ", timeout=60)
            ini = os.path.join(ours, "TIDBELL.INI")
            check(os.path.isfile(ini), f"configuration in {app_data}\\Tidbell: "
                  f"{os.listdir(ours) if os.path.isdir(ours) else 'no folder'}")
            check(read_profile(ini).get("MailFile") == h.win_path(mbox) if os.path.isfile(ini)
                  else False, "the saved MailFile")
            check(h.stop_notifiers() == 0, "killtd32 exit code 0")
            check(app.wait(60) == 0, "notifier exit code 0")
            check(bool(read_profile(ini).get("Position")), "positions saved there at exit")

            # The next start from that folder finds it: no Setup.
            start_without_arguments(h, trace, locked, "Mail: 2")
            check(os.listdir(locked) == [], f"nothing in the locked folder: {os.listdir(locked)}")

            # A configuration already in the start folder is used where it is.
            set_immutable(locked, False)
            write_config(os.path.join(locked, "TIDBELL.INI"), mbox, "Here: %n")
            set_immutable(locked, True)
            start_without_arguments(h, trace, locked, "Here: 2")
        finally:
            set_immutable(locked, False)
            shutil.rmtree(ours, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_second_start_on_one_configuration_brings_the_first_forward,
        test_second_start_during_first_run_setup_leaves_one_setup,
        test_first_run_in_a_read_only_folder_lands_in_appdata,
        test_window_drawn_to_the_display_scale,
    ]))
