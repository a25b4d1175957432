#!/usr/bin/python3
"""Runs the image generator into an empty folder and compares every file it
writes with the committed one, byte for byte; also reports committed image
files the generator no longer makes.
usage: check_reproducible.py MAKE_IMAGES ASSET_DIR SCRATCH_DIR
"""
import filecmp
import os
import shutil
import subprocess
import sys

make, assets, scratch = sys.argv[1:4]
out = os.path.join(scratch, "assets")
shutil.rmtree(scratch, ignore_errors=True)
os.makedirs(out)
subprocess.run([sys.executable, make, "--assets", out, "--review", os.path.join(scratch, "review")], check=True)

made = set()
for dp, _, fs in os.walk(out):
    for f in fs:
        made.add(os.path.relpath(os.path.join(dp, f), out))
problems = []
for rel in sorted(made):
    committed = os.path.join(assets, rel)
    if not os.path.isfile(committed):
        problems.append("generated but not committed: " + rel)
    elif not filecmp.cmp(committed, os.path.join(out, rel), shallow=False):
        problems.append("committed file differs from the generator's: " + rel)
# images and tables outside SFX/ and the music belong to the image generator
for dp, _, fs in os.walk(assets):
    for f in fs:
        rel = os.path.relpath(os.path.join(dp, f), assets)
        if rel.startswith("SFX" + os.sep) or rel.endswith((".mp3", ".wav", ".caf")):
            continue
        if rel not in made:
            problems.append("committed but no longer generated: " + rel)
for p in problems:
    print("FAIL:", p)
print("%d generated files, %d problems" % (len(made), len(problems)))
sys.exit(1 if problems else 0)
