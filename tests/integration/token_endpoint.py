"""A local HTTPS token endpoint that answers the client-credentials grant
the way a real identity provider does.

The endpoint listens on 127.0.0.1 with a certificate from the test CA of
certificates.py (its subjectAltName holds the address); the program trusts
it through Mail_CAFile, like the mail server. It checks every form field and
answers like the Microsoft identity platform: a token, or an error object
whose error_description starts with an AADSTS code.
"""
import http.server
import json
import socket
import ssl
import threading
import urllib.parse

TOKEN_PATH = "/tenant-0001/oauth2/v2.0/token"
CLIENT_ID = "6731de76-14a6-49ae-97bc-6eba6914391e"
CLIENT_SECRET = "Q~8xY.z+s/ecr=et&%\xe4"  # every character the form must escape
SCOPE = "https://outlook.office365.com/.default"
ACCESS_TOKEN = "eyJ0eXAiOiJKV1QifQ.eyJhdWQiOiJodHRwczovL291dGxvb2sifQ.c2lnbmF0dXJl"
ENDPOINT_HOST = "127.0.0.1"


def server_context(pki):
    """A TLS server context with a certificate of the test CA for 127.0.0.1."""
    cert_file, key_file = pki.pair("token-endpoint",
                                   pki.ca.issue(dns_names=("localhost",),
                                                addresses=(ENDPOINT_HOST,)))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert_file, key_file)
    return context


def _error(status, error, code, text):
    description = (f"{code}: {text}\r\nTrace ID: 0f3c2b1a-0000-4000-8000-000000000000\r\n"
                   "Correlation ID: 5d1e0000-0000-4000-8000-000000000000\r\n"
                   "Timestamp: 2026-12-07 10:00:00Z")
    return status, json.dumps({"error": error, "error_description": description,
                               "error_codes": [int(code[6:])]}).encode()


class TokenEndpoint:
    """The endpoint in a thread of the test. `behaviour` decides the answer:

    grant        check the form; a token when it is right, else the provider's error
    no_token     200 with a JSON object without access_token
    not_object   200 with a JSON array
    crlf_token   200 with a token that holds CR LF
    not_string   200 with a number as access_token
    huge         200 announcing and sending 10 MB
    huge_stream  200 sending 10 MB without announcing a length
    silent       takes the request and never answers
    trickle      answers one byte a second
    quote_secret 401 whose description quotes the secret and its form encoding
    """

    def __init__(self, pki, behaviour="grant"):
        self.behaviour = behaviour
        self.requests = []  # (path, headers, form) of every request
        self.stopping = threading.Event()
        endpoint = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                length = int(self.headers.get("Content-Length", "0"))
                raw = self.rfile.read(length).decode("ascii")
                form = urllib.parse.parse_qs(raw, keep_blank_values=True, strict_parsing=True,
                                             encoding="utf-8", errors="strict")
                endpoint.requests.append((self.path, dict(self.headers), form, raw))
                endpoint.answer(self, form)

        self.server = http.server.ThreadingHTTPServer((ENDPOINT_HOST, 0), Handler)
        self.server.daemon_threads = True
        self.server.socket = server_context(pki).wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.url = f"https://{ENDPOINT_HOST}:{self.port}{TOKEN_PATH}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def grant(self, form):
        single = {key: values[0] for key, values in form.items() if len(values) == 1}
        if single.get("grant_type") != "client_credentials":
            return _error(400, "unsupported_grant_type", "AADSTS70003",
                          "The app requested an unsupported grant type.")
        if single.get("client_id") != CLIENT_ID:
            return _error(400, "unauthorized_client", "AADSTS700016",
                          f"Application with identifier '{single.get('client_id')}' was not "
                          "found in the directory 'Contoso'.")
        if single.get("client_secret") != CLIENT_SECRET:
            return _error(401, "invalid_client", "AADSTS7000215",
                          "Invalid client secret provided. Ensure the secret being sent in the "
                          "request is the client secret value, not the client secret ID.")
        if single.get("scope") != SCOPE:
            return _error(400, "invalid_scope", "AADSTS70011",
                          "The provided request must include a 'scope' input parameter.")
        return 200, json.dumps({"token_type": "Bearer", "expires_in": 3599,
                                "ext_expires_in": 3599, "access_token": ACCESS_TOKEN}).encode()

    def answer(self, handler, form):
        behaviour = self.behaviour
        if behaviour == "silent":
            self.stopping.wait(40)
            return
        if behaviour == "trickle":
            reply = self._response(200, json.dumps({"access_token": ACCESS_TOKEN}).encode())
            for byte in reply:
                if self.stopping.wait(1):
                    return
                handler.wfile.write(bytes([byte]))
                handler.wfile.flush()
            return
        if behaviour in ("huge", "huge_stream"):
            self._send_huge(handler, announced=behaviour == "huge")
            return
        status, body = {
            "grant": lambda: self.grant(form),
            "no_token": lambda: (200, b'{"token_type":"Bearer","expires_in":3599}'),
            "not_object": lambda: (200, b'["access_token", "' + ACCESS_TOKEN.encode() + b'"]'),
            "crlf_token": lambda: (200, b'{"access_token":"abc\\r\\nQUIT"}'),
            "not_string": lambda: (200, b'{"access_token":12345}'),
            "quote_secret": lambda: (401, json.dumps({
                "error": "invalid_client",
                "error_description": f"AADSTS7000215: Invalid client secret {CLIENT_SECRET} "
                                     f"({urllib.parse.quote(CLIENT_SECRET, safe='')})"}).encode()),
        }[behaviour]()
        handler.wfile.write(self._response(status, body))

    @staticmethod
    def _response(status, body):
        reason = http.HTTPStatus(status).phrase
        return (f"HTTP/1.1 {status} {reason}\r\nContent-Type: application/json; charset=utf-8\r\n"
                f"Content-Length: {len(body)}\r\nCache-Control: no-store\r\n\r\n").encode() + body

    def _send_huge(self, handler, announced):
        size = 10 * 1024 * 1024
        head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
        head += f"Content-Length: {size}\r\n" if announced else "Connection: close\r\n"
        try:
            handler.wfile.write((head + "\r\n").encode())
            handler.wfile.write(b'{"access_token":"')
            chunk = b"A" * 65536
            for _ in range(size // len(chunk)):
                if self.stopping.is_set():
                    return
                handler.wfile.write(chunk)
        except (ConnectionError, ssl.SSLError, socket.timeout, OSError):
            pass  # the client gave up, as it should
        handler.close_connection = True

    def stop(self):
        self.stopping.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(5)


def main():
    """For the demo: the test CA and the endpoint in a process of their own.

        token_endpoint.py --folder DIR

    Writes the CA file, the mail server's certificate and key (DIR/pki) and,
    once the endpoint listens, its URL to DIR/url; SIGTERM stops it.
    """
    import argparse
    import os
    import pathlib
    import signal

    from certificates import CertificateSet

    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    folder = pathlib.Path(parser.parse_args().folder)
    pki = CertificateSet(folder / "pki")
    endpoint = TokenEndpoint(pki)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    temporary = folder / "url.tmp"
    temporary.write_text(endpoint.url)
    os.replace(temporary, folder / "url")
    while not stop.wait(0.5):
        pass
    endpoint.stop()
    print(f"token endpoint: {len(endpoint.requests)} request(s)")


if __name__ == "__main__":
    main()
