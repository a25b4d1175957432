"""The game's web build in headless Chromium, driven through the DevTools
protocol with the same automation commands and dumps as the native game."""

import base64
import functools
import http.server
import itertools
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request

import websocket  # Debian's python3-websocket


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".data": "application/octet-stream"}

    def log_message(self, *args):
        pass


def serve_directory(directory):
    """The page's files over HTTP on a free loopback port: (origin, server)."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return f"http://127.0.0.1:{server.server_address[1]}", server


def stop_serving(server):
    server.shutdown()
    server.server_close()


def shots_folder():
    out = os.environ.get("WEB_TEST_OUT", os.path.join(tempfile.gettempdir(), "pool-web-shots"))
    os.makedirs(out, exist_ok=True)
    return out


def chromium_path():
    found = os.environ.get("CHROMIUM") or shutil.which("chromium")
    if not found:
        raise RuntimeError("chromium is not installed (Debian package chromium)")
    return found


class Browser:
    """One headless Chromium with its own empty profile."""

    def __init__(self, extra_args=()):
        self.profile = tempfile.mkdtemp(prefix="pool-web-")
        args = [chromium_path(), "--headless=new", "--remote-debugging-port=0", f"--user-data-dir={self.profile}",
                "--no-first-run", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--disable-quic", "--window-size=1136,640", *extra_args, "about:blank"]
        # Chromium refuses to start as root without it; the project's users are not root.
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        self.proc = subprocess.Popen(args, stderr=subprocess.PIPE, text=True)
        deadline = time.time() + 30
        self.endpoint = None
        while time.time() < deadline:
            line = self.proc.stderr.readline()
            m = re.search(r"DevTools listening on (ws://\S+)", line)
            if m:
                self.endpoint = m.group(1)
                break
            if not line and self.proc.poll() is not None:
                break
        if not self.endpoint:
            self.close()
            raise RuntimeError("chromium did not open its DevTools port")
        threading.Thread(target=self.proc.stderr.read, daemon=True).start()  # keep the pipe drained
        self.http = "http://" + self.endpoint.split("/")[2]

    def new_page(self, url):
        # Quoted whole: the endpoint would take the page's own "&" as its own.
        req = urllib.request.Request(f"{self.http}/json/new?{urllib.parse.quote(url, safe='')}", method="PUT")
        with urllib.request.urlopen(req, timeout=10) as r:
            target = json.load(r)
        return Page(target["webSocketDebuggerUrl"])

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stderr.close()
        shutil.rmtree(self.profile, ignore_errors=True)


class Page:
    """A page target: commands, console lines, page errors."""

    def __init__(self, ws_url):
        self.ws = websocket.create_connection(ws_url, timeout=120, suppress_origin=True)
        self.ids = itertools.count(1)
        self.log = []
        self.send("Runtime.enable")
        self.send("Page.enable")

    def send(self, method, **params):
        mid = next(self.ids)
        self.ws.send(json.dumps({"id": mid, "method": method, "params": params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get("id") == mid:
                if "error" in msg:
                    raise RuntimeError(f"{method}: {msg['error']}")
                return msg.get("result", {})
            self._event(msg)

    def _event(self, msg):
        method = msg.get("method")
        if method == "Runtime.consoleAPICalled":
            self.log.append(" ".join(str(a.get("value", a.get("description", ""))) for a in msg["params"]["args"]))
        elif method == "Runtime.exceptionThrown":
            d = msg["params"]["exceptionDetails"]
            self.log.append("pageerror: " + d.get("exception", {}).get("description", d.get("text", "")))

    def evaluate(self, expression):
        r = self.send("Runtime.evaluate", expression=expression, awaitPromise=True, returnByValue=True)
        if "exceptionDetails" in r:
            raise RuntimeError(f"{expression}: {r['exceptionDetails'].get('exception', {}).get('description')}")
        return r["result"].get("value")

    # What Runtime.evaluate answers while the page navigates: its old
    # context is gone and the new one not yet made.
    NAVIGATING = ("Execution context was destroyed", "Cannot find default execution context",
                  "Cannot find context with specified id", "Inspected target navigated or closed")

    def wait_for(self, expression, timeout=60):
        deadline = time.time() + timeout
        while time.time() < deadline:
            try:
                if self.evaluate(expression):
                    return
            except RuntimeError as e:
                if not any(m in str(e) for m in self.NAVIGATING):
                    raise
                self.log.append(f"(navigating: {e})")
            time.sleep(0.1)
        raise TimeoutError(f"waited {timeout} s for {expression}")

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))
        return path

    def diagnosis(self, name):
        """What a failed test leaves behind: the page's last console lines and a screenshot."""
        lines = [f"---- page console ({len(self.log)} lines, the last 60):", *self.log[-60:]]
        try:
            lines.append("---- screenshot: " + self.screenshot(os.path.join(shots_folder(), name + ".png")))
        except Exception as e:  # a page that no longer answers still leaves its console
            lines.append(f"---- no screenshot: {e!r}")
        return "\n".join(lines)

    def close(self):
        self.ws.close()


class PageTest(unittest.TestCase):
    """A failed test prints the console and a screenshot of each page it opened."""

    def watch(self, page):
        # Registered after the page's own close, so it runs while the page is still open.
        self.addCleanup(self._report, page, len(self._pages))
        self._pages.append(page)
        return page

    def setUp(self):
        self._pages = []
        self._problems_before = self._problems()

    def _problems(self):
        # Failures and errors so far; a cleanup cannot see its own test's
        # outcome any other way.
        result = getattr(getattr(self, "_outcome", None), "result", None)
        return len(getattr(result, "failures", [])) + len(getattr(result, "errors", []))

    def failed(self):
        return self._problems() > self._problems_before

    def _report(self, page, n):
        if self.failed():
            print(f"\n==== {self.id()} failed; page {n}:\n" + page.diagnosis(f"{self.id()}-failed-{n}"),
                  file=sys.stderr, flush=True)


class Game:
    """The game in a page, started in script mode: frames run only through run()."""

    def __init__(self, browser, url):
        self.page = browser.new_page(url)
        try:
            self.wait_started()
        except Exception as e:
            diagnosis = self.page.diagnosis("start-failed")
            self.page.close()
            raise RuntimeError(f"the game did not start in the page: {e}\n{diagnosis}") from e

    def wait_started(self):
        self.page.wait_for("window.Module && Module.calledRun === true")

    def reload(self):
        self.page.evaluate("window.beforeReload = true")
        self.page.send("Page.reload")
        self.page.wait_for("!window.beforeReload && window.Module && Module.calledRun === true")

    def run(self, line):
        r = self.page.evaluate(f"Module.command({json.dumps(line)})")
        if not r["ok"]:
            raise RuntimeError(f"{line}: {r['error']}")
        return r["out"]

    def dump(self):
        return json.loads(self.run("dump").strip().splitlines()[-1])

    def until(self, test, max_frames, step=30):
        d = self.dump()
        n = 0
        while n < max_frames and not test(d):
            self.run(f"frames {step}")
            d = self.dump()
            n += step
        return d

    def storage_settled(self):
        self.page.wait_for("Module.storageIdle()", timeout=10)

    def persist(self):
        self.page.evaluate("new Promise((ok, bad) => Module.FS.syncfs(false, e => e ? bad(e) : ok(true)))")

    def screenshot(self, name):
        return self.page.screenshot(os.path.join(shots_folder(), name))

    def errors(self):
        return [line for line in self.page.log if line.startswith("pageerror")]

    def close(self):
        self.page.close()
