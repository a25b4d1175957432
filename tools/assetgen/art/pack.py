"""Frame packing, sheet assembly and the writers of PNG, JPEG and frame tables."""
import json
import os
from dataclasses import dataclass, field
from typing import Callable, Optional

import numpy as np

from . import gfx


@dataclass
class Frame:
    name: str               # frame name ("ball_01@2x")
    seq: Optional[str]      # sequence name ("ball1"), None for sheets without sequences
    w: int                  # displayed (untrimmed) size in content units
    h: int
    draw: Callable          # draw(ctx) in content units
    trim: bool = True
    hi: np.ndarray = field(default=None, repr=False)   # @2x pixels, filled by render_frames
    box: tuple = None       # trimmed box in base pixels (x0, y0, x1, y1)


def render_frames(frames):
    for f in frames:
        f.hi = gfx.render(f.w, f.h, f.draw)
        f.box = (0, 0, f.w, f.h)
        if f.trim:
            f.box = _trim_box(f.hi, f.w, f.h)


def _trim_box(hi, w, h):
    alpha = hi[..., 3] > (0.5 / 255.0)
    ys = np.where(alpha.any(axis=1))[0]
    xs = np.where(alpha.any(axis=0))[0]
    if len(xs) == 0:
        return (0, 0, 1, 1)
    x0, x1 = xs[0] // 2, (xs[-1] + 2) // 2
    y0, y1 = ys[0] // 2, (ys[-1] + 2) // 2
    return (int(x0), int(y0), int(min(x1, w)), int(min(y1, h)))


# ---- MaxRects packer -----------------------------------------------------

def _pack_once(sizes, W, H, order, rule):
    free = [(0, 0, W, H)]
    placed = [None] * len(sizes)
    for i in order:
        w, h = sizes[i]
        best, best_score = None, None
        for fx, fy, fw, fh in free:
            if w <= fw and h <= fh:
                if rule == "bssf":
                    score = (min(fw - w, fh - h), max(fw - w, fh - h))
                elif rule == "baf":
                    score = (fw * fh - w * h, min(fw - w, fh - h))
                else:  # bottom-left
                    score = (fy + h, fx)
                if best_score is None or score < best_score:
                    best, best_score = (fx, fy), score
        if best is None:
            return None
        x, y = best
        placed[i] = (x, y)
        new_free = []
        for fr in free:
            new_free.extend(_split(fr, (x, y, w, h)))
        free = _prune(new_free)
    return placed


def _split(fr, used):
    fx, fy, fw, fh = fr
    ux, uy, uw, uh = used
    if ux >= fx + fw or ux + uw <= fx or uy >= fy + fh or uy + uh <= fy:
        return [fr]
    out = []
    if ux > fx:
        out.append((fx, fy, ux - fx, fh))
    if ux + uw < fx + fw:
        out.append((ux + uw, fy, fx + fw - ux - uw, fh))
    if uy > fy:
        out.append((fx, fy, fw, uy - fy))
    if uy + uh < fy + fh:
        out.append((fx, uy + uh, fw, fy + fh - uy - uh))
    return out


def _prune(rects):
    rects = sorted(set(rects))
    keep = []
    for i, a in enumerate(rects):
        contained = False
        for j, b in enumerate(rects):
            if i != j and b[0] <= a[0] and b[1] <= a[1] and a[0] + a[2] <= b[0] + b[2] and a[1] + a[3] <= b[1] + b[3]:
                if a != b or j < i:
                    contained = True
                    break
        if not contained:
            keep.append(a)
    return keep


def pack(sizes, W, H, pad):
    """Places rectangles (w, h) inside W x H with pad pixels between them and
    around the edge (where room allows). Returns top-left corners or raises."""
    n = len(sizes)
    for p in ([pad, 1, 0] if pad > 1 else [pad, 0]) if pad else [0]:
        padded = [(w + p, h + p) for w, h in sizes]
        orders = [
            sorted(range(n), key=lambda i: (-sizes[i][1], -sizes[i][0], i)),
            sorted(range(n), key=lambda i: (-sizes[i][0] * sizes[i][1], i)),
            sorted(range(n), key=lambda i: (-max(sizes[i]), i)),
            sorted(range(n), key=lambda i: (-sizes[i][0], -sizes[i][1], i)),
        ]
        for rule in ("bssf", "baf", "bl"):
            for order in orders:
                got = _pack_once(padded, W + p, H + p, order, rule)
                if got:
                    return got, p
    raise RuntimeError("frames do not fit into %dx%d" % (W, H))


# ---- sheets --------------------------------------------------------------

