"""The store sheet (410 x 128)."""
import math

import cairo

from . import balls, gfx
from . import widgets as W
from .pack import Frame


def _pointer(ctx):
    ctx.move_to(1.5, 12.5)
    ctx.line_to(15.5, 1.5)
    ctx.line_to(15.5, 23.5)
    ctx.close_path()
    ctx.set_source(gfx.lin(0, 0, 0, 25, [(0, (1, 0.95, 0.55)), (1, (0.95, 0.55, 0.05))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(0.4, 0.18, 0, 1)
    ctx.stroke()


def _tile_icon(colour, glyph):
    def draw(ctx):
        W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 2, 2, 50, 49, 11), 2, 2, 50, 49, colour, 11)
        ctx.save()
        ctx.translate(27, 26.5)
        glyph(ctx)
        ctx.restore()
    return draw


def _cue_glyph(ctx):
    ctx.save()
    ctx.rotate(math.radians(-40))
    ctx.move_to(-21, -1.1)
    ctx.line_to(17, -2.6)
    ctx.line_to(17, 2.6)
    ctx.line_to(-21, 1.1)
    ctx.close_path()
    ctx.set_source(gfx.lin(-21, 0, 17, 0, [(0, (0.95, 0.85, 0.65)), (0.55, (0.85, 0.6, 0.3)), (0.6, (0.15, 0.08, 0.04)), (1, (0.3, 0.12, 0.05))]))
    ctx.fill()
    ctx.rectangle(-22.5, -1.1, 1.5, 2.2)
    ctx.set_source_rgba(0.2, 0.45, 0.85, 1)
    ctx.fill()
    ctx.restore()
    balls.draw_ball(ctx, -12, 12, 5.5, balls.IVORY, shadow=False)


def _path_glyph(ctx):
    balls.draw_ball(ctx, -12, 10, 6, balls.IVORY, shadow=False)
    ctx.set_line_width(2.2)
    ctx.set_dash([3.0, 2.6])
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.move_to(-7, 5)
    ctx.line_to(11, -13)
    ctx.stroke()
    ctx.set_dash([])
    ctx.set_line_width(1.6)
    gfx.circle(ctx, 12, -13, 6)
    ctx.stroke()


def _power_glyph(ctx):
    pts = [(4, -20), (-10, 2), (-1, 2), (-5, 20), (11, -4), (2, -4), (6, -20)]
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 0.85, 1)
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(0.45, 0.2, 0, 1)
    ctx.stroke()


def _empty_box(ctx):
    gfx.rounded_rect(ctx, 2, 2, 100, 51, 10)
    ctx.set_source(gfx.lin(0, 2, 0, 53, [(0, (0.06, 0.09, 0.14, 0.85)), (1, (0.14, 0.18, 0.25, 0.85))]))
    ctx.fill_preserve()
    ctx.set_line_width(2.0)
    ctx.set_source_rgba(*gfx.hexc("e0b050"))
    ctx.stroke()
    gfx.rounded_rect(ctx, 6, 6, 92, 43, 7)
    ctx.set_line_width(0.8)
    ctx.set_source_rgba(1, 1, 1, 0.15)
    ctx.stroke()


def frames():
    P = W.pill
    rows = [
        ("arrowShop", 17, 25, _pointer, "arrowshop@2x"),
        ("buttonBack", 104, 56, P(104, 56, W.GREY, "BACK", size=22, icon=W.g_arrow_left, radius=14), "buttonback@2x"),
        ("cueIcon", 54, 54, _tile_icon(W.WOOD, _cue_glyph)),
        ("empty", 104, 56, _empty_box),
        ("pathIcon", 54, 54, _tile_icon(W.TEAL, _path_glyph)),
        ("powerIcon", 54, 54, _tile_icon(W.ORANGE, _power_glyph), "powerIcon2@2x"),
        ("select", 131, 68, P(131, 68, W.GREEN, "SELECT", size=26, icon=W.g_check, radius=16)),
        ("upgrade", 135, 72, P(135, 72, W.ORANGE, "UPGRADE", size=24, icon=W.g_triangle(-90), radius=16)),
    ]
    return [Frame(r[4] if len(r) > 4 else r[0] + "@2x", r[0], r[1], r[2], r[3]) for r in rows]
