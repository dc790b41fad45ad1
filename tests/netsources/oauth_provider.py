"""An OAuth 2.0 provider for the sign-in tests, on 127.0.0.1 over HTTPS with
a certificate of the TLS rig's test CA ("localhost"):

    provider = OAuthProvider(rig.path("good.pem"), rig.path("good.key"))
    provider.authorize_url / .token_url / .introspect_url
    provider.revoke_all(); provider.lifetime = 5; provider.requests("refresh")
    provider.close()

/authorize approves at once: it redirects to the redirect_uri (which must be
http://127.0.0.1:PORT/) with a code and the state. /token takes the code
(with its redirect_uri, client id, secret when one is set, and the PKCE
verifier matching the S256 challenge) or a refresh token, and gives a
Bearer access token living `lifetime` seconds and a refresh token; a
revoked or unknown grant gets 400 invalid_grant. /introspect (RFC 7662,
for Dovecot's oauth2 password database) says whether an access token is
active and whose it is. Every request is counted by kind; tokens are kept
only here and never printed."""
import base64
import hashlib
import json
import os
import secrets
import ssl
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

CLIENT_ID = "tidbell-test-client"
CLIENT_SECRET = "test-client-secret-" + "s" * 30  # longer than a password
SCOPE = "mail offline_access"


class OAuthProvider:
    def __init__(self, cert, key, user="tester", secret=CLIENT_SECRET):
        self.user = user
        self.secret = secret
        self.lifetime = 3600
        self.codes = {}       # code -> (challenge, redirect_uri)
        self.grants = {}      # refresh token -> active
        self.access = {}      # access token -> expiry time
        self.counts = {}
        self.errors = []      # what the provider refused, in words
        self.lock = threading.Lock()
        provider = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                provider._get(self)

            def do_POST(self):
                provider._post(self)

        self.server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        base = f"https://localhost:{self.port}"
        self.authorize_url = base + "/authorize"
        self.token_url = base + "/token"
        self.introspect_url = base + "/introspect"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    # ---- control ----
    def requests(self, kind):
        with self.lock:
            return self.counts.get(kind, 0)

    def revoke_all(self):
        with self.lock:
            for token in self.grants:
                self.grants[token] = False
            self.access.clear()

    def expire_access(self):
        with self.lock:
            for token in self.access:
                self.access[token] = 0

    def issued(self):
        """Every token handed out (for checks that none of them leaked)."""
        with self.lock:
            return list(self.grants) + list(self.access)

    def close(self):
        self.server.shutdown()
        self.server.server_close()

    # ---- the endpoints ----
    def _count(self, kind):
        with self.lock:
            self.counts[kind] = self.counts.get(kind, 0) + 1

    def _refuse(self, handler, why, error="invalid_grant", status=400):
        self.errors.append(why)
        self._json(handler, status, {"error": error, "error_description": why})

    @staticmethod
    def _json(handler, status, value):
        body = json.dumps(value).encode()
        handler.send_response(status)
        handler.send_header("Content-Type", "application/json")
        handler.send_header("Content-Length", str(len(body)))
        handler.send_header("Cache-Control", "no-store")
        handler.end_headers()
        handler.wfile.write(body)

    def _get(self, handler):
        url = urllib.parse.urlsplit(handler.path)
        if url.path != "/authorize":
            handler.send_error(404)
            return
        self._count("authorize")
        q = dict(urllib.parse.parse_qsl(url.query))
        redirect = q.get("redirect_uri", "")
        ok = (q.get("response_type") == "code" and q.get("client_id") == CLIENT_ID
              and redirect.startswith("http://127.0.0.1:") and q.get("state")
              and q.get("code_challenge_method") == "S256" and q.get("code_challenge")
              and q.get("scope") == SCOPE)
        if not ok:
            self.errors.append("authorize request refused: " + ",".join(sorted(q)))
            handler.send_error(400)
            return
        code = secrets.token_urlsafe(24)
        with self.lock:
            self.codes[code] = (q["code_challenge"], redirect)
        target = redirect + "?" + urllib.parse.urlencode({"code": code, "state": q["state"]})
        handler.send_response(302)
        handler.send_header("Location", target)
        handler.send_header("Content-Length", "0")
        handler.end_headers()

    def _post(self, handler):
        length = int(handler.headers.get("Content-Length") or 0)
        form = dict(urllib.parse.parse_qsl(handler.rfile.read(length).decode()))
        path = urllib.parse.urlsplit(handler.path).path
        if path == "/introspect":
            self._count("introspect")
            with self.lock:
                expiry = self.access.get(form.get("token", ""))
            active = expiry is not None and expiry > time.time()
            self._json(handler, 200, {"active": active, **({"username": self.user} if active else {})})
            return
        if path != "/token":
            handler.send_error(404)
            return
        if form.get("client_id") != CLIENT_ID or (self.secret and form.get("client_secret") != self.secret):
            self._count("token refused")
            self._refuse(handler, "client not known", "invalid_client", 401)
            return
        kind = form.get("grant_type")
        if kind == "authorization_code":
            self._count("code")
            with self.lock:
                challenge, redirect = self.codes.pop(form.get("code", ""), (None, None))
            verifier = form.get("code_verifier", "")
            expected = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
            if challenge is None:
                self._refuse(handler, "unknown code")
            elif redirect != form.get("redirect_uri"):
                self._refuse(handler, "redirect_uri differs")
            elif expected != challenge:
                self._refuse(handler, "code verifier does not match")
            else:
                self._issue(handler, new_grant=True)
        elif kind == "refresh_token":
            self._count("refresh")
            with self.lock:
                active = self.grants.get(form.get("refresh_token", ""), False)
            if not active:
                self._refuse(handler, "grant revoked or unknown")
            else:
                self._issue(handler, new_grant=False)
        else:
            self._refuse(handler, "grant type", "unsupported_grant_type")

    def _issue(self, handler, new_grant):
        access = "at-" + secrets.token_urlsafe(32)
        answer = {"access_token": access, "token_type": "Bearer", "expires_in": self.lifetime}
        with self.lock:
            self.access[access] = time.time() + self.lifetime
            if new_grant:
                refresh = "rt-" + secrets.token_urlsafe(40)
                self.grants[refresh] = True
                answer["refresh_token"] = refresh
        self._json(handler, 200, answer)


def register_browser(rig):
    """The stand-in browser (tdbbrowser.exe) as the http and https handler of
    the rig's own Wine prefix."""
    browser = rig.win_path(os.path.join(os.environ["TDB_BIN_DIR"], "tdbbrowser.exe"))
    for scheme in ("http", "https"):
        code, out = rig.wine_cmd("reg", "add", f"HKCR\\{scheme}\\shell\\open\\command", "/ve",
                                 "/d", f'"{browser}" "%1"', "/f")
        if code != 0:
            raise RuntimeError("reg add failed: " + out)
