#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A Flickr stand-in on loopback, answering over https in the shapes of the published OAuth 1.0a
# endpoints, REST API (format=json&nojsoncallback=1) and upload endpoint. It checks every
# request's HMAC-SHA1 signature and the program's agent text. It prints its port, then serves
# until killed. The first path segment picks how the REST endpoint behaves: /ok/...,
# /status500/..., /malformed/..., /cutoff/..., /endless/... (every list page announces another);
# /_mode?to=status500 fails the upload endpoint too, and so does /_failmethod?name=upload alone.
# Every upload is a photo of its own, with a new id.
import base64
import email.parser
import hashlib
import hmac
import secrets
import threading
import urllib.parse

import fake_http
from fake_http import AGENT, png

API_KEY = "0123456789abcdef0123456789abcdef"
API_SECRET = "fedcba9876543210"

lock = threading.Lock()
# Set through /_failmethod?name=M&photo=P (P "*": any photo; no name: none): REST methods, or
# "upload" for the upload endpoint, that fail as Flickr does when it cannot answer.
failing = set()
request_tokens = {}  # token -> (secret, callback, verifier)
access_tokens = {"stored-token": "stored-secret"}
requests_seen = [0]
# The id the next upload gets, and what each uploaded photo's bytes hash to (SHA-256).
next_photo_id = [53000000001]
uploaded = {}
# Lists come in pages of at most this many entries, whatever per_page asks for, so that a
# client must follow "pages" to the end.
PAGE = 2
sets = [{"id": "72157600000000001", "title": "Harbour", "description": "Boats at dawn",
         "photos": ["5301"]},
        {"id": "72157600000000002", "title": "Hills", "description": "", "photos": []},
        {"id": "72157600000000003", "title": "Market", "description": "Saturday stalls",
         "photos": ["5310", "5311", "5312"]}]
photos = {"5301": {"title": "Red boat", "description": "Moored by the pier",
                   "location": ("51.507351", "-0.127758"), "tags": ["boat", "harbour"]},
          "5310": {"title": "Apples", "description": "", "location": None, "tags": []},
          "5311": {"title": "Cheese", "description": "Aged", "location": ("-33.8688", "151.2093"),
                   "tags": ["food"]},
          "5312": {"title": "Flowers", "description": "", "location": None,
                   "tags": ["spring", "tulip"]}}


def enc(text):
    return urllib.parse.quote(text, safe="~-._")


def signature(method, url, params, token_secret):
    pairs = sorted((enc(k), enc(v)) for k, v in params if k != "oauth_signature")
    base = "&".join([method, enc(url), enc("&".join("%s=%s" % p for p in pairs))])
    key = enc(API_SECRET) + "&" + enc(token_secret)
    return base64.b64encode(hmac.new(key.encode(), base.encode(), hashlib.sha1).digest()).decode()


