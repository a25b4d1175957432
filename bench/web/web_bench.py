"""Figures of the browser build in headless chromium, printed:
  - the download of a first visit (the compressed files the game server sends),
  - the first drawn menu frame after navigation (Module.firstFrameAt),
  - table frames during a break at 1136x640 (each frame's time in the page: p50, p95).
Usage: bench/web/run.sh (builds first), or /usr/bin/python3 web_bench.py WEB_DIR NATIVE_BUILD_DIR"""

import json
import os
import statistics
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
if len(sys.argv) > 1:
    os.environ["WEB_BUILD_DIR"] = sys.argv[1]
if len(sys.argv) > 2:
    os.environ.setdefault("BUILD_DIR", sys.argv[2])

from page import Browser, Game  # noqa: E402
from test_online import Servers, WEB  # noqa: E402


def download_sizes():
    total = 0
    print("download on first visit (gzip, as the game server sends it):")
    for name in ("pool.html", "pool.js", "pool.wasm", "pool.data"):
        gz = os.path.join(WEB, name + ".gz")
        size = os.path.getsize(gz) if os.path.exists(gz) else os.path.getsize(os.path.join(WEB, name))
        total += size
        print(f"  {name:10s} {size / 1e6:8.2f} MB  (uncompressed {os.path.getsize(os.path.join(WEB, name)) / 1e6:.2f} MB)")
    print(f"  total      {total / 1e6:8.2f} MB")


def first_frame(servers, runs=3):
    times = []
    for _ in range(runs):
        browser = Browser()  # an empty profile and cache: a first visit
        try:
            page = browser.new_page(f"{servers.origin}/play/")
            page.wait_for("window.Module && Module.firstFrameAt > 0", timeout=60)
            times.append(page.evaluate("Module.firstFrameAt"))
            page.close()
        finally:
            browser.close()
    print(f"first drawn menu frame after navigation (loopback, {runs} first visits): "
          f"median {statistics.median(times):.0f} ms, max {max(times):.0f} ms")


def break_frames(servers, frames=240):
    browser = Browser()
    try:
        query = urllib.parse.urlencode([("script", "1"), ("seed", "7"), ("screen", "1136x640")])
        g = Game(browser, f"{servers.origin}/play/pool.html?{query}")
        for line in ("alert OK", "frames 30", "press offline", "frames 60", "press eightBall", "frames 60",
                     "touch began 92 300", "touch ended 144 300"):
            g.run(line)
        # Each frame run and drawn on its own, timed inside the page.
        times = g.page.evaluate(
            "(() => { const t = []; for (let i = 0; i < %d; ++i) { const a = performance.now();"
            " Module.command('frames 1'); t.push(performance.now() - a); } return t; })()" % frames)
        times.sort()
        p = lambda q: times[min(len(times) - 1, int(q * len(times)))]
        print(f"table frames during a break at 1136x640 ({frames} frames): p50 {p(0.5):.2f} ms, "
              f"p95 {p(0.95):.2f} ms, max {times[-1]:.2f} ms")
        g.close()
    finally:
        browser.close()


if __name__ == "__main__":
    download_sizes()
    servers = Servers()
    try:
        first_frame(servers)
        break_frames(servers)
    finally:
        servers.stop()
