"""The table: background, table top, side fills and cushions, drawn to the
physics geometry so that cushion faces and pocket holes sit where the bodies are.

All lengths here are table units (the images' own base pixels); the game scales
them by tableScale = screen height / 782 on a 320-unit-high screen.
"""
import math

import numpy as np

from . import gfx

# ---- geometry the physics uses (fixed by the game) -------------------------
POCKET_DX, POCKET_DY, POCKET_R = 474.0, 249.0, 24.0
POCKETS = [((c - 2) * POCKET_DX, (r - 1.5) * 2 * POCKET_DY) for c in (1, 2, 3) for r in (1, 2)]
SIDE_POS = (233.0, 227.0)
SIDE_SHAPE = [(-212, -18), (212, -18), (190, 2), (-190, 2)]
END_SHAPE = [(-18, -207), (2, -185), (2, 185), (-18, 207)]
END_OFFSET_UNSCALED = 22.0          # the end cushion stands 22 screen units inside the table top's edge
BALL_R = 17.0

# ---- image sizes (ours) ------------------------------------------------------
BKG_W, BKG_H = 1160, 782            # 782 high: 391 x s is the middle of a 320-unit screen
TOP_W, TOP_H = 1012, 640
FILL_W, FILL_H = 420, 782
SIDE_W, SIDE_H = 410, 44            # lastBallX = 410 - 40 = 370: the apex ball on the foot spot
END_W, END_H = 44, 420
REF_SCALE = 320.0 / BKG_H           # tableScale of every 320-unit-high screen

END_X = TOP_W / 2.0 - END_OFFSET_UNSCALED / REF_SCALE   # end cushion centre, table units
FACE_X = END_X - 2.0                # inner face of the end cushions
FACE_Y = SIDE_POS[1] - 2.0          # inner face of the side cushions
BACK_X = END_X + 18.0
BACK_Y = SIDE_POS[1] + 18.0
RAIL_X, RAIL_Y, RAIL_R = 532.0, 306.0, 30.0   # outer edge of the wooden rail

CANVAS_W = FILL_W + TOP_W / 2.0     # half width of the whole drawn scene
CANVAS_X0 = -(FILL_W + TOP_W / 2.0)
CANVAS_Y0 = -BKG_H / 2.0

CLOTH = (0.07, 0.46, 0.25)
CUSHION = (0.06, 0.42, 0.22)


def last_ball_x():
    return SIDE_W - 40


def rack_positions():
    """Eight-ball rack in table units relative to the table centre (s cancels)."""
    out = []
    for i in range(1, 6):
        for j in range(1, 7 - i):
            out.append((-(last_ball_x() - 29 * i), (272 + 34 * j + 17 * i) - BKG_H / 2.0))
    return out


def geometry_report():
    """Checks that the art fits the physics and returns lines describing it."""
    s = REF_SCALE
    lines = []
    apex = rack_positions()[-1]
    foot_spot = (-FACE_X / 2.0, 0.0)
    lines.append("tableScale on 320-unit screens: %.5f" % s)
    lines.append("end cushion centre x = +-%.3f, face x = +-%.3f (corner pockets at +-%.1f, radius %.1f)"
                 % (END_X, FACE_X, POCKET_DX, POCKET_R))
    lines.append("side cushion face y = +-%.1f, play area %.2f x %.1f" % (FACE_Y, 2 * FACE_X, 2 * FACE_Y))
    lines.append("lastBallX = %d, apex ball at (%.1f, %.1f), foot spot at (%.1f, 0)" % (last_ball_x(), apex[0], apex[1], foot_spot[0]))
    assert abs(apex[0] - foot_spot[0]) < 1.0 and abs(apex[1]) < 1e-9, "rack apex is off the foot spot"
    assert abs(391 * s - 160) < 1e-9, "rack line is not the middle of the screen"
    # pockets meet the faces: the hole's edge touches the face line on both sides of the corner
    assert abs((POCKET_DX - POCKET_R) - FACE_X) < 1.0, "corner pocket does not reach the end face"
    assert abs((POCKET_DY - POCKET_R) - FACE_Y) < 1e-9, "pockets do not reach the side face"
    # every rack ball lies inside the cushions
    for x, y in rack_positions():
        assert -FACE_X + BALL_R <= x and abs(y) <= FACE_Y - BALL_R, (x, y)
    # the cue-ball placement limits of the game stay inside the faces
    table_w = TOP_W * s - 2 * END_OFFSET_UNSCALED - END_W * s * s
    table_h = 2 * SIDE_POS[1] * s - SIDE_H * s * s
    span = 40 * s * s
    lim_x = ((table_w - span) / 2 - 1) / s
    lim_y = ((table_h - span) / 2 - 1) / s
    lines.append("ball-in-hand limits +-%.1f x +-%.1f table units; ball centres fit within +-%.1f x +-%.1f"
                 % (lim_x, lim_y, FACE_X - BALL_R, FACE_Y - BALL_R))
    assert lim_x <= FACE_X - BALL_R + 0.5 and lim_y <= FACE_Y - BALL_R + 0.5, "cue ball could be placed into a cushion"
    assert lim_x > FACE_X - BALL_R - 8 and lim_y > FACE_Y - BALL_R - 8, "placement area much smaller than the bed"
    return lines


