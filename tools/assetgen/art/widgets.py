"""Glossy buttons, round icon buttons, panels and the white glyphs on them."""
import math

import cairo

from . import gfx

BLUE = gfx.hexc("2f7fe0")
GREEN = gfx.hexc("2fb24a")
ORANGE = gfx.hexc("f08a1c")
RED = gfx.hexc("e0403a")
PURPLE = gfx.hexc("8a4fd8")
TEAL = gfx.hexc("17a6a6")
GOLD = gfx.hexc("e8b22a")
GREY = gfx.hexc("5c6670")
NAVY = gfx.hexc("1d3f78")
WOOD = gfx.hexc("8a4a1e")


def glossy_shape(ctx, path_fn, x, y, w, h, colour, radius_hint=None):
    """Fills a button body given by path_fn() with colour, outline, gloss and
    a soft drop shadow. The shape must lie inside x, y, w, h."""
    ctx.save()
    ctx.translate(0, 1.0)
    path_fn()
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.fill()
    ctx.restore()
    path_fn()
    ctx.set_source(gfx.lin(0, y, 0, y + h, [(0, gfx.shade(colour, 0.35)), (0.5, colour), (1, gfx.shade(colour, -0.35))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(*gfx.shade(colour, -0.6))
    ctx.stroke()
    # gloss on the upper half
    ctx.save()
    path_fn()
    ctx.clip()
    ctx.new_path()
    gfx.rounded_rect(ctx, x + 2, y + 1.6, w - 4, h * 0.48, min(h * 0.3, radius_hint or h))
    ctx.set_source(gfx.lin(0, y, 0, y + h * 0.5, [(0, (1, 1, 1, 0.6)), (1, (1, 1, 1, 0.08))]))
    ctx.fill()
    # bottom inner glow
    ctx.set_source(gfx.lin(0, y + h * 0.7, 0, y + h, [(0, (1, 1, 1, 0)), (1, (1, 1, 1, 0.22))]))
    ctx.paint()
    ctx.restore()
    ctx.new_path()


def pill(w, h, colour, label, size=None, icon=None, radius=None):
    """A w x h glossy button with a white label (the displayed size is w x h)."""
    def draw(ctx):
        m = 1.5
        r = radius if radius is not None else min((h - 2 * m) / 2.0, 12.0)
        glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m - 1, r), m, m, w - 2 * m, h - 2 * m - 1, colour, r)
        thin = h < 24  # slim text buttons: the label fills more of the height
        fs = size or (h - 2 * m) * (0.8 if thin else 0.56)
        pad = max(r * 0.6, 8.0)
        left, right = m + pad, w - m - pad
        if icon:
            ih = min((h - 2 * m) * 0.5, 15.0)
            icon_x = left + ih * 0.6
            ctx.save()
            ctx.translate(icon_x, h / 2.0 - 0.5)
            ctx.save()
            ctx.translate(0, 0.7)
            icon(ctx, ih * 0.62)
            ctx.set_source_rgba(*gfx.shade(colour, -0.65))
            ctx.fill()
            ctx.restore()
            icon(ctx, ih * 0.62)
            ctx.set_source_rgba(1, 1, 1, 1)
            ctx.fill()
            ctx.restore()
            left = icon_x + ih * 0.6 + 3
        gfx.label_text(ctx, label, (left + right) / 2.0, h / 2.0 - 0.5, fs, max_w=right - left,
                       max_h=(h - 2 * m) * (0.74 if thin else 0.62), outline=(gfx.shade(colour, -0.65), max(0.5, fs * 0.07)))
    return draw


def round_button(d, colour, glyph, w=None, h=None):
    """A round glossy button of diameter d with a white glyph(ctx, r)."""
    W = w or d
    H = h or d

    def draw(ctx):
        cx, cy, r = W / 2.0, H / 2.0 - 0.5, d / 2.0 - 1.8
        glossy_shape(ctx, lambda: gfx.circle(ctx, cx, cy, r), cx - r, cy - r, 2 * r, 2 * r, colour, r)
        ctx.save()
        ctx.translate(cx, cy)
        ctx.save()
        ctx.translate(0, 0.8)
        glyph(ctx, r * 0.58)
        ctx.set_source_rgba(0, 0, 0, 0.35)
        ctx.fill()
        ctx.restore()
        glyph(ctx, r * 0.58)
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.fill()
        ctx.restore()
    return draw


def panel(w, h, fill=(0.08, 0.13, 0.2, 0.92), border=gfx.hexc("e0b050"), radius=16, m=3.0):
    def draw(ctx):
        ctx.save()
        ctx.translate(0, 2)
        gfx.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m - 2, radius)
        ctx.set_source_rgba(0, 0, 0, 0.4)
        ctx.fill()
        ctx.restore()
        gfx.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m - 2, radius)
        ctx.set_source(gfx.lin(0, m, 0, h - m, [(0, gfx.shade(fill, 0.18)), (1, gfx.shade(fill, -0.3))]))
        ctx.fill_preserve()
        ctx.set_line_width(3.0)
        ctx.set_source(gfx.lin(0, m, 0, h - m, [(0, gfx.shade(border, 0.4)), (0.5, border), (1, gfx.shade(border, -0.4))]))
        ctx.stroke()
        gfx.rounded_rect(ctx, m + 5, m + 5, w - 2 * m - 10, h - 2 * m - 12, max(2, radius - 5))
        ctx.set_line_width(1.0)
        ctx.set_source_rgba(1, 1, 1, 0.14)
        ctx.stroke()
        # top sheen
        ctx.save()
        gfx.rounded_rect(ctx, m, m, w - 2 * m, h - 2 * m - 2, radius)
        ctx.clip()
        ctx.set_source(gfx.rad(w / 2.0, -h * 0.3, 0, w / 2.0, -h * 0.3, h * 0.9, [(0, (1, 1, 1, 0.18)), (1, (1, 1, 1, 0))]))
        ctx.paint()
        ctx.restore()
    return draw


