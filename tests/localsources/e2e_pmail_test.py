"""End to end: the PMail on NetWare source (1) through the real notifier,
its NetWare bridge and the stand-in NetWare client: the folder pattern of the
default or the named server (the user's SYS:MAIL folder, reached as a UNC
path that the test maps into the Wine prefix), read by the disk reader with
the ".CNM" rules, and the bridge's failures."""
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gatewaykit  # noqa: E402
from gatewaykit import tdbharness  # noqa: E402

BRIDGE = {"TDBNW32.DLL": "tdbnw32.dll", "CALWIN32.DLL": "standins/calwin32.dll"}
PAD = "x" * 200  # the quick check reads only after a growth of more than 120 bytes


class Servers:
    """NetWare servers: each a SYS volume of its own, mapped into the prefix
    as \\\\SERVER\\SYS, with the user's mail folder SYS:MAIL\\<object id>."""

    def __init__(self, h, g, rows):
        self.h = h
        self.unc = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "unc")
        self.names = []
        g.table("netware_servers.txt", rows)
        for name, object_id, _default, _user in rows:
            volume = h.path("volumes", name)
            os.makedirs(os.path.join(volume, "MAIL", object_id))
            os.makedirs(os.path.join(self.unc, name.lower()), exist_ok=True)
            link = os.path.join(self.unc, name.lower(), "sys")
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(volume, link)
            self.names.append((name, object_id))

    def write(self, server, object_id, file, sender, subject, flags="0"):
        path = self.h.path("volumes", server, "MAIL", object_id, file)
        with open(path, "w", newline="\r\n") as f:
            f.write(f"From: {sender}\nSubject: {subject}\nX-PMFLAGS: {flags}\n\n{PAD}\n")

    def remove(self):
        for name, _ in self.names:
            shutil.rmtree(os.path.join(self.unc, name.lower()), ignore_errors=True)


ROWS = [("TDBSRVA", "0000ABCD", 1, "ann"), ("TDBSRVB", "00001234", 0, "ann")]


def default_and_named_server(h):
    g = gatewaykit.Gateway(h, "servers", BRIDGE)
    servers = Servers(h, g, ROWS)
    try:
        servers.write("TDBSRVA", "0000ABCD", "A1.CNM", "Ann", "On the default server")
        servers.write("TDBSRVB", "00001234", "B1.CNM", "Bob", "On the named server")
        servers.write("TDBSRVB", "00001234", "B2.CNM", "Cy", "Also named")
        # No server named: the default server's folder.
        g.start({"MessageSource": "1", "MailFile": ""})
        count, listed, new, headers = g.poll_result(g.mark)
        assert (count, new, headers) == (1, 1, [("Ann", "On the default server")]), \
            (count, new, headers)
        assert "NWGetDefaultConnectionID" in [c.split(" ", 1)[0] for c in g.calls()]
        g.stop()

        # A named server, in any case; with UnreadOnly a "!" file is read.
        g2 = gatewaykit.Gateway(h, "named", BRIDGE)
        g2.table("netware_servers.txt", ROWS)
        servers.write("TDBSRVB", "00001234", "!B3.CNM", "Di", "Already read")
        g2.start({"MessageSource": "1", "MailFile": "tdbsrvb", "UnreadOnly": "TRUE"})
        count, listed, new, headers = g2.poll_result(g2.mark)
        assert (count, sorted(headers)) == (2, [("Bob", "On the named server"),
                                                ("Cy", "Also named")]), (count, headers)
        assert any(c.startswith("NWGetConnectionHandle") and "tdbsrvb" in c for c in g2.calls()), \
            g2.calls()
        g2.no_errors(g2.mark)
        g2.stop()
    finally:
        servers.remove()


def unknown_server(h):
    # The bridge has no answer: no pattern, no mail, no message.
    g = gatewaykit.Gateway(h, "unknown", BRIDGE)
    servers = Servers(h, g, ROWS)
    try:
        servers.write("TDBSRVA", "0000ABCD", "A1.CNM", "Ann", "Not this one")
        g.start({"MessageSource": "1", "MailFile": "NOSUCH"})
        mark = g.poll_now()
        h.wait_notifier()
        assert not [t for t in g.trace.trace(since=g.mark) if t.startswith("poll begin")]
        g.no_errors(g.mark)
        assert g.process.alive()
        g.stop()
    finally:
        servers.remove()


def bridge_failures(h):
    # No bridge, a bridge without its NetWare client, a bridge without the
    # function: the same message, and the program goes on without mail.
    for name, libraries in [
            ("nobridge", {}),
            ("noclient", {"TDBNW32.DLL": "tdbnw32.dll"}),
            ("missing", {"TDBNW32.DLL": "standins/calwin32.dll"})]:
        g = gatewaykit.Gateway(h, name, libraries)
        g.table("netware_servers.txt", ROWS)
        # The settings are read before the window exists.
        g.start({"MessageSource": "1", "MailFile": ""}, wait_window=False)
        g.errors(["Unable to load TDBNW32.DLL"])
        g.hwnd = h.wait_notifier(timeout=60)
        mark = g.poll_now()
        h.wait_notifier()
        assert not [t for t in g.trace.trace(since=mark) if t.startswith("poll begin")], name
        assert g.process.alive(), name
        g.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main(gatewaykit.cases(default_and_named_server, unknown_server,
                                              bridge_failures)))
