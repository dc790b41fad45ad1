#!/usr/bin/env python3
"""End to end: tidbel32.exe with OAuth 2.0 (AuthMethod 1) against Dovecot
whose oauth2 password database asks the test provider about every token.
The stand-in browser is this prefix's https handler, the test CA is trusted
in this prefix only. A first poll with no grant signs in by itself; polls
over IMAP4 and POP3 with TLS; a token that ends between polls (one refresh);
a token the server refuses (refreshed once, polled again); a revoked grant
(the message, and no loop of requests); a server without the mechanism;
security 0 refused; the refresh token absent from every file and trace."""
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, HERE)
import tdbharness  # noqa: E402
from tdbharness import check, read_profile  # noqa: E402
import tlsrig  # noqa: E402
from dovecot_rig import DovecotRig, stored_password, stored_secret  # noqa: E402
import netkit  # noqa: E402
from netkit import IMAP4, POP3  # noqa: E402
from oauth_provider import CLIENT_ID, CLIENT_SECRET, SCOPE, OAuthProvider, register_browser  # noqa: E402

USER = "tester"
rig = provider = oauth_server = plain_server = None


class Run(netkit.Run):
    wait = 120  # a sign-in goes through the browser first


def log_text(server):
    with open(os.path.join(server.dir, "dovecot.log"), encoding="latin-1") as f:
        return f.read()


def settings(source, server, security=2, extra=None):
    pop3 = source == POP3
    port = ((server.pop3s_port if pop3 else server.imaps_port) if security == 2
            else (server.pop3_port if pop3 else server.imap_port))
    values = netkit.settings(source, port if pop3 else None, None if pop3 else port, None, {
        "MailHost": "localhost",
        "Login": USER,
        "POP3Security" if pop3 else "IMAP4Security": str(security),
        "IMAPStayConnected": "FALSE",
        "AuthMethod": "1",
        "OAuthProvider": "Custom",
        "OAuthClientId": CLIENT_ID,
        "OAuthClientSecret": stored_secret(CLIENT_SECRET),
        "OAuthAuthorizeUrl": provider.authorize_url,
        "OAuthTokenUrl": provider.token_url,
        "OAuthScope": SCOPE,
        **(extra or {})})
    return values


def secrets_in(text):
    return [t for t in provider.issued() + [CLIENT_SECRET] if t in text]


def no_secrets(h, run, what):
    """No token or secret in the trace or any file the test's programs write:
    the harness folder, the rig's own files and the prefix's registry."""
    check(not secrets_in("\n".join(run.trace.trace())), f"{what}: no token in the trace")
    paths = [os.path.join(root, name) for root, _, files in os.walk(h.dir) for name in files]
    paths += [os.path.join(rig.dir, name) for name in os.listdir(rig.dir)]
    paths += [os.path.join(rig.wineprefix, name) for name in os.listdir(rig.wineprefix)]
    for path in paths:
        if not os.path.isfile(path):
            continue
        with open(path, "rb") as f:
            found = secrets_in(f.read().decode("latin-1"))
        check(not found, f"{what}: no token in clear in {path}")


def grant_of(h):
    return read_profile(h.path("TIDBELL.INI")).get("OAuthRefreshToken", "")


def test_first_poll_signs_in_then_imap4_and_pop3_poll():
    with tdbharness.Harness() as h:
        run = Run(h, settings(IMAP4, oauth_server))
        check("oauth sign-in" in run.lines, f"the first poll signs in: {run.lines}")
        check(run.end.startswith("poll end count=2"), f"IMAP4 polled: {run.end}")
        sent = run.sent()
        check(any(c.endswith("AUTHENTICATE XOAUTH2 ***") for c in sent), f"XOAUTH2: {sent}")
        grant = grant_of(h)
        check(grant.startswith("*"), "the grant is kept, protected")
        no_secrets(h, run, "IMAP4")
        run.stop()
        ini = read_profile(h.path("TIDBELL.INI"))
    check(f"user=<{USER}>, method=XOAUTH2" in log_text(oauth_server), "Dovecot took the token")
    before = provider.requests("refresh")
    with tdbharness.Harness() as h:
        run = Run(h, settings(POP3, oauth_server, extra={"OAuthRefreshToken": ini["OAuthRefreshToken"]}))
        check("oauth refresh" in run.lines and "oauth sign-in" not in run.lines,
              f"the kept grant is used: {run.lines}")
        check(run.end.startswith("poll end count=2"), f"POP3 polled: {run.end}")
        check(any(c == "AUTH XOAUTH2" for c in run.sent()), f"AUTH XOAUTH2: {run.sent()}")
        check(provider.requests("refresh") == before + 1, "one refresh request")
        no_secrets(h, run, "POP3")
        run.stop()


WM_COMMAND, WM_SYSCOMMAND, CB_SETCURSEL, CMD_SETUP = 0x111, 0x112, 0x14E, 2
IDC_MB_AUTH, IDC_MB_SIGNIN, CBN_SELCHANGE = 161, 165, 1


