"""End to end: the cc:Mail source (2) through the real notifier against the
stand-in VIM32: the session, counts and headers from the attributes,
newness by the date bytes, UnreadOnly, filtered removal with its log entry,
and every failure's messages with the VIM status texts."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatewaykit  # noqa: E402
from gatewaykit import tdbharness  # noqa: E402

VIM = {"VIM32.DLL": "standins/vim32.dll"}
PO = "C:\\ccmail\\po"


def password(text):
    k = 0x5A
    out = "%02X" % (len(text) ^ k)
    for i, ch in enumerate(text):
        v = ord(ch) ^ ((k + i) & 0xFF)
        out += "%X%X" % (v & 15, v >> 4)
    return out


def settings(**more):
    s = {"MessageSource": "2", "Login": "ann", "Password": password("pw"), "MailHost": PO}
    s.update(more)
    return s


def date(high, low):
    """12 date bytes: 4 zero bytes, then bytes 4..7 and 8..11 as given."""
    return "00000000" + high + low


def ref(n):
    return "%016X" % n


def message(n, when, unread, sender, subject):
    return (ref(n), when, unread, sender, subject)


def counts_newness_unread(h):
    g = gatewaykit.Gateway(h, "counts", VIM)
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [
        message(1, date("00000002", "00000000"), 1, "Ann Lee", "Lunch"),
        message(2, date("00000001", "00000009"), 0, "Bob", "Minutes"),
    ])
    g.start(settings())
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, listed, new) == (2, 2, 1), (count, listed, new)
    assert sorted(headers) == [("Ann Lee", "Lunch"), ("Bob", "Minutes")], headers
    start = [c.split(" ", 1)[0] for c in g.calls()][:3]
    assert start == ["VIMInitialize", "VIMQueryCapability", "VIMOpenSession"], start
    assert g.calls("VIMQueryCapability") == ["VIMQueryCapability capability=72 size=16 initialized=1"]
    assert g.calls("VIMOpenSession") == [
        f"VIMOpenSession postoffice={PO} user=ann password=right version=100 charset=16"]
    enum = g.calls("VIMEnumerateMessages")
    assert enum[0].endswith("position=0 skip=1 attrs=34:2316,91:80,19:12,76:8 count=1 "
                            "selector=58 filter=(null) unread=0"), enum
    assert "position=1 " in enum[1] and len(enum) == 2, enum  # the more flag ended it
    assert g.calls("VIMOpenMessageContainer") == ["VIMOpenMessageContainer session=ok name=(null)"]
    assert len(g.calls("VIMCloseMessageContainer")) == 1

    # Same set: nothing new. Bytes 4..7 equal and 8..11 greater: new.
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (2, 2, 0)
    rows = g.rows("vim_inbox.txt")
    rows.append(list(message(3, date("00000002", "00000001"), 1, "Cy", "Later")))
    g.table("vim_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (3, 3, 1)
    # An older date is not new; all-255 bytes always are.
    rows.append(list(message(4, date("00000001", "00000000"), 1, "Di", "Older")))
    g.table("vim_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (4, 4, 0)
    rows.append(list(message(5, date("00000000", "FFFFFFFF"), 1, "Ed", "Undated")))
    g.table("vim_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (5, 5, 1)
    assert len(g.calls("VIMOpenSession")) == 1
    g.stop()
    assert g.calls("VIMCloseSession") == ["VIMCloseSession session=ok"]
    assert g.calls()[-1] == "VIMTerminate"

    g = gatewaykit.Gateway(h, "unread", VIM)
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [message(1, date("00000001", "00000000"), 0, "Ann", "Read"),
                              message(2, date("00000001", "00000001"), 1, "Bob", "Unread")])
    g.start(settings(UnreadOnly="TRUE"))
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, headers) == (1, [("Bob", "Unread")]), (count, headers)
    assert g.calls("VIMEnumerateMessages")[0].endswith("unread=1")
    g.stop()


def filters_and_removal(h):
    g = gatewaykit.Gateway(h, "filters", VIM)
    log = g.file("deleted.log")
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [message(1, date("00000005", "00000000"), 1, "Friend", "Lunch"),
                              message(2, date("00000006", "00000000"), 1, "Spam King", "Buy")])
    g.start(settings(UseFilters="TRUE", ConfirmDeletes="FALSE", LogDeletes="TRUE",
                     DeleteFile=tdbharness.win_path(log)), filters=["1 1 buy"])
    assert g.poll_result(g.mark)[:2] == (1, 1)
    assert g.calls("VIMRemoveMessage") == ["VIMRemoveMessage container=ok ref=" + ref(2)]
    text = open(log, encoding="latin-1").read()
    assert 'for subject line matched message' in text and "Subject: Buy" in text, text
    # Not new: only left out.
    rows = g.rows("vim_inbox.txt")
    rows.append(list(message(3, date("00000001", "00000000"), 1, "Old", "Buy old")))
    g.table("vim_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (1, 1, 0)
    assert len(g.calls("VIMRemoveMessage")) == 1
    # Refused removal: its message and the status texts; uncounted, no log.
    rows.append(list(message(4, date("00000009", "00000000"), 1, "New", "Buy now")))
    g.table("vim_inbox.txt", rows)
    g.fail("VIMRemoveMessage 21")
    size = os.path.getsize(log)
    mark = g.poll_now()
    g.errors(["Unable to delete cc:Mail message", "stand-in status 21", "extended text 21"],
             since=mark)
    assert g.poll_result(mark)[:3] == (1, 1, 0)
    assert os.path.getsize(log) == size
    g.stop()


def undated_message(h):
    """A message without a date (all 255) is new at every poll but never
    becomes the newest date kept: a later real message is still announced
    as new, and new messages under a Delete filter are still removed."""
    g = gatewaykit.Gateway(h, "undated", VIM)
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [
        message(1, "FF" * 12, 1, "Nobody", "Undated"),
        message(2, date("00000005", "00000000"), 1, "Ann Lee", "Later"),
        message(3, date("00000006", "00000000"), 1, "Spam King", "Buy"),
    ])
    # Ann's own sound shows that her message counted as new.
    with open(os.path.join(g.app, "TIDBELL.TDS"), "w", newline="\r\n") as f:
        f.write("0 ann\nC:\\sounds\\ann.wav\n")
    g.start(settings(UseFilters="TRUE", ConfirmDeletes="FALSE", SoundOption="2"),
            filters=["1 1 buy"])
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, listed, new) == (2, 2, 1), (count, listed, new)
    assert sorted(headers) == [("Ann Lee", "Later"), ("Nobody", "Undated")], headers
    assert g.calls("VIMRemoveMessage") == ["VIMRemoveMessage container=ok ref=" + ref(3)]
    assert "sound file=C:\\sounds\\ann.wav" in g.trace.trace(since=g.mark), \
        g.trace.trace(since=g.mark)
    # The newest date kept is message 3's: an older filtered message is only
    # left out, a later one is removed; the undated one is new again.
    rows = g.rows("vim_inbox.txt")
    rows.append(list(message(4, date("00000004", "00000000"), 1, "Old", "Buy old")))
    rows.append(list(message(5, date("00000007", "00000000"), 1, "Spam King", "Buy now")))
    g.table("vim_inbox.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (2, 2, 1)
    assert g.calls("VIMRemoveMessage") == ["VIMRemoveMessage container=ok ref=" + ref(n)
                                           for n in (3, 5)], g.calls("VIMRemoveMessage")
    g.stop()


def invalid_filter_pattern(h):
    """A hand-written filter whose pattern does not compile is named once at
    start and kept, matching nothing; the other filters work."""
    g = gatewaykit.Gateway(h, "badpattern", VIM)
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [message(1, date("00000005", "00000000"), 1, "Ann", "a** aaa"),
                              message(2, date("00000006", "00000000"), 1, "Spam King", "Buy")])
    g.start(settings(UseFilters="TRUE", ConfirmDeletes="FALSE"),
            filters=["1 1 a**", "1 1 buy"], wait_window=False)
    after = g.errors(['Filter line 1: invalid pattern "a**" (too long, or *, + or ? after ^ or '
                      'after another *, + or ?); it matches nothing'])
    g.hwnd = h.wait_notifier(timeout=60)
    assert g.poll_result(g.mark)[:3] == (1, 1, 1)
    assert g.calls("VIMRemoveMessage") == ["VIMRemoveMessage container=ok ref=" + ref(2)]
    mark = g.poll_now()
    g.poll_result(mark)
    g.no_errors(after)
    g.stop()


def failures(h):
    g = gatewaykit.Gateway(h, "noload", {})
    g.start(settings())
    g.errors(["Unable to load VIM32.DLL"])
    g.stop()

    g = gatewaykit.Gateway(h, "missing", {"VIM32.DLL": "standins/missing/vim32.dll"})
    g.start(settings())
    g.errors(["Missing function in VIM32.DLL"])
    assert g.calls() == []
    g.stop()

    for step, message_text, terminated in [
            ("VIMInitialize", "VIM initialization failed", False),
            ("VIMQueryCapability", "VIM capability query failed", True),
            ("VIMOpenSession", "Unable to open cc:Mail session", True)]:
        g = gatewaykit.Gateway(h, "start-" + step, VIM)
        g.table("vim_users.txt", [(PO, "ann", "pw")])
        g.fail(step + " 7")
        g.start(settings())
        g.errors([message_text, "stand-in status 7", "extended text 7"])
        assert ("VIMTerminate" in g.calls()) == terminated, (step, g.calls())
        # No session: polls do nothing, the program stays.
        mark = g.poll_now()
        h.wait_notifier()
        assert g.calls("VIMOpenMessageContainer") == []
        assert g.process.alive()
        g.stop()

    # The mailbox cannot be opened: message and status texts, nothing
    # published; the next poll starts afresh.
    g = gatewaykit.Gateway(h, "container", VIM)
    g.table("vim_users.txt", [(PO, "ann", "pw")])
    g.table("vim_inbox.txt", [message(1, date("00000001", "00000000"), 1, "Ann", "One")])
    g.fail("VIMOpenMessageContainer 8 1")
    g.start(settings())
    g.errors(["Unable to open cc:Mail mailbox", "stand-in status 8", "extended text 8"])
    assert g.poll_result(g.mark)[:2] == (0, 0)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (1, 1, 1)
    # A failed enumeration ends the walk and publishes what it has.
    g.fail("VIMEnumerateMessages 3 1")
    mark = g.poll_now()
    assert g.poll_result(mark)[:2] == (0, 0)
    g.no_errors(mark)
    g.stop()


def setup_sessions(h):
    """The session around Setup: kept when cancelled or saved unchanged;
    closed and opened again when the post office changed; closed when the
    source becomes one without VIM."""
    g = gatewaykit.Gateway(h, "setup", dict(VIM, **gatewaykit.SETUP))
    other = "C:\\ccmail\\other"
    g.table("vim_users.txt", [(PO, "ann", "pw"), (other, "ann", "pw")])
    g.table("vim_inbox.txt", [message(1, date("00000001", "00000000"), 1, "Ann", "One")])
    g.start(settings())
    assert g.poll_result(g.mark)[:3] == (1, 1, 1)
    for saved in (None, settings()):
        cmark = g.setup(saved)
        names = g.call_names(since=cmark)
        assert not {"VIMCloseSession", "VIMTerminate", "VIMOpenSession"} & set(names), names
    cmark = g.setup(settings(MailHost=other))
    names = g.call_names(since=cmark)
    assert names[:6] == ["doSetup", "VIMCloseSession", "VIMTerminate", "VIMInitialize",
                         "VIMQueryCapability", "VIMOpenSession"], names
    assert g.calls("VIMOpenSession", since=cmark)[0].startswith(f"VIMOpenSession postoffice={other} ")
    mbox = g.file("inbox.mbx")
    open(mbox, "w").close()
    cmark = g.setup({"MessageSource": "0", "MailFile": tdbharness.win_path(mbox)}, poll=False)
    tdbharness.wait_until(lambda: g.calls("VIMTerminate", since=cmark), 30, "the close")
    assert g.call_names(since=cmark)[:3] == ["doSetup", "VIMCloseSession", "VIMTerminate"]
    g.stop()

if __name__ == "__main__":
    sys.exit(tdbharness.main(gatewaykit.cases(counts_newness_unread, filters_and_removal,
                                              undated_message, invalid_filter_pattern,
                                              failures, setup_sessions)))
