"""End to end: tidbel32.exe under Wine polling a private Dovecot over the
stand-in dial-up library (bin/rasapi32.dll, taken with rasapi32=n). The
stand-in's data file decides the phone book and the lines; its call log,
the notifier's trace and its caption show what happened. Also the mail
password prompt: what is typed is what Dovecot accepts, and it appears in
no trace line and no file."""
import os
import shutil
import sys
import time

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from dovecot_rig import DovecotRig, message  # noqa: E402
import netkit  # noqa: E402
from netkit import CMD_POLL_NOW, IMAP4, POP3  # noqa: E402

CMD_SETUP, CMD_PASSWORD = 2, 9
WM_COMMAND, WM_KEYDOWN, BM_SETCHECK = 0x111, 0x100, 0xF1
VK_RETURN, VK_ESCAPE = 0x0D, 0x1B
PROMPT_EDIT, PROMPT_SAVE = 102, 103
PASSWORD = "secret"


def fingerprint(password):
    """The stand-in's form of a password in its log."""
    h = 2166136261
    for b in password.encode("latin-1"):
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return f"len:{len(password)},fnv:{h:08x}"


class Run(netkit.Notifier):
    """One notifier on the rig's mailbox over the stand-in dial-up library."""

    def __init__(self, h, dv, source, ras_data, extra=None, stored=PASSWORD, setup=False):
        """With `setup`, the notifier runs from a folder of its own beside the
        setup double (tests/standins/tdbstp32), so that setup() can save a
        configuration."""
        self.data = h.path("ras.txt")
        self.log = h.path("ras.log")
        self.set_lines(ras_data)
        self.values = netkit.settings(source, dv.pop3_port, dv.imap_port, stored,
                                      {"Connection": "Work", **(extra or {})})
        env = {"WINEDLLOVERRIDES": os.environ.get("WINEDLLOVERRIDES", "") + ";rasapi32=n",
               "TDB_RAS_DATA": h.win_path(self.data), "TDB_RAS_LOG": h.win_path(self.log)}
        exe = "tidbel32.exe"
        if setup:
            folder = h.path("app")
            os.makedirs(folder)
            for name, copy in (("tidbel32.exe", "tidbel32.exe"), ("tdbrex32.dll", "tdbrex32.dll"),
                               ("rasapi32.dll", "rasapi32.dll"),
                               ("standins/tdbstp32.dll", "TDBSTP32.DLL")):
                shutil.copy(os.path.join(h.bin, name), os.path.join(folder, copy))
            exe = os.path.join(folder, "tidbel32.exe")
            env["TDB_STANDIN_DIR"] = h.win_path(h.dir)
        super().__init__(h, self.values, env, exe)

    def setup(self, changes):
        """The Setup command, saving the configuration with `changes`;
        returns the trace mark from before it."""
        self.values.update(changes)
        with open(self.h.path("setup.ini"), "w", newline="\r\n") as f:
            f.write("[Tidbell]\n" + "".join(f"{k}={v}\n" for k, v in self.values.items()))
        mark = self.trace.mark()
        self.h.syscommand(self.hwnd, CMD_SETUP)
        tdbharness.wait_until(lambda: os.path.exists(self.h.path("calls.log")), 30, "the Setup")
        return mark

    def set_lines(self, text):
        with open(self.data, "w") as f:
            f.write(text)

    def calls(self):
        try:
            with open(self.log, "rb") as f:
                return f.read().decode("latin-1").splitlines()
        except FileNotFoundError:
            return []

    def called(self, name):
        return [c for c in self.calls() if c.startswith(name + " ")]

    def wait(self, pattern, since=0, timeout=60):
        return self.trace.wait_trace(pattern, timeout=timeout, since=since)

    def lines(self, since=0):
        return self.trace.trace(since=since)

    def poll_now(self):
        mark = self.trace.mark()
        self.h.syscommand(self.hwnd, CMD_POLL_NOW)
        return mark


def prompt(h, timeout=30):
    """The password prompt: (dialog, edit, save visible)."""
    dialog, _ = h.dialog("Tidbell", timeout)
    edit, _, _ = h.control(dialog, PROMPT_EDIT)
    _, save_visible, _ = h.control(dialog, PROMPT_SAVE)
    return dialog, edit, save_visible


def answer(h, text, enter=True, save=False):
    """Types into the prompt and presses Enter or Escape in its edit box."""
    dialog, edit, save_visible = prompt(h)
    h.probe("settext", dialog, PROMPT_EDIT, text)
    if save:
        _, lines = h.probe("control", dialog, PROMPT_SAVE)
        h.send(lines[0].split()[0], BM_SETCHECK, 1, 0)
    h.post(edit, WM_KEYDOWN, VK_RETURN if enter else VK_ESCAPE, 1)
    h.wait_gone(dialog)
    return save_visible


def test_direct_connection_calls_nothing():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("One"))
        run = Run(h, dv, POP3, "[entry Work]\n",
                  {"Connection": "<Direct connection>", "DialConnection": "TRUE",
                   "HangupConnection": "TRUE"})
        _, end = run.wait(r"poll end ")
        check("count=1 " in end, end)
        run.wait(r"poll end ", since=run.poll_now())
        run.stop()
        check(run.calls() == [], f"no dial-up call at all: {run.calls()}")


