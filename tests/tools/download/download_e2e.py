#!/usr/bin/env python3
"""End-to-end runs of zeph_texture_download.exe under Wine against a loopback
HTTP server that this script starts and stops. Only 127.0.0.1 is ever served;
the server binds to a port the OS chooses."""

import hashlib
import http.server
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

WINE_RUN = os.environ["ZEPH_WINE_RUN"]
BIN_DIR = os.environ["ZEPH_BIN_DIR"]
TOOL = os.path.join(BIN_DIR, "zeph_texture_download.exe")
PARENT_STUB = os.path.join(BIN_DIR, "zeph_download_test_parent.exe")
RUN_TIMEOUT = 60
BLOCK = 65536

# A synthetic pack: five full read blocks and a tail.
PACK = random.Random(7).randbytes(5 * BLOCK + 1234)
N = len(PACK)
DIGEST = hashlib.sha256(PACK).hexdigest()

MSG_DEFAULT = "ERROR Download failed. Saved progress can be resumed by running Setup again."
MSG_STOPPED = "ERROR Download stopped. Saved progress will be resumed next time."
MSG_HTTPS = "ERROR An HTTPS download URL is required."
MSG_NO_PACK = "ERROR The server did not provide the texture pack. Retry to resume the saved download."
MSG_RANGE = "ERROR The server returned an invalid download range. Saved data was not appended."
MSG_SIZE = "ERROR The server returned an unexpected texture pack size."
MSG_CORRUPT = ("ERROR The downloaded texture pack failed checksum verification. "
               "Retry will start a fresh download.")
MSG_LOCAL = "ERROR The texture archive beside Setup does not match the required texture pack."
LINE = re.compile(r"^(PROGRESS \d+ \d+ (CHECKING|WAITING|DOWNLOADING|RESUMING|VERIFYING|RESTARTING)"
                  r"|EVENT Resume offset=\d+|READY (local|cache)|ERROR .+)$")

failures = []


def check(cond, what):
    print(("PASS " if cond else "FAIL ") + what, flush=True)
    if not cond:
        failures.append(what)
    return cond


# ---------------------------------------------------------------- the server

