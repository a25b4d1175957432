"""Pool balls: shaded, glossy, with crisp numbers and stripes."""
import math

import cairo

from . import gfx

BALL_FRAME = 40      # frame size in content units
BALL_DIAMETER = 34   # the physics diameter: balls look the size they collide at

COLOURS = {
    1: gfx.hexc("f5c518"),  # yellow
    2: gfx.hexc("1f4fc4"),  # blue
    3: gfx.hexc("d8241f"),  # red
    4: gfx.hexc("5b2a8c"),  # purple
    5: gfx.hexc("f07c12"),  # orange
    6: gfx.hexc("13854a"),  # green
    7: gfx.hexc("8a1e1e"),  # maroon
    8: gfx.hexc("141414"),  # black
}
ARCADE = [gfx.hexc("e0262b"), gfx.hexc("2468e0"), gfx.hexc("1fa34a"), gfx.hexc("f2b50f")]
IVORY = gfx.hexc("f6f1e4")


def ball_colour(n):
    return COLOURS[n if n <= 8 else n - 8]


def draw_ball(ctx, cx, cy, r, colour, number=None, stripe=False, shadow=True, cue=False):
    """A ball of radius r centred at (cx, cy), lit from the upper left."""
    if shadow:
        # contact shadow kept inside the frame: the ball itself stays 2r across
        ctx.save()
        ctx.set_source(gfx.rad(cx + r * 0.12, cy + r * 0.16, r * 0.6, cx + r * 0.12, cy + r * 0.16, r * 1.08,
                               [(0, (0, 0, 0, 0.42)), (1, (0, 0, 0, 0))]))
        gfx.circle(ctx, cx + r * 0.12, cy + r * 0.16, r * 1.08)
        ctx.fill()
        ctx.restore()
    ctx.save()
    gfx.circle(ctx, cx, cy, r)
    ctx.clip()
    base = IVORY if stripe or cue else colour
    ctx.set_source_rgba(*base)
    ctx.paint()
    if stripe:
        ctx.set_source_rgba(*colour)
        # the band bulges slightly, as on a sphere
        ctx.move_to(cx - r, cy - r * 0.52)
        ctx.curve_to(cx - r * 0.4, cy - r * 0.62, cx + r * 0.4, cy - r * 0.62, cx + r, cy - r * 0.52)
        ctx.line_to(cx + r, cy + r * 0.52)
        ctx.curve_to(cx + r * 0.4, cy + r * 0.62, cx - r * 0.4, cy + r * 0.62, cx - r, cy + r * 0.52)
        ctx.close_path()
        ctx.fill()
    if number is not None:
        nr = r * 0.47
        ctx.set_source_rgba(*IVORY)
        gfx.circle(ctx, cx, cy, nr)
        ctx.fill()
        ctx.set_source_rgba(0, 0, 0, 0.25)
        ctx.set_line_width(max(0.25, r * 0.03))
        gfx.circle(ctx, cx, cy, nr)
        ctx.stroke()
        ctx.new_path()
        txt = str(number)
        gfx.text_path(ctx, txt, cx, cy + r * 0.01, r * (0.62 if len(txt) == 1 else 0.52),
                      face=gfx.BOLD_FACE, max_w=nr * 1.55, max_h=nr * 1.18)
        ctx.set_source_rgba(0.07, 0.07, 0.07, 1)
        ctx.fill()
    if cue:
        # a faint red spot, as on a measle-free cue ball
        ctx.set_source_rgba(0.85, 0.15, 0.15, 0.55)
        gfx.circle(ctx, cx + r * 0.34, cy + r * 0.36, r * 0.09)
        ctx.fill()
    # body shading: light from the top left, dark core shadow at the lower right
    ctx.set_source(gfx.rad(cx - r * 0.35, cy - r * 0.4, r * 0.05, cx, cy, r * 1.02,
                           [(0, (1, 1, 1, 0.22)), (0.55, (1, 1, 1, 0.0)), (0.82, (0, 0, 0, 0.18)),
                            (1, (0, 0, 0, 0.55))]))
    ctx.paint()
    # reflected cloth light along the lower rim
    ctx.set_source(gfx.rad(cx + r * 0.3, cy + r * 0.9, 0, cx + r * 0.3, cy + r * 0.9, r * 0.7,
                           [(0, (0.55, 0.85, 0.6, 0.22)), (1, (0.55, 0.85, 0.6, 0.0))]))
    ctx.paint()
    ctx.restore()
    # specular highlights
    ctx.save()
    ctx.translate(cx - r * 0.36, cy - r * 0.42)
    ctx.scale(1.0, 0.72)
    ctx.rotate(-0.5)
    ctx.set_source(gfx.rad(0, 0, 0, 0, 0, r * 0.36, [(0, (1, 1, 1, 0.95)), (0.45, (1, 1, 1, 0.6)), (1, (1, 1, 1, 0))]))
    gfx.circle(ctx, 0, 0, r * 0.36)
    ctx.fill()
    ctx.restore()
    ctx.set_source(gfx.rad(cx - r * 0.4, cy - r * 0.46, 0, cx - r * 0.4, cy - r * 0.46, r * 0.1,
                           [(0, (1, 1, 1, 1)), (1, (1, 1, 1, 0))]))
    gfx.circle(ctx, cx - r * 0.4, cy - r * 0.46, r * 0.1)
    ctx.fill()
    # crisp rim
    ctx.set_source_rgba(0, 0, 0, 0.35)
    ctx.set_line_width(max(0.3, r * 0.035))
    gfx.circle(ctx, cx, cy, r - r * 0.0175)
    ctx.stroke()


