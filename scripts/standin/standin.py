#!/usr/bin/env python3
"""A stand-in App Store Connect for walking the real program by hand.

Serves HTTPS on 127.0.0.1:443 for api.appstoreconnect.apple.com (and the public
lookup on itunes.apple.com) with a certificate from a throwaway CA, logs every
request with its status to DIR/requests.jsonl (the shape asc-conformance.py
reads), and takes changes while running on an HTTP control socket, DIR/control.sock
(a Unix socket, so a shell outside the network namespace reaches it):

  curl --unix-socket DIR/control.sock http://x/state
  POST /rules      {"match": REGEX, "method": "GET", "action": A, ...}  (appended; returns its id)
                   actions: "500", "502after" (the write is made, then 502), "403" (+ "code", "detail"),
                   "429" (+ "retry_after" seconds), "malformed", "hold" (until POST /release),
                   "delay" (+ "seconds"), "drop" (the connection closes unanswered); "times": N limits a rule
  DELETE /rules    all rules; DELETE /rules/ID one rule
  POST /release    answers every held request
  POST /reviews    {"app": 1, "count": 3}            new reviews, created now (+ "title")
  POST /version    {"app": 1, "state": "IN_REVIEW"} the newest version's state ({"new": "3.1"} adds one)
  POST /downloads  {"units": 22796}                 the newest report day's downloads, spread over the apps
  POST /remaining  {"n": 900}                       this hour's remaining count (it goes on falling)
  POST /appname    {"app": 1, "name": "..."}
  POST /offline    {"on": true}                     closes (or reopens) the HTTPS port
Usage: standin.py certs DIR            (makes DIR/ca.pem, DIR/server.pem, DIR/server.key)
       standin.py serve DIR [--apps N] [--hour-limit N] [--port 443]
Standard library only.
"""
import base64
import datetime as dt
import gzip
import http.server
import json
import os
import re
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
from urllib.parse import urlsplit, parse_qsl

