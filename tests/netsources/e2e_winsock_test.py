"""End to end: the notifier's binding of WSOCK32.DLL. The library cannot be
loaded, lacks a function, refuses to start, grants too old a version, or
never finishes starting (the stand-in of tests/standins/wsock32): each shows
its message and then "Error or timeout initializing WinSock", even with
NetErrors off, and the poll ends. Against the fake POP3 server, which the
notifier must never reach in these cases."""
import os
import re
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from fake_server import FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402

INIT = "Error or timeout initializing WinSock"


def notifier(h, srv, library, start_mode=None, extra=None):
    """Starts the notifier from a folder of its own holding `library` as its
    WSOCK32.DLL (None: the system's, disabled); returns (process, trace)."""
    app = h.path("app")
    os.makedirs(app, exist_ok=True)
    for f in ("tidbel32.exe", "tdbrex32.dll"):
        shutil.copy(os.path.join(h.bin, f), app)
    overrides = os.environ.get("WINEDLLOVERRIDES", "")
    env = {"WINEDLLOVERRIDES": (overrides + ";" if overrides else "") +
           ("wsock32=n" if library else "wsock32=")}
    if library:
        shutil.copy(os.path.join(h.bin, library), os.path.join(app, "WSOCK32.DLL"))
    if start_mode:
        env["TDB_WSOCK_START"] = start_mode
    values = netkit.settings(netkit.POP3, srv.port, extra=extra)
    ini = os.path.join(app, "TIDBELL.INI")
    with open(ini, "w", newline="\r\n") as f:
        f.write("[Tidbell]\n" + "".join(f"{k}={v}\n" for k, v in values.items()))
    trace = h.listen()
    proc = h.start(os.path.join(app, "tidbel32.exe"), tdbharness.win_path(ini), cwd=app, env=env)
    return proc, trace


def boxes(h, trace, texts):
    """Waits for each error box in turn and closes it."""
    mark = 0
    for text in texts:
        i, _ = trace.wait_trace("error " + re.escape(text) + "$", timeout=60, since=mark)
        h.press("Tidbell", "OK")
        mark = i + 1
    return mark


def case(library, start_mode, first_message):
    def run():
        with FakePop3([header_of("Hello")]) as srv, tdbharness.Harness() as h:
            proc, trace = notifier(h, srv, library, start_mode)
            mark = boxes(h, trace, ([first_message] if first_message else []) + [INIT])
            _, end = trace.wait_trace(r"poll end ", timeout=30, since=mark)
            check(end.startswith("poll end count=0 "), end)
            errors = [t for t in trace.trace() if t.startswith("error ")]
            check(errors == [f"error {m}" for m in ([first_message] if first_message else [])] +
                  [f"error {INIT}"], f"two boxes, in order: {errors}")
            check(srv.connections == 0, "the server is never reached")
            check(h.stop_notifiers() == 0, "stopped")
            check(proc.wait(60) == 0, "exit code 0")
            trace.stop()
    return run


test_library_not_loaded = case(None, None, "Unable to load WSOCK32.DLL")
test_function_missing = case("standins/wsock32/missing/wsock32.dll", None,
                             "Missing function in WSOCK32.DLL")
test_start_fails = case("standins/wsock32/wsock32.dll", "fail", "Couldn't start WinSock")
test_version_too_old = case("standins/wsock32/wsock32.dll", "v10", "Invalid WinSock version")


def test_start_that_never_returns():
    with FakePop3([header_of("Hello")]) as srv, tdbharness.Harness() as h:
        proc, trace = notifier(h, srv, "standins/wsock32/wsock32.dll", "hang",
                               {"WinSockInitTimeout": "3"})
        hwnd = h.wait_notifier(timeout=60)
        started = time.time()
        trace.wait_trace(r"poll begin", timeout=60)
        check(h.caption(hwnd) is not None, "the window answers while the library starts")
        boxes(h, trace, [INIT])
        took = time.time() - started
        check(2.5 < took < 30, f"given up after about WinSockInitTimeout + 1 s: {took:.1f} s")
        trace.wait_trace(r"poll end ", timeout=30)
        check(srv.connections == 0, "the server is never reached")
        check(h.stop_notifiers() == 0, "stopped")
        check(proc.wait(60) == 0, "exit code 0 although the start never returned")
        trace.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_library_not_loaded,
        test_function_missing,
        test_start_fails,
        test_version_too_old,
        test_start_that_never_returns,
    ]))