# ---- textures ------------------------------------------------------------------

def _symmetric(fn, h, w):
    """Texture for the whole canvas that is unchanged by a half turn, so the
    right fill (the left one turned 180 degrees) continues the picture exactly.
    The two orientations are cross-faded over a band in the middle."""
    full = fn(h, w)
    turned = np.rot90(full, 2)
    x = (np.arange(w, dtype=np.float32) - (w - 1) / 2.0) / 60.0
    wgt = (0.5 - 0.5 * np.tanh(x))[None, :, None]
    return (full * wgt + turned * (1 - wgt)).astype(np.float32)


def _wood(h, w, along_x, seed):
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    cell = (lambda a, b: (a, b)) if along_x else (lambda a, b: (b, a))
    n1 = gfx.value_noise(h, w, cell(60, 520), seed, 3)
    n2 = gfx.value_noise(h, w, cell(6, 60), seed + 1, 2)
    coord = yy if along_x else xx
    grain = np.sin(coord * 0.32 + n1 * 7.0 + n2 * 0.8) * 0.5 + 0.5
    grain = grain ** 4
    streak = gfx.value_noise(h, w, cell(20, 200), seed + 2, 2)
    base = np.array([0.40, 0.17, 0.07], np.float32)
    dark = np.array([0.20, 0.07, 0.02], np.float32)
    t = np.clip(0.55 * grain + 0.25 * (streak * 0.5 + 0.5), 0, 1)[..., None]
    rgb = base * (1 - t) + dark * t
    rgb *= (1.0 + 0.08 * n2[..., None])
    return gfx.opaque(rgb)


def _cloth(h, w, seed):
    n = gfx.value_noise(h, w, 3, seed, 2) * 0.018 + gfx.value_noise(h, w, 60, seed + 5, 2) * 0.02
    rgb = np.array(CLOTH, np.float32)[None, None, :] * (1.0 + n[..., None])
    return gfx.opaque(rgb)


def _floor(h, w, seed):
    n = gfx.value_noise(h, w, 120, seed, 3) * 0.06 + gfx.value_noise(h, w, 4, seed + 3, 1) * 0.015
    base = np.array([0.10, 0.075, 0.07], np.float32)
    return gfx.opaque(base[None, None, :] * (1.0 + n[..., None]))


def _spot_floor(arr):
    """Darkens the floor away from the table, like a lamp over it."""
    h, w = arr.shape[:2]
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float32)
    x = xx / gfx.HI + CANVAS_X0
    y = yy / gfx.HI + CANVAS_Y0
    d = np.sqrt((x / 700.0) ** 2 + (y / 420.0) ** 2)
    k = np.clip(1.25 - 0.6 * d, 0.35, 1.25)[..., None]
    out = arr.copy()
    out[..., :3] *= k
    return out


