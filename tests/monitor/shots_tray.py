"""Screenshots of the notification area for a person to look at (run by
scripts/tray-shots.sh; not a test): the new-mail notification, the icon's
menu, and the error icon with its tip after a refused login, each in a
virtual desktop with a task bar. Writes tray-notification.png,
tray-menu.png and tray-error.png into the folder given."""
import os
import subprocess
import sys
import time

SOURCE = os.environ["TDB_SOURCE_DIR"]
sys.path.insert(0, os.path.join(SOURCE, "tests", "harness"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "netsources"))
import tdbharness  # noqa: E402
from fake_server import FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402

MSG_NOTIFY_ICON, WM_RBUTTONUP, WM_MOUSEMOVE = 0x404, 0x205, 0x200


def shot(folder, name):
    out = os.path.join(folder, name)
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root", out],
                   check=True)
    print("wrote", out)


def notifier(h, srv, **extra):
    values = netkit.settings(netkit.POP3, srv.port, extra={
        "WindowCaption": "Mail: %n", "SoundOption": "3", "WindowAction": "3",
        "Position": "60,60", **extra})
    return netkit.Run(h, values)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    mail = [header_of(f"Minutes of the {day} meeting", sender=f"Ann Smith <ann{n}@example.org>",
                      date=f"Tue, 5 Jan 1999 14:0{n}:27 -0500")
            for n, day in enumerate(("Monday", "Tuesday", "Friday"))]
    with FakePop3(mail) as srv, tdbharness.Harness() as h:
        h.virtual_desktop("800x600")
        run = notifier(h, srv)
        time.sleep(2)  # the balloon fades in
        shot(folder, "tray-notification.png")
        time.sleep(12)  # and out again
        h.post(run.hwnd, MSG_NOTIFY_ICON, 0, WM_RBUTTONUP)
        tdbharness.wait_until(lambda: [w for w in h.windows("#32768") if w.visible], 15,
                              "the icon's menu")
        time.sleep(1)
        shot(folder, "tray-menu.png")
        h.post(run.hwnd, 0x1F)  # WM_CANCELMODE: the menu closes
        run.stop()
    with FakePop3(mail, refuse="PASS") as srv, tdbharness.Harness() as h:
        h.virtual_desktop("800x600")
        run = notifier(h, srv, NetErrors="TRUE")
        h.press("Tidbell", "OK")
        run.poll()
        # The pointer resting on the icon (the task bar's right end) shows its tip.
        width, height = h.screen()
        for x, y in ((width // 2, height // 2), (width - 10, height - 10)):
            h.probe("cursor", x, y)
            time.sleep(0.3)
        time.sleep(2)
        shot(folder, "tray-error.png")
        run.stop()


if __name__ == "__main__":
    main()
