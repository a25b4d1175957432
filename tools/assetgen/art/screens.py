"""Screen backgrounds, stage pages, masks, the controls guide, share popup
pictures and the app icons."""
import math

import numpy as np

from . import balls, buttons, cues, gfx, gamesheet
from . import widgets as W


# ---- backgrounds -------------------------------------------------------------

THEMES = {
    # top colour, bottom colour, accent, motif
    "menu": ((0.04, 0.22, 0.16), (0.01, 0.05, 0.05), (1.0, 0.85, 0.45), "balls"),
    "mode": ((0.05, 0.16, 0.34), (0.01, 0.03, 0.09), (0.5, 0.8, 1.0), "rays"),
    "stage": ((0.2, 0.08, 0.32), (0.03, 0.01, 0.07), (1.0, 0.7, 1.0), "stars"),
    "level": ((0.03, 0.24, 0.28), (0.01, 0.05, 0.07), (0.6, 1.0, 0.9), "grid"),
    # the floor around the table, for the bands a 4:3 screen leaves above and below it
    "bottom": ((0.075, 0.055, 0.05), (0.045, 0.032, 0.03), (0.5, 0.5, 0.5), None),
}


def background(w, h, theme, seed):
    top, bottom, accent, motif = THEMES[theme]
    H, Wp = h * gfx.HI, w * gfx.HI
    yy, xx = np.mgrid[0:H, 0:Wp].astype(np.float32)
    t = (yy / H)[..., None]
    rgb = np.array(top, np.float32) * (1 - t) + np.array(bottom, np.float32) * t
    # lamp light from above the middle and a soft vignette
    d = np.sqrt(((xx - Wp / 2) / (Wp * 0.55)) ** 2 + ((yy - H * 0.2) / (H * 0.9)) ** 2)
    rgb *= np.clip(1.45 - 0.8 * d, 0.35, 1.45)[..., None]
    n = gfx.value_noise(H, Wp, 50, seed, 3) * 0.05 + gfx.value_noise(H, Wp, 3, seed + 1, 1) * 0.012
    rgb *= (1 + n)[..., None]
    arr = gfx.opaque(rgb)
    c = gfx.Canvas(w, h)
    ctx = c.ctx
    r = gfx.rng(seed + 7)
    if motif == "balls":
        # a pool table in perspective under the lamp, out of focus behind the menu
        vx = w / 2.0
        top_y, bot_y = h * 0.5, h * 1.08
        half_top, half_bot = w * 0.3, w * 0.62
        rail = 0.08

        def trap(k):
            return [(vx - half_top * k, top_y - 8 * k), (vx + half_top * k, top_y - 8 * k),
                    (vx + half_bot * k, bot_y), (vx - half_bot * k, bot_y)]

        pts = trap(1.0 + rail)
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        ctx.set_source(gfx.lin(0, top_y, 0, bot_y, [(0, (0.3, 0.13, 0.05, 1)), (1, (0.16, 0.06, 0.02, 1))]))
        ctx.fill()
        pts = trap(1.0)
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        ctx.set_source(gfx.rad(vx, top_y + 30, 10, vx, top_y + 30, w * 0.55, [(0, (0.12, 0.62, 0.32, 1)), (1, (0.02, 0.25, 0.12, 1))]))
        ctx.fill()
        for fx_, fy_ in ((-1, 0), (0, 0), (1, 0)):
            x = vx + fx_ * half_top
            gfx.circle(ctx, x, top_y - 2, 5)
        ctx.set_source_rgba(0, 0, 0, 1)
        ctx.fill()
        # the rack and the cue ball, squashed by the view
        for i in range(5):
            for j in range(i + 1):
                x = vx + (j - i / 2.0) * 13.5
                y = top_y + 18 + i * 7.5
                n = int(r.randint(1, 16))
                ctx.save()
                ctx.translate(x, y)
                ctx.scale(1.0, 0.8)
                balls.draw_ball(ctx, 0, 0, 6.5 + i * 0.35, balls.ball_colour(n), stripe=n > 8, shadow=False)
                ctx.restore()
        ctx.save()
        ctx.translate(vx + 20, top_y + 110)
        ctx.scale(1.0, 0.8)
        balls.draw_ball(ctx, 0, 0, 11, balls.IVORY, shadow=False, cue=True)
        ctx.restore()
        layer = gfx.blur(c.array(), 3)
        arr = gfx.over(layer, arr)
        c = gfx.Canvas(w, h)
        ctx = c.ctx
        for k in range(8):
            x, y = r.uniform(0, w), r.uniform(0, h * 0.45)
            rr = r.uniform(6, 16)
            ctx.set_source_rgba(accent[0], accent[1], accent[2], r.uniform(0.05, 0.12))
            gfx.circle(ctx, x, y, rr)
            ctx.fill()
        # the lamp's cone of light
        for k in range(6):  # nested cones give the light a soft edge
            spread = 0.8 + 0.08 * k
            ctx.move_to(vx - 30 - 4 * k, 0)
            ctx.line_to(vx + 30 + 4 * k, 0)
            ctx.line_to(vx + half_bot * spread, h)
            ctx.line_to(vx - half_bot * spread, h)
            ctx.close_path()
            ctx.set_source(gfx.lin(0, 0, 0, h, [(0, accent + (0.03,)), (0.6, accent + (0.01,)), (1, accent + (0.0,))]))
            ctx.fill()
    elif motif == "rays":
        cx, cy = w * 0.3, -h * 0.1
        for k in range(18):
            a0 = math.radians(10 + k * 9)
            ctx.move_to(cx, cy)
            ctx.arc(cx, cy, w * 1.6, a0, a0 + math.radians(4))
            ctx.close_path()
        ctx.set_source(gfx.rad(cx, cy, 0, cx, cy, w * 1.2, [(0, accent + (0.16,)), (1, accent + (0.0,))]))
        ctx.fill()
        for k in range(10):
            x, y, rr = r.uniform(0, w), r.uniform(0, h), r.uniform(14, 40)
            ctx.set_source_rgba(accent[0], accent[1], accent[2], r.uniform(0.03, 0.07))
            gfx.circle(ctx, x, y, rr)
            ctx.fill()
    elif motif == "stars":
        for k in range(90):
            x, y = r.uniform(0, w), r.uniform(0, h * 0.85)
            rr = r.uniform(0.3, 1.4)
            ctx.set_source_rgba(1, 1, 1, r.uniform(0.3, 0.9))
            gfx.circle(ctx, x, y, rr)
            ctx.fill()
        for k in range(6):
            x, y = r.uniform(0, w), r.uniform(0, h * 0.7)
            gfx.star_path(ctx, x, y, 5, 1.2, 4, 0)
            ctx.set_source_rgba(1, 0.95, 1, 0.8)
            ctx.fill()
        ctx.set_source(gfx.rad(w / 2, h * 1.25, h * 0.3, w / 2, h * 1.25, h * 0.9, [(0, accent + (0.22,)), (1, accent + (0.0,))]))
        ctx.paint()
    elif motif == "grid":
        # faint racks of balls on a felt-like ground, lit from the upper left
        ctx.set_line_width(0.6)
        for x in np.arange(0, w + 1, 24):
            ctx.move_to(x, 0)
            ctx.line_to(x, h)
        for y in np.arange(0, h + 1, 24):
            ctx.move_to(0, y)
            ctx.line_to(w, y)
        ctx.set_source(gfx.rad(w / 2, h / 2, 0, w / 2, h / 2, w * 0.7, [(0, accent + (0.07,)), (1, accent + (0.015,))]))
        ctx.stroke()
        for k in range(7):
            x0, y0 = r.uniform(-20, w), r.uniform(-20, h)
            sc = r.uniform(0.6, 1.3)
            for i in range(4):
                for j in range(i + 1):
                    gfx.circle(ctx, x0 + i * 9 * sc, y0 + (j - i / 2.0) * 10.4 * sc, 4.8 * sc)
            ctx.set_source_rgba(accent[0], accent[1], accent[2], r.uniform(0.04, 0.08))
            ctx.fill()
        for k in range(6):  # overlapping beams give the light a soft edge
            e = k * 0.03
            ctx.move_to(0, 0)
            ctx.line_to(w * (0.33 + e), 0)
            ctx.line_to(w * (-0.07 + e), h)
            ctx.line_to(-w * 0.3, h)
            ctx.close_path()
            ctx.set_source(gfx.lin(0, 0, w * 0.4, h, [(0, (1, 1, 1, 0.016)), (1, (1, 1, 1, 0.0))]))
            ctx.fill()
    return gfx.over(c.array(), arr)