# ---- glyphs: each adds a path centred on 0, 0 of about radius r -------------

def g_arrow_left(ctx, r):
    ctx.move_to(-r * 0.95, 0)
    ctx.line_to(-r * 0.1, -r * 0.8)
    ctx.line_to(-r * 0.1, -r * 0.32)
    ctx.line_to(r * 0.9, -r * 0.32)
    ctx.line_to(r * 0.9, r * 0.32)
    ctx.line_to(-r * 0.1, r * 0.32)
    ctx.line_to(-r * 0.1, r * 0.8)
    ctx.close_path()


def g_triangle(angle):
    def g(ctx, r):
        pts = [(r * 0.85, 0), (-r * 0.55, -r * 0.75), (-r * 0.55, r * 0.75)]
        a = math.radians(angle)
        for i, (x, y) in enumerate(pts):
            X, Y = x * math.cos(a) - y * math.sin(a), x * math.sin(a) + y * math.cos(a)
            (ctx.move_to if i == 0 else ctx.line_to)(X, Y)
        ctx.close_path()
    return g


def g_bulb(ctx, r):
    gfx.circle(ctx, 0, -r * 0.22, r * 0.62)
    ctx.move_to(-r * 0.34, r * 0.3)
    ctx.line_to(r * 0.34, r * 0.3)
    ctx.line_to(r * 0.3, r * 0.62)
    ctx.line_to(-r * 0.3, r * 0.62)
    ctx.close_path()
    gfx.rounded_rect(ctx, -r * 0.26, r * 0.7, r * 0.52, r * 0.24, r * 0.1)


def g_trophy(ctx, r):
    ctx.move_to(-r * 0.62, -r * 0.85)
    ctx.line_to(r * 0.62, -r * 0.85)
    ctx.curve_to(r * 0.62, -r * 0.05, r * 0.3, r * 0.2, r * 0.12, r * 0.25)
    ctx.line_to(r * 0.12, r * 0.55)
    ctx.line_to(r * 0.45, r * 0.62)
    ctx.line_to(r * 0.45, r * 0.88)
    ctx.line_to(-r * 0.45, r * 0.88)
    ctx.line_to(-r * 0.45, r * 0.62)
    ctx.line_to(-r * 0.12, r * 0.55)
    ctx.line_to(-r * 0.12, r * 0.25)
    ctx.curve_to(-r * 0.3, r * 0.2, -r * 0.62, -r * 0.05, -r * 0.62, -r * 0.85)
    ctx.close_path()
    for s in (-1, 1):
        ctx.new_sub_path()
        ctx.arc(s * r * 0.66, -r * 0.45, r * 0.3, 0, 2 * math.pi)
        ctx.new_sub_path()
        ctx.arc_negative(s * r * 0.66, -r * 0.45, r * 0.16, 2 * math.pi, 0)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)