HOSTS = ["api.appstoreconnect.apple.com", "itunes.apple.com"]
NAMES = ["Tarn Notes", "Pebble Timer", "Lumen Ledger", "Fjord Radio", "Quill Habit", "Harbor Budget"]
LOCK = threading.RLock()


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)
    run = lambda *a: subprocess.run(a, check=True, cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=Stand-in test CA",
        "-keyout", "ca.key", "-out", "ca.pem", "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(os.path.join(folder, "san.ext"), "w") as f:
        f.write("subjectAltName=" + ",".join("DNS:" + h for h in HOSTS) + "\nextendedKeyUsage=serverAuth\n")
    run("openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + HOSTS[0], "-keyout", "server.key", "-out", "server.csr")
    run("openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
        "-days", "2", "-extfile", "san.ext", "-out", "server.pem")


def iso(t):
    return t.astimezone(dt.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.000+00:00")


def la_today():
    try:
        from zoneinfo import ZoneInfo
        return dt.datetime.now(ZoneInfo("America/Los_Angeles")).date()
    except Exception:
        return (dt.datetime.now(dt.timezone.utc) - dt.timedelta(hours=8)).date()


class State:
    def __init__(self, apps, hour_limit):
        now = dt.datetime.now(dt.timezone.utc)
        self.hour_limit = hour_limit
        self.hour = None
        self.used = 0
        self.remaining_override = None
        self.rules = []
        self.next_rule = 1
        self.held = []
        self.seq = 0
        self.apps = []
        self.newest_units = None
        for i in range(apps):
            n = i + 1
            name = NAMES[i] if i < len(NAMES) else "App %03d" % n
            app = {"id": str(1500000000 + n), "name": name, "bundleId": "com.example.app%d" % n, "sku": "SKU%d" % n,
                   "versions": [], "reviews": []}
            app["versions"].append({"id": "v%d-1" % n, "versionString": "1.0", "state": "READY_FOR_SALE",
                                    "platform": "IOS", "createdDate": iso(now - dt.timedelta(days=62))})
            if n % 3 == 0:
                app["versions"].append({"id": "v%d-2" % n, "versionString": "1.1", "state": "PREPARE_FOR_SUBMISSION",
                                        "platform": "IOS", "createdDate": iso(now - dt.timedelta(days=3))})
            for k in range(3 if n <= 6 else 1):
                self.add_review(app, now - dt.timedelta(days=5 + 4 * k, hours=n), replied=(k == 2))
            self.apps.append(app)

    def add_review(self, app, when, replied=False, title=None):
        self.seq += 1
        rid = "rev%d" % self.seq
        rating = [5, 2, 4, 1, 3][self.seq % 5]
        review = {"id": rid, "rating": rating, "title": title or "Review %d of %s" % (self.seq, app["name"][:40]),
                  "body": "Stand-in review body %d. It works well, mostly." % self.seq,
                  "nick": "reader%d" % self.seq, "created": iso(when), "territory": "USA", "response": None}
        if replied:
            review["response"] = {"id": "resp-" + rid, "body": "Thank you!", "modified": iso(when + dt.timedelta(days=1)),
                                  "state": "PUBLISHED"}
        app["reviews"].insert(0, review)
        app["reviews"].sort(key=lambda r: r["created"], reverse=True)
        return review

    def app(self, key):
        for i, a in enumerate(self.apps):
            if str(key) in (a["id"], str(i + 1)):
                return a
        return None

    def review(self, rid):
        for a in self.apps:
            for r in a["reviews"]:
                if r["id"] == rid:
                    return a, r
        return None, None

    def spend(self):
        hour = int(time.time() // 3600)
        if hour != self.hour:
            self.hour, self.used, self.remaining_override = hour, 0, None
        self.used += 1
        if self.remaining_override is not None:
            self.remaining_override = max(0, self.remaining_override - 1)
            return self.remaining_override
        return max(0, self.hour_limit - self.used)


def error_doc(status, code, title, detail):
    return {"errors": [{"id": "standin-%d" % time.time_ns(), "status": str(status), "code": code, "title": title,
                        "detail": detail}]}


def page(items, query, base, total=None):
    limit = int(query.get("limit", "50") or 50)
    start = int(query.get("cursor", "0") or 0)
    chunk = items[start:start + limit]
    doc = {"data": chunk, "links": {"self": base}, "meta": {"paging": {"total": len(items) if total is None else total,
                                                                       "limit": limit}}}
    if start + limit < len(items):
        q = dict(query)
        q["cursor"] = str(start + limit)
        doc["links"]["next"] = "https://" + HOSTS[0] + urlsplit(base).path + "?" + "&".join(
            "%s=%s" % (k, v) for k, v in q.items())
    return doc


def review_resource(r):
    res = {"type": "customerReviews", "id": r["id"],
           "attributes": {"rating": r["rating"], "title": r["title"], "body": r["body"], "reviewerNickname": r["nick"],
                          "createdDate": r["created"], "territory": r["territory"]},
           "relationships": {"response": {"data": None}}}
    if r["response"]:
        res["relationships"]["response"]["data"] = {"type": "customerReviewResponses", "id": r["response"]["id"]}
    return res


def response_resource(resp):
    return {"type": "customerReviewResponses", "id": resp["id"],
            "attributes": {"responseBody": resp["body"], "lastModifiedDate": resp["modified"], "state": resp["state"]}}


SALES_HEADER = ["Provider", "Provider Country", "SKU", "Developer", "Title", "Version", "Product Type Identifier", "Units",
                "Developer Proceeds", "Begin Date", "End Date", "Customer Currency", "Country Code",
                "Currency of Proceeds", "Apple Identifier", "Customer Price", "Promo Code", "Parent Identifier",
                "Subscription", "Period", "Category", "CMB", "Device", "Supported Platforms", "Proceeds Reason",
                "Preserved Pricing", "Client", "Order Type"]
SUB_HEADER = ["App Name", "App Apple ID", "Subscription Name", "Subscription Apple ID", "Subscription Group ID",
              "Standard Subscription Duration", "Subscription Offer Name", "Promotional Offer ID", "Customer Price",
              "Customer Currency", "Developer Proceeds", "Proceeds Currency", "Preserved Pricing", "Proceeds Reason",
              "Client", "Device", "State", "Country", "Active Standard Price Subscriptions",
              "Active Free Trial Introductory Offer Subscriptions",
              "Active Pay Up Front Introductory Offer Subscriptions",
              "Active Pay As You Go Introductory Offer Subscriptions", "Free Trial Promotional Offer Subscriptions",
              "Pay Up Front Promotional Offer Subscriptions", "Pay As You Go Promotional Offer Subscriptions",
              "Marketing Opt-Ins", "Billing Retry", "Grace Period", "Subscribers"]


def sales_report(state, day):
    newest = la_today() - dt.timedelta(days=1)
    d = dt.date.fromisoformat(day)
    age = (newest - d).days
    apps = state.apps[:6]
    if age == 0 and state.newest_units is not None:
        total = state.newest_units
    else:
        total = 10800 + ((d.toordinal() * 7919) % 1200) - 600
    rows = ["\t".join(SALES_HEADER)]
    share = [total // len(apps)] * len(apps)
    share[0] += total - sum(share)
    us = d.strftime("%m/%d/%Y")
    for a, units in zip(apps, share):
        rows.append("\t".join(["APPLE", "US", a["sku"], "Stand-in Dev", a["name"], "1.0", "1F", str(units), "0", us, us,
                               "USD", "US", "USD", a["id"], "0", "", "", "", "", "Productivity", "", "iPhone", "iOS", "",
                               "", "", ""]))
        rows.append("\t".join(["APPLE", "US", a["sku"] + ".pro", "Stand-in Dev", a["name"] + " Pro", "", "IA1",
                               str(max(1, units // 50)), "2.09", us, us, "USD", "US", "USD", a["id"] + "1", "2.99", "",
                               a["sku"], "", "", "Productivity", "", "iPhone", "iOS", "", "", "", ""]))
    return gzip.compress(("\n".join(rows) + "\n").encode())


def subscription_report(state, day):
    rows = ["\t".join(SUB_HEADER)]
    for a in state.apps[:2]:
        cells = {h: "" for h in SUB_HEADER}
        cells.update({"App Name": a["name"], "App Apple ID": a["id"], "Subscription Name": a["name"] + " Monthly",
                      "Subscription Apple ID": a["id"] + "9", "Subscription Group ID": "2100" + a["id"][-2:],
                      "Standard Subscription Duration": "1 Month", "Customer Price": "4.99", "Customer Currency": "USD",
                      "Developer Proceeds": "3.49", "Proceeds Currency": "USD", "Device": "iPhone", "State": "CA",
                      "Country": "US", "Active Standard Price Subscriptions": "412",
                      "Active Free Trial Introductory Offer Subscriptions": "37",
                      "Active Pay Up Front Introductory Offer Subscriptions": "0",
                      "Active Pay As You Go Introductory Offer Subscriptions": "0", "Billing Retry": "6",
                      "Grace Period": "2", "Subscribers": "455"})
        rows.append("\t".join(cells[h] for h in SUB_HEADER))
    return gzip.compress(("\n".join(rows) + "\n").encode())


class Api(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "StandIn/1"

    def log_message(self, *args):
        pass

    def do_GET(self): self.handle_api()
    def do_POST(self): self.handle_api()
    def do_PATCH(self): self.handle_api()
    def do_DELETE(self): self.handle_api()

    def handle_api(self):
        started = time.time()
        srv = self.server
        if getattr(srv.state, "offline", False):
            # A connection kept alive from before /offline is cut as the closed port refuses new ones.
            self.close_connection = True
            return
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            body = json.loads(raw) if raw else None
        except ValueError:
            body = {"unparsed": raw[:200].decode("utf-8", "replace")}
        host = (self.headers.get("Host") or HOSTS[0]).split(":")[0]
        split = urlsplit(self.path)
        auth = self.headers.get("Authorization", "")
        entry = {"t": round(started, 3), "method": self.command, "url": self.path, "host": host, "body": body,
                 "jwt": jwt_ok(auth) if host == HOSTS[0] else None}
        status, payload, kind, headers = 0, b"", "application/json", {}
        rule = srv.standin_rule(self.command, split.path + ("?" + split.query if split.query else ""))
        action = rule["action"] if rule else None
        try:
            if action == "delay":
                time.sleep(float(rule.get("seconds", 5)))
            if action == "hold":
                ev = threading.Event()
                with LOCK:
                    srv.state.held.append(ev)
                ev.wait()
            if action == "drop":
                entry["status"] = "dropped"
                srv.standin_log(entry)
                self.close_connection = True
                try:
                    self.connection.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
                return
            if host != HOSTS[0]:
                status, payload = 200, json.dumps({"resultCount": 0, "results": []}).encode()
            elif action == "500":
                status, payload = 500, json.dumps(error_doc(500, "UNEXPECTED_ERROR", "An unexpected error occurred.",
                                                            "The stand-in was told to fail.")).encode()
            elif action == "403":
                status, payload = 403, json.dumps(error_doc(403, rule.get("code", "FORBIDDEN_ERROR"),
                                                            rule.get("title", "This request is forbidden for security reasons"),
                                                            rule.get("detail", "You are not allowed to perform this operation."))).encode()
            elif action == "429":
                status = 429
                headers["Retry-After"] = str(rule.get("retry_after", 60))
                payload = json.dumps(error_doc(429, "RATE_LIMIT_EXCEEDED", "The request rate limit has been reached.",
                                               "We've received too many requests for this API. Please wait and try again or slow down your request rate.")).encode()
            elif action == "malformed":
                status, payload = 200, b'{"data": [{"type": "apps", "id": "1", "attributes": {"name": '
            elif not auth.startswith("Bearer ") or not entry["jwt"]:
                status, payload = 401, json.dumps(error_doc(401, "NOT_AUTHORIZED", "Authentication credentials are missing or invalid.",
                                                            "Provide a properly configured and signed bearer token.")).encode()
            else:
                with LOCK:
                    status, payload, kind = route(srv.state, self.command, split.path, dict(parse_qsl(split.query)), body,
                                                  self.path)
                if action == "502after":
                    status, payload, kind = 502, b"<html><body>502 Bad Gateway</body></html>", "text/html"
        except Exception as e:  # a fault of the stand-in is a 500 in the log, not a dead thread
            status, payload = 500, json.dumps(error_doc(500, "STANDIN_FAULT", "stand-in fault", repr(e))).encode()
        with LOCK:
            remaining = srv.state.spend() if host == HOSTS[0] else None
        if remaining == 0 and status < 400 and host == HOSTS[0] and action is None:
            status, payload, kind = 429, json.dumps(error_doc(429, "RATE_LIMIT_EXCEEDED", "The request rate limit has been reached.",
                                                             "This hour's allowance is used up.")).encode(), "application/json"
        entry["status"] = status
        entry["ms"] = int((time.time() - started) * 1000)
        if rule:
            entry["rule"] = rule["id"]
        srv.standin_log(entry)
        try:
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(payload)))
            if remaining is not None:
                self.send_header("X-Rate-Limit", "user-hour-lim:%d;user-hour-rem:%d;" % (srv.state.hour_limit, remaining))
            for k, v in headers.items():
                self.send_header(k, v)
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(payload)
        except OSError:
            pass


def jwt_ok(auth):
    if not auth.startswith("Bearer "):
        return False
    parts = auth[7:].split(".")
    if len(parts) != 3:
        return False
    try:
        pad = lambda s: s + "=" * (-len(s) % 4)
        head = json.loads(base64.urlsafe_b64decode(pad(parts[0])))
        claims = json.loads(base64.urlsafe_b64decode(pad(parts[1])))
        return head.get("alg") == "ES256" and bool(head.get("kid")) and claims.get("aud") == "appstoreconnect-v1" \
            and bool(claims.get("iss")) and len(base64.urlsafe_b64decode(pad(parts[2]))) == 64
    except Exception:
        return False


def json_answer(status, doc):
    return status, json.dumps(doc).encode(), "application/json"


def route(state, method, path, query, body, full):
    base = "https://" + HOSTS[0] + full
    m = re.fullmatch(r"/v1/apps", path)
    if m and method == "GET":
        items = [{"type": "apps", "id": a["id"], "attributes": {"name": a["name"], "bundleId": a["bundleId"], "sku": a["sku"],
                                                               "primaryLocale": "en-US"}} for a in state.apps]
        return json_answer(200, page(items, query, base))
    m = re.fullmatch(r"/v1/apps/([^/]+)/appStoreVersions", path)
    if m and method == "GET":
        app = state.app(m.group(1))
        if not app:
            return json_answer(404, error_doc(404, "NOT_FOUND", "The specified resource does not exist", "No such app."))
        versions = sorted(app["versions"], key=lambda v: v["createdDate"], reverse=True)
        if "filter[id]" in query:
            versions = [v for v in versions if v["id"] == query["filter[id]"]]
        items = [{"type": "appStoreVersions", "id": v["id"],
                  "attributes": {"versionString": v["versionString"], "appStoreState": v["state"],
                                 "appVersionState": v["state"], "platform": v["platform"], "createdDate": v["createdDate"],
                                 "releaseType": "MANUAL"}} for v in versions]
        return json_answer(200, page(items, query, base))
    m = re.fullmatch(r"/v1/apps/([^/]+)/customerReviews", path)
    if m and method == "GET":
        app = state.app(m.group(1))
        if not app:
            return json_answer(404, error_doc(404, "NOT_FOUND", "The specified resource does not exist", "No such app."))
        doc = page([review_resource(r) for r in app["reviews"]], query, base)
        ids = {d["id"] for d in doc["data"]}
        doc["included"] = [response_resource(r["response"]) for r in app["reviews"] if r["id"] in ids and r["response"]]
        return json_answer(200, doc)
    m = re.fullmatch(r"/v1/customerReviews/([^/]+)/response", path)
    if m and method == "GET":
        _, r = state.review(m.group(1))
        if not r or not r["response"]:
            return json_answer(404, error_doc(404, "NOT_FOUND", "The specified resource does not exist", "No response."))
        return json_answer(200, {"data": response_resource(r["response"]), "links": {"self": base}})
    if path == "/v1/customerReviewResponses" and method == "POST":
        data = (body or {}).get("data", {})
        rid = data.get("relationships", {}).get("review", {}).get("data", {}).get("id")
        text = data.get("attributes", {}).get("responseBody", "")
        _, r = state.review(rid)
        if not r:
            return json_answer(409, error_doc(409, "ENTITY_ERROR", "The review does not exist", "No review " + str(rid)))
        r["response"] = {"id": "resp-" + r["id"] + "-%d" % time.time_ns(), "body": text,
                         "modified": iso(dt.datetime.now(dt.timezone.utc)), "state": "PENDING_PUBLISH"}
        return json_answer(201, {"data": response_resource(r["response"]), "links": {"self": base}})
    m = re.fullmatch(r"/v1/customerReviewResponses/([^/]+)", path)
    if m and method == "DELETE":
        for a in state.apps:
            for r in a["reviews"]:
                if r["response"] and r["response"]["id"] == m.group(1):
                    r["response"] = None
                    return 204, b"", "application/json"
        return json_answer(404, error_doc(404, "NOT_FOUND", "The specified resource does not exist", "No response."))
    if path == "/v1/salesReports" and method == "GET":
        day = query.get("filter[reportDate]", "")
        newest = la_today() - dt.timedelta(days=1)
        try:
            d = dt.date.fromisoformat(day)
        except ValueError:
            return json_answer(400, error_doc(400, "PARAMETER_ERROR.INVALID", "A parameter has an invalid value", "reportDate"))
        if d > newest:
            return json_answer(404, error_doc(404, "NOT_FOUND", "The specified resource does not exist",
                                              "There were no sales for the date specified."))
        kind = query.get("filter[reportType]")
        data = sales_report(state, day) if kind == "SALES" else subscription_report(state, day)
        return 200, data, "application/a-gzip"
    if method == "GET" and path.startswith("/v1/"):
        # Anything else the screens read: an empty list.
        return json_answer(200, {"data": [], "links": {"self": base}, "meta": {"paging": {"total": 0, "limit": 50}}})
    return json_answer(405 if method != "GET" else 404,
                       error_doc(405, "METHOD_NOT_ALLOWED", "The stand-in doesn't take this", method + " " + path))


class ApiServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def standin_rule(self, method, target):
        with LOCK:
            for rule in list(self.state.rules):
                if rule.get("method") and rule["method"].upper() != method:
                    continue
                if not re.search(rule["match"], target):
                    continue
                if "times" in rule:
                    rule["times"] -= 1
                    if rule["times"] <= 0:
                        self.state.rules.remove(rule)
                return rule
        return None

    def standin_log(self, entry):
        line = json.dumps(entry, ensure_ascii=False)
        with LOCK:
            with open(self.log_path, "a", encoding="utf-8") as f:
                f.write(line + "\n")


class Control(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def address_string(self):
        return "control"

    def do_GET(self): self.handle_control()
    def do_POST(self): self.handle_control()
    def do_DELETE(self): self.handle_control()

    def handle_control(self):
        length = int(self.headers.get("Content-Length") or 0)
        try:
            args = json.loads(self.rfile.read(length) or b"{}")
        except ValueError as e:
            return self.reply(400, {"error": str(e)})
        api = self.server.api
        st = api.state
        path = self.path
        with LOCK:
            if path == "/state":
                return self.reply(200, {"rules": st.rules, "held": len(st.held), "used": st.used, "offline": api.offline,
                                        "newest_units": st.newest_units,
                                        "apps": [{"n": i + 1, "id": a["id"], "name": a["name"][:80],
                                                  "versions": [(v["versionString"], v["state"]) for v in a["versions"]],
                                                  "reviews": len(a["reviews"]),
                                                  "unreplied": sum(1 for r in a["reviews"] if not r["response"])}
                                                 for i, a in enumerate(st.apps[:12])], "app_count": len(st.apps)})
            if path == "/rules" and self.command == "POST":
                rule = dict(args)
                rule["id"] = st.next_rule
                st.next_rule += 1
                re.compile(rule["match"])
                st.rules.append(rule)
                return self.reply(200, rule)
            if path == "/rules" and self.command == "DELETE":
                st.rules.clear()
                return self.reply(200, {"rules": []})
            m = re.fullmatch(r"/rules/(\d+)", path)
            if m and self.command == "DELETE":
                st.rules = [r for r in st.rules if r["id"] != int(m.group(1))]
                return self.reply(200, {"rules": st.rules})
            if path == "/release":
                held, st.held = st.held, []
                for ev in held:
                    ev.set()
                return self.reply(200, {"released": len(held)})
            if path == "/reviews":
                app = st.app(args.get("app", 1))
                now = dt.datetime.now(dt.timezone.utc)
                made = [st.add_review(app, now - dt.timedelta(seconds=i), title=args.get("title"))
                        for i in range(int(args.get("count", 1)))]
                return self.reply(200, {"added": [r["id"] for r in made]})
            if path == "/version":
                app = st.app(args.get("app", 1))
                if args.get("new"):
                    app["versions"].append({"id": "v%s-%d" % (app["id"], time.time_ns()), "versionString": args["new"],
                                            "state": args.get("state", "PREPARE_FOR_SUBMISSION"), "platform": "IOS",
                                            "createdDate": iso(dt.datetime.now(dt.timezone.utc))})
                else:
                    newest = max(app["versions"], key=lambda v: v["createdDate"])
                    newest["state"] = args["state"]
                return self.reply(200, {"versions": app["versions"]})
            if path == "/downloads":
                st.newest_units = int(args["units"])
                return self.reply(200, {"newest_units": st.newest_units})
            if path == "/remaining":
                st.spend()
                st.used -= 1
                st.remaining_override = int(args["n"])
                return self.reply(200, {"remaining": st.remaining_override})
            if path == "/appname":
                st.app(args.get("app", 1))["name"] = args["name"]
                return self.reply(200, {"ok": True})
        if path == "/offline":
            api.set_offline(bool(args.get("on", True)))
            return self.reply(200, {"offline": api.offline})
        return self.reply(404, {"error": "unknown " + self.command + " " + path})

    def reply(self, status, doc):
        data = json.dumps(doc, indent=1).encode() + b"\n"
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class ControlServer(socketserver.ThreadingMixIn, socketserver.UnixStreamServer):
    daemon_threads = True


class StandIn:
    def __init__(self, folder, apps, hour_limit, port):
        self.folder, self.port = folder, port
        self.state = State(apps, hour_limit)
        self.offline = False
        self.server = None
        self.open()

    def open(self):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(self.folder, "server.pem"), os.path.join(self.folder, "server.key"))
        server = ApiServer(("127.0.0.1", self.port), Api)
        server.socket = ctx.wrap_socket(server.socket, server_side=True)
        server.state = self.state
        server.log_path = os.path.join(self.folder, "requests.jsonl")
        self.server = server
        threading.Thread(target=server.serve_forever, daemon=True).start()

    def set_offline(self, on):
        if on and not self.offline:
            self.state.offline = True
            self.server.shutdown()
            self.server.server_close()
            self.offline = True
        elif not on and self.offline:
            self.state.offline = False
            self.open()
            self.offline = False


def main(argv):
    if len(argv) >= 2 and argv[0] == "certs":
        make_certs(argv[1])
        return 0
    if len(argv) < 2 or argv[0] != "serve":
        print(__doc__)
        return 2
    folder = argv[1]
    opts = dict(zip(argv[2::2], argv[3::2]))
    standin = StandIn(folder, int(opts.get("--apps", 3)), int(opts.get("--hour-limit", 3600)), int(opts.get("--port", 443)))
    sock = os.path.join(folder, "control.sock")
    if os.path.exists(sock):
        os.unlink(sock)
    control = ControlServer(sock, Control)
    control.api = standin
    print("stand-in on 127.0.0.1:%d, control %s, log %s" % (standin.port, sock, standin.server.log_path), flush=True)
    control.serve_forever()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
