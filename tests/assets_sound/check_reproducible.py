"""The sound generator is deterministic and the committed files are what it
makes.

Runs the generator twice into scratch folders: the two runs must match byte
for byte. Each generated file must also match the committed one, byte for
byte where the machine computes exactly as the one that made them; where
its maths library rounds differently in the last bit (another CPU's vector
paths), the decoded sound must still be the same to within codec noise.

Usage: check_reproducible.py REPO_ROOT SCRATCH_DIR"""
import filecmp
import os
import shutil
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_sounds  # noqa: E402


def generate(root, out):
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    subprocess.run([os.path.join(root, 'tools/assetgen/sounds/generate.sh'), out],
                   check=True, stdout=subprocess.DEVNULL)


def same_sound(a_dir, b_dir, name):
    check_sounds.ASSETS = a_dir
    a, ra = check_sounds.load(name)
    check_sounds.ASSETS = b_dir
    b, rb = check_sounds.load(name)
    if ra != rb or a.shape != b.shape:
        return False, 'different rate or length'
    err = np.sum((a - b) ** 2) / max(np.sum(a * a), 1e-24)
    return err < 1e-5, f'difference {10 * np.log10(max(err, 1e-30)):.1f} dB'


def main():
    root, scratch = sys.argv[1], sys.argv[2]
    first, second = os.path.join(scratch, 'a'), os.path.join(scratch, 'b')
    generate(root, first)
    generate(root, second)
    committed = os.path.join(root, 'assets')
    failures = 0
    for name in check_sounds.NAMES:
        a, b, c = (os.path.join(d, name) for d in (first, second, committed))
        if not (os.path.isfile(a) and os.path.isfile(b)):
            print(f'{name}: not generated')
            failures += 1
            continue
        if not filecmp.cmp(a, b, shallow=False):
            print(f'{name}: two runs differ')
            failures += 1
        if not filecmp.cmp(a, c, shallow=False):
            ok, why = same_sound(first, committed, name)
            print(f'{name}: bytes differ from the committed file; {why}')
            failures += 0 if ok else 1
    total = len(check_sounds.NAMES)
    print(f'{total - failures} passed, {failures} failed')
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