class Sheet:
    def __init__(self, module, image, frames, W=None, H=None, positions=None, pad=2):
        self.module, self.image, self.frames = module, image, frames
        render_frames(frames)
        sizes = [(f.box[2] - f.box[0], f.box[3] - f.box[1]) for f in frames]
        if positions is None:
            assert W and H
            positions, self.pad = pack(sizes, W, H, pad)
        else:
            self.pad = pad
        self.W, self.H = W, H
        self.pos = positions
        self._check(sizes)

    def _check(self, sizes):
        rects = [(x, y, x + w, y + h) for (x, y), (w, h) in zip(self.pos, sizes)]
        for i, a in enumerate(rects):
            assert a[0] >= 0 and a[1] >= 0 and a[2] <= self.W and a[3] <= self.H, (self.frames[i].name, a)
            for b in rects[i + 1:]:
                assert a[2] <= b[0] or b[2] <= a[0] or a[3] <= b[1] or b[3] <= a[1], "overlap"

    def images(self):
        base = np.zeros((self.H, self.W, 4), np.float32)
        hi = np.zeros((self.H * 2, self.W * 2, 4), np.float32)
        for f, (x, y) in zip(self.frames, self.pos):
            x0, y0, x1, y1 = f.box
            crop = f.hi[y0 * 2: y1 * 2, x0 * 2: x1 * 2]
            hi[y * 2: y * 2 + crop.shape[0], x * 2: x * 2 + crop.shape[1]] = crop
            small = gfx.reduce2(crop)
            base[y: y + small.shape[0], x: x + small.shape[1]] = small
        return base, hi

    def table(self):
        frames = []
        for f, (x, y) in zip(self.frames, self.pos):
            x0, y0, x1, y1 = f.box
            fr = {"x": x, "y": y, "width": x1 - x0, "height": y1 - y0}
            if (x0, y0, x1, y1) != (0, 0, f.w, f.h):
                fr.update({"sourceX": x0, "sourceY": y0, "sourceWidth": f.w, "sourceHeight": f.h})
            frames.append(fr)
        out = {
            "image": self.image,
            "sheet": {"frames": frames, "sheetContentWidth": self.W, "sheetContentHeight": self.H},
            "frameIndex": {f.name: i + 1 for i, f in enumerate(self.frames)},
        }
        if any(f.seq for f in self.frames):
            out["sequences"] = [{"name": f.seq, "frame": i + 1} for i, f in enumerate(self.frames)]
        return out

    def write(self, assets):
        base, hi = self.images()
        save_png(base, os.path.join(assets, self.image))
        save_png(hi, os.path.join(assets, twin(self.image)))
        write_json(self.table(), os.path.join(assets, self.module + ".json"), compact_frames=True)
        return base


def grid_positions(frames, cols, pitch_w, pitch_h):
    return [((i % cols) * pitch_w, (i // cols) * pitch_h) for i in range(len(frames))]


# ---- writers -------------------------------------------------------------

def twin(path):
    root, ext = os.path.splitext(path)
    return root + "@2x" + ext


def save_png(arr, path, colors=None, mode=None):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img = gfx.to_pil(arr)
    if mode:
        img = img.convert(mode)
    if colors:
        img = img.quantize(colors=colors, method=2, dither=0)  # fast octree, no dithering noise
    img.save(path, format="PNG", optimize=True)


def save_jpg(arr, path, quality=86):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    img = gfx.to_pil(arr, "RGB")
    img.save(path, format="JPEG", quality=quality, optimize=True, progressive=False, subsampling=0)


def save_pair(hi, assets, rel, kind="png", **kw):
    """Writes the @2x array and its base (box-averaged) twin."""
    base = gfx.reduce2(hi)
    if kind == "png":
        save_png(base, os.path.join(assets, rel), **kw)
        save_png(hi, os.path.join(assets, twin(rel)), **kw)
    else:
        save_jpg(base, os.path.join(assets, rel), **kw)
        save_jpg(hi, os.path.join(assets, twin(rel)), **kw)
    return base


def write_json(obj, path, compact_frames=False):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = json.dumps(obj, indent=2, ensure_ascii=False)
    if compact_frames:
        # one frame or sequence per line keeps the tables readable and diffable
        obj2 = json.loads(text)
        lines = ["{"]
        keys = list(obj2.keys())
        for k_i, k in enumerate(keys):
            comma = "," if k_i < len(keys) - 1 else ""
            v = obj2[k]
            if k == "sheet":
                lines.append('  "sheet": {')
                lines.append('    "frames": [')
                fr = v["frames"]
                for i, f in enumerate(fr):
                    lines.append("      " + json.dumps(f, separators=(", ", ": ")) + ("," if i < len(fr) - 1 else ""))
                lines.append("    ],")
                lines.append('    "sheetContentWidth": %d,' % v["sheetContentWidth"])
                lines.append('    "sheetContentHeight": %d' % v["sheetContentHeight"])
                lines.append("  }" + comma)
            elif k == "frameIndex":
                lines.append('  "frameIndex": {')
                items = list(v.items())
                for i, (name, num) in enumerate(items):
                    lines.append("    %s: %d%s" % (json.dumps(name), num, "," if i < len(items) - 1 else ""))
                lines.append("  }" + comma)
            elif k == "sequences":
                lines.append('  "sequences": [')
                for i, s in enumerate(v):
                    lines.append("    " + json.dumps(s, separators=(", ", ": ")) + ("," if i < len(v) - 1 else ""))
                lines.append("  ]" + comma)
            else:
                lines.append("  %s: %s%s" % (json.dumps(k), json.dumps(v), comma))
        lines.append("}")
        text = "\n".join(lines)
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text + "\n")
