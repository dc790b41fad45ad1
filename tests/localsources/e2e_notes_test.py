"""End to end: the Notes source (3) through the real notifier against the
stand-in NNOTES: start-up with and without the Notes client's settings,
counts and headers in folder order, the not-modified shortcut, newness by
time and date, UnreadOnly, filtered deletion with its log entry, and every
failure's message followed by the Notes text of its status."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatewaykit  # noqa: E402
from gatewaykit import tdbharness  # noqa: E402

NOTES = {"NNOTES.DLL": "standins/nnotes.dll"}
DB = "mail\\ann.nsf"


def settings(**more):
    s = {"MessageSource": "3", "UseNotesSettings": "FALSE", "Login": "ann.id",
         "NotesServer": "LOCAL", "NotesMailDatabase": DB, "NotesFolder": "Inbox",
         "NotesPollErrors": "FALSE"}
    s.update(more)
    return s


def prepare(g, mail, modified=1):
    g.table("notes_ids.txt", [("ann.id", "Ann Lee/Acme")])
    g.table("notes_dbs.txt", [(DB, modified, modified)])
    g.table("notes_folders.txt", [("$Inbox",), ("Received by Category",)])
    g.table("notes_mail.txt", mail)


def touch(g):
    rows = g.rows("notes_dbs.txt")
    rows[0][1] = str(int(rows[0][1]) + 10)
    g.table("notes_dbs.txt", rows)


def counts_newness(h):
    g = gatewaykit.Gateway(h, "counts", NOTES)
    prepare(g, [("C1", "$Inbox", 0, 0, "", ""),
                (12, "$Inbox", 100, 1, "Ann Lee", "Hi"),
                (13, "$Inbox", 90, 0, "<fail>", ""),
                (14, "Other", 300, 1, "Elsewhere", "Not here")])
    g.start(settings())
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, listed, new) == (2, 2, 1), (count, listed, new)
    assert headers == [("Ann Lee", "Hi"), ("<no from>", "<no subject>")], headers
    g.no_errors(g.mark)  # NotesPollErrors off: the category row is skipped silently
    calls = g.calls()
    names = [c.split(" ", 1)[0] for c in calls]
    # The configured ID file: initialise, name it, end, initialise again.
    assert names[:4] == ["NotesInitExtended", "OSSetEnvironmentVariable", "NotesTerm",
                         "NotesInitExtended"], names[:6]
    assert "OSSetEnvironmentVariable KeyFilename=ann.id" in calls
    assert "NotesInitExtended argc=1 argv0=tidbel32.exe" in calls
    assert "REGGetIDInfo file=ann.id info=7 size=256" in calls
    assert "OSPathNetConstruct port=(null) server= file=" + DB in calls  # "LOCAL" is local
    assert g.calls("NIFFindDesignNote") == ["NIFFindDesignNote db=ok name=$Inbox class=8"]
    assert g.calls("NIFReadEntries")[0].endswith(
        "level=0 tumbler=0 skip=1/1 return=1/2147483647 mask=1")
    assert g.calls("NSFDbOpenExtended")[0].endswith("options=0 names=0 since=0")
    translated = g.calls("OSTranslate")
    assert translated and all(c.startswith("OSTranslate mode=1 ") and c.endswith(" out=55")
                              for c in translated), translated

    # Unchanged database: the open says so and nothing else is read.
    mark, cmark = g.poll_now(), g.call_mark()
    assert g.poll_result(mark)[:3] == (2, 2, 0)
    assert [c.split(" ", 1)[0] for c in g.calls(since=cmark)] == ["NSFDbOpenExtended"]
    assert g.calls("NSFDbOpenExtended")[-1].endswith("since=1")
    # A later message, the database modified: new.
    rows = g.rows("notes_mail.txt")
    rows.append(["15", "$Inbox", "150", "1", "Cy", "Later"])
    g.table("notes_mail.txt", rows)
    touch(g)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (3, 3, 1)
    # An earlier one: counted, not new.
    rows.append(["16", "$Inbox", "50", "1", "Di", "Earlier"])
    g.table("notes_mail.txt", rows)
    touch(g)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (4, 4, 0)
    g.stop()
    assert g.calls()[-1].startswith("NotesTerm memory=0 locks=0"), g.calls()[-3:]


def notes_settings_and_unread(h):
    g = gatewaykit.Gateway(h, "client", NOTES)
    prepare(g, [(12, "Received by Category", 100, 1, "Ann", "Unread"),
                (13, "Received by Category", 110, 0, "Bob", "Read")])
    hub_db = "CN=Hub/O=Acme!!" + DB
    g.table("notes_dbs.txt", [(hub_db, 1, 1)])
    g.table("notes_env.txt", [("KeyFilename", "c:\\notes\\data\\ann.id"),
                              ("MailServer", "CN=Hub/O=Acme"), ("MailFile", DB)])
    g.start(settings(UseNotesSettings="TRUE", Login="ignored.id", NotesServer="Other",
                     NotesMailDatabase="x.nsf", Notes3xMailbox="TRUE", UnreadOnly="TRUE"))
    count, listed, new, headers = g.poll_result(g.mark)
    assert (count, headers) == (1, [("Ann", "Unread")]), (count, headers)
    assert g.calls("OSSetEnvironmentVariable") == []
    assert "REGGetIDInfo file=c:\\notes\\data\\ann.id info=7 size=256" in g.calls()
    assert g.calls("NSFDbOpenExtended")[0].startswith("NSFDbOpenExtended path=" + hub_db)
    assert g.calls("NIFFindDesignNote")[0].endswith("name=Received by Category class=8")
    assert g.calls("NSFDbGetUnreadNoteTable") == [
        "NSFDbGetUnreadNoteTable db=ok user=CN=Ann Lee/O=Acme create=1"]
    # Unread only reads in full every time: reading the note lowers the count.
    rows = g.rows("notes_mail.txt")
    rows[0][3] = "0"
    g.table("notes_mail.txt", rows)
    mark = g.poll_now()
    assert g.poll_result(mark)[:2] == (0, 0)
    assert all(c.endswith("since=0") for c in g.calls("NSFDbOpenExtended"))
    g.stop()


def filters_and_deletion(h):
    g = gatewaykit.Gateway(h, "filters", NOTES)
    log = g.file("deleted.log")
    prepare(g, [(12, "$Inbox", 100, 1, "Friend", "Lunch"),
                (13, "$Inbox", 110, 1, "Spam King", "Buy")])
    g.start(settings(UseFilters="TRUE", ConfirmDeletes="FALSE", LogDeletes="TRUE",
                     DeleteFile=tdbharness.win_path(log), NotesPollErrors="TRUE"),
            filters=["1 0 ^spam"])
    assert g.poll_result(g.mark)[:3] == (1, 1, 1)
    assert g.calls("NSFNoteDelete") == ["NSFNoteDelete db=ok id=13 flags=0"]
    # The note is closed before it is deleted.
    names = [c.split(" ", 1)[0] for c in g.calls()]
    assert names[names.index("NSFNoteDelete") - 1] == "NSFNoteClose", names
    assert "From:    Spam King" in open(log, encoding="latin-1").read()
    # Not new: only left out.
    rows = g.rows("notes_mail.txt")
    rows.append(["14", "$Inbox", "10", "1", "Spam Old", "Old"])
    g.table("notes_mail.txt", rows)
    touch(g)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (1, 1, 0)
    assert len(g.calls("NSFNoteDelete")) == 1
    # Refused: message and Notes text; uncounted, no log entry.
    rows.append(["15", "$Inbox", "500", "1", "Spam New", "New"])
    g.table("notes_mail.txt", rows)
    touch(g)
    g.fail("NSFNoteDelete 549")
    size = os.path.getsize(log)
    mark = g.poll_now()
    g.errors(["Unable to delete Notes message", "Notes stand-in error 549"], since=mark)
    assert g.poll_result(mark)[:3] == (1, 1, 0)
    assert os.path.getsize(log) == size
    g.stop()


def start_failures(h):
    g = gatewaykit.Gateway(h, "noload", {})
    g.start(settings())
    g.errors(["Error loading NNOTES.DLL"])
    g.stop()
    g = gatewaykit.Gateway(h, "missing", {"NNOTES.DLL": "standins/missing/nnotes.dll"})
    g.start(settings())
    g.errors(["Missing function in NNOTES.DLL"])
    assert g.calls() == []
    g.stop()
    for rule, texts in [
            ("NotesInitExtended 421", ["Error initializing Notes"]),
            ("NotesInitExtended 421 2", ["Error initializing Notes"]),
            ("REGGetIDInfo 1540", ["Unable to get Notes user name", "Notes stand-in error 1540"]),
            ("DNCanonicalize 1541",
             ["Unable to get Notes canonical user name", "Notes stand-in error 1541"])]:
        g = gatewaykit.Gateway(h, "start-" + rule.split()[0] + rule[-1], NOTES)
        prepare(g, [(12, "$Inbox", 100, 1, "Ann", "Hi")])
        g.fail(rule)
        g.start(settings())
        g.errors(texts)
        mark = g.poll_now()
        h.wait_notifier()
        assert g.calls("NSFDbOpenExtended") == [], rule
        assert g.process.alive()
        g.stop()


def poll_failures(h):
    g = gatewaykit.Gateway(h, "polls", NOTES)
    prepare(g, [("C1", "$Inbox", 0, 0, "", ""), (12, "$Inbox", 100, 1, "Ann", "Hi"),
                (13, "$Inbox", "bad", 1, "Bob", "Undated")])
    g.start(settings(NotesPollErrors="TRUE"))
    mark = g.errors(["Unable to open Notes message", "Notes stand-in error 549",
                     "Error getting message time and date", "Notes stand-in error 1028"])
    assert g.poll_result(g.mark)[:3] == (2, 2, 1)
    g.table("notes_mail.txt", [(12, "$Inbox", 100, 1, "Ann", "Hi")])
    touch(g)
    mark = g.poll_now()
    assert g.poll_result(mark)[:3] == (1, 1, 0)
    for rule, texts in [
            ("NSFDbOpenExtended 259", ["Error opening mail database", "Notes stand-in error 259"]),
            ("NIFFindDesignNote 1028", ["Error finding Notes folder", "Notes stand-in error 1028"]),
            ("NIFOpenCollection 6", ["Error opening Notes folder", "Notes stand-in error 6"]),
            ("NIFReadEntries 7", ["Unable to read Notes mail messages", "Notes stand-in error 7"]),
            ("MailGetMessageItem 9 1",
             ["Error getting message From line", "Notes stand-in error 9"])]:
        g.fail(rule)
        touch(g)
        mark = g.poll_now()
        g.errors(texts, since=mark)
        count, listed, new, headers = g.poll_result(mark)
        if rule.startswith("MailGetMessageItem"):
            assert headers == [("<no from>", "Hi")], headers
        else:
            assert count == 1, (rule, count)  # nothing published: the last count stays
        # The next poll starts afresh.
        g.fail()
        touch(g)
        mark = g.poll_now()
        assert g.poll_result(mark)[:2] == (1, 1), rule
        g.no_errors(mark)
    # The unread table only matters with UnreadOnly.
    g.stop()
    g = gatewaykit.Gateway(h, "unreadtable", NOTES)
    prepare(g, [(12, "$Inbox", 100, 1, "Ann", "Hi")])
    g.fail("NSFDbGetUnreadNoteTable 8")
    g.start(settings(NotesPollErrors="TRUE", UnreadOnly="TRUE"))
    g.errors(["Unable to get Notes unread note table", "Notes stand-in error 8"])
    assert g.poll_result(g.mark)[:2] == (0, 0)
    g.stop()
    assert g.calls()[-1].startswith("NotesTerm memory=0 locks=0"), g.calls()[-3:]


def setup_sessions(h):
    """Notes ends before Setup and starts again after it, cancelled or saved;
    a changed folder makes the next poll read the database in full."""
    g = gatewaykit.Gateway(h, "setup", dict(NOTES, **gatewaykit.SETUP))
    prepare(g, [(12, "$Inbox", 100, 1, "Ann", "Hi"), (13, "$Work", 110, 1, "Bob", "Work")])
    g.table("notes_folders.txt", [("$Inbox",), ("$Work",)])
    g.start(settings())
    assert g.poll_result(g.mark)[:3] == (1, 1, 1)
    for saved in (None, settings()):
        cmark = g.setup(saved)
        names = g.call_names(since=cmark)
        i = names.index("doSetup")
        assert "NotesTerm" in names[:i] and "NotesInitExtended" in names[i:], names
        # Nothing the source reads changed: the unchanged database is not read.
        assert g.calls("NSFDbOpenExtended", since=cmark)[-1].endswith("since=1"), saved
        assert "NIFReadEntries" not in names[i:], names
    cmark = g.setup(settings(NotesFolder="Work"))
    assert g.calls("NSFDbOpenExtended", since=cmark)[-1].endswith("since=0")
    assert g.calls("NIFFindDesignNote", since=cmark)[-1].endswith("name=$Work class=8")
    mark = g.poll_now()
    assert g.poll_result(mark)[:2] == (1, 1)
    g.stop()

if __name__ == "__main__":
    sys.exit(tdbharness.main(gatewaykit.cases(counts_newness, notes_settings_and_unread,
                                              filters_and_deletion, start_failures,
                                              poll_failures, setup_sessions)))
