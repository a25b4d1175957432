#!/usr/bin/python3
"""Writes every image, image sheet, frame table and particle file of the game
into assets/ (and review pictures into out/review/). Deterministic: no clocks,
fixed random seeds, fixed encoder settings.

usage: /usr/bin/python3 tools/assetgen/make_images.py [--assets DIR] [--review DIR] [--only NAME...]
"""
import argparse
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)



def main():
    root = os.path.abspath(os.path.join(HERE, "..", ".."))
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", default=os.path.join(root, "assets"))
    ap.add_argument("--review", default=os.path.join(root, "out", "review"))
    ap.add_argument("--only", nargs="*")
    args = ap.parse_args()
    from art import build
    build.run(args.assets, args.review, set(args.only) if args.only else None)


if __name__ == "__main__":
    main()