def test_sign_in_through_setup():
    """A mailbox polled with its password; in Setup the user chooses OAuth
    2.0 and presses Sign in...: the browser approves, OK keeps the grant, and
    the next poll signs in to the server with a token."""
    with tdbharness.Harness() as h:
        values = settings(IMAP4, oauth_server, extra={
            "AuthMethod": "0", "Password": stored_password("unused-password")})
        run = Run(h, values)
        check(run.end.startswith("poll end count=2") and "oauth sign-in" not in run.lines,
              f"polled with the password: {run.lines}")
        h.post(run.hwnd, WM_SYSCOMMAND, CMD_SETUP)
        dialog, _ = h.dialog("Tidbell Setup", timeout=60)
        page = h.child(dialog, "Mailbox")
        combo = h.control(page, IDC_MB_AUTH)[0]
        h.send(combo, CB_SETCURSEL, 1, 0)
        h.post(page, WM_COMMAND, CBN_SELCHANGE << 16 | IDC_MB_AUTH, int(combo, 0))
        button = h.control(page, IDC_MB_SIGNIN)[0]
        h.post(page, WM_COMMAND, IDC_MB_SIGNIN, int(button, 0))
        tdbharness.wait_until(lambda: h.child(page, "Signed in"), 60, "Signed in on the page")
        h.press("Tidbell Setup", "OK")
        tdbharness.wait_until(lambda: not h.boxes("Tidbell Setup"), 30, "Setup closed")
        ini = read_profile(h.path("TIDBELL.INI"))
        check(ini.get("AuthMethod") == "1" and ini.get("OAuthRefreshToken", "").startswith("*"),
              f"Setup kept the choice and the grant: {ini.get('AuthMethod')}")
        run.poll()
        check(run.end.startswith("poll end count=2") and "oauth refresh" in run.lines,
              f"the next poll with a token: {run.lines}")
        check(any(c.endswith("AUTHENTICATE XOAUTH2 ***") for c in run.sent()), f"{run.sent()}")
        no_secrets(h, run, "Setup")
        run.stop()


def test_token_ending_and_refused_between_polls():
    with tdbharness.Harness() as h:
        provider.lifetime = 6  # a short life is refreshed in its last tenth: usable 6 s
        run = Run(h, settings(IMAP4, oauth_server))
        check(run.end.startswith("poll end count=2"), f"signed in and polled: {run.end}")
        provider.lifetime = 3600
        time.sleep(7)
        before = provider.requests("refresh")
        run.poll()
        check(run.end.startswith("poll end count=2") and "oauth refresh" in run.lines,
              f"refreshed before its end: {run.lines}")
        check(provider.requests("refresh") == before + 1, "one refresh request")
        # The server refuses a token it took before: one refresh, polled again.
        provider.expire_access()
        before = provider.requests("refresh")
        mark = run.trace.mark()
        h.syscommand(run.hwnd, netkit.CMD_POLL_NOW)
        run.trace.wait_trace(r"oauth refresh", timeout=60, since=mark)
        run.end = run._wait(run.trace.mark() - 1)
        check(provider.requests("refresh") == before + 1, "one refresh after the refusal")
        run.stop()


def test_revoked_grant_is_reported_once_without_a_loop():
    with tdbharness.Harness() as h:
        authorizations = provider.requests("authorize")
        run = Run(h, settings(IMAP4, oauth_server))
        check(run.end.startswith("poll end count=2"), f"signed in: {run.end}")
        provider.revoke_all()
        provider.expire_access()
        run.poll()
        run.poll()
        trace = run.trace.trace()
        expired = [l for l in trace if "Sign-in expired: use Setup to sign in again" in l]
        check(expired, f"the message: {trace[-20:]}")
        refreshes = provider.requests("refresh")
        run.poll()
        run.poll()
        check(provider.requests("refresh") == refreshes, "no further token requests")
        check(provider.requests("authorize") == authorizations + 1,
              "the run's own sign-in once, no loop of sign-ins")
        run.stop()


def test_server_without_the_mechanism_and_security_0():
    with tdbharness.Harness() as h:
        run = Run(h, settings(IMAP4, plain_server))
        check("net fail OAuth sign-in not offered by the server" in run.lines,
              f"IMAP4 without XOAUTH2: {run.lines}")
        run.stop()
    with tdbharness.Harness() as h:
        run = Run(h, settings(POP3, oauth_server, security=0))
        check("net fail OAuth sign-in needs a secure connection: choose STARTTLS or TLS on the "
              "Network page" in run.lines, f"security 0: {run.lines}")
        check(not run.sent() and "oauth sign-in" not in run.lines, "nothing sent, no sign-in")
        run.stop()


CMD_SIGN_IN = 11
EXPIRED = "Sign-in expired: use Setup to sign in again"


def expired_box(h, run):
    """Revokes the grant and polls: the poll ends with the expired grant's
    error, whose box (NetErrors on) asks whether to sign in now."""
    provider.revoke_all()
    provider.expire_access()
    mark = run.trace.mark()
    run.poll()
    check(f"error {EXPIRED}" in run.trace.trace(since=mark), f"the error: {run.lines}")
    tdbharness.wait_until(lambda: h.boxes(), 30, "the expired grant's box")
    box = h.boxes()[0].hwnd
    check(h.child(box, EXPIRED + "\n\nSign in now?"), "the box keeps the text and asks")
    return mark