def test_without_dialling_polls_wait_for_a_line():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("One"))
        run = Run(h, dv, POP3, "[entry Work]\n", {"NetErrors": "TRUE"})
        run.wait(r"dial wait network=2")
        mark = run.poll_now()
        run.wait(r"dial wait network=2", since=mark)
        run.set_lines("[entry Work]\n[up Work]\nstate=5\n")
        run.wait(r"dial wait network=1", since=run.poll_now())
        check(not any(line.startswith(("poll begin", "error ")) for line in run.lines()),
              f"skipped silently: {run.lines()}")
        # A line brought up by other means: the next poll runs.
        run.set_lines("[entry Work]\n[up Work]\n")
        _, end = run.wait(r"poll end ", since=run.poll_now())
        check("count=1 " in end, end)
        run.stop()
        check(not run.called("RasDialA") and not run.called("RasHangUpA"),
              f"neither dialled nor hung up: {run.calls()}")


def test_dial_poll_and_hang_up_with_the_window_answering():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("One"))
        run = Run(h, dv, POP3, "[entry Work]\npassword=linepw\nstep=300\n",
                  {"DialConnection": "TRUE", "HangupConnection": "TRUE"})
        h.wait_caption(run.hwnd, "Dialing...", 20)
        _, end = run.wait(r"poll end ")
        check("count=1 " in end, end)
        lines = run.lines()
        order = [lines.index(x) if x in lines else -1
                 for x in ("dial start", "dial connected", "poll begin")]
        check(order[0] >= 0 and order == sorted(order), f"dial, connected, then the poll: {lines}")
        # The hang-up follows the poll; the window answers while the line
        # settles, with "Hangup..." in its caption.
        i, _ = run.wait(r"dial hangup")
        hung = time.monotonic()
        took = h.answers(run.hwnd, 1000)
        check(took is not None and took < 1000, f"answered during the settle wait: {took}")
        check(h.caption(run.hwnd) == "Hangup...", h.caption(run.hwnd))
        check(run.lines().index("poll end count=1 listed=1 new=1") < run.lines().index("dial hangup"),
              "hung up after the poll")
        run.wait(r"dial settled", since=i)
        check(time.monotonic() - hung > 2, "the line settles about 3 seconds")
        h.wait_caption(run.hwnd, "Tidbell", 5)
        dial = run.called("RasDialA")
        check(len(dial) == 1 and f"password={fingerprint('linepw')}" in dial[0], dial)
        check(len(run.called("RasHangUpA")) == 1, run.calls())
        run.stop()

    # IMAP4 keeping its session: the line stays up between polls.
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("One"))
        run = Run(h, dv, IMAP4, "[entry Work]\npassword=linepw\nstep=20\n",
                  {"DialConnection": "TRUE", "HangupConnection": "TRUE",
                   "IMAPStayConnected": "TRUE"})
        run.wait(r"poll end ")
        run.wait(r"poll end ", since=run.poll_now())
        time.sleep(1)
        check("dial hangup" not in run.lines() and not run.called("RasHangUpA"),
              f"no hang-up while the session is kept: {run.calls()}")
        check(len(run.called("RasDialA")) == 1, run.calls())
        run.stop()
        check(len(run.called("RasHangUpA")) == 1, f"the line goes at exit: {run.calls()}")


def test_failed_dial_and_missing_parameters():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        # No other line: the failure is silent, the line hung up.
        run = Run(h, dv, POP3, "[entry Work]\npassword=pw\ndial=fail 678\nstep=50\n",
                  {"DialConnection": "TRUE", "NetErrors": "TRUE"})
        run.wait(r"dial error 678")
        i, _ = run.wait(r"dial hangup")
        run.wait(r"dial settled", since=i)
        check(not any(line.startswith("error ") for line in run.lines()), run.lines())
        check(len(run.called("RasHangUpA")) == 1, run.calls())

        # Another line comes up while dialling: the failure is shown.
        run.set_lines("[entry Work]\npassword=pw\ndial=fail 678\nstep=1500\n")
        mark = run.poll_now()
        run.wait(r"dial start", since=mark)
        run.set_lines("[entry Work]\npassword=pw\ndial=fail 678\nstep=1500\n[up Other]\n")
        run.wait(r"error Dialing error", since=mark)
        h.press("Tidbell", "OK")
        run.wait(r"dial hangup", since=mark)
        run.stop()

    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        # No such entry: reported even with network errors off.
        run = Run(h, dv, POP3, "[entry Other]\n", {"DialConnection": "TRUE"})
        run.wait(r"error Unable to get dial parameters")
        h.press("Tidbell", "OK")
        check(not run.called("RasDialA"), run.calls())
        run.stop()


