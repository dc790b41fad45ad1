"""End to end: tidbel32.exe under Wine against the fake POP3 server asked
CAPA once per connection. A server that lists PIPELINING gets the login and
the TOPs in groups and the same results as one that refuses CAPA or does
not list it, in four round trips after the greeting instead of one per
command (nothing follows PASS in its write: the server here, as Courier,
loses what came with it); refusals and a close in the middle of a batch end the poll as
before; a CAPA never answered costs one new connection, not the poll."""
import os
import sys

sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
from fake_server import FakePop3, header_of  # noqa: E402
import netkit  # noqa: E402
from netkit import POP3  # noqa: E402

TOP_MESSAGE = "POP3 server doesn't implement TOP\\nor error getting mail headers"
PIPELINING = ["USER", "TOP", "RESP-CODES", "AUTH-RESP-CODE", "PIPELINING"]


def mailbox():
    """Six messages; the third has header lines that begin with a dot (sent
    dot-stuffed), which must not end its reply."""
    heads = [header_of(f"Message {i}", sender=f"Sender {i} <s{i}@example.org>")
             for i in range(1, 7)]
    heads[2] = header_of("Dots", extra="X-A: 1\r\n.\r\n..x\r\n")
    return heads


class Run(netkit.Run):
    def __init__(self, h, port, extra=None):
        super().__init__(h, netkit.settings(POP3, port, extra={"InactivityTimeout": "2",
                                                              **(extra or {})}))

    def fails(self):
        return self.traced("net fail ")

    def listed(self):
        return [line for line in self.lines if line.startswith("header ")]


def test_same_results_in_fewer_round_trips():
    with FakePop3(mailbox(), capa=PIPELINING, lose_after_pass=True) as srv, \
            tdbharness.Harness() as h:
        run = Run(h, srv.port)
        commands = ["CAPA", "USER ann", "PASS ***", "STAT"] + \
            [f"TOP {i} 0" for i in range(1, 7)] + ["QUIT"]
        listed = None
        for capa, trips in ((PIPELINING, 4), (None, 11), (["USER", "TOP", "UIDL"], 11)):
            srv.capa = capa
            if listed is not None:
                run.poll()
            what = f"CAPA {capa}"
            check(run.fails() == [], f"{what}: {run.fails()}")
            check(run.end.startswith("poll end count=6 listed=6 "), f"{what}: {run.end}")
            check(run.sent() == commands and srv.commands[-1] == commands,
                  f"{what}: {run.sent()} / {srv.commands[-1]}")
            check(srv.round_trips[-1] == trips,
                  f"{what}: {srv.round_trips[-1]} round trips, {trips} expected")
            check("header 3 from=ann@example.org subject=Dots" in run.lines, run.listed())
            if listed is None:
                listed = run.listed()
            check(run.listed() == listed, f"{what}: the same list {run.listed()}")
        print(f"round trips of a poll of 6 messages after the greeting: "
              f"{srv.round_trips[-3]} pipelined, {srv.round_trips[-2]} one at a time")
        run.stop()


def test_refusals_and_a_close_in_a_batch():
    good = "poll end count=6 listed=6 "
    with FakePop3(mailbox(), capa=PIPELINING) as srv, tdbharness.Harness() as h:
        run = Run(h, srv.port)
        check(run.end.startswith(good), run.end)
        # USER and PASS went together: the reply to PASS is not taken for
        # anything; nothing published, the list stays.
        for refuse, message in (("USER", "Invalid POP3 mailbox"),
                                ("PASS", "Invalid POP3 password or mailbox locked")):
            srv.refuse = refuse
            run.poll()
            check(run.fails() == [message], f"{refuse}: {run.fails()}")
            check(run.end.startswith(good), f"{refuse}: {run.end}")
            check("net send QUIT" not in run.lines, f"{refuse}: no QUIT")
            check(run.sent()[1:] == ["USER ann", "PASS ***"], run.sent())
        # A TOP refused in the middle of the batch: the replies after it are
        # read, not used; QUIT's reply publishes what came before.
        srv.refuse = "TOP 3 0"
        run.poll()
        check(run.fails() == [TOP_MESSAGE], run.fails())
        check(run.end.startswith("poll end count=6 listed=2 "), run.end)
        check(srv.commands[-1][4:] == [f"TOP {i} 0" for i in range(1, 7)] + ["QUIT"],
              srv.commands[-1])
        # The server closes in the middle of the batch.
        srv.refuse = None
        srv.close_at = r"TOP 4"
        run.poll()
        check(run.fails() == ["Connection closed by the server"], run.fails())
        check(run.end.startswith("poll end count=6 listed=2 "), f"nothing published: {run.end}")
        srv.close_at = None
        srv.split = True
        run.poll()
        check(run.fails() == [] and run.end.startswith(good), f"split replies: {run.end}")
        run.stop()


def test_capa_never_answered():
    with FakePop3(mailbox(), capa="silent") as srv, tdbharness.Harness() as h:
        run = Run(h, srv.port)
        check(run.fails() == [], f"the poll goes on: {run.fails()}")
        check(run.end.startswith("poll end count=6 listed=6 "), run.end)
        check(srv.connections == 2 and srv.commands[0] == ["CAPA"], srv.commands)
        check("CAPA" not in srv.commands[1] and srv.commands[1][-1] == "QUIT", srv.commands[1])
        connects = [line for line in run.lines if line.startswith("net connect ")]
        check(len(connects) == 2, connects)
        # Not asked again on the next poll: no wait for it.
        run.poll()
        check(run.end.startswith("poll end count=6 listed=6 "), run.end)
        check(srv.connections == 3 and "CAPA" not in srv.commands[2], srv.commands[2:])
        run.stop()


if __name__ == "__main__":
    sys.exit(tdbharness.main([
        test_same_results_in_fewer_round_trips,
        test_refusals_and_a_close_in_a_batch,
        test_capa_never_answered,
    ]))
