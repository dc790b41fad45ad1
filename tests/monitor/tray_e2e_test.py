#!/usr/bin/env python3
"""tidbel32.exe and the notification area end to end under Wine, the shell's
side played by tdbtray.exe (every Shell_NotifyIcon call recorded): the
new-mail notification with sender, subject and count, once per
announcement; Notify=FALSE; a click on the notification or the icon
restores the window; the icon's right-click menu and what its items do; a
poll error boxed once while polling goes on, then shown in the tip until a
poll goes through."""
import os
import sys

SOURCE = os.environ["TDB_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tests", "harness"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "netsources"))
import tdbharness  # noqa: E402
from tdbharness import check, wait_until  # noqa: E402
from fake_server import FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402

MSG_NOTIFY_ICON = 0x404
WM_LBUTTONUP, WM_RBUTTONUP, WM_CHAR = 0x202, 0x205, 0x102
NIN_BALLOONUSERCLICK = 0x405
SC_MINIMIZE = 0xF020


def message(n):
    """A POP3 message header from "Sender n", each later than the one before."""
    return header_of(f"Test message {n}", sender=f"Sender {n} <sender{n}@example.org>",
                     date=f"Tue, 5 Jan 1999 14:0{n}:27 -0500")


def start(h, srv, **extra):
    """A notifier polling the fake server on demand, its first poll ended."""
    values = netkit.settings(netkit.POP3, srv.port, extra={
        "WindowCaption": "Mail: %n", "SoundOption": "3", "WindowAction": "3",
        "BlinkIconOnPoll": "FALSE", **extra})
    return netkit.Run(h, values)


def wait_state(h, hwnd, key, value, what):
    return wait_until(lambda: h.state(hwnd)[key] == value, 15, what)


def test_notification_once_per_announcement():
    with FakePop3([message(1), message(2), message(3)]) as srv, tdbharness.Harness() as h:
        tray = h.tray()
        run = start(h, srv)
        check(run.end.startswith("poll end count=3 listed=3 new=1"), f"first poll: {run.end}")
        check(tray.calls() and tray.calls()[0]["call"] == "add", f"icon added: {tray.calls()}")
        shown = [(n["title"], n["text"]) for n in tray.notifications()]
        check(shown == [("3 new messages", "Sender 3\nTest message 3")],
              f"the newest message and the count: {shown}")
        check("notify 3 new messages | Sender 3 | Test message 3" in run.lines,
              f"traced: {run.lines}")

        # Polls that find the same mail announce nothing.
        for _ in range(2):
            end = run.poll()
            check(end.startswith("poll end count=3 listed=3 new=0"), f"re-poll: {end}")
        check(len(tray.notifications()) == 1, f"once: {tray.notifications()}")

        srv.headers.append(message(4))
        end = run.poll()
        check(end.startswith("poll end count=4 listed=4 new=1"), f"new mail: {end}")
        shown = [(n["title"], n["text"]) for n in tray.notifications()]
        check(shown[1:] == [("4 new messages", "Sender 4\nTest message 4")],
              f"the next announcement: {shown}")

        # A click on the notification restores the minimised window, as a
        # click on the icon does.
        for click in (NIN_BALLOONUSERCLICK, WM_LBUTTONUP):
            h.syscommand(run.hwnd, SC_MINIMIZE)
            wait_state(h, run.hwnd, "visible", 0, "the minimised window hidden")
            h.post(run.hwnd, MSG_NOTIFY_ICON, 0, click)
            wait_state(h, run.hwnd, "visible", 1, f"the window back after {click:#x}")
            check(not h.state(run.hwnd)["iconic"], f"restored after {click:#x}")
        run.stop()


def test_notify_off_and_newest_first():
    with FakePop3([message(1)]) as srv, tdbharness.Harness() as h:
        tray = h.tray()
        run = start(h, srv, Notify="FALSE")
        check(run.end.startswith("poll end count=1 listed=1 new=1"), f"first poll: {run.end}")
        check(tray.calls(), "the icon is there")
        check(not tray.notifications(), f"Notify=FALSE: none: {tray.notifications()}")
        check(not run.traced("notify "), "nothing traced")
        run.stop()
    with FakePop3([message(1)]) as srv, tdbharness.Harness() as h:
        tray = h.tray()
        run = start(h, srv, ReverseSort="TRUE", ShowHeaders="TRUE")
        shown = [(n["title"], n["text"]) for n in tray.notifications()]
        check(shown == [("1 new message", "Sender 1\nTest message 1")], f"one: {shown}")
        srv.headers += [message(2), message(3)]
        run.poll()
        shown = [(n["title"], n["text"]) for n in tray.notifications()]
        check(shown[1:] == [("3 new messages", "Sender 3\nTest message 3")],
              f"newest first in the list: still the newest: {shown}")
        run.stop()


