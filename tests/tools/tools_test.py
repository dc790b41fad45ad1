#!/usr/bin/env python3
"""The test tools under Wine: the debug-output listener (tdbdbwin.exe)
receives long lines whole and in order; the window probe (tdbprobe.exe, via
the harness) finds, reads and drives another program's window and message
box."""
import os
import random
import shutil
import sys
import time
import wave

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

check = tdbharness.check


def pattern(length, tag):
    """As tool_target.cpp makes them."""
    text = tag
    while len(text) < length:
        text += str(len(text) % 10)
    return text


def read_log(path):
    try:
        with open(path) as f:
            return [line.rstrip("\n") for line in f]
    except FileNotFoundError:
        return []


def test_listener():
    with tdbharness.Harness() as h:
        debug = h.listen()
        rc, _ = h.run("tool_target.exe", "say")
        check(rc == 0, f"emitter exit code {rc}")
        debug.wait_for("^done$", timeout=30)
        lines = debug.lines()
        texts = [t for _, t in lines]
        expected = (["Tidbell: short line", pattern(300, "A"), pattern(4000, "B"),
                     "ends with a line break", "two\\nlines"]
                    + [f"Tidbell: n={i}" for i in range(200)] + ["done"])
        check(texts == expected,
              "received lines differ: " + next((f"#{i}: {a[:60]!r}... != {b[:60]!r}..."
                                                for i, (a, b) in enumerate(zip(texts, expected)) if a != b),
                                               f"{len(texts)} lines, expected {len(expected)}"))
        pids = {p for p, _ in lines}
        check(len(pids) == 1 and 0 not in pids, f"one sender's process id on every line: {pids}")
        check(debug.trace()[:2] == ["short line", "n=0"], f"trace view: {debug.trace()[:2]}")
        mark = debug.mark()
        check(debug.trace(since=mark) == [], "nothing after the mark")
        # A second listener refuses to start while one runs.
        rc, _ = h.run("tdbdbwin.exe", timeout=30)
        check(rc == 3, f"second listener exit code {rc}, expected 3")
        debug.stop()
        check(debug.process.wait(5) == 0, "listener ends on its stop file")


def test_listener_times():
    # The stamps are the wall clock as this script reads it (the benchmarks
    # compare them with times taken outside Wine), in arrival order.
    with tdbharness.Harness() as h:
        debug = h.listen(times=True)
        before = time.time()
        rc, _ = h.run("tool_target.exe", "say")
        debug.wait_for("^done$", timeout=30)
        after = time.time()
        check(rc == 0, f"emitter exit code {rc}")
        lines = debug.stamped()
        stamps = [stamp for stamp, _, _ in lines]
        check(len(lines) == 206 and lines[0][2] == "Tidbell: short line"
              and lines[-1][2] == "done", f"texts after the stamps: {[t[:20] for _, _, t in lines[:3]]}")
        check(stamps == sorted(stamps), "stamps in arrival order")
        check(before - 0.01 <= stamps[0] and stamps[-1] <= after + 0.01,
              f"stamps {stamps[0]:.6f}..{stamps[-1]:.6f} within {before:.6f}..{after:.6f}")
        check(len(set(stamps)) > 1, f"finer than one tick: {len(set(stamps))} distinct stamps")
        check({pid for _, pid, _ in lines} == {pid for pid, _ in debug.lines()}
              and len(debug.lines()) == len(lines), "lines() reads a stamped file too")


def test_probe():
    with tdbharness.Harness() as h:
        log = h.path("target.log")
        target = h.start("tool_target.exe", "window", h.win_path(log))
        hwnd = h.wait_window("tdbprobetarget")  # any case
        tdbharness.wait_until(lambda: "ready" in read_log(log), 30, "the target window")
        check(h.caption(hwnd) == "Probe target", f"caption {h.caption(hwnd)!r}")
        found = [w for w in h.windows("TdbProbe")]
        check(len(found) == 1 and found[0].hwnd == hwnd and found[0].visible
              and found[0].title == "Probe target", f"list: {found}")
        left, top, right, bottom = h.rect(hwnd)
        check((right - left, bottom - top) == (200, 120), f"rect {left, top, right, bottom}")
        st = h.state(hwnd)
        check(st["visible"] == 1 and st["iconic"] == 0, f"state {st}")

        check(h.syscommand(hwnd, 1234), "syscommand delivered")
        check(h.caption(hwnd) == "command 1234", f"caption after 1234: {h.caption(hwnd)!r}")

        # A message box: post (a send would wait for the box), read it, press No.
        check(h.post(hwnd, 0x0112, 1235, 0), "posted")
        box, controls = h.dialog("Probe box")
        # the text has line breaks: it still comes back as one control
        check(any(text == "Close me:\n\nnow" for _, _, text in controls), f"box controls {controls}")
        check(h.press("Probe box", "no") == 7, "No is button 7")
        h.wait_caption(hwnd, "box 7")
        check(read_log(log)[-1] == "box 7", f"log {read_log(log)}")

        check(h.syscommand(hwnd, 0xF060), "close command delivered")  # SC_CLOSE
        h.wait_gone(hwnd)
        check(not h.exists(hwnd), "window gone")
        check(h.caption(hwnd) is None, "no caption of a missing window")
        check(target.wait(30) == 0, "target ended")
        try:
            h.wait_window("TdbProbeTarget", timeout=0.5)
            check(False, "wait_window found a window that is gone")
        except TimeoutError:
            pass


def test_prefix_settings():
    with tdbharness.Harness() as h:
        # The size of the screen as it is: Wine 8 keeps a virtual desktop's
        # size for the rest of the run, which later tests would notice.
        width, height = h.screen()
        h.virtual_desktop(f"{width}x{height}")
        target = h.start("tool_target.exe", "window", h.win_path(h.path("t.log")))
        hwnd = h.wait_window("TdbProbeTarget")  # the probe shares the desktop
        outside = h.path("outside_probe.exe")  # a name the setting does not cover
        shutil.copy(h.exe("tdbprobe.exe"), outside)
        rc, lines = h.run(outside, "find", "TdbProbeTarget")
        check(rc == 1, f"window of the virtual desktop seen from the default one: {lines}")
        h.syscommand(hwnd, 0xF060)
        check(target.wait(30) == 0, "target in the virtual desktop ended")
    with tdbharness.Harness() as h:
        key = "HKCU\\Software\\Wine\\AppDefaults\\tdbprobe.exe\\Explorer"
        check(h.reg("query", key, "/v", "Desktop") != 0, "virtual desktop setting taken back")

    with tdbharness.Harness() as h:
        env, raw = h.sound_capture()
        wav = h.path("chirp.wav")
        rng = random.Random(5)
        frames = bytes(rng.randrange(256) for _ in range(44100))  # 0.25 s
        with wave.open(wav, "wb") as w:
            w.setnchannels(2)
            w.setsampwidth(2)
            w.setframerate(44100)
            w.writeframes(frames)
        rc, _ = h.run("tool_target.exe", "play", h.win_path(wav), env=env)
        check(rc == 0, f"play exit code {rc}")
        captured = open(raw, "rb").read() if os.path.exists(raw) else b""
        check(frames[:4096] in captured, f"played samples not in the capture ({len(captured)} bytes)")


CASES = (test_listener, test_listener_times, test_probe, test_prefix_settings)


if __name__ == "__main__":
    sys.exit(tdbharness.main(CASES))
