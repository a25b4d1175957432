"""Drawing primitives shared by every image of the game.

Everything is drawn at twice the content size (the "@2x" twin) and the base
image is the 2x2 box average of it, so both files always show the same picture.
Pixels travel between steps as premultiplied RGBA float arrays (h, w, 4) in 0..1.
"""
import math

import cairo
import numpy as np
from PIL import Image

HI = 2  # pixels per content unit of the @2x twin

BOLD_FACE = "League Spartan"      # titles and big labels
UI_FACE = "Play"                  # button labels (same family as the app's texts)


def font_options():
    fo = cairo.FontOptions()
    fo.set_antialias(cairo.ANTIALIAS_GRAY)
    fo.set_hint_style(cairo.HINT_STYLE_NONE)
    fo.set_hint_metrics(cairo.HINT_METRICS_OFF)
    return fo


class Canvas:
    """A cairo surface of w x h content units at HI pixels per unit."""

    def __init__(self, w, h, scale=HI):
        self.w, self.h, self.scale = w, h, scale
        self.surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, int(round(w * scale)), int(round(h * scale)))
        self.ctx = cairo.Context(self.surf)
        self.ctx.set_font_options(font_options())
        self.ctx.scale(scale, scale)

    def array(self):
        return surface_array(self.surf)


def surface_array(surf):
    surf.flush()
    h, w, stride = surf.get_height(), surf.get_width(), surf.get_stride()
    raw = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, stride)[:, : w * 4]
    bgra = raw.reshape(h, w, 4)
    return bgra[..., [2, 1, 0, 3]].astype(np.float32) / 255.0


def array_surface(arr):
    """Premultiplied float RGBA -> cairo ARGB32 surface (for compositing textures)."""
    h, w = arr.shape[:2]
    a = np.clip(np.rint(arr * 255.0), 0, 255).astype(np.uint8)
    bgra = np.ascontiguousarray(a[..., [2, 1, 0, 3]])
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    stride = surf.get_stride()
    buf = surf.get_data()
    view = np.frombuffer(buf, dtype=np.uint8).reshape(h, stride)
    view[:, : w * 4] = bgra.reshape(h, w * 4)
    surf.mark_dirty()
    return surf


def reduce2(arr):
    h, w = arr.shape[:2]
    assert h % 2 == 0 and w % 2 == 0, (h, w)
    return arr.reshape(h // 2, 2, w // 2, 2, 4).mean(axis=(1, 3))


def to_pil(arr, mode="RGBA"):
    a = arr[..., 3:4]
    rgb = np.where(a > 1e-6, arr[..., :3] / np.maximum(a, 1e-6), 0.0)
    out = np.concatenate([rgb, a], axis=2)
    img = Image.fromarray(np.clip(np.rint(out * 255.0), 0, 255).astype(np.uint8), "RGBA")
    if mode == "RGB":
        return img.convert("RGB")
    return img


def over(top, bottom):
    return top + bottom * (1.0 - top[..., 3:4])


def opaque(rgb):
    """Straight RGB float (h, w, 3) -> premultiplied opaque RGBA."""
    h, w = rgb.shape[:2]
    return np.concatenate([np.clip(rgb, 0, 1), np.ones((h, w, 1), np.float32)], axis=2).astype(np.float32)


# ---- deterministic noise -------------------------------------------------

def rng(seed):
    return np.random.RandomState(seed)


def value_noise(h, w, cell, seed, octaves=3):
    """Smooth noise in about -1..1, cell = feature size in pixels (or (y, x))."""
    r = rng(seed)
    total = np.zeros((h, w), np.float32)
    amp, norm = 1.0, 0.0
    cy, cx = cell if isinstance(cell, tuple) else (cell, cell)
    for _ in range(octaves):
        gh, gw = int(h / cy) + 3, int(w / cx) + 3
        grid = r.uniform(-1, 1, (gh, gw)).astype(np.float32)
        ys = np.arange(h, dtype=np.float32) / cy
        xs = np.arange(w, dtype=np.float32) / cx
        y0 = np.floor(ys).astype(int)
        x0 = np.floor(xs).astype(int)
        fy = ys - y0
        fx = xs - x0
        fy = fy * fy * (3 - 2 * fy)
        fx = fx * fx * (3 - 2 * fx)
        a = grid[y0][:, x0]
        b = grid[y0][:, x0 + 1]
        c = grid[y0 + 1][:, x0]
        d = grid[y0 + 1][:, x0 + 1]
        top = a + (b - a) * fx[None, :]
        bot = c + (d - c) * fx[None, :]
        total += amp * (top + (bot - top) * fy[:, None])
        norm += amp
        amp *= 0.5
        cy, cx = max(cy / 2.0, 1.0), max(cx / 2.0, 1.0)
    return total / norm


def fine_grain(h, w, seed, amount):
    return (rng(seed).uniform(-1, 1, (h, w)).astype(np.float32)) * amount


# ---- paths ---------------------------------------------------------------

def rounded_rect(ctx, x, y, w, h, r):
    r = max(0.0, min(r, w / 2.0, h / 2.0))
    ctx.new_sub_path()
    ctx.arc(x + w - r, y + r, r, -math.pi / 2, 0)
    ctx.arc(x + w - r, y + h - r, r, 0, math.pi / 2)
    ctx.arc(x + r, y + h - r, r, math.pi / 2, math.pi)
    ctx.arc(x + r, y + r, r, math.pi, 3 * math.pi / 2)
    ctx.close_path()


def circle(ctx, cx, cy, r):
    ctx.new_sub_path()
    ctx.arc(cx, cy, r, 0, 2 * math.pi)
    ctx.close_path()


def star_path(ctx, cx, cy, r_out, r_in, points=5, rot=-90.0):
    for i in range(points * 2):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot + i * 180.0 / points)
        (ctx.move_to if i == 0 else ctx.line_to)(cx + r * math.cos(a), cy + r * math.sin(a))
    ctx.close_path()


