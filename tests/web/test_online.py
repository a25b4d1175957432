"""A browser client and a native client, paired through the real servers
(the relay's WebSocket endpoint for the page), play a frame to its end."""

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

from page import Browser, Game, PageTest, serve_directory, shots_folder, stop_serving

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
WEB = os.environ.get("WEB_BUILD_DIR", os.path.join(ROOT, "build-web", "game"))
NATIVE = os.environ.get("BUILD_DIR", os.path.join(ROOT, "build"))


class Servers:
    """pool-servers on free loopback ports, serving the web build under /play/."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="pool-web-servers-")
        config = os.path.join(self.dir, "config")
        os.makedirs(config)
        for name in ("game.json", "relay.json"):
            with open(os.path.join(ROOT, "server", "config", name)) as f:
                settings = json.load(f)
            settings["listen"] = "127.0.0.1:0"
            with open(os.path.join(config, name), "w") as f:
                json.dump(settings, f)
        self.log = open(os.path.join(self.dir, "servers.log"), "w")
        self.proc = subprocess.Popen(
            [os.path.join(NATIVE, "server", "pool-servers"), "--data-dir", os.path.join(self.dir, "data"),
             "--config-dir", config, "--web-root", WEB],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        ports = []
        for _ in range(2):
            line = self.proc.stdout.readline()
            m = re.match(r"listening [\d.]+:(\d+)", line)
            if not m:
                self.stop()
                raise RuntimeError(f"pool-servers did not start: {line!r}")
            ports.append(int(m.group(1)))
        self.relay_port, self.game_port = ports
        self.origin = f"http://127.0.0.1:{self.game_port}"

    def game_settings(self):
        return {"gameServerUrl": self.origin, "appWallUrl": self.origin, "relayHost": "127.0.0.1",
                "relayPort": str(self.relay_port), "connectivityProbeUrl": self.origin + "/api/online_num.php",
                "connectivityProbeTimeoutMs": 1000}

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=20)
        self.log.close()
        if not os.environ.get("POOL_WEB_KEEP"):
            shutil.rmtree(self.dir, ignore_errors=True)


class NativeGame:
    """The desktop game headless, driven through its script pipe like the native online tests."""

    def __init__(self, servers, seed):
        self.dir = tempfile.mkdtemp(prefix="pool-native-")
        config = os.path.join(self.dir, "config.json")
        with open(config, "w") as f:
            json.dump(servers.game_settings(), f)
        self.err = open(os.path.join(self.dir, "err.txt"), "w")
        self.proc = subprocess.Popen(
            [os.path.join(NATIVE, "game", "pool"), "--headless", "--script", "-", "--seed", str(seed),
             "--data-dir", os.path.join(self.dir, "data"), "--config", config, "--set", "onlineAutoplay=1"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err, text=True, bufsize=1)

    def run(self, lines):
        self.proc.stdin.write(lines.rstrip("\n") + "\n")
        self.proc.stdin.flush()

    def dump_after(self, lines):
        self.run(lines + "\ndump")
        while True:
            line = self.proc.stdout.readline()
            if not line:
                raise RuntimeError("the native game ended: " + open(self.err.name).read()[-2000:])
            line = line.strip()
            if line.startswith("{"):
                return json.loads(line)

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)


# From the main menu through the online button, the login popup and the ball choice.
OPEN_ONLINE_TABLE = ["frames 300", "press online", "frames 30", "press login", "frames 45", "press 8ball", "frames 40"]


def in_lobby(d):
    return (d["scene"] == "gameScene4" and d["state"]["overlayState"] == "loadOverlay"
            and d["online"]["socketOpen"] is True)


def intro_done(d):
    return d["scene"] == "gameScene4" and d["state"]["intro"] == "done"


class OnlineAgainstNative(PageTest):
    def setUp(self):
        super().setUp()
        self.servers = Servers()
        self.addCleanup(self.servers.stop)
        self.browser = Browser()
        self.addCleanup(self.browser.close)

    def open_page(self, seed):
        query = urllib.parse.urlencode([("script", "1"), ("seed", str(seed)), ("screen", "1136x640"),
                                        ("set", "onlineAutoplay=1"),
                                        ("settings", json.dumps(self.servers.game_settings()))])
        g = Game(self.browser, f"{self.servers.origin}/play/pool.html?{query}")
        self.addCleanup(g.close)
        self.watch(g.page)
        return g

    def test_a_page_and_a_native_game_play_a_frame_to_the_same_end(self):
        web = self.open_page(seed=1)
        native = NativeGame(self.servers, seed=2)
        self.addCleanup(native.close)
        self.addCleanup(self.report_logs, native)

        # The page waits in the lobby first, so it is the host. Its HTTP
        # answers arrive between commands, so each button is waited for.
        for line in OPEN_ONLINE_TABLE:
            if line.startswith("press "):
                self.press_when_shown(web, line)
            else:
                web.run(line)
        dw = web.until(in_lobby, 60 * 30, step=6)
        self.assertTrue(in_lobby(dw), json.dumps(dw["state"])[:1000])
        dn = native.dump_after("\n".join(OPEN_ONLINE_TABLE))

        deadline = time.time() + float(os.environ.get('POOL_WEB_FRAME_SECONDS', 600))
        compared = 0
        last_key = None
        while time.time() < deadline:
            # Half a second of play a side a step, as the native online tests take it.
            web.run("frames 30")
            dw = web.dump()
            dn = native.dump_after("frames 30")
            sw, sn = dw["state"], dn["state"]
            if intro_done(dw) and intro_done(dn) and self.resting_alike(sw, sn):
                key = json.dumps(sw["endOfShots"]) + json.dumps(sw["placements"])
                if key != last_key:
                    last_key = key
                    compared += 1
                    self.assertEqual(sw["stateHash"], sn["stateHash"], "tables differ after " + key)
            if isinstance(sw.get("result"), dict) and isinstance(sn.get("result"), dict):
                break
            time.sleep(0.01)
        else:
            brief = lambda d: json.dumps({k: v for k, v in d["state"].items() if k != "balls"})[:2500]
            self.fail("the frame did not end: page " + brief(dw) + "\nnative " + brief(dn) + "\npage online " +
                      json.dumps(dw.get("online")) + "\n" + "\n".join(web.page.log[-30:]))

        web.screenshot("online-end.png")
        self.assertEqual(sw["role"], "host")
        self.assertEqual(sn["role"], "guest")
        self.assertGreaterEqual(compared, 2, "the tables were compared between shots")
        # One won, the other lost, for the same reason, and both records agree.
        self.assertNotEqual(sw["result"]["won"], sn["result"]["won"])
        self.assertEqual(sw["result"]["reason"], sn["result"]["reason"])
        winner, loser = (dw, dn) if sw["result"]["won"] else (dn, dw)
        self.assertEqual((winner["savedData"]["totalWin"], winner["savedData"]["totalLose"]), (1, 0))
        self.assertEqual((loser["savedData"]["totalWin"], loser["savedData"]["totalLose"]), (0, 1))
        for s in (sw, sn):
            self.assertEqual(s["overlayState"], "gameoverScene")
            self.assertEqual(s["sync"]["desyncs"], 0)
            self.assertEqual(s["ignoredMessages"], 0)
        self.assertEqual(sw["userShots"], sn["shotsReplayed"])
        self.assertEqual(sn["userShots"], sw["shotsReplayed"])
        self.assertEqual(web.errors(), [])

    def report_logs(self, native):
        if not self.failed():
            return
        native.err.flush()
        self.servers.log.flush()
        for name, path in (("native game stderr", native.err.name), ("servers log", self.servers.log.name)):
            with open(path, errors="replace") as f:
                print(f"---- {name}, the end:\n" + f.read()[-4000:], file=sys.stderr, flush=True)

    @staticmethod
    def press_when_shown(g, line, tries=200):
        for _ in range(tries):
            try:
                return g.run(line)
            except RuntimeError:
                g.run("frames 6")
                time.sleep(0.02)
        return g.run(line)

    @staticmethod
    def resting_alike(a, b):
        for s in (a, b):
            if (s["restWatch"]["running"] or s["frameOver"] or s["waitingSync"] or s["isFindingPlace"]
                    or s["spinner"]):
                return False
            if any(ball["awake"] for ball in s["balls"]):
                return False
        return (a["endOfShots"] == b["endOfShots"] and a["endOfShots"] > 0
                and a["placements"]["sent"] == b["placements"]["received"]
                and b["placements"]["sent"] == a["placements"]["received"]
                and a["currentPlayer"] != b["currentPlayer"]
                and a["shotsReplayed"] + a["userShots"] == b["shotsReplayed"] + b["userShots"])


class NoWebGL(PageTest):
    def test_a_browser_without_webgl_is_told_so(self):
        origin, server = serve_directory(WEB)
        self.addCleanup(stop_serving, server)
        browser = Browser(extra_args=["--disable-webgl", "--disable-3d-apis"])
        self.addCleanup(browser.close)
        page = browser.new_page(f"{origin}/pool.html")
        self.addCleanup(page.close)
        self.watch(page)
        # The page itself, not the blank one it replaces.
        page.wait_for("location.pathname.endsWith('/pool.html') && document.readyState === 'complete'")
        shown = page.evaluate("getComputedStyle(document.getElementById('nowebgl')).display")
        self.assertEqual(shown, "flex")
        self.assertFalse(page.evaluate("!!(window.Module && Module.calledRun)"), "the game did not start")
        page.screenshot(os.path.join(shots_folder(), "no-webgl.png"))


if __name__ == "__main__":
    unittest.main()
