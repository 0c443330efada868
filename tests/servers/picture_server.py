#!/usr/bin/env python3
"""A loopback HTTP(S) server for the downloader's tests, one handler per case.

    picture_server.py --root DIR [--tls CERTDIR]

Listens on 127.0.0.1 on a free port and prints that port on the first line of
its output. With --tls it makes a certificate for 127.0.0.1 and localhost
(CERTDIR/cert.pem, which the tests trust) and speaks https only.

Handlers, by the first part of the path; NAME is a file in DIR, ?type= the
content type sent (none when absent), ?status= the status code:
  /picture/NAME   the file
  /cut/NAME       the full length announced, ?keep= bytes sent, then closed
  /slow/NAME      the full length announced, then one byte every 0.1 s
  /endless        ?type= and zero bytes without end
  /silent         reads the request and never answers
  /redirect       302 to ?to=
  /echo           the request line and headers as the body (image/x-echo),
                  also for a request made through a proxy
"""

import argparse
import os
import select
import ssl
import subprocess
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit


class Handler(BaseHTTPRequestHandler):
    root = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        parts = urlsplit(self.path)
        query = {k: v[-1] for k, v in parse_qs(parts.query).items()}
        segments = parts.path.split("/")
        case, name = segments[1], "/".join(segments[2:])
        handler = getattr(self, "case_" + case, None)
        if handler is None:
            self.head(404, "text/html", 0)
            return
        try:
            handler(name, query)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_POST = do_GET

    def head(self, status, content_type, length=None, extra=()):
        self.send_response(status)
        if content_type is not None:
            self.send_header("Content-Type", content_type)
        if length is not None:
            self.send_header("Content-Length", str(length))
        for key, value in extra:
            self.send_header(key, value)
        self.end_headers()

    def body_of(self, name):
        with open(os.path.join(self.root, os.path.basename(name)), "rb") as f:
            return f.read()

    def case_picture(self, name, q):
        data = self.body_of(name)
        self.head(int(q.get("status", 200)), q.get("type"), len(data))
        self.wfile.write(data)

    def case_cut(self, name, q):
        data = self.body_of(name)
        self.head(200, q.get("type"), len(data))
        self.wfile.write(data[: int(q["keep"])])
        self.wfile.flush()
        self.close_connection = True

    def case_slow(self, name, q):
        data = self.body_of(name)
        self.head(200, q.get("type"), len(data))
        for i in range(len(data)):
            self.wfile.write(data[i : i + 1])
            self.wfile.flush()
            time.sleep(0.1)

    def case_endless(self, name, q):
        self.head(200, q.get("type"))
        chunk = bytes(65536)
        while True:
            self.wfile.write(chunk)

    def case_silent(self, name, q):
        # Until the client gives up: its end of the connection closes.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            readable, _, _ = select.select([self.connection], [], [], 0.5)
            if readable and not self.connection.recv(1):
                return

    def case_redirect(self, name, q):
        self.head(302, "text/html", 0, [("Location", q["to"])])

    def case_echo(self, name, q):
        length = int(self.headers.get("Content-Length", 0))
        posted = self.rfile.read(length) if length else b""
        head = self.requestline + "\r\n"
        head += "".join(f"{key}: {value}\r\n" for key, value in self.headers.items()) + "\r\n"
        data = head.encode("latin-1") + posted
        self.head(200, "image/x-echo", len(data))
        self.wfile.write(data)


def make_certificate(folder):
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--tls")
    args = parser.parse_args()
    Handler.root = args.root
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*make_certificate(args.tls))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