def g_star(ctx, r):
    gfx.star_path(ctx, 0, r * 0.05, r * 1.0, r * 0.42)


def g_pencil(ctx, r):
    ctx.save()
    ctx.rotate(math.radians(-45))
    ctx.rectangle(-r * 0.55, -r * 0.24, r * 1.25, r * 0.48)
    ctx.move_to(-r * 0.62, -r * 0.24)
    ctx.line_to(-r * 1.0, 0)
    ctx.line_to(-r * 0.62, r * 0.24)
    ctx.close_path()
    ctx.rectangle(r * 0.78, -r * 0.24, r * 0.25, r * 0.48)
    ctx.restore()


def g_gear(ctx, r):
    teeth = 8
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    for i in range(teeth * 2):
        a0 = i * math.pi / teeth
        rr = r * 0.95 if i % 2 == 0 else r * 0.72
        a1 = a0 + math.pi / teeth
        if i == 0:
            ctx.move_to(rr * math.cos(a0), rr * math.sin(a0))
        ctx.line_to(rr * math.cos(a0 + 0.08), rr * math.sin(a0 + 0.08))
        ctx.line_to(rr * math.cos(a1 - 0.08), rr * math.sin(a1 - 0.08))
    ctx.close_path()
    gfx.circle(ctx, 0, 0, r * 0.32)


def g_share(ctx, r):
    pts = [(r * 0.55, -r * 0.6), (-r * 0.55, 0), (r * 0.55, r * 0.6)]
    for x, y in pts:
        gfx.circle(ctx, x, y, r * 0.27)
    for (x1, y1), (x2, y2) in ((pts[0], pts[1]), (pts[1], pts[2])):
        dx, dy = x2 - x1, y2 - y1
        L = math.hypot(dx, dy)
        nx, ny = -dy / L * r * 0.08, dx / L * r * 0.08
        ctx.move_to(x1 + nx, y1 + ny)
        ctx.line_to(x2 + nx, y2 + ny)
        ctx.line_to(x2 - nx, y2 - ny)
        ctx.line_to(x1 - nx, y1 - ny)
        ctx.close_path()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)


def g_screen_share(ctx, r):
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    gfx.rounded_rect(ctx, -r * 0.95, -r * 0.75, r * 1.9, r * 1.3, r * 0.15)
    gfx.rounded_rect(ctx, -r * 0.78, -r * 0.58, r * 1.56, r * 0.96, r * 0.08)
    ctx.rectangle(-r * 0.4, r * 0.62, r * 0.8, r * 0.18)
    # arrow out of the screen
    ctx.move_to(-r * 0.35, r * 0.2)
    ctx.curve_to(-r * 0.3, -r * 0.2, 0, -r * 0.25, r * 0.15, -r * 0.25)
    ctx.line_to(r * 0.15, -r * 0.45)
    ctx.line_to(r * 0.55, -r * 0.12)
    ctx.line_to(r * 0.15, r * 0.2)
    ctx.line_to(r * 0.15, 0)
    ctx.curve_to(-r * 0.05, 0, -r * 0.25, r * 0.05, -r * 0.35, r * 0.2)
    ctx.close_path()


def g_grid(ctx, r):
    s = r * 0.78
    for ix in (-1, 1):
        for iy in (-1, 1):
            gfx.rounded_rect(ctx, ix * s * 0.55 - s * 0.42, iy * s * 0.55 - s * 0.42, s * 0.84, s * 0.84, s * 0.18)


