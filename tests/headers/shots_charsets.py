"""Screenshots of the header list with a German, a Czech and a Russian
Subject sent as UTF-8, under the ANSI code pages 1252 and 1251, for a person
to look at (run by scripts/charset-shots.sh; not a test). Writes
header-list-1252.png and header-list-1251.png into the folder given."""
import base64
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

SUBJECTS = [
    ("jurgen@example.de", "Grüße aus Köln – Straße"),
    ("jiri@example.cz", "Příští týden: schůzka v Brně"),
    ("irina@example.ru", "Привет из Москвы, ёжик"),
]


def mbox():
    out = b""
    for n, (sender, subject) in enumerate(SUBJECTS):
        word = b"=?UTF-8?B?" + base64.b64encode(subject.encode()) + b"?="
        out += (b"From " + sender.encode() + b" Mon Jan  1 10:00:0%d 2024\n" % n
                + b"From: " + sender.encode() + b"\nSubject: " + word + b"\n\n"
                + b"Body of the message, long enough for the size check.\n\n")
    return out


def shoot(locale, acp, folder):
    with tdbharness.Harness() as h:
        box = h.path("inbox.mbx")
        with open(box, "wb") as f:
            f.write(mbox())
        ini = h.write_ini("tidbell.ini", {
            "TidbellVersion": "4.2a", "MessageSource": "0", "MailFile": h.win_path(box),
            "PollInterval": "600", "ShowHeaders": "TRUE", "SoundOption": "0",
            "WindowAction": "0", "Position": "40,40", "HeaderSize": "460,250",
            "WindowCaption": f"Mail: %n (code page {acp})"})
        trace = h.listen()
        app = h.start("tidbel32.exe", h.win_path(ini), env={"LC_ALL": locale})
        hwnd = h.wait_notifier(timeout=60)
        trace.wait_trace(r"poll end count=3 ", timeout=60)
        time.sleep(2)  # the repaint after the publication
        left, top, right, bottom = h.rect(hwnd)
        out = os.path.join(folder, f"header-list-{acp}.png")
        subprocess.run(["import", "-display", os.environ["DISPLAY"], "-window", "root",
                        "-crop", f"{right - left}x{bottom - top}+{left}+{top}", "+repage", out],
                       check=True)
        print("wrote", out)
        h.stop_notifiers()
        app.wait(30)


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else "."
    os.makedirs(folder, exist_ok=True)
    shoot("en_US.UTF-8", 1252, folder)
    shoot("ru_RU.UTF-8", 1251, folder)


if __name__ == "__main__":
    main()