class Handler(fake_http.Handler):
    def fail(self, code, message):
        self.send(200, {"stat": "fail", "code": code, "message": message})

    def handle_any(self, verb):
        url = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if url.path == "/_count":
            return self.send(200, {"requests": requests_seen[0]})
        if url.path == "/_uploaded":
            pid = dict(urllib.parse.parse_qsl(url.query)).get("id", "")
            with lock:
                digest = uploaded.get(pid)
            return self.send(200 if digest else 404, {"sha256": digest or ""})
        if url.path == "/_failmethod":
            asked = dict(urllib.parse.parse_qsl(url.query))
            with lock:
                if "name" in asked:
                    failing.add((asked["name"], asked.get("photo", "*")))
                else:
                    failing.clear()
            return self.send(200, {"failing": len(failing)})
        if self.control(url.path, dict(urllib.parse.parse_qsl(url.query))):
            return
        with lock:
            requests_seen[0] += 1
        if self.headers.get("User-Agent") != AGENT:
            return self.send(400, "oauth_problem=wrong_agent", "text/plain")
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True)
        if url.path.startswith("/img/"):
            return self.image(url.path[5:])
        if url.path == "/services/oauth/authorize":
            return self.authorize(dict(query))
        # Signed requests: the OAuth parameters come in the Authorization header.
        header = self.headers.get("Authorization", "")
        if not header.startswith("OAuth "):
            return self.send(401, "oauth_problem=parameter_absent", "text/plain")
        oauth = []
        for part in header[6:].split(","):
            name, _, value = part.strip().partition("=")
            oauth.append((urllib.parse.unquote(name), urllib.parse.unquote(value.strip('"'))))
        fields = []
        ctype = self.headers.get("Content-Type", "")
        if ctype.startswith("application/x-www-form-urlencoded"):
            fields = urllib.parse.parse_qsl(body.decode(), keep_blank_values=True)
        elif ctype.startswith("multipart/form-data"):
            message = email.parser.BytesParser().parsebytes(
                b"Content-Type: " + ctype.encode() + b"\r\n\r\n" + body)
            for part in message.get_payload():
                name = part.get_param("name", header="content-disposition")
                data = part.get_payload(decode=True)
                fields.append((name, data if name == "photo" else data.decode()))
        oauth_map = dict(oauth)
        signed = [f for f in fields if f[0] != "photo"]
        if oauth_map.get("oauth_consumer_key") != API_KEY:
            return self.send(401, "oauth_problem=consumer_key_unknown", "text/plain")
        token = oauth_map.get("oauth_token", "")
        token_secret = ""
        if token:
            if token not in access_tokens and token not in request_tokens:
                return self.send(401, "oauth_problem=token_rejected", "text/plain")
            token_secret = access_tokens.get(token) or request_tokens[token][0]
        base_url = "https://%s:%d%s" % (self.server.server_address + (url.path,))
        expected = signature(verb, base_url, query + signed + oauth, token_secret)
        if oauth_map.get("oauth_signature") != expected:
            return self.send(401, "oauth_problem=signature_invalid", "text/plain")
        if url.path == "/services/oauth/request_token":
            new, secret = secrets.token_hex(8), secrets.token_hex(8)
            with lock:
                request_tokens[new] = (secret, oauth_map["oauth_callback"], None)
            return self.send(200, "oauth_callback_confirmed=true&oauth_token=%s&oauth_token_secret=%s"
                             % (new, secret), "text/plain")
        if url.path == "/services/oauth/access_token":
            with lock:
                _, _, verifier = request_tokens.pop(token, (None, None, None))
            if verifier is None or oauth_map.get("oauth_verifier") != verifier:
                return self.send(401, "oauth_problem=token_rejected", "text/plain")
            new, secret = secrets.token_hex(8), secrets.token_hex(8)
            with lock:
                access_tokens[new] = secret
            return self.send(200, "fullname=Test%20Person&oauth_token=" + new
                             + "&oauth_token_secret=" + secret
                             + "&user_nsid=12345678%40N00&username=testperson", "text/plain")
        if token not in access_tokens:
            return self.fail(98, "Invalid auth token")
        if oauth_map.get("oauth_callback") or oauth_map.get("oauth_verifier"):
            return self.send(400, "oauth_problem=parameter_rejected", "text/plain")
        if url.path == "/services/upload/":
            # The upload endpoint fails with the REST API when that is told to.
            if fake_http.override[0] == "status500":
                return self.send(500, "Internal Server Error", "text/plain")
            return self.upload(dict(fields))
        parts = url.path.split("/")
        if len(parts) != 4 or parts[2:] != ["services", "rest"]:
            return self.send(404, "Not found", "text/plain")
        mode = fake_http.api_mode(parts[1])
        if mode == "silent":
            return
        if mode == "status500":
            return self.send(500, "Internal Server Error", "text/plain")
        if mode == "malformed":
            return self.send(200, '{"stat": "ok", "photosets": {')
        if mode == "cutoff":
            return self.send(200, '{"stat": "ok"', length=3000)
        params = dict(query + fields)
        if params.get("format") != "json" or params.get("nojsoncallback") != "1":
            return self.fail(111, "Format not found")
        self.endless = mode == "endless"
        return self.rest(params)

    def authorize(self, query):
        with lock:
            entry = request_tokens.get(query.get("oauth_token"))
            if entry is None or query.get("perms") != "write":
                return self.send(400, "Bad request", "text/plain")
            verifier = secrets.token_hex(8)
            request_tokens[query["oauth_token"]] = (entry[0], entry[1], verifier)
        target = entry[1] + "?" + urllib.parse.urlencode(
            {"oauth_token": query["oauth_token"], "oauth_verifier": verifier})
        self.redirect(target)

    def image(self, kind):
        if kind == "photo":
            return self.send(200, png(8, 8, (20, 120, 60)), "image/png")
        return self.send(200, "<html>not a picture</html>", "text/html")

    def page_of(self, p, entries):
        per_page = min(int(p.get("per_page") or 500), PAGE)
        page = max(int(p.get("page") or 1), 1)
        pages = max((len(entries) + per_page - 1) // per_page, 1)
        if self.endless:
            # One more page is always announced; each holds the list's first entries again.
            return entries[:per_page], {"page": page, "pages": page + 1, "perpage": per_page,
                                        "total": (page + 1) * per_page}
        return entries[(page - 1) * per_page:page * per_page], {
            "page": page, "pages": pages, "perpage": per_page, "total": len(entries)}

    def rest(self, p):
        method = p.get("method")
        photo = photos.get(p.get("photo_id", ""))
        with lock:
            fails = (method, p.get("photo_id", "")) in failing or (method, "*") in failing
        if fails:
            return self.fail(105, "Service currently unavailable")
        if method == "flickr.test.login":
            return self.send(200, {"user": {"id": "12345678@N00",
                                            "username": {"_content": "testperson"}}, "stat": "ok"})
        if method == "flickr.photosets.getList":
            shown, paging = self.page_of(p, sets)
            return self.send(200, {"photosets": dict(paging, photoset=[
                {"id": s["id"], "photos": len(s["photos"]), "title": {"_content": s["title"]},
                 "description": {"_content": s["description"]}} for s in shown]), "stat": "ok"})
        if method == "flickr.photosets.getPhotos":
            found = next((s for s in sets if s["id"] == p.get("photoset_id")), None)
            if found is None:
                return self.fail(1, "Photoset not found")
            shown, paging = self.page_of(p, found["photos"])
            # Flickr gives these counts as text here.
            paging = {k: str(v) for k, v in paging.items()}
            return self.send(200, {"photoset": dict(paging, id=found["id"], photo=[
                {"id": pid, "title": photos[pid]["title"], "isprimary": "0",
                 "description": {"_content": photos[pid]["description"]}}
                for pid in shown]), "stat": "ok"})
        if photo is None and method.startswith(("flickr.photos.", "flickr.tags.")):
            return self.fail(1, "Photo not found")
        if method == "flickr.photos.geo.getLocation":
            if photo["location"] is None:
                return self.fail(2, "Photo has no location information.")
            return self.send(200, {"photo": {"id": p["photo_id"], "location": {
                "latitude": photo["location"][0], "longitude": photo["location"][1],
                "accuracy": "16"}}, "stat": "ok"})
        if method == "flickr.photos.getInfo":
            return self.send(200, {"photo": {"id": p["photo_id"],
                                             "title": {"_content": photo["title"]},
                                             "description": {"_content": photo["description"]}},
                                   "stat": "ok"})
        if method == "flickr.tags.getListPhoto":
            return self.send(200, {"photo": {"id": p["photo_id"], "tags": {"tag": [
                {"id": "t%d" % i, "author": "12345678@N00", "raw": t, "_content": t}
                for i, t in enumerate(photo["tags"])]}}, "stat": "ok"})
        if method == "flickr.photos.getSizes":
            host = self.picture_base()
            return self.send(200, {"sizes": {"canblog": 0, "size": [
                {"label": "Square", "width": 75, "height": 75, "source": host + "/img/square"},
                {"label": "Original", "width": "8", "height": "8",
                 "source": host + "/img/photo"}]}, "stat": "ok"})
        if method == "flickr.photosets.addPhoto":
            found = next((s for s in sets if s["id"] == p.get("photoset_id")), None)
            if found is None:
                return self.fail(1, "Photoset not found")
            # As Flickr does: only a photo it has, and only once a set.
            refused = None
            with lock:
                if p.get("photo_id") not in photos:
                    refused = (2, "Photo not found")
                elif p["photo_id"] in found["photos"]:
                    refused = (3, "Photo already in set")
                else:
                    found["photos"].append(p["photo_id"])
            if refused:
                return self.fail(*refused)
            return self.send(200, {"stat": "ok"})
        return self.fail(112, "Method \"%s\" not found" % method)

    def upload_failed(self, code, message):
        self.send(200, '<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="fail">'
                  '<err code="%d" msg="%s" /></rsp>' % (code, message), "text/xml")

    def upload(self, fields):
        with lock:
            fails = ("upload", "*") in failing
        if fails:
            return self.upload_failed(105, "Service currently unavailable")
        data = fields.get("photo")
        if not data:
            return self.upload_failed(2, "No photo specified")
        with lock:
            pid = str(next_photo_id[0])
            next_photo_id[0] += 1
            uploaded[pid] = hashlib.sha256(data).hexdigest()
            photos[pid] = {"title": fields.get("title", ""),
                           "description": fields.get("description", ""),
                           "location": None, "tags": []}
        self.send(200, '<?xml version="1.0" encoding="utf-8" ?>\n<rsp stat="ok">\n'
                  '<photoid>%s</photoid>\n</rsp>' % pid, "text/xml")


fake_http.serve(Handler)