def test_dial_prompt_until_save_is_ticked():
    with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
        run = Run(h, dv, POP3, "[entry Work]\nuser=bob\nsecret=typed-pw\nstep=20\n",
                  {"DialConnection": "TRUE", "HangupConnection": "TRUE"})
        # Escape: no dial.
        check(answer(h, "wrong", enter=False), "the Save box shows in dial-up mode")
        run.wait(r"dial cancelled")
        check(not run.called("RasDialA"), run.calls())
        for save in (False, True):
            mark = run.poll_now()
            answer(h, "typed-pw", save=save)
            run.wait(r"poll end ", since=mark)
            run.wait(r"dial settled", since=mark)
        sets = run.called("RasSetEntryDialParamsA")
        check(len(sets) == 1 and f'user="bob" password={fingerprint("typed-pw")}' in sets[0],
              f"saved once, with what was typed: {sets}")
        # Saved: the next dial asks nothing.
        mark = run.poll_now()
        run.wait(r"poll end ", since=mark)
        check("password prompt dial" not in run.lines(since=mark), run.lines(since=mark))
        dials = run.called("RasDialA")
        check(len(dials) == 3 and all(fingerprint("typed-pw") in d for d in dials), dials)
        run.stop()
        check(not any("typed-pw" in c for c in run.calls()), "the log shows no password")
        check(not any("typed-pw" in line for line in run.lines()), "the trace shows none")


def test_mail_password_prompt():
    typed = "Pw-" + "x" * 47  # 50 characters; the first 39 count
    kept = typed[:39]
    with DovecotRig({"ann": kept}) as dv, tdbharness.Harness() as h:
        dv.deliver("ann", message("One"))
        run = Run(h, dv, POP3, "", {"Connection": "<Direct connection>",
                                    "PasswordPrompt": "TRUE", "NetErrors": "TRUE"},
                  stored=None)
        dialog, controls = h.dialog("Tidbell")
        check(any(c[0] == 101 and c[2] == "Enter password for ann:" for c in controls), controls)
        check(not answer(h, typed), "no Save box for the mail password")
        _, end = run.wait(r"poll end ")
        check("count=1 " in end, f"Dovecot took the 39 characters: {end}")
        check(any(line == "net send PASS ***" for line in run.lines()), run.lines())

        # Pass&word...: Escape leaves no password; the server's refusal is
        # reported as for a wrong one.
        h.post(run.hwnd, 0x112, CMD_PASSWORD)
        answer(h, "esc-typed", enter=False)
        mark = run.poll_now()
        run.wait(r"error Invalid POP3 password or mailbox locked", since=mark)
        h.press("Tidbell", "OK")
        run.wait(r"poll end ", since=mark)
        run.stop()
        lines = run.lines()
        check(not any(kept in line or "esc-typed" in line for line in lines), "never traced")
        for name in os.listdir(h.dir):
            with open(h.path(name), "rb") as f:
                data = f.read().decode("latin-1")
            check(kept not in data, f"not in {name}")


def test_own_line_hung_up_after_setup_changed_the_source():
    # (source, settings, hung up when Setup makes the source a disk file)
    cases = [
        (POP3, {"HangupConnection": "FALSE"}, False),
        (IMAP4, {"HangupConnection": "TRUE", "IMAPStayConnected": "TRUE"}, True),
    ]
    for source, extra, at_setup in cases:
        with DovecotRig({"ann": PASSWORD}) as dv, tdbharness.Harness() as h:
            dv.deliver("ann", message("One"))
            run = Run(h, dv, source, "[entry Work]\npassword=linepw\nstep=20\n",
                      dict(extra, DialConnection="TRUE"), setup=True)
            _, end = run.wait(r"poll end ")
            check("count=1 " in end, end)
            check(not run.called("RasHangUpA"), f"the line is up after the poll: {run.calls()}")
            mailbox = h.path("inbox.mbx")
            with open(mailbox, "w") as f:
                f.write("From ann@example.org Mon Jan  1 10:00:00 2024\n"
                        "From: Ann <ann@example.org>\nSubject: On disk\n\n"
                        "A body long enough for the quick size check to see it.\n\n")
            mark = run.setup({"MessageSource": "0", "MailFile": h.win_path(mailbox)})
            _, end = run.wait(r"poll end ", since=mark)
            check("count=1 " in end, f"the disk file is watched now: {end}")
            if at_setup:
                i, _ = run.wait(r"dial hangup", since=mark)
                run.wait(r"dial settled", since=i)
            else:
                check("dial hangup" not in run.lines(since=mark),
                      f"kept up without HangupConnection: {run.lines(since=mark)}")
            check(len(run.called("RasHangUpA")) == (1 if at_setup else 0), run.calls())
            run.stop()
            check(len(run.called("RasHangUpA")) == 1,
                  f"{source}: the line dialled is hung up once, at the latest at exit: "
                  f"{run.calls()}")
            check(len(run.called("RasDialA")) == 1, run.calls())


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_direct_connection_calls_nothing,
        test_without_dialling_polls_wait_for_a_line,
        test_dial_poll_and_hang_up_with_the_window_answering,
        test_failed_dial_and_missing_parameters,
        test_dial_prompt_until_save_is_ticked,
        test_mail_password_prompt,
        test_own_line_hung_up_after_setup_changed_the_source,
    ]))
