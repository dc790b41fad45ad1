"""End-to-end test harness: runs the built Windows files under Wine and
watches them from outside.

Import it from a test script registered with tdb_script_test:

    import os, sys
    sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
    import tdbharness

    with tdbharness.Harness() as h:
        trace = h.listen()                      # debug-output listener
        ini = h.write_ini("tidbell.ini", {"MailFile": h.win_path(h.path("inbox"))})
        app = h.start("tidbel32.exe", h.win_path(ini))
        hwnd = h.wait_notifier()                # main window, "Tidbell<n>"
        trace.wait_trace(r"poll end count=0")
        assert h.caption(hwnd) == "Mail: 0"
        assert h.stop_notifiers() == 0           # killtd32.exe
        assert app.wait(30) == 0
    # leaving the block kills whatever is still running and removes h.dir

A script made of several cases reports them through `check` and `main`:

    def test_something():
        tdbharness.check(value == 1, f"value is 1: {value}")

    if __name__ == "__main__":
        sys.exit(tdbharness.main([test_something, ...]))

Everything runs in the Wine prefix of the environment (WINEPREFIX, set by
scripts/test.sh); programs are found in TDB_BIN_DIR. Waits poll with a short
sleep and raise TimeoutError with what was seen so far.
"""
import os
import re
import shutil
import subprocess
import tempfile
import time

TRACE_PREFIX = "Tidbell: "

failures = []


def check(ok, what):
    """Records a failed expectation and goes on (a case fails at its end)."""
    if not ok:
        failures.append(what)
        print("FAIL:", what, flush=True)
    return bool(ok)


def main(cases):
    """Runs each case; a case fails on a failed check or an exception (a
    time-out, a crash of the harness). Ends with the summary lines the test
    command counts cases from. Returns the exit code."""
    failed = []
    for case in cases:
        print("==", case.__name__, flush=True)
        before = len(failures)
        began = time.monotonic()
        try:
            case()
        except Exception as e:
            failures.append(f"{case.__name__}: {e!r}")
            print("FAIL:", case.__name__, repr(e), flush=True)
        # Where a slow script spends its time.
        print(f"-- {case.__name__} {time.monotonic() - began:.1f} s", flush=True)
        if len(failures) > before:
            failed.append(case.__name__)
    print(f"[  PASSED  ] {len(cases) - len(failed)} tests.")
    if failed:
        print(f"[  FAILED  ] {len(failed)} tests, listed below:")
        for name in failed:
            print(f"[  FAILED  ] {name}")
    print(f"{len(failures)} failure(s)", flush=True)
    return 1 if failed else 0


def bin_dir():
    d = os.environ.get("TDB_BIN_DIR")
    if not d:
        raise RuntimeError("TDB_BIN_DIR is not set (run through ctest / scripts/test.sh)")
    return d


def win_path(unix_path):
    """The Windows name of a host path (Wine maps drive Z: to /)."""
    return "Z:" + os.path.abspath(unix_path).replace("/", "\\")


def read_profile(path):
    """The key=value lines of a profile-format file (any section) as a dict."""
    values = {}
    with open(path, encoding="latin-1") as f:
        for line in f:
            key, sep, value = line.strip().partition("=")
            if sep:
                values[key] = value
    return values


