"""The game sheet (1022 x 535): balls, markers, boards, panels, titles."""
import math

import cairo

from . import balls, gfx
from . import widgets as W
from .pack import Frame


def _title(w, h, text, fill=None, size=None):
    def draw(ctx):
        gfx.fancy_text(ctx, text, w / 2.0, h / 2.0, size or h * 0.78, max_w=w - 10, max_h=h - 12, fill=fill)
    return draw


RED_FILL = [(0, (1, 0.85, 0.75)), (0.45, (0.95, 0.35, 0.25)), (1, (0.55, 0.08, 0.05))]
GREEN_FILL = [(0, (0.9, 1, 0.8)), (0.45, (0.45, 0.9, 0.35)), (1, (0.1, 0.45, 0.1))]
BLUE_FILL = [(0, (0.85, 0.95, 1)), (0.45, (0.4, 0.7, 1)), (1, (0.1, 0.25, 0.6))]


def _alert_arrow(ctx):
    ctx.move_to(7, 1.5)
    ctx.line_to(17, 1.5)
    ctx.line_to(17, 15)
    ctx.line_to(22.5, 15)
    ctx.line_to(12, 28.5)
    ctx.line_to(1.5, 15)
    ctx.line_to(7, 15)
    ctx.close_path()
    ctx.set_source(gfx.lin(0, 0, 0, 30, [(0, (1, 0.75, 0.3)), (1, (0.9, 0.2, 0.1))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.4)
    ctx.set_source_rgba(0.4, 0.05, 0, 1)
    ctx.stroke()


def _alarm_clock(ctx):
    c = 20.0
    for s in (-1, 1):
        ctx.save()
        ctx.translate(c + s * 11, 8)
        ctx.rotate(s * 0.6)
        gfx.rounded_rect(ctx, -6, -3, 12, 6, 3)
        ctx.restore()
    ctx.set_source_rgba(0.85, 0.15, 0.1, 1)
    ctx.fill()
    for s in (-1, 1):
        ctx.move_to(c + s * 9, 31)
        ctx.line_to(c + s * 12.5, 37.5)
    ctx.set_line_width(2.6)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    ctx.set_source_rgba(0.5, 0.05, 0.02, 1)
    ctx.stroke()
    W.glossy_shape(ctx, lambda: gfx.circle(ctx, c, 22, 14.5), 5.5, 7.5, 29, 29, W.RED, 14)
    gfx.circle(ctx, c, 22, 10.5)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()
    ctx.set_line_width(1.8)
    ctx.set_source_rgba(0.1, 0.1, 0.1, 1)
    ctx.move_to(c, 22)
    ctx.line_to(c, 15)
    ctx.move_to(c, 22)
    ctx.line_to(c + 5, 24.5)
    ctx.stroke()


def _arrow(ctx):
    """Pointer arrow; it points left and the game turns it where it needs it."""
    pts = [(2, 17), (20, 2), (20, 10.5), (48, 10.5), (48, 23.5), (20, 23.5), (20, 32)]
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    ctx.set_source(gfx.lin(0, 2, 0, 32, [(0, (1, 0.95, 0.5)), (0.5, (1, 0.75, 0.1)), (1, (0.9, 0.45, 0.05))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.8)
    ctx.set_source_rgba(0.35, 0.15, 0, 1)
    ctx.stroke()


def _contact_point(ctx):
    gfx.circle(ctx, 7, 7, 6.2)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()
    ctx.set_source(gfx.rad(5.8, 5.6, 0.3, 7, 7, 5, [(0, (1, 0.6, 0.55)), (1, (0.85, 0.05, 0.05))]))
    gfx.circle(ctx, 7, 7, 4.8)
    ctx.fill()


def _info(ctx):
    w, h = 240, 32
    gfx.rounded_rect(ctx, 1.5, 1.5, w - 3, h - 3, 10)
    ctx.set_source(gfx.lin(0, 0, 0, h, [(0, (0.1, 0.16, 0.26, 0.92)), (1, (0.03, 0.06, 0.12, 0.92))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.6)
    ctx.set_source_rgba(*gfx.hexc("e0b050"))
    ctx.stroke()
    W.glossy_shape(ctx, lambda: gfx.circle(ctx, 17, 16, 10), 7, 6, 20, 20, W.BLUE, 10)
    gfx.text_path(ctx, "i", 17, 16, 15, face=gfx.BOLD_FACE)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()


def _lock(ctx):
    ctx.set_line_width(4.0)
    ctx.set_source_rgba(0.55, 0.55, 0.6, 1)
    ctx.new_sub_path()
    ctx.arc(15, 15, 8, math.pi, 0)
    ctx.line_to(23, 18)
    ctx.move_to(7, 18)
    ctx.line_to(7, 15)
    ctx.stroke()
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 2, 15, 26, 19, 4), 2, 15, 26, 19, W.GOLD, 4)
    gfx.circle(ctx, 15, 23, 2.8)
    ctx.rectangle(13.8, 23, 2.4, 6)
    ctx.set_source_rgba(0.3, 0.18, 0.02, 1)
    ctx.fill()


def _logo(ctx):
    # a glowing eight ball with the game's name across it
    ctx.set_source(gfx.rad(57, 50, 20, 57, 50, 57, [(0, (1, 0.85, 0.4, 0.5)), (1, (1, 0.6, 0.1, 0))]))
    gfx.circle(ctx, 57, 50, 56)
    ctx.fill()
    balls.draw_ball(ctx, 57, 48, 40, balls.ball_colour(8), number=8, shadow=False)
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 3, 74, 108, 30, 8), 3, 74, 108, 30, W.RED, 8)
    gfx.fancy_text(ctx, "BAIZORA", 57, 89.5, 21, max_w=98, max_h=19, outline_w=1.3)
    gfx.label_text(ctx, "POOL MASTERS", 57, 111, 10, max_w=96, face=gfx.BOLD_FACE, col=(1, 0.92, 0.7, 1))


def _chat_box(ctx):
    """Speech bubble hanging below whoever spoke: the tail points up on the left."""
    w, h = 210, 44
    ctx.move_to(14, 8)
    ctx.line_to(20, 0.8)
    ctx.line_to(28, 8)
    ctx.close_path()
    gfx.rounded_rect(ctx, 1.2, 7, w - 2.4, h - 8.4, 10)
    ctx.set_source(gfx.lin(0, 0, 0, h, [(0, (1, 1, 1, 0.98)), (1, (0.86, 0.9, 0.95, 0.98))]))
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.fill()
    gfx.rounded_rect(ctx, 1.2, 7, w - 2.4, h - 8.4, 10)
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(0.2, 0.3, 0.45, 0.9)
    ctx.stroke()


def _page_indicator(ctx):
    gfx.circle(ctx, 7, 7, 5.5)
    ctx.set_source(gfx.rad(5.5, 5.5, 0.5, 7, 7, 5.5, [(0, (1, 1, 1, 1)), (1, (0.78, 0.82, 0.88, 1))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0, 0, 0, 0.45)
    ctx.stroke()


def _phone(ctx):
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 2, 2, 40, 68, 7), 2, 2, 40, 68, gfx.hexc("30343a"), 7)
    gfx.rounded_rect(ctx, 5.5, 9, 33, 50, 2)
    ctx.set_source(gfx.lin(0, 9, 0, 59, [(0, (0.3, 0.7, 1)), (1, (0.05, 0.3, 0.6))]))
    ctx.fill()
    gfx.rounded_rect(ctx, 9, 14, 26, 16, 2)
    ctx.set_source_rgba(0.1, 0.5, 0.25, 1)
    ctx.fill()
    balls.draw_ball(ctx, 16, 22, 3, balls.IVORY, shadow=False)
    balls.draw_ball(ctx, 27, 22, 3, balls.ball_colour(3), shadow=False)
    gfx.circle(ctx, 22, 64.5, 2.6)
    ctx.set_source_rgba(0.6, 0.62, 0.66, 1)
    ctx.fill()


def _person(ctx, cx, cy, r, col):
    gfx.circle(ctx, cx, cy - r * 0.28, r * 0.36)
    ctx.new_sub_path()
    ctx.arc(cx, cy + r * 0.75, r * 0.7, math.pi, 2 * math.pi)
    ctx.close_path()
    ctx.set_source_rgba(*col)
    ctx.fill()


def _avatar(colour, seed):
    def draw(ctx):
        c, r = 60.0, 56.0
        ctx.save()
        gfx.circle(ctx, c, c, r)
        ctx.clip()
        ctx.set_source(gfx.lin(0, 4, 0, 116, [(0, gfx.shade(colour, 0.3)), (1, gfx.shade(colour, -0.45))]))
        ctx.paint()
        for k in range(6):
            a = k * math.pi / 3 + seed
            ctx.set_source_rgba(1, 1, 1, 0.06)
            ctx.move_to(c, c)
            ctx.arc(c, c, 90, a, a + 0.35)
            ctx.close_path()
            ctx.fill()
        _person(ctx, c, c + 8, 62, (1, 1, 1, 0.9))
        ctx.restore()
        ctx.set_line_width(4.0)
        ctx.set_source(gfx.lin(0, 0, 0, 120, [(0, (1, 0.9, 0.6)), (1, (0.65, 0.4, 0.15))]))
        gfx.circle(ctx, c, c, r)
        ctx.stroke()
    return draw


def _board(flip):
    def draw(ctx):
        w, h = 200, 32
        ctx.save()
        if flip:
            ctx.translate(w, 0)
            ctx.scale(-1, 1)
        ctx.move_to(3, 2)
        ctx.line_to(w - 14, 2)
        ctx.line_to(w - 2, h - 3)
        ctx.line_to(3, h - 3)
        ctx.close_path()
        ctx.set_source(gfx.lin(0, 0, 0, h, [(0, (0.14, 0.2, 0.3, 0.9)), (1, (0.04, 0.07, 0.12, 0.9))]))
        ctx.fill_preserve()
        ctx.set_line_width(1.6)
        ctx.set_source_rgba(*gfx.hexc("e0b050"))
        ctx.stroke()
        ctx.move_to(6, 5)
        ctx.line_to(w - 17, 5)
        ctx.set_line_width(1.0)
        ctx.set_source_rgba(1, 1, 1, 0.18)
        ctx.stroke()
        ctx.restore()
    return draw


def _player_icon(ctx):
    W.glossy_shape(ctx, lambda: gfx.circle(ctx, 15, 14.5, 13), 2, 1.5, 26, 26, W.BLUE, 13)
    ctx.save()
    gfx.circle(ctx, 15, 14.5, 12)
    ctx.clip()
    _person(ctx, 15, 16, 16, (1, 1, 1, 1))
    ctx.restore()


def _robot_icon(ctx):
    W.glossy_shape(ctx, lambda: gfx.circle(ctx, 15, 14.5, 13), 2, 1.5, 26, 26, W.RED, 13)
    gfx.rounded_rect(ctx, 7.5, 9.5, 15, 11.5, 3)
    ctx.rectangle(14, 5.5, 2, 4)
    gfx.circle(ctx, 15, 5, 1.8)
    ctx.rectangle(5.8, 12.5, 1.8, 5)
    ctx.rectangle(22.4, 12.5, 1.8, 5)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()
    for x in (11.5, 18.5):
        gfx.circle(ctx, x, 14.5, 1.9)
    ctx.rectangle(11, 18, 8, 1.3)
    ctx.set_source_rgba(0.75, 0.1, 0.1, 1)
    ctx.fill()


def _info_board(ctx):
    w, h = 480, 140
    ctx.save()
    ctx.translate(0, 3)
    gfx.rounded_rect(ctx, 3, 6, w - 6, h - 14, 22)
    ctx.set_source_rgba(0, 0, 0, 0.4)
    ctx.fill()
    ctx.restore()
    gfx.rounded_rect(ctx, 3, 6, w - 6, h - 14, 22)
    ctx.set_source(gfx.lin(0, 6, 0, h - 8, [(0, gfx.hexc("3a6fc0")), (0.5, gfx.hexc("1b3f80")), (1, gfx.hexc("0c1f45"))]))
    ctx.fill_preserve()
    ctx.set_line_width(4.0)
    ctx.set_source(gfx.lin(0, 6, 0, h - 8, [(0, (1, 0.92, 0.6)), (0.5, (0.9, 0.7, 0.3)), (1, (0.6, 0.35, 0.12))]))
    ctx.stroke()
    ctx.save()
    gfx.rounded_rect(ctx, 3, 6, w - 6, h - 14, 22)
    ctx.clip()
    for k in range(14):
        x = k * 40 - 40
        ctx.move_to(x, 6)
        ctx.line_to(x + 18, 6)
        ctx.line_to(x - 22, h)
        ctx.line_to(x - 40, h)
        ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 0.04)
    ctx.fill()
    ctx.set_source(gfx.lin(0, 6, 0, 60, [(0, (1, 1, 1, 0.25)), (1, (1, 1, 1, 0))]))
    ctx.rectangle(0, 6, w, 54)
    ctx.fill()
    ctx.restore()
    gfx.rounded_rect(ctx, 12, 15, w - 24, h - 32, 16)
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(1, 1, 1, 0.25)
    ctx.stroke()


def _column(ctx):
    gfx.rounded_rect(ctx, 1.5, 1.5, 34, 208, 17)
    ctx.set_source(gfx.lin(0, 0, 37, 0, [(0, (0.05, 0.08, 0.12, 0.82)), (0.5, (0.14, 0.19, 0.26, 0.82)), (1, (0.05, 0.08, 0.12, 0.82))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.5)
    ctx.set_source_rgba(*gfx.hexc("e0b050", 0.9))
    ctx.stroke()


def _power_icon(ctx):
    W.glossy_shape(ctx, lambda: gfx.circle(ctx, 25, 24.5, 22.5), 2.5, 2, 45, 45, W.ORANGE, 22)
    pts = [(29, 7), (13, 28), (23, 28), (19, 43), (37, 20), (27, 20), (31, 7)]
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 0.85, 1)
    ctx.fill_preserve()
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(0.5, 0.2, 0, 1)
    ctx.stroke()


def _slider_track(ctx):
    w, h = 104, 30
    gfx.rounded_rect(ctx, 1, 4, w - 2, h - 8, 11)
    ctx.set_source(gfx.lin(0, 4, 0, h - 4, [(0, (0.02, 0.03, 0.05, 0.9)), (1, (0.2, 0.24, 0.3, 0.9))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.6)
    ctx.set_source_rgba(0.85, 0.88, 0.92, 0.9)
    ctx.stroke()
    for k in range(1, 10):
        x = 4 + k * (w - 8) / 10.0
        ctx.move_to(x, 9.5)
        ctx.line_to(x, h - 9.5)
    ctx.set_line_width(0.8)
    ctx.set_source_rgba(1, 1, 1, 0.22)
    ctx.stroke()


def _slider_fill(ctx):
    w, h = 104, 30
    gfx.rounded_rect(ctx, 3, 6, w - 6, h - 12, 9)
    ctx.set_source(gfx.lin(3, 0, w - 3, 0, [(0, (0.2, 0.85, 0.3)), (0.55, (1, 0.85, 0.1)), (1, (0.95, 0.15, 0.1))]))
    ctx.fill()
    ctx.save()
    gfx.rounded_rect(ctx, 3, 6, w - 6, h - 12, 9)
    ctx.clip()
    ctx.set_source(gfx.lin(0, 6, 0, h - 6, [(0, (1, 1, 1, 0.55)), (0.5, (1, 1, 1, 0.05)), (1, (0, 0, 0, 0.25))]))
    ctx.paint()
    ctx.restore()


def _stars(n):
    def draw(ctx):
        for i in range(3):
            cx = 10.5 + i * 19.5
            cy = 15.5 if i != 1 else 13.5
            r = 9.2 if i != 1 else 10.8
            gfx.star_path(ctx, cx, cy, r, r * 0.45)
            if i < n:
                ctx.set_source(gfx.lin(0, cy - r, 0, cy + r, [(0, (1, 0.95, 0.5)), (1, (0.95, 0.55, 0.05))]))
                ctx.fill_preserve()
                ctx.set_source_rgba(0.45, 0.2, 0, 1)
            else:
                ctx.set_source_rgba(0.2, 0.22, 0.26, 0.75)
                ctx.fill_preserve()
                ctx.set_source_rgba(0.75, 0.78, 0.82, 0.9)
            ctx.set_line_width(1.2)
            ctx.set_line_join(cairo.LINE_JOIN_ROUND)
            ctx.stroke()
    return draw


def _big_star(ctx):
    gfx.star_path(ctx, 18, 19, 16.5, 7.6)
    ctx.set_source(gfx.lin(0, 2, 0, 34, [(0, (1, 0.97, 0.6)), (0.5, (1, 0.8, 0.15)), (1, (0.9, 0.45, 0.0))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.6)
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_source_rgba(0.45, 0.2, 0, 1)
    ctx.stroke()
    gfx.star_path(ctx, 18, 19, 9, 4)
    ctx.set_source_rgba(1, 1, 1, 0.35)
    ctx.fill()


def _hand(ctx):
    """Cartoon glove pointing up (the tutorial turns it to point down)."""
    def pieces():
        gfx.rounded_rect(ctx, 16, 2.5, 10, 30, 5)            # index finger
        for k, x in enumerate((25, 31.5)):                   # curled fingers
            gfx.rounded_rect(ctx, x, 21 + k * 2.5, 8.5, 14, 4.2)
        gfx.rounded_rect(ctx, 10, 24, 29, 21, 8)              # palm
        ctx.save()                                            # thumb across the palm
        ctx.translate(12, 31)
        ctx.rotate(math.radians(-28))
        gfx.rounded_rect(ctx, -8, -4.5, 16, 9, 4.5)
        ctx.restore()
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    ctx.set_fill_rule(cairo.FILL_RULE_WINDING)
    ctx.save()
    ctx.translate(0.8, 1.2)
    pieces()
    ctx.set_source_rgba(0, 0, 0, 0.3)
    ctx.set_line_width(3.2)
    ctx.stroke_preserve()
    ctx.fill()
    ctx.restore()
    pieces()
    ctx.set_source_rgba(0.12, 0.12, 0.18, 1)
    ctx.set_line_width(3.0)
    ctx.stroke()
    pieces()
    ctx.set_source(gfx.lin(8, 0, 40, 0, [(0, (1, 1, 1)), (1, (0.84, 0.86, 0.9))]))
    ctx.fill()
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0.12, 0.12, 0.18, 0.8)
    for x, y0 in ((25.3, 24.5), (31.8, 27)):
        ctx.move_to(x, y0)
        ctx.line_to(x, y0 + 8)
    ctx.stroke()
    # cuff
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 11, 44, 27, 9.5, 3), 11, 44, 27, 9.5, W.BLUE, 3)


def _thumb_up(ctx):
    ctx.set_source(gfx.rad(40, 40, 10, 40, 40, 40, [(0, (1, 0.9, 0.4, 0.6)), (1, (1, 0.8, 0.2, 0))]))
    gfx.circle(ctx, 40, 40, 40)
    ctx.fill()
    ctx.set_line_join(cairo.LINE_JOIN_ROUND)
    # thumb
    ctx.move_to(33, 36)
    ctx.curve_to(33, 24, 36, 14, 42, 9)
    ctx.curve_to(48, 6, 50, 12, 48, 20)
    ctx.line_to(46, 30)
    ctx.line_to(60, 30)
    ctx.curve_to(66, 30, 66, 38, 61, 39)
    ctx.curve_to(66, 40, 66, 47, 60, 48)
    ctx.curve_to(65, 49, 65, 56, 59, 57)
    ctx.curve_to(63, 58, 62, 65, 57, 65)
    ctx.line_to(36, 65)
    ctx.curve_to(33, 65, 32, 62, 32, 60)
    ctx.close_path()
    ctx.set_source(gfx.lin(0, 8, 0, 66, [(0, (1, 0.86, 0.62)), (1, (0.93, 0.66, 0.42))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.8)
    ctx.set_source_rgba(0.45, 0.25, 0.1, 1)
    ctx.stroke()
    ctx.set_line_width(1.2)
    for y in (39, 48, 57):
        ctx.move_to(48, y)
        ctx.line_to(61, y)
    ctx.stroke()
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 16, 33, 16, 34, 3), 16, 33, 16, 34, W.BLUE, 3)


def _whitepool(ctx):
    c, r = 102.5, 100.0
    balls.draw_ball(ctx, c, 102, r, balls.IVORY, shadow=False)
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0.3, 0.35, 0.45, 0.45)
    ctx.set_dash([4, 3])
    ctx.move_to(c - r + 8, 102)
    ctx.line_to(c + r - 8, 102)
    ctx.move_to(c, 10)
    ctx.line_to(c, 194)
    ctx.stroke()
    ctx.set_dash([])
    for rr in (33, 66):
        gfx.circle(ctx, c, 102, rr)
    ctx.set_source_rgba(0.3, 0.35, 0.45, 0.3)
    ctx.stroke()


def frames():
    P = W.pill
    R = W.round_button
    rows = [
        ("alertArrow", 24, 30, _alert_arrow),
        ("alertClk", 40, 40, _alarm_clock),
        ("arrow", 50, 34, _arrow),
        ("backToMenu", 162, 46, P(162, 46, W.BLUE, "BACK TO MENU")),
    ]
    rows += [("ball%d" % n, 40, 40, balls.numbered(n), "ball_%02d@2x" % n) for n in range(1, 16)]
    rows += [("ballColor%d" % i, 40, 40, balls.arcade(i), "ball_color_%d" % i) for i in range(1, 5)]
    rows += [
        ("ballWhite", 40, 40, balls.cue_ball, "ball_white"),
        ("brokenLineBall", 36, 35, balls.ghost_ball, "brokenlineball@2x"),
        ("close", 68, 68, R(68, W.RED, W.g_cross)),
        ("contactPoint", 14, 14, _contact_point, "contactpoint_big@2x"),
        ("continue", 150, 46, P(150, 46, W.GREEN, "CONTINUE")),
        ("forbidden", 24, 24, balls.forbidden),
        ("freeball", 60, 60, balls.free_ball),
        ("go", 120, 64, _title(120, 64, "GO!", GREEN_FILL)),
        ("halo", 48, 48, balls.halo),
        ("info", 240, 32, _info),
        ("lock", 30, 36, _lock),
        ("logo", 114, 118, _logo),
        ("chatBox", 210, 44, _chat_box, "messageBox@2x"),
        ("modeTitle", 300, 52, _title(300, 52, "SELECT MODE")),
        ("ok", 68, 68, R(68, W.GREEN, W.g_check)),
        ("pageIndicator", 14, 14, _page_indicator),
        ("paused", 287, 58, _title(287, 58, "PAUSED"), "pasued@2x"),
        ("pauseBg", 305, 209, W.panel(305, 209)),
        ("popup", 350, 234, W.panel(350, 234, fill=(0.1, 0.2, 0.16, 0.94)), "pausepopup@2x"),
        ("phone", 44, 72, _phone),
        ("playerIMG1", 120, 120, _avatar(W.BLUE, 0.1), "player1IMG@2x"),
        ("playerIMG2", 120, 120, _avatar(W.RED, 0.4), "player2IMG@2x"),
        ("playerBoardLeft", 200, 32, _board(False)),
        ("playerBoardRight", 200, 32, _board(True)),
        ("playerIcon", 30, 30, _player_icon),
        ("playerInfoBoard", 480, 140, _info_board),
        ("popupContainer", 37, 211, _column),
        ("powerIcon", 50, 50, _power_icon),
        ("powerSlider", 104, 30, _slider_track, "power_slider@2x"),
        ("powerSliderBack", 104, 30, _slider_fill, "power_slider_back@2x"),
        ("ready", 220, 64, _title(220, 64, "READY", BLUE_FILL)),
        ("replay", 142, 46, P(142, 46, W.ORANGE, "REPLAY")),
        ("robotIcon", 30, 30, _robot_icon),
        ("star0", 60, 30, _stars(0)),
        ("star1", 60, 30, _stars(1)),
        ("star2", 60, 30, _stars(2)),
        ("star3", 60, 30, _stars(3)),
        ("star", 36, 36, _big_star),
        ("tutHand", 44, 56, _hand),
        ("tutThumbup", 80, 80, _thumb_up),
        ("vs", 110, 80, _title(110, 80, "VS", RED_FILL)),
        ("whitepool", 205, 204, _whitepool),
        ("youLose", 316, 58, _title(316, 58, "YOU LOSE", RED_FILL)),
        ("youWin", 287, 58, _title(287, 58, "YOU WIN!")),
    ]
    out = []
    for row in rows:
        seq, w, h, draw = row[:4]
        name = row[4] if len(row) > 4 else seq + "@2x"
        out.append(Frame(name, seq, w, h, draw))
    assert len(out) == 67, len(out)
    return out
