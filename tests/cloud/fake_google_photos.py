#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# A Google Photos stand-in on loopback, answering over https in the shapes of the published
# Library API and OAuth 2.0 endpoints. It prints its port, then serves until killed. The first
# path segment of an API address picks how it behaves: /ok/v1/..., /status500/v1/...,
# /malformed/v1/..., /cutoff/v1/... Every request must carry the program's agent text. Album
# lists and an album's photos come in pages. As the service does since 2025, it lists only the
# albums the program made: a new account lists none, whatever albums its owner has. An album
# list that does not say excludeNonAppCreatedData=true is refused, however small.
# /_failmethod?name=R fails resource R of the API (such as /uploads) alone; no name: none.
import base64
import hashlib
import json
import secrets
import threading
import urllib.parse

import fake_http
from fake_http import AGENT, png

CLIENT_ID = "test-client.apps.example"
CLIENT_SECRET = "test+secret/1="
SCOPES = {
    "https://www.googleapis.com/auth/photoslibrary.appendonly",
    "https://www.googleapis.com/auth/photoslibrary.readonly.appcreateddata",
    "https://www.googleapis.com/auth/photoslibrary.edit.appcreateddata",
}

lock = threading.Lock()
codes = {}  # code -> (challenge, redirect_uri)
access_tokens = {"stored-access"}
refresh_tokens = {"good-refresh"}
uploads = {}  # upload token -> bytes
# API resources that fail as the service does when it fails itself.
failing = set()
# The owner's own album, made in Google Photos: the program may neither list nor fill it.
OWNERS_ALBUM = {"id": "album-family", "title": "Family", "app": False, "items": [
    {"id": "item-portrait", "filename": "Portrait.jpg", "description": "Everyone"}]}


def albums_made_earlier():
    """The albums of a returning account, made by the program before."""
    return [{"id": "album-holiday", "title": "Holiday", "app": True, "items": [
        {"id": "item-seaside", "filename": "Seaside.jpg", "description": "The bay at noon"},
        {"id": "item-page", "filename": "Page.jpg", "description": "Not a picture",
         "kind": "notpicture"},
        {"id": "item-giant", "filename": "Giant.png", "description": "Too many pixels",
         "kind": "huge"}]},
        {"id": "album-garden", "title": "Garden", "app": True, "items": []}]


# Set through /_account?to=new|returning; a new account at start.
albums = [OWNERS_ALBUM]
requests_seen = [0]
# Token grants by type, and album list and album photo pages served; read through /_count.
grants = {}
album_pages = [0]
item_pages = [0]
# Set through /_pagelimit?to=N: at most N albums or photos a page, fewer than asked for as the
# published API may send (0: only the asked page size and the API's cap count).
page_limit = [0]
page_tokens = {}  # next page token -> offset into the list it continues


