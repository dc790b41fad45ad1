#!/usr/bin/env python3
"""tidbel32.exe stopped with killtd32.exe while a modal step has its own
message loop: the password prompt at start-up and after a saved Setup, the
first-run Setup dialog, and an error box of the source's start. The program
must end within a bounded wait, and nothing is opened or started after its
ending has closed the source (the cc:Mail stand-in logs every VIM call)."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "localsources"))
import gatewaykit  # noqa: E402
from e2e_ccmail_test import date, password, ref  # noqa: E402
from gatewaykit import tdbharness  # noqa: E402

VIM = {"VIM32.DLL": "standins/vim32.dll"}
PO = "C:\\ccmail\\po"
# Ends by itself at once: a reader launched after the stop would show in the
# trace only.
READER = "C:\\windows\\system32\\cmd.exe /c exit"
# Long enough for a stopped notifier on any machine, far below "for ever".
ENDS_WITHIN = 60


def settings(**more):
    s = {"MessageSource": "2", "Login": "ann", "MailHost": PO}
    s.update(more)
    return s


def stop_and_wait_end(g):
    assert g.h.stop_notifiers() == 0, "killtd32 exit code 0"
    return g.process.wait(ENDS_WITHIN)


def vim_gateway(h, name, libraries=VIM):
    g = gatewaykit.Gateway(h, name, libraries)
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [(ref(1), date("00000001", "00000000"), 1, "Ann", "One")])
    return g


def prompt_at_start(h):
    g = vim_gateway(h, "start")
    g.start(settings(PasswordPrompt="TRUE", LaunchReader="TRUE", MailReader=READER))
    g.wait(r"password prompt mail$")
    assert stop_and_wait_end(g) == 0
    lines = g.trace.trace(since=g.mark)
    assert "password prompt cancelled" in lines, lines
    assert not [l for l in lines if l.startswith(("poll begin", "reader launch", "error "))], lines
    assert g.calls("VIMOpenSession") == [], g.calls()


def prompt_after_setup(h):
    g = vim_gateway(h, "setup", dict(VIM, **gatewaykit.SETUP))
    g.start(settings(Password=password("pw")))
    assert g.poll_result(g.mark)[:3] == (1, 1, 1)
    # The prompt newly on: asked when the saved Setup is taken in.
    g.write_config(g.file("setup.ini"), settings(PasswordPrompt="TRUE"))
    mark = g.trace.mark()
    cmark = g.call_mark()
    g.h.post(g.hwnd, gatewaykit.WM_SYSCOMMAND, gatewaykit.SC_SETUP)
    g.wait(r"password prompt mail$", since=mark)
    assert stop_and_wait_end(g) == 0
    names = g.call_names(since=cmark)
    assert names[0] == "doSetup" and "VIMTerminate" in names, names
    # The ending closed the session; nothing opened it again.
    assert "VIMOpenSession" not in names[names.index("VIMTerminate"):], names
    assert names[-1] == "VIMTerminate", names


def first_run_setup(h):
    work = h.path("first")
    os.makedirs(work)
    app = h.start("tidbel32.exe", cwd=work)
    h.dialog("Tidbell Setup", timeout=60)
    assert h.stop_notifiers() == 0
    # Setup was not saved: ended as by its Cancel, nothing written.
    assert app.wait(ENDS_WITHIN) == 1
    assert os.listdir(work) == [], os.listdir(work)


def error_box_at_source_start(h):
    g = vim_gateway(h, "error")
    g.fail("VIMOpenSession 7")
    g.start(settings(Password=password("pw"), LaunchReader="TRUE",
                     MailReader=READER))
    g.wait(r"error Unable to open cc:Mail session$")
    assert stop_and_wait_end(g) == 0
    lines = g.trace.trace(since=g.mark)
    assert not [l for l in lines if l.startswith(("poll begin", "reader launch"))], lines


if __name__ == "__main__":
    sys.exit(tdbharness.main(gatewaykit.cases(prompt_at_start, prompt_after_setup,
                                              first_run_setup, error_box_at_source_start)))