def lin(x0, y0, x1, y1, stops):
    g = cairo.LinearGradient(x0, y0, x1, y1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *rgba(col))
    return g


def rad(cx0, cy0, r0, cx1, cy1, r1, stops):
    g = cairo.RadialGradient(cx0, cy0, r0, cx1, cy1, r1)
    for off, col in stops:
        g.add_color_stop_rgba(off, *rgba(col))
    return g


def rgba(col):
    if len(col) == 3:
        return (col[0], col[1], col[2], 1.0)
    return tuple(col)


def hexc(s, a=1.0):
    s = s.lstrip("#")
    return (int(s[0:2], 16) / 255.0, int(s[2:4], 16) / 255.0, int(s[4:6], 16) / 255.0, a)


def shade(col, k):
    """k > 0 lightens towards white, k < 0 darkens towards black."""
    r, g, b = col[:3]
    a = col[3] if len(col) > 3 else 1.0
    if k >= 0:
        return (r + (1 - r) * k, g + (1 - g) * k, b + (1 - b) * k, a)
    k = -k
    return (r * (1 - k), g * (1 - k), b * (1 - k), a)


# ---- text ----------------------------------------------------------------

def set_font(ctx, face, size, bold=True):
    ctx.select_font_face(face, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_BOLD if bold else cairo.FONT_WEIGHT_NORMAL)
    ctx.set_font_size(size)


def text_path(ctx, text, cx, cy, size, face=UI_FACE, max_w=None, max_h=None, bold=True, anchor="center", spacing=0.0):
    """Adds the outline of text to the path, its ink box centred on (cx, cy)
    (or left-aligned at cx for anchor "left"), shrunk to fit max_w / max_h."""
    set_font(ctx, face, size, bold)
    ext = _extents(ctx, text, spacing)
    scale = 1.0
    if max_w and ext[2] > max_w:
        scale = min(scale, max_w / ext[2])
    if max_h and ext[3] > max_h:
        scale = min(scale, max_h / ext[3])
    if scale < 1.0:
        set_font(ctx, face, size * scale, bold)
        ext = _extents(ctx, text, spacing)
    xb, yb, w, h = ext
    x = cx - w / 2 - xb if anchor == "center" else cx - xb
    y = cy - h / 2 - yb
    _emit(ctx, text, x, y, spacing)
    return (x + xb, y + yb, w, h)


def _extents(ctx, text, spacing):
    if not spacing:
        e = ctx.text_extents(text)
        return (e.x_bearing, e.y_bearing, e.width, e.height)
    ctx.save()
    ctx.new_path()
    _emit(ctx, text, 0, 0, spacing)
    x0, y0, x1, y1 = ctx.fill_extents()
    ctx.new_path()
    ctx.restore()
    return (x0, y0, x1 - x0, y1 - y0)