def test_sign_in_from_the_menu():
    """Sign in... on the menu runs the browser's sign-in again: a new grant
    kept, the next poll using its token without another token request."""
    with tdbharness.Harness() as h:
        run = Run(h, settings(IMAP4, oauth_server))
        check(run.end.startswith("poll end count=2"), f"signed in: {run.end}")
        grant = grant_of(h)
        authorizations, refreshes = provider.requests("authorize"), provider.requests("refresh")
        mark = run.trace.mark()
        h.syscommand(run.hwnd, CMD_SIGN_IN)
        run.trace.wait_trace(r"oauth signed in", timeout=90, since=mark)
        run.end = run._wait(mark)
        check(run.end.startswith("poll end count=2") and "oauth refresh" not in run.lines,
              f"polled with the new token: {run.lines}")
        check(provider.requests("authorize") == authorizations + 1, "one sign-in")
        check(provider.requests("refresh") == refreshes, "no token request besides it")
        check(grant_of(h).startswith("*") and grant_of(h) != grant, "the new grant is kept")
        no_secrets(h, run, "menu")
        run.stop()


def test_expired_grant_box_signs_in_once():
    """Yes in the expired grant's box signs in and polls again. A refused
    sign-in (the browser brings another state) shows its message once: the
    polls after it repeat the error quietly, with no box and no sign-in."""
    boxed = {"NetErrors": "TRUE"}
    with tdbharness.Harness() as h:
        run = Run(h, settings(IMAP4, oauth_server, extra=boxed))
        authorizations = provider.requests("authorize")
        mark = expired_box(h, run)
        h.press("Tidbell", "Yes")
        run.trace.wait_trace(r"oauth signed in", timeout=90, since=mark)
        run.end = run._wait(run.trace.mark() - 1)
        check(run.end.startswith("poll end count=2"), f"polled after the sign-in: {run.lines}")
        check(provider.requests("authorize") == authorizations + 1, "one sign-in")
        run.stop()
    with tdbharness.Harness() as h:
        run = Run(h, settings(IMAP4, oauth_server, extra=boxed), env={"TDB_BROWSER_MODE": "wrongstate"},
                  first=False)
        run.trace.wait_trace(r"poll end ", timeout=90)
        tdbharness.wait_until(lambda: h.boxes(), 30, "the first sign-in's message")
        h.press("Tidbell", "OK")
        authorizations = provider.requests("authorize")
        mark = run.trace.mark()
        run.poll()
        tdbharness.wait_until(lambda: h.boxes(), 30, "the expired grant's box")
        check(h.child(h.boxes()[0].hwnd, EXPIRED + "\n\nSign in now?"), "the sign-in is offered")
        h.press("Tidbell", "Yes")
        tdbharness.wait_until(lambda: "oauth sign-in" in run.trace.trace(since=mark) and h.boxes(),
                              90, "the refused sign-in's message")
        h.press("Tidbell", "OK")
        tdbharness.wait_until(lambda: not h.boxes(), 15, "the box to close")
        check(provider.requests("authorize") == authorizations + 1, "the one sign-in asked for")
        for _ in range(2):
            run.poll()
        later = run.trace.trace(since=mark)
        check(later.count("sign-in asked") == 1 and f"repeated error {EXPIRED}" in later,
              f"the error repeats quietly: {later[-12:]}")
        time.sleep(2)
        check(not h.boxes(), "no box comes back")
        check(provider.requests("authorize") == authorizations + 1, "no loop of sign-ins")
        run.stop()


def main():
    global rig, provider, oauth_server, plain_server
    rig = tlsrig.TlsRig(["good"])
    try:
        rig.wine_up()
        for key in ("WINEPREFIX", "WINEARCH", "WINEDLLOVERRIDES"):
            os.environ[key] = rig.env[key]
        register_browser(rig)
        provider = OAuthProvider(rig.path("good.pem"), rig.path("good.key"), user=USER)
        tls = (rig.path("good.pem"), rig.path("good.key"))
        with DovecotRig({USER: "unused-password"}, tls=tls,
                        oauth2=(provider.introspect_url, rig.path("ca.pem"))) as oauth_dv, \
                DovecotRig({USER: "unused-password"}, tls=tls) as plain_dv:
            oauth_server, plain_server = oauth_dv, plain_dv
            for n in (1, 2):
                oauth_dv.deliver(USER, f"From: a@example.org\r\nSubject: s{n}\r\n\r\nb\r\n".encode())
            return tdbharness.main([test_first_poll_signs_in_then_imap4_and_pop3_poll,
                                    test_sign_in_through_setup,
                                    test_token_ending_and_refused_between_polls,
                                    test_revoked_grant_is_reported_once_without_a_loop,
                                    test_sign_in_from_the_menu,
                                    test_expired_grant_box_signs_in_once,
                                    test_server_without_the_mechanism_and_security_0])
    finally:
        if provider:
            provider.close()
        rig.close()


if __name__ == "__main__":
    sys.exit(main())
