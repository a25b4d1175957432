#!/usr/bin/env python3
"""Every executable the build made answers --help, and no option is taken for
a file name.

    help_test.py EXECUTABLES.txt SOURCE_DIR

EXECUTABLES.txt has one "target<TAB>path" line per executable target of the
tree, written by the configure, so a new binary is checked without an edit
here. Each runs in an empty working directory that must stay empty.
"""
import os
import subprocess
import sys
import tempfile
import unittest

TIMEOUT_S = 30
ENV = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")

# An option where a file or folder name belongs: refused with a usage error
# (exit 2 or 1), nothing created under that name, and fast (a refusal that
# regressed into a run would start a long job).
MISTAKEN_FILE_NAMES = [
    ("pool", ["--headless", "--data-dir", "--seed", "3"]),
    ("pool", ["--headless", "--script", "--config", "x.json"]),
    ("pool-game-server", ["--data-dir", "--listen", "127.0.0.1:0"]),
    ("pool-servers", ["--data-dir", "--config-dir", "x"]),
    ("level-solver", ["--out", "--only", "1-1"]),
    ("online-soak", ["--work", "--matches", "1"]),
    ("practice_script_gen", ["--out.txt"]),
    ("vsbot_script_gen", ["gameScene", "--out.txt"]),
]


# The generators that are scripts, from the source tree.
SCRIPTS = [
    ["/usr/bin/python3", "tools/assetgen/make_images.py"],
    ["bash", "tools/assetgen/generate.sh"],
    ["bash", "tools/assetgen/sounds/generate.sh"],
    ["/usr/bin/python3", "tools/assetgen/sounds/gen_sounds.py"],
    ["/usr/bin/python3", "server/data/make_icons.py"],
]


def executables(table):
    out = {}
    with open(table) as f:
        for line in f:
            if line.strip():
                name, path = line.rstrip("\n").split("\t")
                out[name] = path
    return out


def run(path, args):
    with tempfile.TemporaryDirectory() as cwd:
        p = subprocess.run([path] + args, cwd=cwd, env=ENV, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=TIMEOUT_S)
        return p, sorted(os.listdir(cwd))


class Help(unittest.TestCase):
    def test_every_executable_prints_its_usage_and_exits_0(self):
        exes = executables(sys.argv[1])
        self.assertIn("pool", exes)  # the table was read
        for name, path in sorted(exes.items()):
            with self.subTest(binary=name):
                p, left = run(path, ["--help"])
                self.assertEqual(p.returncode, 0, p.stderr[-2000:])
                self.assertEqual(left, [], "wrote files")
                # The test programs print Google Test's help (which knows no -h).
                if "Google Test" in p.stdout and "--gtest_filter" in p.stdout:
                    continue
                self.assertTrue(p.stdout.startswith("usage:"), p.stdout[:300])
                short, left = run(path, ["-h"])
                self.assertEqual((short.returncode, short.stdout, left), (0, p.stdout, []), "-h is --help")

    def test_the_generator_scripts_print_their_usage_and_write_nothing(self):
        for interpreter, script in SCRIPTS:
            with self.subTest(script=script):
                p, left = run(interpreter, [os.path.join(sys.argv[2], script), "--help"])
                self.assertEqual(p.returncode, 0, p.stderr[-2000:])
                self.assertIn("usage:", p.stdout)
                self.assertEqual(left, [])

    def test_help_wins_over_the_other_options(self):
        exes = executables(sys.argv[1])
        for name, args in [("pool", ["--headless", "--script", "missing.txt", "--help"]),
                           ("pool-relay", ["--config", "missing.json", "--help"]),
                           ("pool-game-server", ["--config", "missing.json", "--help"]),
                           ("selfplay", ["--mode", "8", "--help"])]:
            with self.subTest(binary=name):
                p, left = run(exes[name], args)
                self.assertEqual(p.returncode, 0, p.stderr[-2000:])
                self.assertTrue(p.stdout.startswith("usage:"), p.stdout[:300])
                self.assertEqual(left, [])

    def test_an_option_is_never_taken_for_a_file_name(self):
        exes = executables(sys.argv[1])
        for name, args in MISTAKEN_FILE_NAMES:
            with self.subTest(binary=name, args=" ".join(args)):
                p, left = run(exes[name], args)
                self.assertIn(p.returncode, (1, 2), p.stdout[-1000:] + p.stderr[-1000:])
                self.assertEqual(left, [], "created a file named after an option")
                self.assertIn("usage", (p.stdout + p.stderr).lower())


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