# ---- drawing -----------------------------------------------------------------

def _poly(ctx, pts):
    ctx.move_to(*pts[0])
    for p in pts[1:]:
        ctx.line_to(*p)
    ctx.close_path()


def draw_cushion(ctx, shape, along_x):
    """One cushion in its own coordinates: the inner face is the edge at +2."""
    # shadow thrown onto the bed in front of the nose
    if along_x:
        ctx.set_source(gfx.lin(0, 2, 0, 9, [(0, (0, 0, 0, 0.38)), (1, (0, 0, 0, 0))]))
        _poly(ctx, [(-192, 2), (192, 2), (184, 9), (-184, 9)])
    else:
        ctx.set_source(gfx.lin(2, 0, 9, 0, [(0, (0, 0, 0, 0.38)), (1, (0, 0, 0, 0))]))
        _poly(ctx, [(2, -187), (2, 187), (9, 179), (9, -179)])
    ctx.fill()
    _poly(ctx, shape)
    if along_x:
        g = gfx.lin(0, -18, 0, 2, [(0, gfx.shade(CUSHION, -0.45)), (0.35, gfx.shade(CUSHION, 0.05)),
                                   (0.8, gfx.shade(CUSHION, 0.12)), (1, gfx.shade(CUSHION, -0.35))])
    else:
        g = gfx.lin(-18, 0, 2, 0, [(0, gfx.shade(CUSHION, -0.45)), (0.35, gfx.shade(CUSHION, 0.05)),
                                   (0.8, gfx.shade(CUSHION, 0.12)), (1, gfx.shade(CUSHION, -0.35))])
    ctx.set_source(g)
    ctx.fill()
    # the nose line catches the light
    ctx.set_line_width(0.9)
    ctx.set_source_rgba(0.55, 0.9, 0.6, 0.35)
    if along_x:
        ctx.move_to(shape[3][0] + 1, -3.0)
        ctx.line_to(shape[2][0] - 1, -3.0)
    else:
        ctx.move_to(-3.0, shape[1][1] + 1)
        ctx.line_to(-3.0, shape[2][1] - 1)
    ctx.stroke()


def _cushion_instances():
    return [("end", (-END_X, 0.0), 0), ("end", (END_X, 0.0), 180),
            ("side", (-SIDE_POS[0], -SIDE_POS[1]), 0), ("side", (SIDE_POS[0], -SIDE_POS[1]), 0),
            ("side", (-SIDE_POS[0], SIDE_POS[1]), 180), ("side", (SIDE_POS[0], SIDE_POS[1]), 180)]