def numbered(n):
    def draw(ctx):
        c = BALL_FRAME / 2.0
        draw_ball(ctx, c, c, BALL_DIAMETER / 2.0, ball_colour(n), number=n, stripe=n > 8)
    return draw


def arcade(i):
    def draw(ctx):
        c = BALL_FRAME / 2.0
        draw_ball(ctx, c, c, BALL_DIAMETER / 2.0, ARCADE[i - 1])
    return draw


def cue_ball(ctx):
    c = BALL_FRAME / 2.0
    draw_ball(ctx, c, c, BALL_DIAMETER / 2.0, IVORY, cue=True)


def ghost_ball(ctx):
    """Dashed outline of the cue ball where it will meet its target (36 x 35)."""
    cx, cy, r = 18.0, 17.5, 16.0
    ctx.set_source_rgba(1, 1, 1, 0.16)
    gfx.circle(ctx, cx, cy, r)
    ctx.fill()
    ctx.set_line_width(1.6)
    ctx.set_dash([3.4, 2.3])
    ctx.set_source_rgba(0, 0, 0, 0.35)
    gfx.circle(ctx, cx + 0.4, cy + 0.5, r)
    ctx.stroke()
    ctx.set_source_rgba(1, 1, 1, 0.95)
    gfx.circle(ctx, cx, cy, r)
    ctx.stroke()
    ctx.set_dash([])


def halo(ctx):
    """Glow ring that pulses around the balls of the player's group (48 x 48)."""
    c = 24.0
    ctx.set_source(gfx.rad(c, c, 15.5, c, c, 24, [(0, (1, 0.95, 0.55, 0.0)), (0.18, (1, 0.95, 0.55, 0.95)),
                                                 (0.45, (1, 0.85, 0.3, 0.55)), (1, (1, 0.75, 0.2, 0.0))]))
    gfx.circle(ctx, c, c, 24)
    ctx.fill()
    ctx.set_source_rgba(1, 1, 0.85, 0.9)
    ctx.set_line_width(1.2)
    gfx.circle(ctx, c, c, 17.8)
    ctx.stroke()


def free_ball(ctx):
    """Marker under the cue ball in hand (60 x 60): a soft ring with four ticks."""
    c = 30.0
    ctx.set_source(gfx.rad(c, c, 0, c, c, 29, [(0, (1, 1, 1, 0.05)), (0.6, (1, 1, 1, 0.12)), (1, (1, 1, 1, 0.0))]))
    gfx.circle(ctx, c, c, 29)
    ctx.fill()
    ctx.set_line_width(3.6)
    ctx.set_source_rgba(0, 0, 0, 0.3)
    gfx.circle(ctx, c + 0.5, c + 0.8, 25.5)
    ctx.stroke()
    ctx.set_source_rgba(1, 1, 1, 0.95)
    ctx.set_dash([7.0, 3.6])
    gfx.circle(ctx, c, c, 25.5)
    ctx.stroke()
    ctx.set_dash([])
    ctx.set_line_width(3.2)
    ctx.set_line_cap(cairo.LINE_CAP_ROUND)
    for a in range(4):
        ang = a * math.pi / 2
        ctx.move_to(c + math.cos(ang) * 20, c + math.sin(ang) * 20)
        ctx.line_to(c + math.cos(ang) * 28.5, c + math.sin(ang) * 28.5)
    ctx.set_source_rgba(0.45, 1, 0.55, 0.95)
    ctx.stroke()


def forbidden(ctx):
    """No-entry sign shown while the cue ball's spot is taken (24 x 24)."""
    c, r = 12.0, 10.6
    ctx.set_source_rgba(0, 0, 0, 0.35)
    gfx.circle(ctx, c + 0.4, c + 0.6, r + 0.6)
    ctx.fill()
    ctx.set_source_rgba(1, 1, 1, 0.85)
    gfx.circle(ctx, c, c, r)
    ctx.fill()
    ctx.set_line_width(2.6)
    ctx.set_source_rgba(0.86, 0.1, 0.1, 1)
    gfx.circle(ctx, c, c, r - 1.3)
    ctx.stroke()
    ctx.move_to(c - (r - 1.3) * 0.7071, c - (r - 1.3) * 0.7071)
    ctx.line_to(c + (r - 1.3) * 0.7071, c + (r - 1.3) * 0.7071)
    ctx.stroke()