def wait_until(check, timeout, what, interval=0.05):
    """Calls check() until it returns something true; returns that value.
    Raises TimeoutError naming `what` after `timeout` seconds."""
    end = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= end:
            raise TimeoutError(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Process:
    """A Windows program running under Wine in the background. Its standard
    output and error go to files in the harness directory."""

    def __init__(self, harness, exe, args, cwd=None, env=None):
        self.name = os.path.basename(exe)
        n = len(harness.processes)
        self.stdout_path = harness.path(f"{self.name}.{n}.out")
        self.stderr_path = harness.path(f"{self.name}.{n}.err")
        full_env = dict(os.environ)
        if env:
            full_env.update(env)
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.popen = subprocess.Popen(["wine", exe, *args], cwd=cwd or harness.dir,
                                          env=full_env, stdin=subprocess.DEVNULL,
                                          stdout=out, stderr=err)
        self.started = time.monotonic()

    def alive(self):
        return self.popen.poll() is None

    def wait(self, timeout):
        """The exit code; raises TimeoutError when still running."""
        try:
            return self.popen.wait(timeout)
        except subprocess.TimeoutExpired:
            raise TimeoutError(f"{self.name} still running after {timeout} s") from None

    def kill(self):
        if self.alive():
            self.popen.kill()
        try:
            self.popen.wait(10)
        except subprocess.TimeoutExpired:
            pass

    def output(self):
        with open(self.stdout_path, "rb") as f:
            return f.read().decode("latin-1")


class _FileTool:
    """A test tool that writes what it sees to a file (--out), says it is
    ready by creating a file (--ready) and ends when a file exists (--stop)."""

    def __init__(self, harness, exe, stem, what, options=()):
        self.harness = harness
        n = len(harness.processes)
        self.out_path = harness.path(f"{stem}.{n}.txt")
        self.ready_path = harness.path(f"{stem}.{n}.ready")
        self.stop_path = harness.path(f"{stem}.{n}.stop")
        self.process = harness.start(exe, "--out", win_path(self.out_path),
                                     "--ready", win_path(self.ready_path),
                                     "--stop", win_path(self.stop_path), *options)
        wait_until(lambda: os.path.exists(self.ready_path) or not self.process.alive(),
                   60, f"the {what} to start")
        if not self.process.alive():
            raise RuntimeError(f"{what} ended at once: "
                               + open(self.process.stderr_path, "rb").read().decode("latin-1"))

    def stop(self):
        if self.process.alive():
            open(self.stop_path, "wb").close()
            try:
                self.process.wait(15)
            except TimeoutError:
                self.process.kill()


class DebugListener(_FileTool):
    """tdbdbwin.exe, collecting every OutputDebugString line with its
    process id. Use mark() before an action and since=mark to look only at
    what came after it. With times=True each line also carries the wall-clock
    time it arrived (time.time() seconds): see stamped()."""

    def __init__(self, harness, times=False):
        self.times = times
        super().__init__(harness, "tdbdbwin.exe", "debug", "debug-output listener",
                         ("--times",) if times else ())

    def stamped(self):
        """All complete lines so far as (arrival time or None, pid, text)."""
        try:
            with open(self.out_path, "rb") as f:
                data = f.read().decode("latin-1")
        except FileNotFoundError:
            return []
        result = []
        for line in data.split("\n")[:-1]:  # the last piece may be unfinished
            stamp = None
            if self.times:
                stamp, _, line = line.partition(" ")
                stamp = float(stamp)
            pid, _, text = line.partition(" ")
            result.append((stamp, int(pid), text))
        return result

    def lines(self):
        """All complete lines so far as (pid, text)."""
        return [(pid, text) for _, pid, text in self.stamped()]

    def mark(self):
        return len(self.lines())

    def trace(self, since=0, pid=None):
        """The notifier's trace lines (prefix "Tidbell: " removed)."""
        return [t[len(TRACE_PREFIX):] for p, t in self.lines()[since:]
                if t.startswith(TRACE_PREFIX) and (pid is None or p == pid)]

    def wait_for(self, pattern, timeout=30, since=0, pid=None):
        """Waits for a line whose text matches the regular expression
        (re.search); returns (index, pid, text)."""
        rx = re.compile(pattern)

        def check():
            for i, (p, t) in enumerate(self.lines()):
                if i >= since and (pid is None or p == pid) and rx.search(t):
                    return (i, p, t)
            return None
        try:
            return wait_until(check, timeout, f"debug output matching {pattern!r}")
        except TimeoutError as e:
            tail = "\n".join(f"  {p} {t}" for p, t in self.lines()[since:][-30:])
            raise TimeoutError(f"{e}; seen:\n{tail}") from None

    def wait_trace(self, pattern, timeout=30, since=0, pid=None):
        """wait_for on trace lines, the pattern applying after "Tidbell: ";
        returns (index, text without the prefix)."""
        i, _, text = self.wait_for("^" + re.escape(TRACE_PREFIX) + "(?:" + pattern + ")",
                                   timeout, since, pid)
        return i, text[len(TRACE_PREFIX):]

class TrayStandIn(_FileTool):
    """tdbtray.exe: the shell's side of the notification area, recording
    every Shell_NotifyIcon call. Start it before the notifier."""

    def __init__(self, harness):
        super().__init__(harness, "tdbtray.exe", "tray", "tray stand-in")

    def calls(self):
        """Every call so far as a dict: call ("add", "modify", "delete"),
        flags (int), and tip, title, text when the call set them (text with
        its line breaks)."""
        try:
            with open(self.out_path, "rb") as f:
                data = f.read().decode("utf-8")
        except FileNotFoundError:
            return []
        result = []
        for line in data.split("\n")[:-1]:
            m = re.match(r"(\S+) flags=0x([0-9A-F]+)(?: tip=(.*?))?(?: title=(.*) text=(.*))?$",
                         line.rstrip("\r"))
            if not m:
                result.append({"call": line})
                continue
            call = {"call": m.group(1), "flags": int(m.group(2), 16)}
            if m.group(3) is not None:
                call["tip"] = m.group(3)
            if m.group(4) is not None:
                call["title"] = m.group(4)
                call["text"] = m.group(5).replace("\\n", "\n")
            result.append(call)
        return result

    def notifications(self):
        return [c for c in self.calls() if "title" in c]

    def tips(self):
        return [c["tip"] for c in self.calls() if "tip" in c]


class Window:
    def __init__(self, hwnd, pid, visible, cls, title):
        self.hwnd, self.pid, self.visible, self.cls, self.title = hwnd, pid, visible, cls, title

    def __repr__(self):
        return f"Window({self.hwnd}, pid={self.pid}, class={self.cls!r}, title={self.title!r})"


class Harness:
    """One test's temporary directory and the programs it started. Leave the
    with-block (or call close()) to stop the listeners, kill every program
    still running and remove the directory (kept when TDB_KEEP_E2E is set)."""

    def __init__(self, keep=None):
        self.bin = bin_dir()
        self.dir = tempfile.mkdtemp(prefix="tdb-e2e-")
        self.keep = os.environ.get("TDB_KEEP_E2E") if keep is None else keep
        self.processes = []
        self.listeners = []
        self.undo = []  # registry changes to take back, newest last

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for listener in self.listeners:
            listener.stop()
        for proc in self.processes:
            proc.kill()
        for args in reversed(self.undo):
            self.reg(*args)
        self.undo = []
        if self.keep:
            print(f"kept {self.dir}")
        else:
            shutil.rmtree(self.dir, ignore_errors=True)

    # -- files
    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    win_path = staticmethod(win_path)

    def exe(self, name):
        return os.path.join(self.bin, name)

    def write_ini(self, name, values, section="Tidbell"):
        """Writes a profile-format file in the harness directory; returns its
        host path. Values are written as given (use "TRUE"/"FALSE" for
        flags)."""
        p = self.path(name)
        with open(p, "w", newline="\r\n") as f:
            f.write(f"[{section}]\n")
            for k, v in values.items():
                f.write(f"{k}={v}\n")
        return p

    # -- programs
    def start(self, exe, *args, cwd=None, env=None):
        """Starts a program of the bin directory (or a full path) in the
        background; returns its Process."""
        full = exe if os.path.isabs(exe) else self.exe(exe)
        proc = Process(self, full, [str(a) for a in args], cwd, env)
        self.processes.append(proc)
        return proc

    def run(self, exe, *args, timeout=60, cwd=None, env=None):
        """Runs a program to its end; returns (exit code, stdout text)."""
        proc = self.start(exe, *args, cwd=cwd, env=env)
        rc = proc.wait(timeout)
        return rc, proc.output()

    def listen(self, times=False):
        """Starts a debug-output listener and waits until it listens (with
        times=True its lines carry their arrival times)."""
        listener = DebugListener(self, times)
        self.listeners.append(listener)
        return listener

    def tray(self):
        """Starts the tray stand-in (before the notifier) and returns it."""
        tray = TrayStandIn(self)
        self.listeners.append(tray)
        return tray

    def stop_notifiers(self, timeout=120):
        """Runs killtd32.exe; returns its exit code."""
        return self.run("killtd32.exe", timeout=timeout)[0]

    # -- the Wine prefix (changes are taken back on close)
    def reg(self, *args):
        """Runs `wine reg ARGS`; returns its exit code."""
        return subprocess.run(["wine", "reg", *args], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=120).returncode

    def _set_value(self, key, name, value):
        if self.reg("query", key, "/v", name) == 0:
            raise RuntimeError(f"{key}\\{name} is already set; refusing to overwrite it")
        if self.reg("add", key, "/v", name, "/d", value, "/f") != 0:
            raise RuntimeError(f"cannot set {key}\\{name}")
        self.undo.append(("delete", key, "/v", name, "/f"))

    def windows_version(self, version, exe="tidbel32.exe"):
        """Makes Wine report an older or newer Windows to one program:
        "win98" (4.10, platform 1), "win31" (3.10, platform 0), "nt351",
        "winxp", "win7" ... The notifier's platform flags follow from it."""
        self._set_value(f"HKCU\\Software\\Wine\\AppDefaults\\{exe}", "Version", version)

    def virtual_desktop(self, size="800x600", exes=()):
        """Runs the notifier, killtd32, the probe, the test targets and
        `exes` (file names) started afterwards in their own Wine virtual
        desktop of that size, with a task bar and notification area. All of
        them must share it: a program sees only its own desktop's windows.
        The setting is taken back on close, but Wine 8 keeps reporting the
        virtual desktop's screen size for the rest of the run: tests that
        depend on the screen size read screen() instead of assuming one."""
        name = f"TdbDesk{os.getpid()}x{len(self.undo)}"
        self._set_value("HKCU\\Software\\Wine\\Explorer\\Desktops", name, size)
        for exe in ("tidbel32.exe", "killtd32.exe", "tdbprobe.exe", "tool_target.exe",
                    "fake_notifier.exe", *exes):
            self._set_value(f"HKCU\\Software\\Wine\\AppDefaults\\{exe}\\Explorer",
                            "Desktop", name)

    def sound_capture(self):
        """Environment for start()/run() under which Wine plays sound into a
        file instead of a device (raw PCM, the wave file's samples); returns
        (env, path of that file)."""
        home = self.path("sound-home")
        os.makedirs(home, exist_ok=True)
        raw = os.path.join(home, "captured.raw")
        with open(os.path.join(home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file; slave.pcm "null"; file "%s"; format "raw" }\n' % raw)
        return {"HOME": home}, raw

    # -- windows (through tdbprobe.exe)
    def probe(self, *args, timeout=60):
        """Runs tdbprobe.exe; returns (exit code, output lines)."""
        rc, out = self.run("tdbprobe.exe", *args, timeout=timeout)
        return rc, [line.rstrip("\r") for line in out.split("\n") if line.rstrip("\r")]

    def windows(self, prefix=""):
        """Top-level windows whose class starts with prefix (any case)."""
        _, lines = self.probe("list", prefix)
        result = []
        for line in lines:
            hwnd, pid, visible, cls, title = (line.split("\t") + [""] * 5)[:5]
            result.append(Window(hwnd, int(pid), visible == "1", cls, title))
        return result

    def boxes(self, title="Tidbell"):
        """The visible dialogs and message boxes titled exactly `title`."""
        return [w for w in self.windows("#32770") if w.visible and w.title == title]

    def screen(self):
        """The screen size (width, height) as programs see it."""
        rc, lines = self.probe("screen")
        return tuple(int(v) for v in lines[0].split())

    def wait_window(self, prefix, timeout=30):
        """Handle (as "0x..." text) of the first window whose class starts with
        prefix, waiting for it."""
        rc, lines = self.probe("wait", prefix, int(timeout * 1000), timeout=timeout + 30)
        if rc != 0:
            raise TimeoutError(f"no window of class {prefix}* after {timeout} s")
        return lines[0]

    def notifier_windows(self):
        """Main windows of running notifiers (class "Tidbell" + digits)."""
        return [w for w in self.windows("Tidbell") if re.match(r"(?i)tidbell\d", w.cls)]

    def wait_notifier(self, timeout=30, pid=None):
        """Handle of a notifier's main window (of the given Windows pid, if
        given), waiting for it."""
        def check():
            found = [w for w in self.notifier_windows() if pid is None or w.pid == pid]
            return found[0].hwnd if found else None
        return wait_until(check, timeout, "a notifier main window", interval=0.2)

    def wait_gone(self, hwnd, timeout=30):
        rc, _ = self.probe("waitgone", hwnd, int(timeout * 1000), timeout=timeout + 30)
        if rc != 0:
            raise TimeoutError(f"window {hwnd} still there after {timeout} s")

    def exists(self, hwnd):
        return self.probe("class", hwnd)[0] == 0

    def caption(self, hwnd):
        """The window's text (WM_GETTEXT); None when there is no such window."""
        rc, lines = self.probe("caption", hwnd)
        if rc != 0:
            return None
        return lines[0] if lines else ""

    def wait_caption(self, hwnd, text, timeout=30):
        rc, lines = self.probe("waitcaption", hwnd, text, int(timeout * 1000), timeout=timeout + 30)
        if rc != 0:
            raise TimeoutError(f"caption of {hwnd} is {lines[0] if lines else ''!r}, "
                               f"not {text!r}, after {timeout} s")

    def rect(self, hwnd):
        """Outer rectangle (left, top, right, bottom)."""
        rc, lines = self.probe("rect", hwnd)
        if rc != 0:
            raise LookupError(f"no window {hwnd}")
        return tuple(int(v) for v in lines[0].split())

    def state(self, hwnd):
        """dict with visible, iconic, zoomed, topmost, enabled, foreground
        (ints) and owner (handle text)."""
        rc, lines = self.probe("state", hwnd)
        if rc != 0:
            raise LookupError(f"no window {hwnd}")
        fields = dict(item.split("=", 1) for item in lines[0].split())
        return {k: (v if k == "owner" else int(v)) for k, v in fields.items()}

    def syscommand(self, hwnd, command):
        """Sends WM_SYSCOMMAND (waits until handled); True when delivered."""
        return self.probe("syscommand", hwnd, command)[0] == 0

    def send(self, hwnd, msg, wparam=0, lparam=0):
        """Sends a message; returns its result, or None when not delivered."""
        rc, lines = self.probe("send", hwnd, msg, wparam, lparam)
        return int(lines[0]) if rc == 0 and lines else None

    def post(self, hwnd, msg, wparam=0, lparam=0):
        return self.probe("post", hwnd, msg, wparam, lparam)[0] == 0

    def dialog(self, title, timeout=30):
        """Waits for a dialog or message box titled exactly `title`; returns
        (hwnd, [(id, class, text), ...]). Line breaks inside a text come
        back as real line breaks."""
        rc, lines = self.probe("dialog", title, int(timeout * 1000), timeout=timeout + 30)
        if rc != 0:
            raise TimeoutError(f"no dialog titled {title!r} after {timeout} s")
        controls = []
        for line in lines[1:]:
            cid, cls, text = (line.split("\t") + ["", ""])[:3]
            text = text.replace("\\r", "\r").replace("\\n", "\n").replace("\\t", "\t")
            controls.append((int(cid), cls, text))
        return lines[0], controls

    def child(self, hwnd, text):
        """Handle of the first window inside hwnd whose text is `text` (a
        page of a tabbed dialog, say); None when there is none."""
        rc, lines = self.probe("child", hwnd, text)
        return lines[0] if rc == 0 and lines else None

    def set_text(self, hwnd, control_id, text):
        """Sets the text of control `control_id` of dialog (or page) hwnd;
        True when done."""
        return self.probe("settext", hwnd, control_id, text)[0] == 0

    def control(self, dialog, cid):
        """A dialog control: (handle text, visible, checked); visible is the
        control's own visible style."""
        rc, lines = self.probe("control", dialog, cid)
        if rc != 0:
            raise LookupError(f"no control {cid} in {dialog}")
        hwnd, *fields = lines[0].split()
        values = dict(f.split("=", 1) for f in fields)
        return hwnd, values["visible"] == "1", values["checked"] == "1"

    def answers(self, hwnd, ms=1000):
        """Milliseconds the window took to answer WM_GETTEXT, or None when
        it did not answer within ms."""
        rc, lines = self.probe("answers", hwnd, ms, timeout=ms / 1000 + 60)
        return int(lines[0]) if rc == 0 and lines else None

    def press(self, title, button, timeout=30):
        """Clicks a button ("OK", "&Retry" or "Retry", "#2") of the dialog
        titled `title`, waiting for the dialog; returns the button id."""
        rc, lines = self.probe("press", title, button, int(timeout * 1000), timeout=timeout + 30)
        if rc != 0:
            raise TimeoutError(f"no button {button!r} in a dialog titled {title!r}")
        return int(lines[0])