def g_speaker(on):
    def g(ctx, r):
        ctx.move_to(-r * 0.9, -r * 0.32)
        ctx.line_to(-r * 0.45, -r * 0.32)
        ctx.line_to(r * 0.05, -r * 0.8)
        ctx.line_to(r * 0.05, r * 0.8)
        ctx.line_to(-r * 0.45, r * 0.32)
        ctx.line_to(-r * 0.9, r * 0.32)
        ctx.close_path()
        if on:
            for k, rr in ((0, r * 0.45), (1, r * 0.8)):
                ctx.new_sub_path()
                ctx.arc(r * 0.05, 0, rr + r * 0.1, -0.8, 0.8)
                ctx.arc_negative(r * 0.05, 0, rr, 0.8, -0.8)
                ctx.close_path()
        else:
            w = r * 0.12
            for s in (-1, 1):
                ctx.save()
                ctx.translate(r * 0.58, 0)
                ctx.rotate(s * math.pi / 4)
                ctx.rectangle(-r * 0.42, -w, r * 0.84, 2 * w)
                ctx.restore()
        ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    return g


def g_eye(ctx, r):
    ctx.set_fill_rule(cairo.FILL_RULE_EVEN_ODD)
    ctx.move_to(-r, 0)
    ctx.curve_to(-r * 0.5, -r * 0.75, r * 0.5, -r * 0.75, r, 0)
    ctx.curve_to(r * 0.5, r * 0.75, -r * 0.5, r * 0.75, -r, 0)
    ctx.close_path()
    gfx.circle(ctx, 0, 0, r * 0.42)
    gfx.circle(ctx, 0, 0, r * 0.2)


def g_rotate(clockwise):
    def g(ctx, r):
        ctx.save()
        if not clockwise:
            ctx.scale(-1, 1)
        a0, a1 = math.radians(-200), math.radians(40)
        ro, ri = r * 0.92, r * 0.58
        ctx.new_sub_path()
        ctx.arc(0, 0, ro, a0, a1)
        ctx.arc_negative(0, 0, ri, a1, a0)
        ctx.close_path()
        # arrow head at the end of the arc
        mx, my = math.cos(a1), math.sin(a1)
        rm = (ro + ri) / 2.0
        tx, ty = -math.sin(a1), math.cos(a1)
        ctx.move_to(mx * (rm + r * 0.42), my * (rm + r * 0.42))
        ctx.line_to(mx * (rm - r * 0.42), my * (rm - r * 0.42))
        ctx.line_to(mx * rm + tx * r * 0.5, my * rm + ty * r * 0.5)
        ctx.close_path()
        ctx.restore()
    return g


def g_pause(ctx, r):
    ctx.rectangle(-r * 0.6, -r * 0.75, r * 0.42, r * 1.5)
    ctx.rectangle(r * 0.18, -r * 0.75, r * 0.42, r * 1.5)


def g_play(ctx, r):
    g_triangle(0)(ctx, r)


def g_cart(ctx, r):
    ctx.move_to(-r, -r * 0.7)
    ctx.line_to(-r * 0.65, -r * 0.7)
    ctx.line_to(-r * 0.4, r * 0.3)
    ctx.line_to(r * 0.75, r * 0.3)
    ctx.line_to(r * 0.95, -r * 0.45)
    ctx.line_to(-r * 0.55, -r * 0.45)
    ctx.line_to(-r * 0.6, -r * 0.6)
    ctx.close_path()
    gfx.circle(ctx, -r * 0.3, r * 0.65, r * 0.17)
    gfx.circle(ctx, r * 0.6, r * 0.65, r * 0.17)


def g_check(ctx, r):
    ctx.move_to(-r * 0.85, 0)
    ctx.line_to(-r * 0.55, -r * 0.3)
    ctx.line_to(-r * 0.2, r * 0.05)
    ctx.line_to(r * 0.6, -r * 0.75)
    ctx.line_to(r * 0.9, -r * 0.45)
    ctx.line_to(-r * 0.2, r * 0.65)
    ctx.close_path()


def g_cross(ctx, r):
    w = r * 0.2
    for s in (-1, 1):
        ctx.save()
        ctx.rotate(s * math.pi / 4)
        ctx.rectangle(-r * 0.8, -w, r * 1.6, 2 * w)
        ctx.restore()
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)

hexc_fb = gfx.hexc("3b5bab")
hexc_tw = gfx.hexc("2aa3ef")
