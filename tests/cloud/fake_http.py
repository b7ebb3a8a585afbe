# SPDX-License-Identifier: GPL-3.0-or-later
# What the cloud stand-ins share: the program's agent text, small PNG pictures, the handler's
# answers and behaviour switch, and serving on loopback with the port printed first.
import json
import struct
import threading
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

AGENT = "Mozilla/5.001 (windows; U; NT4.0; en-US; rv:1.0) Gecko/25250101"

# Set through /_mode?to=...: how the /ok/ API behaves from then on (empty: as it should).
override = [""]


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

    def log_message(self, *args):
        pass

    def send(self, status, body, content_type="application/json", length=None):
        if isinstance(body, (dict, list)):
            body = json.dumps(body).encode()
        elif isinstance(body, str):
            body = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def set_mode(self, query):
        override[0] = query.get("to", "")
        self.send(200, {"mode": override[0]})

    def do_GET(self):
        self.handle_any("GET")

    def do_POST(self):
        self.handle_any("POST")


def serve(handler):
    """Serves on a free loopback port, which it prints first, until killed."""
    server = ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()
