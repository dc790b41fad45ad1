"""Screenshots of the notifier's window at 96, 120 and 144 DPI (Wine's
LogPixels), for a person to look at (run by scripts/dpi-shots.sh; not a
test): the no-mail picture and the header list with three messages, each at
the default size the notifier computes for that display. Writes
window-<dpi>.png and headers-<dpi>.png into the folder given."""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

DESKTOP = "HKCU\\Control Panel\\Desktop"


def mbox():
    out = ""
    for n, (sender, subject) in enumerate([
            ("Alice Example <alice@example.org>", "Minutes of Tuesday's meeting"),
            ("Bob <bob@example.net>", "Re: the printer on the second floor"),
            ("Carol Q. Public <carol@example.com>", "Photos from the weekend")]):
        out += (f"From x@example.org Mon Jan  1 10:00:0{n} 2024\nFrom: {sender}\n"
                f"Subject: {subject}\n\nBody of the message, long enough.\n\n")
    return out


def grab(h, hwnd, out):
    left, top, right, bottom = h.rect(hwnd)
    subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root",
                    "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", out],
                   check=True)
    print("wrote", out, f"({right - left}x{bottom - top})")


def shoot(dpi, folder):
    with tdbharness.Harness() as h:
        h.virtual_desktop("1024x768")
        h.reg("add", DESKTOP, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f")
        try:
            box = h.path("inbox.mbx")
            open(box, "w").close()
            ini = h.write_ini("tidbell.ini", {
                "TidbellVersion": "4.2a", "MessageSource": "0", "MailFile": h.win_path(box),
                "PollInterval": "5", "ShowHeaders": "TRUE", "SoundOption": "3",
                "WindowAction": "0", "Position": "40,40", "BlinkIconOnPoll": "FALSE",
                "WindowCaption": f"Mail: %n ({dpi} DPI)"})
            app = h.start("tidbel32.exe", h.win_path(ini))
            hwnd = h.wait_notifier(timeout=60)
            h.wait_caption(hwnd, f"Mail: 0 ({dpi} DPI)", timeout=60)
            time.sleep(1)
            grab(h, hwnd, os.path.join(folder, f"window-{dpi}.png"))
            with open(box, "w", newline="\n") as f:
                f.write(mbox())
            h.wait_caption(hwnd, f"Tidbell - Mail: 3 ({dpi} DPI)", timeout=60)
            time.sleep(2)  # the repaint after the publication
            grab(h, hwnd, os.path.join(folder, f"headers-{dpi}.png"))
            h.stop_notifiers()
            app.wait(30)
        finally:
            h.reg("delete", DESKTOP, "/v", "LogPixels", "/f")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    for dpi in (96, 120, 144):
        shoot(dpi, folder)


if __name__ == "__main__":
    main()
