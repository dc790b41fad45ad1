"""End to end: sound associations in the notifier. One new mailbox file with
three messages, two from the boss; the trace shows the sounds of the
announcement: with WAVOnce the boss's sound and the default once each,
without it one sound per message."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

MAILBOX = (
    "From boss@example.com Mon Jan  5 09:00:00 2026\r\n"
    "From: Boss <boss@example.com>\r\nSubject: one\r\n\r\nfirst\r\n"
    "From boss@example.com Mon Jan  5 09:05:00 2026\r\n"
    "From: Boss <boss@example.com>\r\nSubject: two\r\n\r\nsecond\r\n"
    "From other@example.com Mon Jan  5 09:10:00 2026\r\n"
    "From: Other <other@example.com>\r\nSubject: three\r\n\r\nthird\r\n"
) + "padding line of the last message\r\n" * 6


def announce(wav_once):
    with tdbharness.Harness() as h:
        mailbox = h.path("INBOX.MBX")
        with open(mailbox, "wb") as f:
            f.write(MAILBOX.encode())
        boss = h.path("BOSS.WAV")
        default = h.path("DEFAULT.WAV")
        for wav in (boss, default):
            open(wav, "wb").close()
        ini = h.write_ini("TIDBELL.INI", {
            "TidbellVersion": "4.2a",
            "MessageSource": "0",
            "MailFile": h.win_path(mailbox),
            "PollInterval": "600",
            "SoundOption": "2",
            "WAVOnce": "TRUE" if wav_once else "FALSE",
            "WAVBaseDefault": h.win_path(default),
        })
        with open(h.path("TIDBELL.TDS"), "w", newline="\r\n") as f:
            f.write(f"0 ^Boss\n{h.win_path(boss)}\n")

        trace = h.listen()
        app = h.start("tidbel32.exe", h.win_path(ini))
        trace.wait_trace(r"poll end count=3 ", timeout=60)
        sounds = [t for t in trace.trace() if t.startswith("sound ")]
        assert h.stop_notifiers() == 0
        assert app.wait(30) == 0
        return sounds, "sound file=" + h.win_path(boss), "sound file=" + h.win_path(default)


def main():
    sounds, boss, default = announce(wav_once=True)
    assert sounds == [boss, default], sounds
    sounds, boss, default = announce(wav_once=False)
    assert sounds == [boss, boss, default], sounds
    print("ok")


if __name__ == "__main__":
    main()