def menu_windows(h):
    return [w for w in h.windows("#32768") if w.visible]


def choose(h, hwnd, letter):
    """Opens the icon's menu with a right click and picks the item with that
    access key."""
    h.post(hwnd, MSG_NOTIFY_ICON, 0, WM_RBUTTONUP)
    menu = wait_until(lambda: next(iter(menu_windows(h)), None), 15, "the icon's menu")
    h.post(menu.hwnd, WM_CHAR, ord(letter), 0)
    wait_until(lambda: not menu_windows(h), 15, "the menu to close")


def test_tray_menu_items_do_what_they_say():
    with FakePop3([message(1)]) as srv, tdbharness.Harness() as h:
        reader = h.win_path(h.exe("tdbprobe.exe")) + " screen"
        run = start(h, srv, MailReader=reader)
        trace, hwnd = run.trace, run.hwnd

        mark = trace.mark()
        choose(h, hwnd, "p")
        trace.wait_trace(r"poll end ", timeout=60, since=mark)

        mark = trace.mark()
        choose(h, hwnd, "r")
        trace.wait_trace(r"reader launch .*tdbprobe\.exe screen", timeout=30, since=mark)

        mark = trace.mark()
        choose(h, hwnd, "h")
        trace.wait_trace(r"help file:///.*tidbell\.htm", timeout=30, since=mark)

        choose(h, hwnd, "a")
        h.dialog("About Tidbell", timeout=30)
        h.press("About Tidbell", "OK")

        choose(h, hwnd, "s")
        setup, _ = h.dialog("Tidbell Setup", timeout=60)
        h.press("Tidbell Setup", "Cancel")
        h.wait_gone(setup)

        check(h.exists(hwnd), "still running")
        choose(h, hwnd, "x")
        check(run.app.wait(60) == 0, "Exit from the icon's menu ends the notifier")

    # The stop utility ends a notifier whose menu is open.
    with FakePop3([message(1)]) as srv, tdbharness.Harness() as h:
        run = start(h, srv)
        h.post(run.hwnd, MSG_NOTIFY_ICON, 0, WM_RBUTTONUP)
        wait_until(lambda: menu_windows(h), 15, "the icon's menu")
        check(h.stop_notifiers() == 0, "killtd32 exit code 0")
        check(run.app.wait(60) == 0, "ended with its menu open")


def test_the_same_error_is_boxed_once():
    refused = "Invalid POP3 password or mailbox locked"
    with FakePop3([message(1)], refuse="PASS") as srv, tdbharness.Harness() as h:
        tray = h.tray()
        run = start(h, srv, NetErrors="TRUE")
        _, controls = h.dialog("Tidbell", timeout=30)
        check(any(text == refused for _, _, text in controls), f"the box: {controls}")
        check(run.traced("error ") == [refused], f"boxed: {run.lines}")

        # The box stays open; polling goes on and boxes nothing more.
        for _ in range(2):
            end = run.poll()
            check(end.startswith("poll end count=0"), f"polled with the box open: {end}")
            check(run.traced("repeated error ") == [refused], f"not boxed again: {run.lines}")
            check(not run.traced("error " + refused[:3]), f"no box: {run.lines}")
        check(len(h.boxes()) == 1, f"one box: {h.boxes()}")
        check(tray.tips()[-1] == "Tidbell - " + refused, f"the tip: {tray.tips()[-3:]}")
        h.press("Tidbell", "OK")

        # The first poll that goes through clears it.
        srv.refuse = None
        end = run.poll()
        check(end.startswith("poll end count=1"), f"logged in: {end}")
        check("errors cleared" in run.lines, f"cleared: {run.lines}")
        check(tray.tips()[-1] == "Mail: 1", f"the tip back: {tray.tips()[-3:]}")

        # After it the same error is news again, and so is another one.
        steps = (("PASS", refused), ("STAT", "Error in POP3 STAT"), ("PASS", refused))
        for i, (refuse, text) in enumerate(steps):
            wait_until(lambda: not h.boxes(), 15, "the box to close")
            srv.refuse = refuse
            run.poll()
            check(run.traced("error ") == [text], f"{refuse}: boxed: {run.lines}")
            _, controls = h.dialog("Tidbell", timeout=30)
            check(any(t == text for _, _, t in controls), f"{refuse}: the box: {controls}")
            if i + 1 < len(steps):
                h.press("Tidbell", "OK")
        # The stop utility ends it with the last box still open.
        run.stop()


CASES = (test_notification_once_per_announcement, test_notify_off_and_newest_first,
         test_tray_menu_items_do_what_they_say, test_the_same_error_is_boxed_once)


if __name__ == "__main__":
    sys.exit(tdbharness.main(CASES))
