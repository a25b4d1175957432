#!/usr/bin/env python3
"""The installed tree and the Debian packages.

    install_test.py BUILD_DIR

Installs the build into a temporary prefix, moves the tree elsewhere (it
must find its files from its own location, not from the source or build
tree), plays a short script with the installed game headless, runs the
installed servers (--help, a request, a clean stop on SIGTERM with the write
on disk), then makes the packages with cpack and reads them with dpkg-deb.
"""
import json
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import unittest
import urllib.request

BUILD = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else None
ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
BINARIES = ["pool", "pool-game-server", "pool-relay", "pool-servers"]
UNITS = ["pool-game-server.service", "pool-relay.service"]


def sh(*args, **kw):
    return subprocess.run(list(args), check=True, capture_output=True, text=True, timeout=300, **kw)


def read(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


def unit_fields(text):
    out = {}
    for line in text.splitlines():
        if "=" in line and not line.startswith("#"):
            k, v = line.split("=", 1)
            out.setdefault(k.strip(), v.strip())
    return out


class Server:
    """A server process started with --listen 127.0.0.1:0; port from its "listening" line."""

    def __init__(self, args, cwd):
        self.p = subprocess.Popen(args, cwd=cwd, env=ENV, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, text=True)
        line = self.p.stdout.readline()
        if not line.startswith("listening "):
            self.p.kill()
            raise AssertionError("no listening line: %r %s" % (line, self.p.stderr.read()[-2000:]))
        self.port = int(line.rsplit(":", 1)[1])

    def stop(self):
        self.p.send_signal(signal.SIGTERM)
        try:
            rc = self.p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.p.kill()
            raise
        return rc, self.p.stderr.read()


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="pool-install-")
        staged = os.path.join(cls.tmp, "staged")
        sh("cmake", "--install", BUILD, "--prefix", staged)
        # Moved after the install: nothing may point back at the prefix it was
        # installed to, nor at the source tree.
        cls.prefix = os.path.join(cls.tmp, "moved")
        os.rename(staged, cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_the_tree_holds_the_game_its_files_and_the_servers_only(self):
        self.assertEqual(sorted(os.listdir(self.path("bin"))), sorted(BINARIES))
        for f in ["share/pool/config/settings.json", "share/pool/assets/IMG/table1.png",
                  "share/pool/assets/gameSheet.json", "share/pool-server/config/game.json",
                  "share/pool-server/config/relay.json", "share/pool-server/data/wall.json"]:
            self.assertTrue(os.path.isfile(self.path(f)), f)
        desktop = unit_fields(read(self.path("share/applications/pool.desktop")))
        self.assertEqual((desktop["Type"], desktop["Exec"], desktop["Icon"]), ("Application", "pool", "pool"))
        self.assertIn("Game", desktop["Categories"].split(";"))
        for size in ("256x256", "512x512"):
            self.assertEqual(read(self.path("share/icons/hicolor", size, "apps/pool.png"), "rb")[:8],
                             b"\x89PNG\r\n\x1a\n")

    def test_the_installed_game_plays_headless_from_its_own_files(self):
        data = os.path.join(self.tmp, "game-data")
        shot = os.path.join(self.tmp, "menu.png")
        script = "frames 60\nalert OK\nframes 60\nscreenshot %s\npress offline\nwait 1500\ndump\n" % shot
        p = subprocess.run([self.path("bin/pool"), "--headless", "--script", "-", "--data-dir", data],
                           input=script, env=ENV, capture_output=True, text=True, timeout=120, cwd=self.tmp)
        self.assertEqual(p.returncode, 0, p.stderr[-3000:])
        dump = json.loads(p.stdout.strip().splitlines()[-1])
        self.assertEqual(dump["scene"], "modeScene")
        startup = dump["startup"]
        self.assertEqual(os.path.realpath(startup["resourceDir"]), os.path.realpath(self.path("share/pool/assets")))
        self.assertEqual(os.path.realpath(startup["defaultSettingsFile"]),
                         os.path.realpath(self.path("share/pool/config/settings.json")))
        self.assertEqual(startup["settingsProblems"], [])
        self.assertTrue(os.path.isfile(os.path.join(data, "savedData.json")))
        self.assertEqual(read(shot, "rb")[:8], b"\x89PNG\r\n\x1a\n")

    def test_the_installed_binaries_answer_help(self):
        for b in BINARIES:
            with self.subTest(binary=b):
                p = subprocess.run([self.path("bin", b), "--help"], env=ENV, capture_output=True, text=True,
                                   timeout=30, cwd=self.tmp)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertTrue(p.stdout.startswith("usage: " + b), p.stdout[:200])

    def test_the_installed_game_server_serves_its_files_and_flushes_on_sigterm(self):
        data = os.path.join(self.tmp, "server-data")
        # No --config: the installed defaults (share/pool-server/config/game.json).
        s = Server([self.path("bin/pool-game-server"), "--listen", "127.0.0.1:0", "--data-dir", data], self.tmp)
        base = "http://127.0.0.1:%d" % s.port
        try:
            with urllib.request.urlopen(base + "/api/reg.php?device_id=install-test&plat=linux", timeout=10) as r:
                self.assertEqual(r.read(), b"ok")
            with urllib.request.urlopen(base + "/wall/wall1.png", timeout=10) as r:
                self.assertEqual(r.read(), read(self.path("share/pool-server/data/wall/wall1.png"), "rb"))
        finally:
            rc, err = s.stop()
        self.assertEqual(rc, 0, err[-2000:])
        self.assertIn("shutting down", err)
        db = sqlite3.connect(os.path.join(data, "game.sqlite3"))
        try:
            rows = db.execute("SELECT COUNT(*) FROM devices WHERE device_id = 'install-test'").fetchone()
        finally:
            db.close()
        self.assertEqual(rows[0], 1, "the registration reached the database before the exit")

    def test_the_installed_relay_stops_cleanly_on_sigterm(self):
        s = Server([self.path("bin/pool-relay"), "--listen", "127.0.0.1:0"], self.tmp)
        rc, err = s.stop()
        self.assertEqual(rc, 0, err[-2000:])
        self.assertIn("shutting down", err)

    def test_the_units_run_the_installed_binaries_as_their_own_user(self):
        for name in UNITS:
            with self.subTest(unit=name):
                # The units were written for the prefix installed to.
                u = unit_fields(read(self.path("lib/systemd/system", name)))
                exe = u["ExecStart"].split()[0]
                self.assertEqual(os.path.basename(os.path.dirname(exe)), "bin")
                self.assertIn(os.path.basename(exe), BINARIES)
                self.assertEqual((u["User"], u["Group"], u["KillSignal"]), ("pool-server", "pool-server", "SIGTERM"))
                self.assertIn("/etc/pool-server/", u["ExecStart"])
        g = unit_fields(read(self.path("lib/systemd/system/pool-game-server.service")))
        self.assertEqual(g["StateDirectory"], "pool-server")
        self.assertIn("--data-dir /var/lib/pool-server", g["ExecStart"])

    def test_systemd_accepts_the_units(self):
        # Where they were installed, so the binaries they name are there.
        prefix = os.path.join(self.tmp, "servers-only")
        sh("cmake", "--install", BUILD, "--prefix", prefix, "--component", "server")
        self.assertEqual(sorted(os.listdir(os.path.join(prefix, "bin"))), ["pool-game-server", "pool-relay", "pool-servers"])
        units = [os.path.join(prefix, "lib/systemd/system", u) for u in UNITS]
        p = subprocess.run(["systemd-analyze", "verify"] + units, capture_output=True, text=True, timeout=60)
        self.assertEqual((p.returncode, p.stderr.strip()), (0, ""), p.stdout)


class Packages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="pool-deb-")
        sh("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.out)
        cls.debs = {}
        for f in os.listdir(cls.out):
            if f.endswith(".deb"):
                cls.debs[f.split("_")[0]] = os.path.join(cls.out, f)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def control(self, pkg):
        fields, key = {}, None
        for line in sh("dpkg-deb", "-f", self.debs[pkg]).stdout.splitlines():
            if line.startswith(" ") and key:
                fields[key] += "\n" + line
            else:
                key, _, v = line.partition(":")
                fields[key] = v.strip()
        return fields

    def contents(self, pkg):
        return [line.split()[-1] for line in sh("dpkg-deb", "-c", self.debs[pkg]).stdout.splitlines()]

    def file_in(self, pkg, path):
        tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.debs[pkg]], check=True, capture_output=True)
        return subprocess.run(["tar", "-xO", "." + path], input=tar.stdout, check=True, capture_output=True).stdout

    def test_two_packages(self):
        self.assertEqual(sorted(self.debs), ["pool-game", "pool-server"])

    def test_depends_name_the_debian_libraries_the_binaries_link(self):
        # package: (must depend on, must not)
        table = {"pool-game": (["libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libsdl2-ttf-2.0-0", "libsdl2-image-2.0-0",
                                "libbox2d2", "libcurl4", "libc6", "libstdc++6", "fonts-dejavu-core"],
                               ["libsqlite3-0", "libpq5"]),
                 "pool-server": (["libsqlite3-0", "libpq5", "libhiredis0.14", "libc6", "libstdc++6", "adduser"],
                                 ["libsdl2-2.0-0", "libbox2d2"])}
        for pkg, (wanted, unwanted) in table.items():
            with self.subTest(package=pkg):
                c = self.control(pkg)
                self.assertEqual(c["Package"], pkg)
                self.assertEqual(c["Architecture"], sh("dpkg", "--print-architecture").stdout.strip())
                depends = {d.strip().split()[0] for d in c["Depends"].split(",")}
                self.assertEqual([lib for lib in wanted if lib not in depends], [], c["Depends"])
                self.assertEqual([lib for lib in unwanted if lib in depends], [], c["Depends"])

    def test_contents_under_usr(self):
        table = {"pool-game": ["/usr/bin/pool", "/usr/share/pool/assets/IMG/table1.png",
                               "/usr/share/pool/config/settings.json", "/usr/share/applications/pool.desktop",
                               "/usr/share/icons/hicolor/256x256/apps/pool.png"],
                 "pool-server": ["/usr/bin/pool-relay", "/usr/bin/pool-game-server", "/usr/bin/pool-servers",
                                 "/usr/share/pool-server/config/game.json", "/usr/share/pool-server/data/wall.json",
                                 "/usr/lib/systemd/system/pool-relay.service",
                                 "/usr/lib/systemd/system/pool-game-server.service"]}
        for pkg, wanted in table.items():
            with self.subTest(package=pkg):
                files = {f.lstrip(".") for f in self.contents(pkg)}
                for f in wanted:
                    self.assertIn(f, files)
                self.assertFalse([f for f in files if not f.startswith("/usr/")], "everything under /usr")
                self.assertFalse([f for f in files if "test" in os.path.basename(f) or "bench" in f])

    def test_the_server_package_sets_its_user_up_and_its_units_name_usr_bin(self):
        info = sh("dpkg-deb", "-I", self.debs["pool-server"]).stdout
        for script in ("postinst", "prerm", "postrm"):
            self.assertIn(script, info)
        postinst = subprocess.run(["dpkg-deb", "--ctrl-tarfile", self.debs["pool-server"]], check=True,
                                  capture_output=True)
        text = subprocess.run(["tar", "-xO", "./postinst"], input=postinst.stdout, check=True,
                              capture_output=True).stdout.decode()
        self.assertIn("adduser --system", text)
        self.assertIn("/var/lib/pool-server", text)
        sh("sh", "-n", "-c", text)
        for unit, binary in [("pool-relay.service", "pool-relay"), ("pool-game-server.service", "pool-game-server")]:
            u = unit_fields(self.file_in("pool-server", "/usr/lib/systemd/system/" + unit).decode())
            self.assertEqual(u["ExecStart"].split()[0], "/usr/bin/" + binary, "not the staging folder")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
