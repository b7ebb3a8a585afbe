# SPDX-License-Identifier: GPL-3.0-or-later
# What the cloud stand-ins share: the program's agent text, small PNG pictures, the handler's
# answers and behaviour switches, and serving https on loopback with the port printed first.
import json
import os
import socket
import ssl
import struct
import sys
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

AGENT = "Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101"

# Set through /_mode?to=...: how the /ok/ API behaves from then on (empty: as it should).
override = [""]
# Set through /_imagescheme?to=...: the scheme of the picture addresses the API hands out.
image_scheme = ["https"]


def png(width, height, rgb, declared=None):
    """A PNG of one colour; declared puts another size in its header."""
    w, h = declared or (width, height)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff))
    rows = b"".join(b"\x00" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def api_mode(asked):
    """How an API request of path mode asked behaves: the override when asked is "ok". A
    "silent" one never answers: the client's time-out must end the wait."""
    mode = override[0] if asked == "ok" and override[0] else asked
    if mode == "silent":
        threading.Event().wait(600)
    return mode


class Handler(BaseHTTPRequestHandler):
    """Answers GET and POST through handle_any(verb)."""

    # Connections kept open between requests, as the services do: a long paged list costs one
    # handshake, not one a page. An answer leaves in one piece, flushed after each request.
    protocol_version = "HTTP/1.1"
    wbufsize = 1 << 16

    def setup(self):
        # The TLS handshake in the request's own thread: a client that never finishes it holds
        # up nobody else.
        self.request.do_handshake()
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def log_message(self, *args):
        pass

    def picture_base(self):
        """Where the pictures the API names are fetched from."""
        return "%s://%s:%d" % ((image_scheme[0],) + self.server.server_address)

    def send(self, status, body, content_type="application/json", length=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        if length is not None:
            # A body shorter than announced ends with the connection.
            self.close_connection = True
            self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def control(self, path, query):
        """Answers the switches every stand-in has; False for any other path."""
        if path == "/_mode":
            override[0] = query.get("to", "")
            self.send(200, {"mode": override[0]})
        elif path == "/_imagescheme":
            image_scheme[0] = query.get("to", "https")
            self.send(200, {"imageScheme": image_scheme[0]})
        else:
            return False
        return True

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


class Server(ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        # A client that drops the connection, or its handshake, is no fault of the stand-in's.
        if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
            super().handle_error(request, client_address)


def serve(handler):
    """Serves https on a free loopback port, which it prints first, until killed. The first
    argument is the folder with server.pem and server.key (see make-test-ca)."""
    server = Server(("127.0.0.1", 0), handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(sys.argv[1], "server.pem"),
                            os.path.join(sys.argv[1], "server.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    server.serve_forever()