class Server:
    """Routes by path; each route gets the handler and the request's index on
    that path. Every request is recorded with its headers."""

    def __init__(self):
        self.routes = {}
        self.requests = {}
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_GET(self):
                with outer.lock:
                    seen = outer.requests.setdefault(self.path, [])
                    seen.append(dict(self.headers))
                    index = len(seen) - 1
                route = outer.routes.get(self.path)
                try:
                    if route is None:
                        self.send_error(404)
                    else:
                        route(self, index)
                except (BrokenPipeError, ConnectionResetError):
                    self.close_connection = True

        class Quiet(http.server.ThreadingHTTPServer):
            # The tool hangs up on purpose in many cases; that is no error here.
            def handle_error(self, request, client_address):
                if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
                    super().handle_error(request, client_address)

        self.httpd = Quiet(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def seen(self, path):
        with self.lock:
            return list(self.requests.get(path, []))

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def send_head(h, status, headers):
    h.send_response(status)
    for k, v in headers:
        h.send_header(k, v)
    h.end_headers()


def send_body(h, data, delay=0.0):
    for i in range(0, len(data), BLOCK):
        h.wfile.write(data[i:i + BLOCK])
        h.wfile.flush()
        if delay:
            time.sleep(delay)


def full(etag='"v1"', delay=0.0, data=PACK):
    def route(h, index):
        headers = [("Content-Length", str(len(data)))]
        if etag:
            headers.append(("ETag", etag))
        send_head(h, 200, headers)
        send_body(h, data, delay)
    return route


def ranged(etag='"v1"', delay=0.0):
    """206 for "Range: bytes=X-", else the whole archive."""
    def route(h, index):
        m = re.fullmatch(r"bytes=(\d+)-", h.headers.get("Range", ""))
        if not m:
            return full(etag, delay)(h, index)
        first = int(m.group(1))
        send_head(h, 206, [("Content-Range", "bytes %d-%d/%d" % (first, N - 1, N)),
                           ("Content-Length", str(N - first)), ("ETag", etag)])
        send_body(h, PACK[first:], delay)
    return route


# ---------------------------------------------------------------- the tool

def win_path(path):
    return "Z:" + path.replace("/", "\\")


class Run:
    def __init__(self, code, out, elapsed):
        self.code = code
        self.lines = out.split("\n")
        if self.lines and self.lines[-1] == "":
            self.lines.pop()
        self.elapsed = elapsed
        self.raw = out

    @property
    def last(self):
        return self.lines[-1] if self.lines else ""

    def progress(self, word=None):
        rows = []
        for line in self.lines:
            p = line.split(" ")
            if p[0] == "PROGRESS" and (word is None or p[3] == word):
                rows.append((int(p[1]), int(p[2]), p[3]))
        return rows

    def __repr__(self):
        return "exit %d, %d lines, last %r" % (self.code, len(self.lines), self.last)


def tool_args(url, cache, digest=DIGEST, size=N, extra=()):
    return ["--url", url, "--cache", win_path(cache), "--sha256", digest,
            "--bytes", str(size)] + list(extra)


def start_tool(args):
    return subprocess.Popen([WINE_RUN, TOOL] + args, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)


def finish(proc, started):
    try:
        out, _ = proc.communicate(timeout=RUN_TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        out, _ = proc.communicate()
        check(False, "the tool ended within %d s" % RUN_TIMEOUT)
    return Run(proc.returncode, out.decode("utf-8", "replace"), time.monotonic() - started)


def run_tool(args):
    started = time.monotonic()
    return finish(start_tool(args), started)


def well_formed(run, what):
    """Every line is one the tool may print, with LF endings, and exactly one
    final line comes last."""
    ok = "\r" not in run.raw and all(LINE.match(l) for l in run.lines)
    finals = [l for l in run.lines if l.startswith(("READY", "ERROR"))]
    ok = ok and finals == [run.last]
    return check(ok, "%s: output well formed (%r)" % (what, run))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def etag_bytes(tag):
    return tag.encode("utf-16-le")


class Cache:
    def __init__(self, root, name):
        self.dir = os.path.join(root, name)
        os.makedirs(self.dir)
        self.part = os.path.join(self.dir, "texture.bin.part")
        self.bin = os.path.join(self.dir, "texture.bin")
        self.etag = os.path.join(self.dir, "texture.bin.etag")

    def has(self, path):
        return os.path.exists(path)


def wait_for(cond, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if cond():
            return True
        time.sleep(0.05)
    return False


# ---------------------------------------------------------------- scenarios

def fresh_download(srv, root):
    c = Cache(root, "fresh")
    srv.routes["/fresh"] = full(etag='"v1"', delay=0.15)
    missing_local = win_path(os.path.join(root, "no-such-pack.bin"))
    r = run_tool(tool_args(srv.url("/fresh"), c.dir, extra=["--local", missing_local]))
    well_formed(r, "fresh")
    check(r.code == 0 and r.last == "READY cache", "fresh: READY cache, exit 0 (%r)" % r)
    check(c.has(c.bin) and read(c.bin) == PACK, "fresh: texture.bin is the pack")
    check(not c.has(c.part) and not c.has(c.etag), "fresh: part and etag files removed")
    reqs = srv.seen("/fresh")
    check(len(reqs) == 1 and "Range" not in reqs[0] and "If-Range" not in reqs[0]
          and reqs[0].get("Accept-Encoding") == "identity"
          and reqs[0].get("User-Agent") == "ZephRecomp-Setup/1.0",
          "fresh: one plain GET with the tool's headers (%r)" % reqs)
    rows = r.progress("DOWNLOADING")
    check(len(rows) >= 2 and all(t == N for _, t, _ in rows), "fresh: PROGRESS lines while downloading")
    check(all(n % BLOCK == 0 or n == N for n, _, _ in rows),
          "fresh: progress advances in 64 KiB reads (%r)" % [n for n, _, _ in rows])

    again = run_tool(tool_args(srv.url("/fresh"), c.dir, digest=DIGEST.upper()))
    check(again.code == 0 and again.last == "READY cache" and len(srv.seen("/fresh")) == 1,
          "fresh: a second run (digest in capitals) is ready at once without a request (%r)" % again)


def resume(srv, root):
    c = Cache(root, "resume")
    write(c.part, PACK[:1000])
    write(c.etag, etag_bytes('"v1"'))
    srv.routes["/resume"] = ranged('"v1"')
    r = run_tool(tool_args(srv.url("/resume"), c.dir, digest=DIGEST.upper()))
    well_formed(r, "resume")
    check(r.code == 0 and r.last == "READY cache", "resume: READY cache (%r)" % r)
    check("EVENT Resume offset=1000" in r.lines, "resume: EVENT Resume offset=1000")
    reqs = srv.seen("/resume")
    check(len(reqs) == 1 and reqs[0].get("Range") == "bytes=1000-" and reqs[0].get("If-Range") == '"v1"',
          "resume: Range bytes=1000- guarded by If-Range (%r)" % reqs)
    check(c.has(c.bin) and read(c.bin) == PACK and not c.has(c.etag), "resume: the file is whole and right")

    # A stored tag that is not fit to send: the range goes without If-Range.
    for name, tag in [("lf", etag_bytes('"v1"\nX: 1')), ("odd", etag_bytes('"v1"') + b"x"),
                      ("unquoted", etag_bytes("v1"))]:
        c = Cache(root, "resume-" + name)
        write(c.part, PACK[:1000])
        write(c.etag, tag)
        path = "/resume-" + name
        srv.routes[path] = ranged('"v1"')
        r = run_tool(tool_args(srv.url(path), c.dir))
        reqs = srv.seen(path)
        check(r.code == 0 and len(reqs) == 1 and reqs[0].get("Range") == "bytes=1000-"
              and "If-Range" not in reqs[0] and "X" not in reqs[0],
              "resume: %s etag file is not sent (%r, %r)" % (name, r, reqs))


def dropped_connection(srv, root):
    c = Cache(root, "drop")

    def route(h, index):
        if index == 0:
            send_head(h, 200, [("Content-Length", str(N)), ("ETag", '"v2"')])
            send_body(h, PACK[:2 * BLOCK], delay=0.05)
            h.wfile.flush()
            h.connection.shutdown(socket.SHUT_RDWR)
            h.close_connection = True
        else:
            ranged('"v2"')(h, index)
    srv.routes["/drop"] = route
    r = run_tool(tool_args(srv.url("/drop"), c.dir))
    well_formed(r, "drop")
    reqs = srv.seen("/drop")
    m = re.fullmatch(r"bytes=(\d+)-", reqs[1].get("Range", "")) if len(reqs) == 2 else None
    offset = int(m.group(1)) if m else 0
    check(r.code == 0 and r.last == "READY cache" and read(c.bin) == PACK,
          "drop: READY with the right file after a dropped connection (%r)" % r)
    check(m is not None and offset > 0 and reqs[1].get("If-Range") == '"v2"'
          and "EVENT Resume offset=%d" % offset in r.lines,
          "drop: the next attempt resumed at %d with the new tag (%r)" % (offset, reqs))


def restart_on_200(srv, root):
    c = Cache(root, "restart")
    write(c.part, b"\xAA" * 1000)  # a part the server no longer matches
    write(c.etag, etag_bytes('"old"'))
    srv.routes["/restart"] = full(etag='"v3"', delay=0.15)
    r = run_tool(tool_args(srv.url("/restart"), c.dir))
    well_formed(r, "restart")
    reqs = srv.seen("/restart")
    check(len(reqs) == 1 and reqs[0].get("Range") == "bytes=1000-" and reqs[0].get("If-Range") == '"old"',
          "restart: the resume request was sent (%r)" % reqs)
    check(len(r.progress("RESTARTING")) > 0, "restart: PROGRESS shows RESTARTING")
    check(r.code == 0 and r.last == "READY cache" and read(c.bin) == PACK,
          "restart: a 200 to a ranged request rewrites from 0 (%r)" % r)


def range_not_satisfiable(srv, root):
    c = Cache(root, "416")
    write(c.part, PACK[:1000])
    write(c.etag, etag_bytes('"v4"'))
    at_second = {}

    def route(h, index):
        if index == 0:
            send_head(h, 416, [("Content-Length", "0")])
        else:
            at_second["part"] = os.path.getsize(c.part) if c.has(c.part) else -1
            at_second["etag"] = c.has(c.etag)
            full('"v5"')(h, index)
    srv.routes["/416"] = route
    r = run_tool(tool_args(srv.url("/416"), c.dir))
    well_formed(r, "416")
    reqs = srv.seen("/416")
    check(len(reqs) == 2 and "Range" not in reqs[1] and "If-Range" not in reqs[1]
          and at_second == {"part": 0, "etag": False},
          "416: part emptied and etag deleted; the next attempt starts at 0 (%r, %r)" % (reqs, at_second))
    check(r.code == 0 and r.last == "READY cache" and read(c.bin) == PACK, "416: then READY (%r)" % r)


def rejected_responses(srv, root):
    # 206 answers to "Range: bytes=1000-": nothing may be appended, no retry.
    cases = [
        ("range-start", "bytes 0-%d/%d" % (N - 1, N), MSG_RANGE),
        ("range-total", "bytes 1000-%d/%d" % (N - 1, N + 1), MSG_RANGE),
        ("range-garbage", "bytes */%d" % N, MSG_RANGE),
        ("range-missing", None, MSG_RANGE),
        ("range-short", "bytes 1000-%d/%d" % (N - 2, N), MSG_DEFAULT),
    ]
    for name, content_range, msg in cases:
        c = Cache(root, name)
        write(c.part, PACK[:1000])
        write(c.etag, etag_bytes('"v1"'))

        def route(h, index, content_range=content_range):
            headers = [("Content-Length", str(N - 1000))]
            if content_range:
                headers.append(("Content-Range", content_range))
            send_head(h, 206, headers)
            send_body(h, PACK[1000:])
        path = "/" + name
        srv.routes[path] = route
        r = run_tool(tool_args(srv.url(path), c.dir))
        well_formed(r, name)
        check(r.code == 3 and r.last == msg and len(srv.seen(path)) == 1,
              "%s: exit 3 without retry (%r)" % (name, r))
        check(read(c.part) == PACK[:1000] and not c.has(c.bin), "%s: the part is untouched" % name)

    # Content-Length other than the rest of the archive.
    for name, status, length, content_range, part in [
            ("length-200", 200, N + 1, None, b""),
            ("length-206", 206, N - 1000 - 1, "bytes 1000-%d/%d" % (N - 1, N), PACK[:1000])]:
        c = Cache(root, name)
        if part:
            write(c.part, part)

        def route(h, index, status=status, length=length, content_range=content_range):
            headers = [("Content-Length", str(length))]
            if content_range:
                headers.append(("Content-Range", content_range))
            send_head(h, status, headers)
            send_body(h, PACK[:length])
        path = "/" + name
        srv.routes[path] = route
        r = run_tool(tool_args(srv.url(path), c.dir))
        well_formed(r, name)
        check(r.code == 3 and r.last == MSG_SIZE and len(srv.seen(path)) == 1 and not c.has(c.bin),
              "%s: wrong Content-Length gives exit 3 (%r)" % (name, r))

    # No Content-Length, and more bytes than the archive has.
    def close_delimited(h, index):
        h.send_response(200)
        h.send_header("Connection", "close")
        h.end_headers()
        send_body(h, PACK + b"extra" * 1000)
        h.close_connection = True

    def chunked(h, index):
        send_head(h, 200, [("Transfer-Encoding", "chunked")])
        body = PACK + b"extra" * 1000
        for i in range(0, len(body), BLOCK):
            piece = body[i:i + BLOCK]
            h.wfile.write(b"%x\r\n" % len(piece) + piece + b"\r\n")
        h.wfile.write(b"0\r\n\r\n")
    def ranged_close_delimited(h, index):
        h.send_response(206)
        h.send_header("Content-Range", "bytes 1000-%d/%d" % (N - 1, N))
        h.send_header("Connection", "close")
        h.end_headers()
        send_body(h, PACK[1000:] + b"extra" * 1000)
        h.close_connection = True
    for name, route in [("overlong-close", close_delimited), ("overlong-chunked", chunked),
                        ("overlong-206", ranged_close_delimited)]:
        c = Cache(root, name)
        if name == "overlong-206":
            write(c.part, PACK[:1000])
        path = "/" + name
        srv.routes[path] = route
        r = run_tool(tool_args(srv.url(path), c.dir))
        well_formed(r, name)
        check(r.code == 3 and r.last == MSG_DEFAULT and not c.has(c.bin)
              and os.path.getsize(c.part) <= N,
              "%s: a body past the archive size gives exit 3, part never longer (%r)" % (name, r))

    # Right size, wrong bytes.
    c = Cache(root, "corrupt")
    bad = bytearray(PACK)
    bad[N // 2] ^= 0xFF
    srv.routes["/corrupt"] = full('"v6"', data=bytes(bad))
    r = run_tool(tool_args(srv.url("/corrupt"), c.dir))
    well_formed(r, "corrupt")
    check(r.code == 4 and r.last == MSG_CORRUPT, "corrupt: exit 4 (%r)" % r)
    check(not c.has(c.part) and not c.has(c.etag) and not c.has(c.bin),
          "corrupt: part and etag deleted, nothing ready")
    srv.routes["/corrupt"] = ranged('"v7"')
    r = run_tool(tool_args(srv.url("/corrupt"), c.dir))
    reqs = srv.seen("/corrupt")
    check(r.code == 0 and len(reqs) == 2 and "Range" not in reqs[1] and read(c.bin) == PACK,
          "corrupt: the next run starts from 0 (%r)" % r)


def local_archive(srv, root):
    good = os.path.join(root, "beside.bin")
    write(good, PACK)
    bad = os.path.join(root, "beside-short.bin")
    write(bad, PACK[:-1])
    cache = os.path.join(root, "local-cache")
    srv.routes["/local"] = full()
    r = run_tool(tool_args(srv.url("/local"), cache, extra=["--local", win_path(good)]))
    well_formed(r, "local")
    check(r.code == 0 and r.last == "READY local" and not os.path.exists(cache),
          "local: a matching archive is READY local and the cache is untouched (%r)" % r)
    r = run_tool(tool_args(srv.url("/local"), cache, extra=["--local", win_path(bad)]))
    well_formed(r, "local mismatch")
    check(r.code == 5 and r.last == MSG_LOCAL and not os.path.exists(cache),
          "local: a mismatching archive gives exit 5 (%r)" % r)
    check(not srv.seen("/local"), "local: no request was made")


def url_rejections(srv, root):
    cache = os.path.join(root, "url-cache")
    # 127.0.0.2 is this machine too, but not a host the tool accepts for plain
    # HTTP, so it stands for every outside host end to end without any
    # traffic leaving the machine (the URL unit tests cover outside names).
    r = run_tool(tool_args("http://127.0.0.2:%d/x" % srv.port, cache))
    check(r.code == 3 and r.last == MSG_HTTPS and r.elapsed < 5 and not srv.seen("/x"),
          "url: plain HTTP to a host other than 127.0.0.1 gives exit 3, no retry (%r, %.1f s)" % (r, r.elapsed))
    srv.routes["/cred"] = full()
    r = run_tool(tool_args("http://user:pw@127.0.0.1:%d/cred" % srv.port, cache))
    check(r.code == 3 and r.last == MSG_DEFAULT and not srv.seen("/cred"),
          "url: credentials in the URL give exit 3 without a request (%r)" % r)

    # A plain-HTTP URL follows redirects on its own host and port only.
    def redirect(location, status=302):
        def route(h, index):
            send_head(h, status, [("Location", location), ("Content-Length", "0")])
        return route
    srv.routes["/target-ranged"] = ranged('"v1"')
    srv.routes["/target-full?x=1"] = full()
    srv.routes["/redirect-same"] = redirect("/target-ranged", 307)
    srv.routes["/redirect-hop"] = redirect("/redirect-absolute")
    srv.routes["/redirect-absolute"] = redirect("http://127.0.0.1:%d/target-full?x=1#f" % srv.port, 301)
    c = Cache(root, "redirect-same")
    write(c.part, PACK[:1000])
    write(c.etag, etag_bytes('"v1"'))
    r = run_tool(tool_args(srv.url("/redirect-same"), c.dir))
    well_formed(r, "redirect-same")
    reqs = srv.seen("/target-ranged")
    check(r.code == 0 and read(c.bin) == PACK and r.lines.count("EVENT Resume offset=1000") == 1
          and len(reqs) == 1 and reqs[0].get("Range") == "bytes=1000-" and reqs[0].get("If-Range") == '"v1"',
          "redirect-same: followed with the same range request (%r, %r)" % (r, reqs))
    c = Cache(root, "redirect-absolute")
    r = run_tool(tool_args(srv.url("/redirect-hop"), c.dir))
    check(r.code == 0 and read(c.bin) == PACK and len(srv.seen("/target-full?x=1")) == 1,
          "redirect-absolute: two hops, the second by a URL naming this host and port (%r)" % r)

    # Any other target, or a loop, is not followed: "did not provide" and the
    # attempts retried, like any other status.
    srv.routes["/target-other"] = full()
    srv.routes["/redirect-other"] = redirect("http://localhost:%d/target-other" % srv.port)
    srv.routes["/redirect-https"] = redirect("https://127.0.0.1:%d/target-other" % srv.port)
    srv.routes["/redirect-loop"] = redirect("/redirect-loop")
    names = ["redirect-other", "redirect-https", "redirect-loop"]
    started = time.monotonic()
    # Digests of their own, so that the single-instance lock lets them run at once.
    procs = [start_tool(tool_args(srv.url("/" + n), Cache(root, n).dir, digest="%064x" % i))
             for i, n in enumerate(names)]
    for name, proc in zip(names, procs):
        r = finish(proc, started)
        well_formed(r, name)
        hops = 11 if name == "redirect-loop" else 1
        check(r.code == 1 and r.last == MSG_NO_PACK and len(srv.seen("/" + name)) == 4 * hops,
              "%s: not followed, exit 1 after four attempts (%r, %d requests)"
              % (name, r, len(srv.seen("/" + name))))
    check(not srv.seen("/target-other"), "redirects: no other target was ever requested")


def bad_arguments(root):
    cache = os.path.join(root, "args-cache")
    url = "http://127.0.0.1:1/never"
    cases = [
        ("no arguments", []),
        ("size 0", tool_args(url, cache, size=0)),
        ("63-digit digest", tool_args(url, cache, digest=DIGEST[:63])),
        ("non-hex digest", tool_args(url, cache, digest="x" + DIGEST[1:])),
        ("trailing option", tool_args(url, cache) + ["--cancel"]),
        ("unknown option", tool_args(url, cache) + ["--insecure", "1"]),
    ]
    for name, args in cases:
        r = run_tool(args)
        check(r.code == 6 and r.raw == "", "args: %s gives exit 6 and no output (%r)" % (name, r))
    r = run_tool(tool_args(url, cache, extra=["--parent", "4294967280"]))
    check(r.code == 2 and r.raw == "", "args: a parent that cannot be opened gives exit 2, no output (%r)" % r)
    check(not os.path.exists(cache), "args: nothing was created")


def slow_route(delay=0.4):
    return ranged('"v8"', delay=delay)


def stop_by_parent(srv, root):
    c = Cache(root, "parent")
    srv.routes["/parent"] = slow_route()
    stub = subprocess.Popen([WINE_RUN, PARENT_STUB], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL)
    pid = stub.stdout.readline().decode().strip()
    if not check(pid.isdigit(), "parent: the stand-in installer reported its id (%r)" % pid):
        stub.kill()
        return
    started = time.monotonic()
    proc = start_tool(tool_args(srv.url("/parent"), c.dir, extra=["--parent", pid]))
    grew = wait_for(lambda: c.has(c.part) and os.path.getsize(c.part) >= BLOCK)
    stub.stdin.close()  # the installer ends
    stub.wait(timeout=RUN_TIMEOUT)
    r = finish(proc, started)
    well_formed(r, "parent")
    kept = os.path.getsize(c.part) if c.has(c.part) else 0
    check(grew and r.code == 2 and r.last == MSG_STOPPED, "parent: stopped with exit 2 (%r)" % r)
    check(0 < kept < N and read(c.part) == PACK[:kept] and c.has(c.etag) and not c.has(c.bin),
          "parent: the part (%d bytes) and etag are kept" % kept)
    srv.routes["/parent"] = ranged('"v8"')
    again = run_tool(tool_args(srv.url("/parent"), c.dir))
    check(again.code == 0 and "EVENT Resume offset=%d" % kept in again.lines and read(c.bin) == PACK,
          "parent: the next run resumes at %d (%r)" % (kept, again))


def stop_by_cancel_file(srv, root):
    c = Cache(root, "cancel")
    cancel = os.path.join(root, "cancel.flag")
    srv.routes["/cancel"] = slow_route()
    started = time.monotonic()
    proc = start_tool(tool_args(srv.url("/cancel"), c.dir, extra=["--cancel", win_path(cancel)]))
    grew = wait_for(lambda: c.has(c.part) and os.path.getsize(c.part) >= BLOCK)
    write(cancel, b"")
    r = finish(proc, started)
    well_formed(r, "cancel")
    kept = os.path.getsize(c.part) if c.has(c.part) else 0
    check(grew and r.code == 2 and r.last == MSG_STOPPED and 0 < kept < N
          and read(c.part) == PACK[:kept] and not c.has(c.bin),
          "cancel: the cancel file stops the run with exit 2, part kept (%r, %d bytes)" % (r, kept))


def two_instances(srv, root):
    c = Cache(root, "two")
    srv.routes["/two"] = slow_route(delay=0.25)
    started = time.monotonic()
    first = start_tool(tool_args(srv.url("/two"), c.dir, digest=DIGEST))
    wait_for(lambda: len(srv.seen("/two")) == 1)
    second = start_tool(tool_args(srv.url("/two"), c.dir, digest=DIGEST.upper()))
    a = finish(first, started)
    b = finish(second, started)
    well_formed(a, "two: first")
    well_formed(b, "two: second")
    check(len(b.progress("WAITING")) > 0, "two: the second instance waits (WAITING)")
    check(a.code == 0 and a.last == "READY cache" and b.code == 0 and b.last == "READY cache",
          "two: both end READY (%r / %r)" % (a, b))
    check(len(srv.seen("/two")) == 1 and read(c.bin) == PACK,
          "two: one download served both, digest case notwithstanding")


def main():
    root = tempfile.mkdtemp(prefix="zeph_dl_e2e_")
    srv = Server()
    t0 = time.monotonic()
    try:
        for scenario in (fresh_download, resume, dropped_connection, restart_on_200,
                         range_not_satisfiable, rejected_responses, local_archive,
                         url_rejections, stop_by_parent, stop_by_cancel_file, two_instances):
            s = time.monotonic()
            scenario(srv, root)
            print("-- %s: %.1f s" % (scenario.__name__, time.monotonic() - s), flush=True)
        bad_arguments(root)
    finally:
        srv.stop()
        shutil.rmtree(root, ignore_errors=True)
    print("%d failure(s) in %.1f s" % (len(failures), time.monotonic() - t0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
