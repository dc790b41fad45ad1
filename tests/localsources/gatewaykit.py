"""Shared steps of the gateway sources' end-to-end tests: the notifier copied
into a folder of its own with exactly the stand-in libraries a case wants,
the stand-ins' data folder, their call log and failure rules, and the error
boxes the notifier shows."""
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
import tdbharness  # noqa: E402

SC_POLLNOW = 1
SC_SETUP = 2
WM_SYSCOMMAND = 0x112
# The setup double (tests/standins/tdbstp32): writes the configuration a
# test prepared instead of showing the dialog.
SETUP = {"TDBSTP32.DLL": "standins/tdbstp32.dll"}


def cases(*steps):
    """The steps (each taking a harness) as cases for tdbharness.main, each in
    a harness of its own."""
    def case(step):
        def run():
            with tdbharness.Harness() as h:
                step(h)
        run.__name__ = step.__name__
        return run
    return [case(step) for step in steps]


class Gateway:
    """One notifier run. `libraries` maps a file name in the notifier's folder
    to a file of the bin folder (say {"MAPI32.DLL": "standins/mapi32.dll"})."""

    def __init__(self, h, name, libraries):
        self.h = h
        self.app = h.path(name, "app")
        self.data = h.path(name, "data")
        os.makedirs(self.app)
        os.makedirs(self.data)
        for f in ("tidbel32.exe", "tdbrex32.dll"):
            shutil.copy(os.path.join(h.bin, f), self.app)
        for dest, src in libraries.items():
            shutil.copy(os.path.join(h.bin, src), os.path.join(self.app, dest))
        overrides = os.environ.get("WINEDLLOVERRIDES", "")
        self.env = {"TDB_STANDIN_DIR": tdbharness.win_path(self.data),
                    "WINEDLLOVERRIDES": (overrides + ";" if overrides else "") + "mapi32=n"}
        self.trace = None
        self.process = None
        self.hwnd = None

    # -- the stand-ins' data folder
    def file(self, name):
        return os.path.join(self.data, name)

    def table(self, name, rows):
        with open(self.file(name), "w", newline="\n") as f:
            for row in rows:
                f.write("\t".join(str(v) for v in row) + "\n")

    def rows(self, name):
        try:
            with open(self.file(name), encoding="latin-1") as f:
                return [line.rstrip("\r\n").split("\t") for line in f if line.strip("\r\n")]
        except FileNotFoundError:
            return []

    def fail(self, *rules):
        """Failure rules ("Name status [k]"); none clears them."""
        with open(self.file("fail.txt"), "w") as f:
            f.write("".join(r + "\n" for r in rules))

    def calls(self, name=None, since=0):
        """Call log lines (from line `since`), only those of `name` if given."""
        try:
            with open(self.file("calls.log"), encoding="latin-1") as f:
                lines = [line.rstrip("\n") for line in f]
        except FileNotFoundError:
            lines = []
        lines = lines[since:]
        return [l for l in lines if name is None or l.split(" ", 1)[0] == name]

    def call_mark(self):
        return len(self.calls())

    # -- the notifier
    @staticmethod
    def write_config(path, settings):
        values = {"TidbellVersion": "4.2a", "PollInterval": "600", "WindowCaption": "Mail: %n",
                  "ShowHeaders": "TRUE"}
        values.update(settings)
        with open(path, "w", newline="\r\n") as f:
            f.write("[Tidbell]\n")
            for k, v in values.items():
                f.write(f"{k}={v}\n")

    def start(self, settings, filters=None, wait_window=True):
        ini = os.path.join(self.app, "TIDBELL.INI")
        self.write_config(ini, settings)
        if filters is not None:
            with open(os.path.join(self.app, "TIDBELL.FLT"), "w", newline="\r\n") as f:
                f.write("".join(line + "\n" for line in filters))
        if self.h.listeners:
            self.trace = self.h.listeners[0]
        else:
            self.trace = self.h.listen()
        self.mark = self.trace.mark()
        self.process = self.h.start(os.path.join(self.app, "tidbel32.exe"),
                                    tdbharness.win_path(ini), cwd=self.app, env=self.env)
        if wait_window:
            self.hwnd = self.h.wait_notifier(timeout=60)
        return self.process

    def wait(self, pattern, timeout=60, since=None):
        """Waits for a trace line; returns (index, text)."""
        return self.trace.wait_trace(pattern, timeout=timeout,
                                     since=self.mark if since is None else since)

    def poll_now(self):
        """Posts Poll now; returns the trace mark from before it."""
        mark = self.trace.mark()
        self.h.post(self.hwnd, WM_SYSCOMMAND, SC_POLLNOW)
        return mark

    def setup(self, settings=None, poll=True):
        """The Setup command through the setup double: it saves `settings`
        (the whole configuration, as start takes it) or, without them, is
        cancelled. Then, with `poll`, a poll, so that everything after the
        Setup is done. Returns the call-log mark from before the Setup."""
        if settings is None:
            if os.path.exists(self.file("setup.ini")):
                os.remove(self.file("setup.ini"))
        else:
            self.write_config(self.file("setup.ini"), settings)
        cmark = self.call_mark()
        self.h.post(self.hwnd, WM_SYSCOMMAND, SC_SETUP)
        tdbharness.wait_until(lambda: self.calls("doSetup", since=cmark), 30, "the Setup call")
        if poll:
            self.poll_result(self.poll_now())
        return cmark

    def call_names(self, since=0):
        return [c.split(" ", 1)[0] for c in self.calls(since=since)]

    def poll_result(self, since):
        """Waits for the poll's end after `since`; returns (count, listed,
        new, headers [(from, subject)])."""
        i, text = self.wait(r"poll end ", since=since)
        m = re.match(r"poll end count=(-?\d+) listed=(\d+) new=(\d)", text)
        lines = self.trace.trace(since=since)
        headers = []
        for t in lines:
            hm = re.match(r"header \d+ from=(.*) subject=(.*)$", t)
            if hm:
                headers.append((hm.group(1), hm.group(2)))
            if t.startswith("poll end "):
                break
        return int(m.group(1)), int(m.group(2)), int(m.group(3)), headers

    def errors(self, texts, since=None):
        """Waits for each error box in turn and closes it."""
        mark = self.mark if since is None else since
        for text in texts:
            i, _ = self.wait("error " + re.escape(text) + "$", since=mark)
            self.h.press("Tidbell", "OK")
            mark = i + 1
        return mark

    def no_errors(self, since):
        found = [t for t in self.trace.trace(since=since) if t.startswith("error ")]
        assert not found, found

    def stop(self):
        assert self.h.stop_notifiers() == 0
        assert self.process.wait(30) == 0
        self.h.wait_gone(self.hwnd) if self.hwnd and self.h.exists(self.hwnd) else None