def _draw_table(ctx, wood_h, wood_v, cloth):
    W2, H2 = CANVAS_W * 2, BKG_H
    # shadow of the table on the floor
    ctx.save()
    ctx.translate(-CANVAS_X0, -CANVAS_Y0)
    sh = gfx.Canvas(W2, H2)
    sc = sh.ctx
    sc.translate(-CANVAS_X0, -CANVAS_Y0)
    gfx.rounded_rect(sc, -RAIL_X - 6, -RAIL_Y - 6, 2 * RAIL_X + 12, 2 * RAIL_Y + 12, RAIL_R + 6)
    sc.set_source_rgba(0, 0, 0, 0.75)
    sc.fill()
    shadow = gfx.blur(sh.array(), 12)
    ctx.restore()
    gfx.paint_array(ctx, shadow, CANVAS_X0, CANVAS_Y0)

    # wooden rail, mitred at the corners
    ctx.save()
    gfx.rounded_rect(ctx, -RAIL_X, -RAIL_Y, 2 * RAIL_X, 2 * RAIL_Y, RAIL_R)
    ctx.clip()
    gfx.paint_array(ctx, wood_h, CANVAS_X0, CANVAS_Y0)
    ctx.save()
    for sx in (-1, 1):
        ctx.move_to(sx * BACK_X, -BACK_Y)
        ctx.line_to(sx * (BACK_X + 200), -BACK_Y - 200)
        ctx.line_to(sx * (BACK_X + 200), BACK_Y + 200)
        ctx.line_to(sx * BACK_X, BACK_Y)
        ctx.close_path()
    ctx.clip()
    gfx.paint_array(ctx, wood_v, CANVAS_X0, CANVAS_Y0)
    ctx.restore()
    # varnish: a soft top light and darker outer edge
    # varnish: darker towards the far corners; point-symmetric so the turned right fill continues the left one
    ctx.save()
    ctx.scale(1.0, RAIL_Y / RAIL_X)
    ctx.set_source(gfx.rad(0, 0, RAIL_X * 0.8, 0, 0, RAIL_X * 1.25, [(0, (0, 0, 0, 0.0)), (1, (0, 0, 0, 0.35))]))
    ctx.paint()
    ctx.restore()
    # a sheen along the middle of each rail
    for sy in (-1, 1):
        y = sy * (BACK_Y + RAIL_Y) / 2.0
        ctx.set_source(gfx.lin(0, y - 24, 0, y + 24, [(0, (1, 0.9, 0.8, 0.0)), (0.5, (1, 0.9, 0.8, 0.12)), (1, (1, 0.9, 0.8, 0.0))]))
        ctx.rectangle(-RAIL_X, y - 24, 2 * RAIL_X, 48)
        ctx.fill()
    for sx in (-1, 1):
        x = sx * (BACK_X + RAIL_X) / 2.0
        ctx.set_source(gfx.lin(x - 24, 0, x + 24, 0, [(0, (1, 0.9, 0.8, 0.0)), (0.5, (1, 0.9, 0.8, 0.12)), (1, (1, 0.9, 0.8, 0.0))]))
        ctx.rectangle(x - 24, -BACK_Y, 48, 2 * BACK_Y)
        ctx.fill()
    ctx.restore()
    # rounded outer edge and the bevel against the bed
    ctx.set_line_width(3.0)
    ctx.set_source_rgba(0.05, 0.02, 0.0, 0.8)
    gfx.rounded_rect(ctx, -RAIL_X + 1.5, -RAIL_Y + 1.5, 2 * RAIL_X - 3, 2 * RAIL_Y - 3, RAIL_R - 1.5)
    ctx.stroke()
    ctx.set_line_width(1.6)
    ctx.set_source_rgba(1, 0.85, 0.65, 0.35)
    gfx.rounded_rect(ctx, -RAIL_X + 4, -RAIL_Y + 4, 2 * RAIL_X - 8, 2 * RAIL_Y - 8, RAIL_R - 4)
    ctx.stroke()

    # the bed under the cushions, cloth with a soft vignette
    ctx.save()
    ctx.rectangle(-BACK_X, -BACK_Y, 2 * BACK_X, 2 * BACK_Y)
    ctx.clip()
    gfx.paint_array(ctx, cloth, CANVAS_X0, CANVAS_Y0)
    ctx.set_source(gfx.rad(0, 0, 60, 0, 0, 560, [(0, (1, 1, 0.9, 0.10)), (0.55, (0, 0, 0, 0.0)), (1, (0, 0, 0, 0.42))]))
    ctx.save()
    ctx.scale(1.0, 0.55)
    ctx.paint()
    ctx.restore()
    ctx.restore()
    # dark gap where the rail meets the cushion rubber
    ctx.set_line_width(2.0)
    ctx.set_source_rgba(0, 0, 0, 0.55)
    ctx.rectangle(-BACK_X, -BACK_Y, 2 * BACK_X, 2 * BACK_Y)
    ctx.stroke()

    # pockets: leather cups in the rail, then the deep hole
    for px, py in POCKETS:
        ctx.save()
        ctx.set_source(gfx.rad(px, py, POCKET_R, px, py, POCKET_R + 11, [(0, (0.1, 0.06, 0.04, 1)), (0.55, (0.22, 0.14, 0.09, 1)),
                                                                         (1, (0.1, 0.05, 0.02, 0.0))]))
        gfx.circle(ctx, px, py, POCKET_R + 11)
        ctx.fill()
        ctx.set_line_width(1.4)
        ctx.set_source_rgba(0.85, 0.75, 0.55, 0.45)
        gfx.circle(ctx, px, py, POCKET_R + 4.2)
        ctx.stroke()
        ctx.restore()

    # diamonds (sights) on the rails
    for i in (-3, -2, -1, 1, 2, 3):
        for sy in (-1, 1):
            _diamond(ctx, i * FACE_X / 4.0, sy * (BACK_Y + RAIL_Y) / 2.0, True)
    for j in (-1, 0, 1):
        for sx in (-1, 1):
            _diamond(ctx, sx * (BACK_X + RAIL_X) / 2.0, j * FACE_Y / 2.0, False)

    # cushions exactly as the bumper images draw them
    for kind, (x, y), rot in _cushion_instances():
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(math.radians(rot))
        if kind == "end":
            draw_cushion(ctx, END_SHAPE, False)
        else:
            draw_cushion(ctx, SIDE_SHAPE, True)
        ctx.restore()

    for px, py in POCKETS:
        _hole(ctx, px, py)

    # spots and the head string
    for x in (-FACE_X / 2.0, FACE_X / 2.0):
        ctx.set_source_rgba(1, 1, 1, 0.55)
        gfx.circle(ctx, x, 0, 2.2)
        ctx.fill()
    ctx.set_source_rgba(1, 1, 1, 0.10)
    ctx.set_line_width(1.2)
    ctx.move_to(FACE_X / 2.0, -FACE_Y + 4)
    ctx.line_to(FACE_X / 2.0, FACE_Y - 4)
    ctx.stroke()