BACKGROUNDS = [
    ("IMG/menuBG.jpg", 570, 320, "menu"), ("IMG/menuBG2.jpg", 480, 360, "menu"),
    ("IMG/modeBGWide.jpg", 570, 320, "mode"), ("IMG/modeBGPad.jpg", 480, 360, "mode"),
    ("IMG/modeBGNormal.jpg", 480, 320, "mode"), ("IMG/stageBG.jpg", 570, 320, "stage"),
    ("IMG/levelBGWide.jpg", 570, 320, "level"), ("IMG/levelBGNormal.jpg", 480, 320, "level"),
    ("IMG/bottomBkg.jpg", 570, 360, "bottom"),
]


# ---- stage pages ---------------------------------------------------------------

STAGE_COLOURS = [W.GREEN, W.BLUE, W.PURPLE, W.RED]
STAGE_NAMES = ["ROOKIE", "AMATEUR", "PRO", "MASTER"]


def stage_page(i):
    def draw(ctx):
        w, h = 320, 180
        col = STAGE_COLOURS[i - 1]
        gfx.rounded_rect(ctx, 3, 3, w - 6, h - 6, 18)
        ctx.set_source(gfx.lin(0, 0, 0, h, [(0, gfx.shade(col, 0.2)), (1, gfx.shade(col, -0.55))]))
        ctx.fill_preserve()
        ctx.set_line_width(4)
        ctx.set_source(gfx.lin(0, 0, 0, h, [(0, (1, 0.92, 0.6)), (1, (0.65, 0.4, 0.15))]))
        ctx.stroke()
        # a small table with the stage's balls
        tx, ty, tw, th = 150, 28, 150, 86
        gfx.rounded_rect(ctx, tx - 6, ty - 6, tw + 12, th + 12, 8)
        ctx.set_source_rgba(0.35, 0.16, 0.06, 1)
        ctx.fill()
        ctx.rectangle(tx, ty, tw, th)
        ctx.set_source(gfx.rad(tx + tw / 2, ty + th / 2, 5, tx + tw / 2, ty + th / 2, tw * 0.7,
                               [(0, gfx.shade(table_cloth(), 0.15)), (1, gfx.shade(table_cloth(), -0.3))]))
        ctx.fill()
        for px in (tx, tx + tw / 2, tx + tw):
            for py in (ty, ty + th):
                gfx.circle(ctx, px, py, 5.5)
        ctx.set_source_rgba(0, 0, 0, 1)
        ctx.fill()
        r = gfx.rng(300 + i)
        for k in range(2 + i * 2):
            balls.draw_ball(ctx, r.uniform(tx + 12, tx + tw - 12), r.uniform(ty + 12, ty + th - 12), 5.2,
                            balls.ARCADE[k % 4], shadow=False)
        balls.draw_ball(ctx, tx + tw * 0.8, ty + th * 0.5, 5.2, balls.IVORY, shadow=False, cue=True)
        gfx.fancy_text(ctx, "STAGE", 76, 62, 34, max_w=120)
        gfx.fancy_text(ctx, str(i), 76, 108, 52, max_w=80)
        gfx.label_text(ctx, STAGE_NAMES[i - 1], w / 2, 150, 20, max_w=260, face=gfx.BOLD_FACE,
                       outline=(gfx.shade(col, -0.7), 1.2))
        for k in range(3):
            gfx.star_path(ctx, 226 + (k - 1) * 22, 130, 8 if k != 1 else 10, 3.6 if k != 1 else 4.5)
            ctx.set_source_rgba(1, 0.85, 0.2, 0.35 + 0.2 * i)
            ctx.fill()
    return draw


