#!/usr/bin/env python3
"""The OAuth sign-in under Wine, through tdbsigninprobe.exe (the calls the
notifier and Setup make): the stand-in browser, registered in this test's
own prefix as the https handler, approves at the test provider, which
redirects to the sign-in's listener; the code is exchanged over the
program's TLS with the test CA trusted in the prefix only. Then the kept
grant refreshed, revoked, a sign-in abandoned, a wrong state, an untrusted
token server, and no token anywhere in the output or the kept file."""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.environ["TDB_SOURCE_DIR"], "tests", "harness"))
sys.path.insert(0, HERE)
import tdbharness  # noqa: E402
from tdbharness import check  # noqa: E402
import tlsrig  # noqa: E402
from oauth_provider import CLIENT_ID, CLIENT_SECRET, SCOPE, OAuthProvider, register_browser  # noqa: E402

rig = None
provider = None


def probe(mode, grant_file, target=None, browser="follow", seconds=None, secret=CLIENT_SECRET,
          token_url=None):
    target = target or provider
    rig.env["TDB_BROWSER_MODE"] = browser
    rig.env["TDB_BROWSER_LOG"] = rig.path("browser.log")
    if seconds:
        rig.env["TDB_TEST_SIGNIN_SECONDS"] = str(seconds)
    else:
        rig.env.pop("TDB_TEST_SIGNIN_SECONDS", None)
    args = ["--authorize", target.authorize_url, "--token", token_url or target.token_url,
            "--client", CLIENT_ID, "--scope", SCOPE, "--login", tlsrig.USER]
    if secret:
        args += ["--secret", secret]
    code, out = rig.wine("tdbsigninprobe.exe", mode, rig.win_path(grant_file), *args, timeout=120)
    secrets = [t for t in target.issued() if t in out] + [s for s in (CLIENT_SECRET,) if s in out]
    check(not secrets, f"no token or secret in the probe's output ({mode})")
    return code, out.strip().splitlines()[-1] if out.strip() else ""


def kept(grant_file):
    with open(grant_file, "rb") as f:
        return f.read().decode("latin-1")


def test_sign_in_then_refresh():
    grant = rig.path("grant-1")
    code, line = probe("signin", grant)
    check(code == 0 and line.startswith("granted access=") and "grant=protected" in line,
          f"signed in through the browser: {line!r}")
    check(provider.requests("authorize") == 1 and provider.requests("code") == 1,
          "one authorization, one code exchange")
    stored = kept(grant)
    check(stored.startswith("*") and not any(t in stored for t in provider.issued()),
          "the grant is kept protected, never in clear")
    before = provider.requests("refresh")
    code, line = probe("refresh", grant)
    check(code == 0 and "expires=3600" in line and "grant=none" in line,
          f"the kept grant gives a new access token: {line!r}")
    check(provider.requests("refresh") == before + 1, "one refresh request")
    with open(rig.path("browser.log")) as f:
        log = f.read()
    check("/authorize response_type,client_id,redirect_uri,scope,state,code_challenge,"
          "code_challenge_method,login_hint" in log and "answer=200" in log,
          "the browser was sent to the authorization URL and answered: " + log)


def test_revoked_grant_is_refused():
    grant = rig.path("grant-2")
    code, line = probe("signin", grant)
    check(code == 0, f"signed in: {line!r}")
    provider.revoke_all()
    code, line = probe("refresh", grant)
    check(code == 1 and line == "refused Sign-in refused by the provider (invalid_grant)",
          f"a revoked grant: {line!r}")


def test_abandoned_sign_in_keeps_the_old_grant():
    grant = rig.path("grant-3")
    with open(grant, "w") as f:
        f.write("*OLDGRANT")
    code, line = probe("signin", grant, browser="never", seconds=3)
    check(code == 2 and line.startswith("failed Sign-in not completed: no answer from the browser")
          and line.endswith("the previous sign-in is kept"), f"abandoned: {line!r}")
    check(kept(grant) == "*OLDGRANT", "the old grant stays")


def test_wrong_state_is_refused_before_any_exchange():
    before = provider.requests("code")
    code, line = probe("signin", rig.path("grant-4"), browser="wrongstate")
    check(code == 2 and line == "failed Sign-in refused: the browser's answer was not for this sign-in",
          f"wrong state: {line!r}")
    check(provider.requests("code") == before, "no code exchanged")


def test_token_server_certificate_checked():
    # The browser approves at the good provider; the code goes to a token
    # server whose certificate is not from a trusted CA.
    other = OAuthProvider(rig.path("unknownca.pem"), rig.path("unknownca.key"))
    try:
        code, line = probe("signin", rig.path("grant-5"), token_url=other.token_url, seconds=30)
        check(code == 2 and line.startswith("failed Sign-in failed: Server certificate not trusted:"),
              f"a token server whose certificate does not validate: {line!r}")
        check(other.requests("code") == 0, "nothing sent to it")
    finally:
        other.close()


def test_wrong_client_secret():
    code, line = probe("signin", rig.path("grant-6"), secret="wrong")
    check(code == 1 and line == "refused Sign-in refused by the provider (invalid_client)",
          f"a wrong secret: {line!r}")


def main():
    global rig, provider
    rig = tlsrig.TlsRig(["good", "unknownca"])
    try:
        rig.wine_up()
        register_browser(rig)
        provider = OAuthProvider(rig.path("good.pem"), rig.path("good.key"))
        return tdbharness.main([test_sign_in_then_refresh, test_revoked_grant_is_refused,
                                test_abandoned_sign_in_keeps_the_old_grant,
                                test_wrong_state_is_refused_before_any_exchange,
                                test_token_server_certificate_checked, test_wrong_client_secret])
    finally:
        if provider:
            provider.close()
        rig.close()


if __name__ == "__main__":
    sys.exit(main())