def _hole(ctx, px, py):
    r = POCKET_R
    ctx.set_source(gfx.rad(px - 3, py - 4, 1, px, py, r, [(0, (0, 0, 0, 1)), (0.7, (0.02, 0.02, 0.02, 1)),
                                                         (0.92, (0.08, 0.07, 0.06, 1)), (1, (0.16, 0.13, 0.1, 1))]))
    gfx.circle(ctx, px, py, r)
    ctx.fill()
    # inner lip in shadow: depth
    ctx.set_line_width(2.0)
    ctx.set_source_rgba(0, 0, 0, 0.9)
    gfx.circle(ctx, px, py, r - 1.0)
    ctx.stroke()


def _diamond(ctx, x, y, horizontal):
    a, b = (6.5, 3.6) if horizontal else (3.6, 6.5)
    ctx.move_to(x - a, y)
    ctx.line_to(x, y - b)
    ctx.line_to(x + a, y)
    ctx.line_to(x, y + b)
    ctx.close_path()
    ctx.set_source(gfx.lin(x - a, y - b, x + a, y + b, [(0, (1, 1, 1, 1)), (0.5, (0.86, 0.9, 0.95, 1)), (1, (0.62, 0.66, 0.72, 1))]))
    ctx.fill_preserve()
    ctx.set_line_width(0.8)
    ctx.set_source_rgba(0.2, 0.1, 0.04, 0.8)
    ctx.stroke()