def _emit(ctx, text, x, y, spacing):
    if not spacing:
        ctx.move_to(x, y)
        ctx.text_path(text)
        return
    for ch in text:
        ctx.move_to(x, y)
        ctx.text_path(ch)
        x += ctx.text_extents(ch).x_advance + spacing


GOLD = [(0.0, (1.0, 0.95, 0.72)), (0.45, (0.94, 0.8, 0.5)), (1.0, (0.7, 0.4, 0.2))]


def fancy_text(ctx, text, cx, cy, size, face=BOLD_FACE, max_w=None, max_h=None, fill=None,
               outline=(0.16, 0.07, 0.02, 1.0), outline_w=None, shadow=True, spacing=0.0):
    """Headline text: drop shadow, dark outline, gradient fill and a thin top shine."""
    ow = outline_w if outline_w is not None else size * 0.14
    ctx.save()
    ctx.new_path()
    x, y, w, h = text_path(ctx, text, cx, cy, size, face, max_w, max_h, spacing=spacing)
    path = ctx.copy_path()
    ctx.new_path()
    if shadow:
        ctx.save()
        ctx.translate(size * 0.04, size * 0.08)
        ctx.append_path(path)
        ctx.set_source_rgba(0, 0, 0, 0.45)
        ctx.set_line_width(ow * 2.0)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke_preserve()
        ctx.fill()
        ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(*rgba(outline))
    ctx.set_line_width(ow * 2.0)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.stroke()
    ctx.append_path(path)
    ctx.set_source(lin(0, y, 0, y + h, fill or GOLD))
    ctx.fill()
    # shine on the upper third of the letters
    ctx.append_path(path)
    ctx.clip()
    ctx.rectangle(x - 2, y - 2, w + 4, h * 0.38 + 2)
    ctx.set_source(lin(0, y, 0, y + h * 0.4, [(0, (1, 1, 1, 0.55)), (1, (1, 1, 1, 0.05))]))
    ctx.fill()
    ctx.restore()
    return (x, y, w, h)


def label_text(ctx, text, cx, cy, size, max_w=None, max_h=None, face=UI_FACE, col=(1, 1, 1, 1),
               shadow=(0, 0, 0, 0.55), outline=None):
    ctx.save()
    ctx.new_path()
    text_path(ctx, text, cx, cy, size, face, max_w, max_h)
    path = ctx.copy_path()
    ctx.new_path()
    if outline:
        ctx.append_path(path)
        ctx.set_source_rgba(*rgba(outline[0]))
        ctx.set_line_width(outline[1] * 2)
        ctx.set_line_join(cairo.LINE_JOIN_ROUND)
        ctx.stroke()
    if shadow:
        ctx.save()
        ctx.translate(0, max(0.6, size * 0.07))
        ctx.append_path(path)
        ctx.set_source_rgba(*rgba(shadow))
        ctx.fill()
        ctx.restore()
    ctx.append_path(path)
    ctx.set_source_rgba(*rgba(col))
    ctx.fill()
    ctx.restore()


def render(w, h, draw, scale=HI):
    """Draws into a fresh w x h canvas and returns the @2x premultiplied array."""
    c = Canvas(w, h, scale)
    draw(c.ctx)
    return c.array()


def paint_array(ctx, arr, x, y, unit_scale=1.0 / HI, alpha=1.0):
    """Paints a premultiplied @2x array at content position (x, y)."""
    surf = array_surface(arr)
    ctx.save()
    ctx.translate(x, y)
    ctx.scale(unit_scale, unit_scale)
    ctx.set_source_surface(surf, 0, 0)
    ctx.get_source().set_filter(cairo.FILTER_GOOD)
    ctx.paint_with_alpha(alpha)
    ctx.restore()


def blur(arr, radius):
    """Separable box blur, three passes (close to a Gaussian)."""
    r = int(max(1, radius))
    out = arr.copy()
    for _ in range(3):
        for axis in (0, 1):
            pad = [(0, 0)] * 3
            pad[axis] = (r + 1, r)
            p = np.pad(out, pad, mode="edge")
            c = np.cumsum(p, axis=axis, dtype=np.float64)
            n = out.shape[axis]
            if axis == 0:
                out = ((c[2 * r + 1: 2 * r + 1 + n] - c[:n]) / (2 * r + 1)).astype(np.float32)
            else:
                out = ((c[:, 2 * r + 1: 2 * r + 1 + n] - c[:, :n]) / (2 * r + 1)).astype(np.float32)
    return out