class Handler(fake_http.Handler):
    def api_error(self, status, message, kind):
        self.send(status, {"error": {"code": status, "message": message, "status": kind}})

    def item_json(self, item):
        return {"id": item["id"], "description": item["description"],
                "productUrl": "https://photos.example/" + item["id"],
                "baseUrl": "%s/img/%s" % (self.picture_base(), item.get("kind", "photo")),
                "mimeType": "image/jpeg", "filename": item["filename"],
                "mediaMetadata": {"creationTime": "2026-12-13T10:00:00Z", "width": "8",
                                  "height": "8"}}

    def album_json(self, album):
        return {"id": album["id"], "title": album["title"],
                "productUrl": "https://photos.example/" + album["id"], "isWriteable": True,
                "mediaItemsCount": str(len(album["items"])),
                "coverPhotoBaseUrl": self.picture_base() + "/img/cover",
                "coverPhotoMediaItemId": album["items"][0]["id"] if album["items"] else ""}

    def handle_any(self, verb):
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query))
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        if url.path == "/_count":
            with lock:
                counts = {"requests": requests_seen[0], "grants": dict(grants),
                          "albumPages": album_pages[0],
                          "albums": len([a for a in albums if a["app"]]),
                          "itemPages": item_pages[0],
                          "albumItems": {a["id"]: len(a["items"]) for a in albums}}
            return self.send(200, counts)
        if url.path == "/_failmethod":
            with lock:
                if "name" in query:
                    failing.add(query["name"])
                else:
                    failing.clear()
            return self.send(200, {"failing": len(failing)})
        if url.path == "/_pagelimit":
            page_limit[0] = int(query.get("to", "0"))
            return self.send(200, {"pageLimit": page_limit[0]})
        if url.path == "/_account":
            with lock:
                albums[:] = [OWNERS_ALBUM] + (albums_made_earlier()
                                              if query.get("to") == "returning" else [])
                page_tokens.clear()
            return self.send(200, {"albums": len(albums)})
        if self.control(url.path, query):
            return
        with lock:
            requests_seen[0] += 1
        if self.headers.get("User-Agent") != AGENT:
            return self.send(400, {"error": "invalid_request", "error_description": "wrong agent"})
        if url.path == "/auth" and verb == "GET":
            return self.authorize(query)
        if url.path == "/token" and verb == "POST":
            return self.token(dict(urllib.parse.parse_qsl(body.decode())))
        if url.path.startswith("/img/"):
            return self.image(url.path[5:])
        parts = url.path.split("/", 3)
        if len(parts) < 4 or parts[2] != "v1":
            return self.api_error(404, "Not found", "NOT_FOUND")
        mode, resource = fake_http.api_mode(parts[1]), "/" + parts[3]
        if mode == "silent":
            return
        if mode == "status500":
            return self.api_error(500, "Internal error encountered.", "INTERNAL")
        if mode == "malformed":
            return self.send(200, b'{"albums": [{"id": "a", "title": ')
        if mode == "cutoff":
            return self.send(200, b'{"albums": [', length=4000)
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer ") or auth[7:] not in access_tokens:
            return self.api_error(401, "Request had invalid authentication credentials.",
                                  "UNAUTHENTICATED")
        with lock:
            fails = resource in failing
        if fails:
            return self.api_error(500, "Internal error encountered.", "INTERNAL")
        # "endless": every list page announces another one.
        return self.api(verb, resource, query, body, mode == "endless")

    def authorize(self, query):
        if (query.get("client_id") != CLIENT_ID or query.get("response_type") != "code"
                or set(query.get("scope", "").split(" ")) != SCOPES
                or query.get("code_challenge_method") != "S256"
                or not query.get("code_challenge") or not query.get("state")):
            return self.send(400, {"error": "invalid_request"})
        code = secrets.token_urlsafe(12)
        with lock:
            codes[code] = (query["code_challenge"], query["redirect_uri"])
        target = query["redirect_uri"] + "?" + urllib.parse.urlencode(
            {"state": query["state"], "code": code, "scope": query["scope"]})
        self.redirect(target)

    def token(self, form):
        if form.get("client_id") != CLIENT_ID or form.get("client_secret") != CLIENT_SECRET:
            return self.send(401, {"error": "invalid_client",
                                   "error_description": "The OAuth client was not found."})
        grant = form.get("grant_type")
        with lock:
            grants[grant] = grants.get(grant, 0) + 1
        if grant == "authorization_code":
            with lock:
                challenge, redirect_uri = codes.pop(form.get("code"), (None, None))
            verifier = form.get("code_verifier", "").encode()
            computed = base64.urlsafe_b64encode(hashlib.sha256(verifier).digest()).rstrip(b"=")
            if (challenge is None or computed.decode() != challenge
                    or form.get("redirect_uri") != redirect_uri):
                return self.send(400, {"error": "invalid_grant",
                                       "error_description": "Bad code or verifier."})
            access, refresh = secrets.token_urlsafe(16), secrets.token_urlsafe(16)
            with lock:
                access_tokens.add(access)
                refresh_tokens.add(refresh)
            return self.send(200, {"access_token": access, "expires_in": 3599,
                                   "refresh_token": refresh, "scope": " ".join(sorted(SCOPES)),
                                   "token_type": "Bearer"})
        if grant == "refresh_token":
            if form.get("refresh_token") not in refresh_tokens:
                return self.send(400, {"error": "invalid_grant",
                                       "error_description": "Token has been expired or revoked."})
            access = secrets.token_urlsafe(16)
            with lock:
                access_tokens.add(access)
            return self.send(200, {"access_token": access, "expires_in": 3599,
                                   "scope": " ".join(sorted(SCOPES)), "token_type": "Bearer"})
        return self.send(400, {"error": "unsupported_grant_type"})

    def image(self, kind):
        kind = kind.split("=", 1)[0]
        if kind in ("photo", "cover"):
            return self.send(200, png(8, 8, (200, 40, 10)), "image/png")
        if kind == "notpicture":
            return self.send(200, b"<html><body>Not here</body></html>", "text/html")
        if kind == "huge":
            return self.send(200, png(1, 1, (0, 0, 0), declared=(40000, 40000)), "image/png")
        if kind == "oversize":
            return self.send(200, b"\x89PNG" + b"\x00" * 200000, "image/png")
        return self.api_error(404, "Not found", "NOT_FOUND")

    def list_page(self, asked, entries, name, size, cap, pages, endless):
        """One page of entries as the published API pages a list: asked carries pageSize and
        pageToken; size is the page size when none is asked, cap the largest; pages counts.
        endless: the next page is always announced, and starts the list again."""
        size = min(int(asked.get("pageSize", size)), cap)
        if page_limit[0]:
            size = min(size, page_limit[0])
        with lock:
            start = 0
            if "pageToken" in asked:
                start = page_tokens.pop(asked["pageToken"], None)
                if start is None:
                    return self.api_error(400, "Invalid page token.", "INVALID_ARGUMENT")
            answer = {name: entries[start:start + size]}
            if start + size < len(entries) or endless:
                token = secrets.token_urlsafe(12)
                page_tokens[token] = start + size if start + size < len(entries) else 0
                answer["nextPageToken"] = token
            pages[0] += 1
        return self.send(200, answer)

    def find_album(self, album_id):
        return next((a for a in albums if a["id"] == album_id), None)

    def api(self, verb, resource, query, body, endless):
        request = json.loads(body) if body and resource != "/uploads" else {}
        if resource == "/albums" and verb == "GET":
            if query.get("excludeNonAppCreatedData") != "true":
                return self.api_error(403, "Insufficient scopes.", "PERMISSION_DENIED")
            return self.list_page(query, [self.album_json(a) for a in albums if a["app"]],
                                  "albums", 20, 50, album_pages, endless)
        if resource == "/albums" and verb == "POST":
            with lock:
                album = {"id": "album-" + secrets.token_hex(6),
                         "title": request["album"]["title"], "app": True, "items": []}
                albums.append(album)
            return self.send(200, self.album_json(album))
        if resource == "/mediaItems:search" and verb == "POST":
            album = self.find_album(request.get("albumId"))
            if album is None:
                return self.api_error(400, "Invalid album ID.", "INVALID_ARGUMENT")
            if not album["app"]:
                return self.api_error(403, "The caller does not have permission",
                                      "PERMISSION_DENIED")
            return self.list_page(request, [self.item_json(i) for i in album["items"]],
                                  "mediaItems", 25, 100, item_pages, endless)
        if resource == "/uploads" and verb == "POST":
            if (self.headers.get("X-Goog-Upload-Protocol") != "raw"
                    or not self.headers.get("X-Goog-Upload-Content-Type", "").startswith("image/")):
                return self.api_error(400, "Bad upload headers.", "INVALID_ARGUMENT")
            token = "upload-" + secrets.token_hex(8)
            with lock:
                uploads[token] = body
            return self.send(200, token.encode(), "text/plain")
        if resource == "/mediaItems:batchCreate" and verb == "POST":
            album = self.find_album(request.get("albumId"))
            if album is None:
                return self.api_error(400, "Invalid album ID.", "INVALID_ARGUMENT")
            if not album["app"]:
                return self.api_error(403, "The caller does not have permission",
                                      "PERMISSION_DENIED")
            results = []
            for new in request["newMediaItems"]:
                simple = new["simpleMediaItem"]
                data = uploads.pop(simple["uploadToken"], None)
                if data is None:
                    results.append({"uploadToken": simple["uploadToken"],
                                    "status": {"code": 3, "message": "Invalid upload token."}})
                    continue
                item = {"id": "item-" + hashlib.sha256(data).hexdigest()[:16],
                        "filename": simple["fileName"], "description": new.get("description", "")}
                with lock:
                    album["items"].append(item)
                results.append({"uploadToken": simple["uploadToken"],
                                "status": {"message": "Success"}, "mediaItem": self.item_json(item)})
            return self.send(200, {"newMediaItemResults": results})
        return self.api_error(404, "Not found", "NOT_FOUND")


fake_http.serve(Handler)
