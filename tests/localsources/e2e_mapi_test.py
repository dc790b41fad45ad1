"""End to end: the Simple MAPI sources (4 to 6) through the real notifier
against the stand-in MAPI32: counts and headers by envelope only, newness by
received date across polls, UnreadOnly, filtered deletion with its log
entry, the spooler window, and every failure's message."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatewaykit  # noqa: E402
from gatewaykit import tdbharness  # noqa: E402

MAPI = {"MAPI32.DLL": "standins/mapi32.dll"}
BASE = {"MessageSource": "4", "Login": "Work", "Password": "", "UnreadOnly": "FALSE"}


def settings(**more):
    s = dict(BASE)
    s.update(more)
    return s


def password(text):
    """The stored form of a password (default mask 0x5A)."""
    k = 0x5A
    out = "%02X" % (len(text) ^ k)
    for i, ch in enumerate(text):
        v = ord(ch) ^ ((k + i) & 0xFF)
        out += "%X%X" % (v & 15, v >> 4)
    return out


def inbox(*rows):
    return [list(r) for r in rows]


def counts_newness_unread(h):
    g = gatewaykit.Gateway(h, "counts", MAPI)
    g.table("mapi_profiles.txt", [("Work", 1, "sesame")])
    g.table("mapi_inbox.txt", inbox(
        ("id1", "2026/01/02 10:00", 1, "Ann Lee", "Lunch"),
        ("id2", "2026/01/01 09:00", 0, "<none>", "Minutes"),
        ("id3", "", 1, "Bob", ""),
    ))
    g.start(settings(Password=password("sesame"), MessageSource="6"))
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, listed, new) == (3, 3, 1), (count, listed, new)
    assert sorted(headers) == sorted([("Ann Lee", "Lunch"), ("<no from>", "Minutes"),
                                      ("Bob", "<no subject>")]), headers
    logon = g.calls("MAPILogon")
    assert logon == ["MAPILogon parent=main profile=Work password=right flags=1 reserved=0"], logon
    assert "sesame" not in open(g.file("calls.log")).read()
    reads = g.calls("MAPIReadMail")
    assert len(reads) == 3 and all("flags=192 reserved=0" in r for r in reads), reads
    finds = g.calls("MAPIFindNext")
    assert finds[0].endswith("type=(null) seed=(none) flags=256 reserved=0"), finds
    assert "seed=id1 " in finds[1] and "seed=id2 " in finds[2] and "seed=id3 " in finds[3], finds
    # Peeking changed no read state; every envelope was freed.
    assert [r[2] for r in g.rows("mapi_inbox.txt")] == ["1", "0", "1"]
    assert len(g.calls("MAPIFreeBuffer")) == 3

    # The same set again: nothing new.
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (3, 3, 0)
    # A later date is new.
    rows = g.rows("mapi_inbox.txt")
    rows.append(["id4", "2026/01/03 08:00", "1", "Cy", "Later"])
    g.table("mapi_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (4, 4, 1)
    # An earlier date is not new, but the rising count announces.
    rows.append(["id5", "2025/12/31 23:00", "1", "Di", "Earlier"])
    g.table("mapi_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (5, 5, 0)
    g.wait(r"state new-mail", since=mark)
    # Only one logon for all those polls: the session is kept.
    assert len(g.calls("MAPILogon")) == 1
    g.stop()
    assert g.calls("MAPILogoff") == ["MAPILogoff session=ok flags=0 reserved=0"], g.calls("MAPILogoff")

    # UnreadOnly: the search asks for unread messages only.
    g = gatewaykit.Gateway(h, "unread", MAPI)
    g.table("mapi_profiles.txt", [("Work", 1, "")])
    g.table("mapi_inbox.txt", inbox(("a", "2026/01/02 10:00", 0, "Ann", "Read"),
                                    ("b", "2026/01/02 11:00", 1, "Bob", "Unread")))
    g.start(settings(UnreadOnly="TRUE"))
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, new, headers) == (1, 1, [("Bob", "Unread")]), (count, new, headers)
    assert g.calls("MAPIFindNext")[0].endswith("flags=288 reserved=0")
    g.stop()


def filters_and_deletion(h):
    g = gatewaykit.Gateway(h, "filters", MAPI)
    log = g.file("deleted.log")
    g.table("mapi_profiles.txt", [("Work", 1, "")])
    g.table("mapi_inbox.txt", inbox(("k", "2026/01/02 10:00", 1, "Friend", "Lunch"),
                                    ("s1", "2026/01/02 11:00", 1, "Spam Old", "Offer")))
    cfg = settings(UseFilters="TRUE", ConfirmDeletes="FALSE", LogDeletes="TRUE",
                   DeleteFile=tdbharness.win_path(log))
    g.start(cfg, filters=["1 0 ^spam"])
    # First poll: each date is later than the one before, so the spam is new
    # and deleted.
    assert g.poll_result(g.mark)[:2] == (1, 1)
    deletes = g.calls("MAPIDeleteMail")
    assert deletes == ["MAPIDeleteMail session=ok id=s1 flags=0 reserved=0"], deletes
    text = open(log, encoding="latin-1").read()
    assert 'Filter "^spam" for from line matched message' in text and "From:    Spam Old" in text, text

    # A matching message older than the newest date seen is only left out.
    rows = g.rows("mapi_inbox.txt")
    rows.append(["s2", "2026/01/01 00:00", "1", "Spam Stale", "Old offer"])
    g.table("mapi_inbox.txt", rows)
    mark = g.poll_now()
    count, listed, new, headers = g.poll_result(mark)
    assert (count, new, headers) == (1, 0, [("Friend", "Lunch")]), (count, new, headers)
    assert len(g.calls("MAPIDeleteMail")) == 1

    # A refused delete: its message, the message stays uncounted, the poll
    # ends cleanly and no log entry is written.
    rows.append(["s3", "2026/02/01 00:00", "1", "Spam New", "Fresh offer"])
    g.table("mapi_inbox.txt", rows)
    g.fail("MAPIDeleteMail 2")
    size = os.path.getsize(log)
    mark = g.poll_now()
    g.errors(["Unable to delete MAPI message"], since=mark)
    assert g.poll_result(mark)[:3] == (1, 1, 0)
    assert os.path.getsize(log) == size
    assert [r[0] for r in g.rows("mapi_inbox.txt") if len(r) < 6] == ["k", "s2", "s3"]
    g.stop()


def failures(h):
    # No MAPI32.DLL beside the notifier (and Wine's own one refused).
    g = gatewaykit.Gateway(h, "noload", {})
    g.start(settings())
    g.errors(["Unable to load MAPI32.DLL"])
    mark = g.poll_now()
    g.h.wait_notifier()
    assert g.process.alive()

    g.stop()
    g = gatewaykit.Gateway(h, "missing", {"MAPI32.DLL": "standins/missing/mapi32.dll"})
    g.start(settings())
    g.errors(["Missing function in MAPI32.DLL"])
    assert g.calls() == []  # nothing called after the refusal
    g.stop()

    # Logon refused: the message once; polls do nothing and nothing ends.
    g = gatewaykit.Gateway(h, "logon", MAPI)
    g.table("mapi_profiles.txt", [("Work", 1, "right")])
    g.start(settings(Password=password("wrong")))
    g.errors(["MAPI Logon failed"])
    assert g.calls("MAPILogon")[0].endswith("password=wrong flags=1 reserved=0")
    mark = g.poll_now()
    g.h.wait_notifier()
    assert not [t for t in g.trace.trace(since=mark) if t.startswith("poll begin")]
    assert g.calls("MAPIFindNext") == []
    g.stop()

    # A failed search or read ends the walk with what it has; the next poll
    # starts afresh from the first message.
    g = gatewaykit.Gateway(h, "reads", MAPI)
    g.table("mapi_profiles.txt", [("Work", 1, "")])
    g.table("mapi_inbox.txt", inbox(("a", "2026/01/02 10:00", 1, "Ann", "One"),
                                    ("b", "2026/01/02 11:00", 1, "Bob", "Two"),
                                    ("c", "2026/01/02 12:00", 1, "Cy", "Three")))
    g.fail("MAPIReadMail 2 2")
    g.start(settings(MessageSource="5"))
    assert g.poll_result(g.mark)[:2] == (1, 1)
    g.no_errors(g.mark)
    g.fail("MAPIFindNext 2 3")
    mark = g.poll_now()
    assert g.poll_result(mark)[:2] == (2, 2)
    g.fail()
    mark = g.poll_now()
    assert g.poll_result(mark)[:2] == (3, 3)
    # Windows Messaging: the window is back after each poll, not activated.
    st = h.state(g.hwnd)
    assert st["visible"] == 1, st
    g.stop()


def spooler(h):
    g = gatewaykit.Gateway(h, "spooler", MAPI)
    g.table("mapi_profiles.txt", [("Work", 1, "")])
    g.table("mapi_spooler.txt", [("yes",)])
    g.start(settings())
    g.poll_result(g.mark)
    found = [w for w in h.windows() if w.title == "MS Mail32 Spooler (auto)"]
    assert found and not found[0].visible, found
    g.stop()


def setup_sessions(h):
    """The session around Setup: kept when cancelled or saved unchanged;
    logged off and on again with a new profile; logged off when the source
    becomes one without MAPI."""
    g = gatewaykit.Gateway(h, "setup", dict(MAPI, **gatewaykit.SETUP))
    g.table("mapi_profiles.txt", [("Work", 1, ""), ("Home", 0, "")])
    g.table("mapi_inbox.txt", inbox(("a", "2026/01/02 10:00", 1, "Ann", "One")))
    g.start(settings())
    assert g.poll_result(g.mark)[:3] == (1, 1, 1)
    for saved in (None, settings()):
        cmark = g.setup(saved)
        names = g.call_names(since=cmark)
        assert "MAPILogoff" not in names and "MAPILogon" not in names, (saved, names)
        assert g.calls("doSetup", since=cmark)[0].endswith("result=%d" % (0 if saved is None else 1))
    cmark = g.setup(settings(Login="Home"))
    names = g.call_names(since=cmark)
    assert names[:3] == ["doSetup", "MAPILogoff", "MAPILogon"], names
    assert g.calls("MAPILogon", since=cmark)[0].startswith("MAPILogon parent=main profile=Home ")
    mbox = g.file("inbox.mbx")
    open(mbox, "w").close()
    cmark = g.setup({"MessageSource": "0", "MailFile": tdbharness.win_path(mbox)}, poll=False)
    tdbharness.wait_until(lambda: g.calls("MAPILogoff", since=cmark), 30, "the logoff")
    g.stop()
    assert len(g.calls("MAPILogoff")) == 2  # none more at exit


def first_run_logs_on_once(h):
    """A first run: Setup opens while the window is being created and saves
    a MAPI source; the start-up then logs on once, after the window shows
    (a refused logon is reported once)."""
    WM_NULL = 0
    for stored, boxes in ((password("wrong"), ["MAPI Logon failed"]), ("", [])):
        g = gatewaykit.Gateway(h, "firstrun" + str(len(boxes)), dict(MAPI, **gatewaykit.SETUP))
        g.table("mapi_profiles.txt", [("Work", 1, "")])
        g.table("mapi_inbox.txt", inbox(("a", "2026/01/02 10:00", 1, "Ann", "One")))
        g.write_config(g.file("setup.ini"), settings(Password=stored))
        g.start({"MessageSource": "0"}, wait_window=False)
        g.errors(boxes)
        g.hwnd = h.wait_notifier(timeout=60)
        # Answered once the start-up is over (any second logon is behind it).
        h.send(g.hwnd, WM_NULL)
        logons = g.calls("MAPILogon")
        tdbharness.check(len(logons) == 1, f"one logon at the first run: {logons}")
        tdbharness.check(g.call_names()[:2] == ["doSetup", "MAPILogon"], g.call_names())
        if not boxes:
            tdbharness.check(g.poll_result(g.mark)[:2] == (1, 1), "the first poll reads the inbox")
        g.stop()
        errors = [t for t in g.trace.trace(since=g.mark) if t.startswith("error ")]
        tdbharness.check(errors == ["error " + b for b in boxes], f"boxes shown: {errors}")

if __name__ == "__main__":
    sys.exit(tdbharness.main(gatewaykit.cases(
        counts_newness_unread, filters_and_deletion, failures, spooler, setup_sessions,
        first_run_logs_on_once)))