def table_cloth():
    return (0.07, 0.46, 0.25, 1.0)


# ---- masks ---------------------------------------------------------------------

def mask(w, h, shape):
    def draw(ctx):
        ctx.set_source_rgb(0, 0, 0)
        ctx.paint()
        ctx.set_source_rgb(1, 1, 1)
        shape(ctx)
        ctx.fill()
    return draw


POWER_MASK = (112, 40, lambda ctx: gfx.rounded_rect(ctx, 4, 5, 104, 30, 11))
CIRCLE_MASK = (128, 128, lambda ctx: gfx.circle(ctx, 64, 64, 44))
COLUMN_MASK = (52, 240, lambda ctx: ctx.rectangle(4, 4, 44, 232))


# ---- the controls guide ------------------------------------------------------------

def _frame_draw(frames, name):
    for f in frames:
        if f.seq == name:
            return f
    raise KeyError(name)


def _place(ctx, f, x, y, scale=1.0, rot=0.0):
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(math.radians(rot))
    ctx.scale(scale, scale)
    ctx.translate(-f.w / 2.0, -f.h / 2.0)
    f.draw(ctx)
    ctx.restore()


def tutorial(ctx):
    w, h = 480, 300
    bf, gf = buttons.frames(), gamesheet.frames()
    W.panel(w, h, fill=(0.06, 0.12, 0.18, 0.96))(ctx)
    # the table part
    tx, ty, tw, th = 22, 22, 286, 160
    gfx.rounded_rect(ctx, tx - 9, ty - 9, tw + 18, th + 18, 12)
    ctx.set_source(gfx.lin(0, ty, 0, ty + th, [(0, (0.45, 0.2, 0.08)), (1, (0.28, 0.11, 0.04))]))
    ctx.fill()
    ctx.rectangle(tx, ty, tw, th)
    ctx.set_source(gfx.rad(tx + tw / 2, ty + th / 2, 10, tx + tw / 2, ty + th / 2, tw * 0.6,
                           [(0, gfx.shade(table_cloth(), 0.12)), (1, gfx.shade(table_cloth(), -0.35))]))
    ctx.fill()
    for px in (tx, tx + tw / 2, tx + tw):
        for py in (ty, ty + th):
            gfx.circle(ctx, px, py, 8)
    ctx.set_source_rgba(0, 0, 0, 1)
    ctx.fill()
    cbx, cby = tx + 205, ty + 95
    target = (tx + 80, ty + 55)
    ctx.set_line_width(1.2)
    ctx.set_source_rgba(1, 1, 1, 0.8)
    ctx.move_to(cbx, cby)
    ctx.line_to(target[0] + 10, target[1] + 5)
    ctx.stroke()
    balls.draw_ball(ctx, target[0] - 4, target[1] - 2, 7, balls.ball_colour(3), number=3)
    _place(ctx, _frame_draw(gf, "brokenLineBall"), target[0] + 10, target[1] + 5, 0.42)
    balls.draw_ball(ctx, cbx, cby, 7, balls.IVORY, cue=True)
    ang = math.atan2(cby - target[1], cbx - target[0])
    ctx.save()
    ctx.rectangle(tx - 9, ty - 9, tw + 18, th + 18)  # the stick stays over the table
    ctx.clip()
    ctx.translate(cbx, cby)
    ctx.rotate(ang)
    ctx.translate(9, -cues.CUE_H * 0.4)
    ctx.scale(0.4, 0.8)
    cues.draw_cue(37)(ctx)
    ctx.restore()
    hand = _frame_draw(gf, "tutHand")
    _place(ctx, hand, tx + 250, ty + 132, 0.55, -30)
    gfx.label_text(ctx, "Drag on the table to aim", tx + tw / 2, ty + th + 22, 14, max_w=tw)
    # power slider
    _place(ctx, _frame_draw(gf, "powerIcon"), 40, 242, 0.6)
    _place(ctx, _frame_draw(gf, "powerSlider"), 122, 242)
    ctx.save()
    ctx.rectangle(70, 220, 70, 44)
    ctx.clip()
    _place(ctx, _frame_draw(gf, "powerSliderBack"), 122, 242)
    ctx.restore()
    _place(ctx, hand, 140, 225, 0.5, 180)
    gfx.label_text(ctx, "Slide and let go to shoot", 236, 242, 13, max_w=110, face=gfx.UI_FACE)
    # the buttons column
    items = [("rightRot", bf, "Turn the cue a little"), ("hint", bf, "Aim line on or off"),
             ("whitepool", gf, "Choose where to hit"), ("joystickDial", bf, "Move the ball in hand")]
    for k, (name, src, text) in enumerate(items):
        y = 42 + k * 58
        f = _frame_draw(src, name)
        sc = 38.0 / max(f.w, f.h)
        _place(ctx, f, 346, y, sc)
        if name == "joystickDial":
            _place(ctx, _frame_draw(bf, "joystickInner"), 346, y, sc)
        if name == "whitepool":
            _place(ctx, _frame_draw(gf, "contactPoint"), 352, y - 5, 0.8)
        gfx.label_text(ctx, text, 414, y, 12, max_w=88, face=gfx.UI_FACE)
    gfx.label_text(ctx, "Pot your balls, then the 8!", 360, 272, 12, max_w=210, face=gfx.BOLD_FACE,
                   col=(1, 0.85, 0.45, 1))