def build(seed=11):
    """Returns the @2x arrays of the five table images and the full scene."""
    h = int(BKG_H * gfx.HI)
    w = int(CANVAS_W * 2 * gfx.HI)
    wood_h = _symmetric(lambda hh, ww: _wood(hh, ww, True, seed), h, w)
    wood_v = _symmetric(lambda hh, ww: _wood(hh, ww, False, seed + 20), h, w)
    cloth = _symmetric(lambda hh, ww: _cloth(hh, ww, seed + 40), h, w)
    floor = _spot_floor(_symmetric(lambda hh, ww: _floor(hh, ww, seed + 60), h, w))

    c = gfx.Canvas(CANVAS_W * 2, BKG_H)
    c.ctx.translate(-CANVAS_X0, -CANVAS_Y0)
    _draw_table(c.ctx, wood_h, wood_v, cloth)
    layer = c.array()
    scene = gfx.over(layer, floor)

    def crop(arr, x0, y0, ww, hh):
        X0 = int(round((x0 - CANVAS_X0) * gfx.HI))
        Y0 = int(round((y0 - CANVAS_Y0) * gfx.HI))
        return arr[Y0: Y0 + int(hh * gfx.HI), X0: X0 + int(ww * gfx.HI)].copy()

    top = crop(layer, -TOP_W / 2.0, -TOP_H / 2.0, TOP_W, TOP_H)
    fill = crop(scene, -TOP_W / 2.0 - FILL_W, -FILL_H / 2.0, FILL_W, FILL_H)
    bkg = crop(floor, -BKG_W / 2.0, -BKG_H / 2.0, BKG_W, BKG_H)
    # under the opaque table top nothing shows: a flat fill keeps the file small
    mask = crop(layer, -BKG_W / 2.0, -BKG_H / 2.0, BKG_W, BKG_H)[..., 3] > 0.999
    flat = np.array([0.1, 0.07, 0.06, 1.0], np.float32)
    bkg[mask] = flat

    side = gfx.render(SIDE_W, SIDE_H, lambda ctx: (ctx.translate(SIDE_W / 2.0, SIDE_H / 2.0), draw_cushion(ctx, SIDE_SHAPE, True)))
    end = gfx.render(END_W, END_H, lambda ctx: (ctx.translate(END_W / 2.0, END_H / 2.0), draw_cushion(ctx, END_SHAPE, False)))
    check_cushion(side, SIDE_W, SIDE_H, SIDE_SHAPE)
    check_cushion(end, END_W, END_H, END_SHAPE)
    check_pockets(top)
    return {"table_bkg": bkg, "table1": top, "fill_bkg": fill, "bumperSide": side, "bumperEnd": end, "scene": scene}


def _inside(pts, x, y):
    n, c = len(pts), False
    for i in range(n):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            c = not c
    return c


def _dist_to_poly(pts, x, y):
    best = 1e9
    for i in range(len(pts)):
        x1, y1 = pts[i]
        x2, y2 = pts[(i + 1) % len(pts)]
        dx, dy = x2 - x1, y2 - y1
        t = max(0.0, min(1.0, ((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy)))
        best = min(best, math.hypot(x - (x1 + t * dx), y - (y1 + t * dy)))
    return best


def check_cushion(arr, w, h, shape):
    """Opaque exactly on the physics polygon: solid a unit inside, at most a
    translucent shadow a unit and a half outside."""
    alpha = arr[..., 3]
    bad = 0
    for py in range(0, int(h * gfx.HI)):
        for px in range(0, int(w * gfx.HI), 1):
            x = (px + 0.5) / gfx.HI - w / 2.0
            y = (py + 0.5) / gfx.HI - h / 2.0
            d = _dist_to_poly(shape, x, y)
            if d < 1.0:
                continue
            a = alpha[py, px]
            if _inside(shape, x, y):
                bad += a < 0.98
            else:
                bad += a > 0.45
    assert bad == 0, "cushion art strays from its shape at %d pixels" % bad


def check_pockets(top):
    for px, py in POCKETS:
        for dx, dy in ((0, 0), (POCKET_R - 3, 0), (0, POCKET_R - 3), (-(POCKET_R - 3), 0), (0, -(POCKET_R - 3))):
            X = int((px + dx + TOP_W / 2.0) * gfx.HI)
            Y = int((py + dy + TOP_H / 2.0) * gfx.HI)
            v = top[Y, X]
            assert v[3] > 0.99 and v[:3].max() < 0.2, ("pocket not dark", px, py, dx, dy, v)
        # one ball radius beyond the hole, towards the middle of the table, is cloth
        k = (POCKET_R + BALL_R + 12) / math.hypot(px, py)
        X = int((px * (1 - k) + TOP_W / 2.0) * gfx.HI)
        Y = int((py * (1 - k) + TOP_H / 2.0) * gfx.HI)
        v = top[Y, X]
        assert v[1] > v[0] * 1.5 and v[1] > 0.2, ("no cloth next to pocket", px, py, v)