# ---- share popup ---------------------------------------------------------------

def share_icon(colour, glyph):
    def draw(ctx):
        W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 2, 2, 40, 39, 9), 2, 2, 40, 39, colour, 9)
        ctx.save()
        ctx.translate(22, 21)
        glyph(ctx)
        ctx.restore()
    return draw


def g_fb(ctx):
    gfx.text_path(ctx, "f", 1, 2, 30, face=gfx.BOLD_FACE)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()


def g_bird(ctx):
    ctx.move_to(-12, 6)
    ctx.curve_to(-4, 10, 8, 6, 10, -5)
    ctx.line_to(14, -8)
    ctx.line_to(10, -8.5)
    ctx.curve_to(8, -12, 2, -12, 0, -7)
    ctx.curve_to(-5, -7, -9, -9, -12, -12)
    ctx.curve_to(-13, -7, -11, -4, -8, -3)
    ctx.curve_to(-10, -2, -11, 0, -8, 2)
    ctx.curve_to(-10, 4, -11, 5, -12, 6)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()


def g_mail(ctx):
    gfx.rounded_rect(ctx, -13, -9, 26, 18, 2.5)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()
    ctx.move_to(-12, -8)
    ctx.line_to(0, 2)
    ctx.line_to(12, -8)
    ctx.set_line_width(2)
    ctx.set_source_rgba(0.7, 0.25, 0.2, 1)
    ctx.stroke()


def g_sms(ctx):
    gfx.rounded_rect(ctx, -14, -11, 28, 18, 6)
    ctx.move_to(-7, 6)
    ctx.line_to(-9, 13)
    ctx.line_to(-1, 6)
    ctx.close_path()
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()
    gfx.text_path(ctx, "SMS", 0, -2, 9, face=gfx.BOLD_FACE)
    ctx.set_source_rgba(0.1, 0.45, 0.2, 1)
    ctx.fill()


# ---- icons ---------------------------------------------------------------------

def app_icon(size):
    def draw(ctx):
        s = size / 144.0
        ctx.scale(s, s)
        gfx.rounded_rect(ctx, 0, 0, 144, 144, 30)
        ctx.set_source(gfx.rad(60, 50, 5, 72, 72, 110, [(0, (0.15, 0.62, 0.35)), (1, (0.02, 0.22, 0.12))]))
        ctx.fill()
        gfx.rounded_rect(ctx, 5, 5, 134, 134, 26)
        ctx.set_line_width(3)
        ctx.set_source_rgba(1, 0.85, 0.45, 0.8)
        ctx.stroke()
        ctx.save()
        ctx.translate(20, 118)
        ctx.rotate(math.radians(-38))
        ctx.scale(0.5, 1.3)
        ctx.translate(-10, -cues.CUE_H / 2.0)
        cues.draw_cue(120)(ctx)
        ctx.restore()
        balls.draw_ball(ctx, 84, 62, 36, balls.ball_colour(8), number=8)
        balls.draw_ball(ctx, 40, 104, 12, balls.IVORY, cue=True)
    return draw
