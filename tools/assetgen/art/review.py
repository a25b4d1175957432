"""Review pictures (not shipped): the table laid out as the game lays it out,
with the physics shapes drawn over it, and a contact sheet of every image."""
import math
import os

from PIL import Image, ImageDraw

from . import balls, gfx, table as T


def _table(ctx, imgs, W, H):
    """The table art and the balls as the game lays them out. Returns the
    scale, the centre, the top's width and the end and side cushions'
    places (x, y, turn) for drawing over it."""
    s = min(W / float(T.BKG_W), H / float(T.BKG_H))
    cx, cy = W / 2.0, H / 2.0

    def put(name, x, y, rot=0):
        arr = imgs[name]
        w, h = arr.shape[1] / gfx.HI, arr.shape[0] / gfx.HI
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(math.radians(rot))
        ctx.scale(s, s)
        gfx.paint_array(ctx, arr, -w / 2.0, -h / 2.0)
        ctx.restore()

    Tw = T.TOP_W * s
    fw = T.FILL_W * s
    put("table_bkg", cx, cy)
    put("table1", cx, cy)
    put("fill_bkg", cx - Tw / 2 - fw / 2, cy)
    put("fill_bkg", cx + Tw / 2 + fw / 2, cy, 180)
    ends = [(cx - Tw / 2 + 22, cy, 0), (cx + Tw / 2 - 22, cy, 180)]
    sides = [(cx - 233 * s, cy - 227 * s, 0), (cx + 233 * s, cy - 227 * s, 0),
             (cx - 233 * s, cy + 227 * s, 180), (cx + 233 * s, cy + 227 * s, 180)]
    for x, y, r in ends:
        put("bumperEnd", x, y, r)
    for x, y, r in sides:
        put("bumperSide", x, y, r)
    # balls where the rack and the start spot put them
    last = T.SIDE_W - 40
    n = 0
    for i in range(1, 6):
        for j in range(1, 7 - i):
            n += 1
            x = cx - (last - 29 * i) * s
            y = (272 + 34 * j + 17 * i) * s
            balls.draw_ball(ctx, x, y, 17 * s, balls.ball_colour(n), number=n, stripe=n > 8)
    balls.draw_ball(ctx, W * 2 / 3.0 + 8, H / 2.0, 17 * s, balls.IVORY, cue=True)
    return s, cx, cy, Tw, ends, sides


def _layout(ctx, imgs, W, H):
    from . import screens
    gfx.paint_array(ctx, screens.background(570, 360, "bottom", 508), 0, 0, unit_scale=1.0 / gfx.HI)
    s, cx, cy, Tw, ends, sides = _table(ctx, imgs, W, H)
    # physics shapes
    ctx.set_line_width(0.6)
    for (x, y, r), shape in [(e, T.END_SHAPE) for e in ends] + [(sd, T.SIDE_SHAPE) for sd in sides]:
        ctx.save()
        ctx.translate(x, y)
        ctx.rotate(math.radians(r))
        pts = [(px * s, py * s) for px, py in shape]
        ctx.move_to(*pts[0])
        for p in pts[1:]:
            ctx.line_to(*p)
        ctx.close_path()
        ctx.restore()
        ctx.set_source_rgba(1, 0, 1, 0.95)
        ctx.stroke()
    for c in (1, 2, 3):
        for rr in (1, 2):
            gfx.circle(ctx, cx + (c - 2) * 474 * s, cy + (rr - 1.5) * 498 * s, 24 * s)
            ctx.set_source_rgba(0, 1, 1, 0.95)
            ctx.stroke()
    # ball-in-hand area
    tw = (cx + Tw / 2 - 22 - T.END_W * s * s / 2) - (cx - Tw / 2 + 22 + T.END_W * s * s / 2)
    th = (cy + 227 * s - T.SIDE_H * s * s / 2) - (cy - 227 * s + T.SIDE_H * s * s / 2)
    span = 40 * s * s
    ctx.set_dash([2, 2])
    ctx.set_source_rgba(1, 1, 0, 0.9)
    ctx.rectangle((W - tw + span) / 2 + 1, (H - th + span) / 2 + 1, tw - span - 2, th - span - 2)
    ctx.stroke()
    ctx.set_dash([])
    ctx.move_to(0, H / 2.0)
    ctx.line_to(W, H / 2.0)
    ctx.set_source_rgba(1, 1, 1, 0.25)
    ctx.stroke()


def table_overlay(imgs, assets, path):
    shots = []
    for W, H in ((568, 320), (480, 360)):
        c = gfx.Canvas(W, H)
        _layout(c.ctx, imgs, W, H)
        shots.append(gfx.to_pil(c.array()))
    out = Image.new("RGBA", (max(s.size[0] for s in shots), sum(s.size[1] for s in shots) + 10), (40, 40, 40, 255))
    y = 0
    for s in shots:
        out.paste(s, (0, y))
        y += s.size[1] + 10
    os.makedirs(os.path.dirname(path), exist_ok=True)
    out.save(path)


def contact_sheet(assets, path):
    """Every base image of assets/ on a checkerboard, with its name."""
    files = []
    for dp, _, fs in os.walk(assets):
        for f in fs:
            if f.endswith((".png", ".jpg")) and "@2x" not in f:
                files.append(os.path.relpath(os.path.join(dp, f), assets))
    files.sort()
    tiles = []
    for rel in files:
        im = Image.open(os.path.join(assets, rel)).convert("RGBA")
        if im.size[0] > 560:
            im = im.resize((560, max(1, im.size[1] * 560 // im.size[0])), Image.LANCZOS)
        tiles.append((rel, im))
    W = 1160
    x = y = 0
    row_h = 0
    places = []
    for rel, im in tiles:
        w, h = max(im.size[0], len(rel) * 6 + 4) + 10, im.size[1] + 24
        if x + w > W:
            x, y, row_h = 0, y + row_h, 0
        places.append((rel, im, x, y))
        x += w
        row_h = max(row_h, h)
    H = y + row_h
    sheet = Image.new("RGBA", (W, H), (255, 255, 255, 255))
    d = ImageDraw.Draw(sheet)
    for yy in range(0, H, 16):
        for xx in range(0, W, 16):
            if (xx // 16 + yy // 16) % 2:
                d.rectangle((xx, yy, xx + 15, yy + 15), fill=(205, 205, 205, 255))
    for rel, im, x, y in places:
        sheet.alpha_composite(im, (x + 5, y + 18))
        d.text((x + 5, y + 4), rel, fill=(0, 0, 0, 255))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    sheet.save(path)


def _frame(frames, seq):
    return next(f for f in frames if f.seq == seq)


def _put(ctx, f, x, y, scale=1.0, rot=0.0, anchor=(0.5, 0.5)):
    ctx.save()
    ctx.translate(x, y)
    ctx.rotate(math.radians(rot))
    ctx.scale(scale, scale)
    ctx.translate(-f.w * anchor[0], -f.h * anchor[1])
    f.draw(ctx)
    ctx.restore()


def screens_mock(imgs, assets, path):
    """The table screen with its heads-up display and the main menu, as a
    player would see them on a 568 x 320 screen."""
    from . import buttons, cues, gamesheet, screens
    bf, gf = buttons.frames(), gamesheet.frames()
    W, H = 568, 320
    c = gfx.Canvas(W, H)
    ctx = c.ctx
    _table(ctx, imgs, W, H)  # the table as in the game, no shapes over it
    s = min(W / float(T.BKG_W), H / float(T.BKG_H))
    cbx, cby = W * 2 / 3.0 + 8, H / 2.0
    ctx.save()
    ctx.translate(cbx, cby)
    ctx.rotate(math.radians(-8))
    ctx.translate(6, -cues.CUE_H / 2.0)
    cues.draw_cue(96)(ctx)
    ctx.restore()
    _put(ctx, _frame(gf, "playerBoardLeft"), 110, 16)
    _put(ctx, _frame(gf, "playerIcon"), 24, 16)
    _put(ctx, _frame(gf, "playerBoardRight"), W - 110, 16)
    _put(ctx, _frame(gf, "robotIcon"), W - 24, 16)
    for k, n in enumerate((1, 3, 5)):
        _put(ctx, _frame(gf, "ball%d" % n), 48 + k * 16.4, 16, s)
    gfx.label_text(ctx, "Me", 160, 16, 13, col=(1, 0.85, 0.5, 1))
    gfx.label_text(ctx, "Bot", W - 160, 16, 13, col=(1, 0.85, 0.5, 1))
    _put(ctx, _frame(bf, "pause"), W / 2.0, 15, 0.5)
    _put(ctx, _frame(gf, "powerIcon"), 22, H - 18, 0.6)
    _put(ctx, _frame(gf, "powerSlider"), 100, H - 18)
    _put(ctx, _frame(bf, "rightRot"), W - 22, H - 22, 0.8)
    _put(ctx, _frame(bf, "leftRot"), W - 62, H - 22, 0.8)
    _put(ctx, _frame(bf, "hint"), W - 100, H - 22, 0.7)
    _put(ctx, _frame(gf, "whitepool"), W - 140, H - 22, 0.2)
    gfx.label_text(ctx, "00:01:23", W - 200, H - 20, 13, col=(1, 0.85, 0.5, 1))
    table_shot = gfx.to_pil(c.array())

    c = gfx.Canvas(W, H)
    ctx = c.ctx
    bg = screens.background(570, 320, "menu", 500)
    gfx.paint_array(ctx, bg, 0, 0)
    ctx.set_source(gfx.rad(W / 2, 70, 0, W / 2, 70, 120, [(0, (1, 0.8, 0.4, 0.35)), (1, (1, 0.6, 0.2, 0))]))
    ctx.paint()
    _put(ctx, _frame(gf, "logo"), W / 2.0, 72)
    _put(ctx, _frame(bf, "emptyButton"), W / 2.0 - 100, 200)
    gfx.label_text(ctx, "ONLINE PLAYERS: 8", W / 2.0 - 100, 169, 11)
    _put(ctx, _frame(bf, "howto"), W / 2.0 + 100, 178)
    _put(ctx, _frame(bf, "offline"), W / 2.0 + 100, 220)
    _put(ctx, _frame(bf, "howtoTriangle"), W / 2.0, 280)
    _put(ctx, _frame(bf, "setting"), 26, H - 26)
    _put(ctx, _frame(bf, "rate2"), 74, H - 26)
    menu_shot = gfx.to_pil(c.array())
    out = Image.new("RGBA", (table_shot.size[0], table_shot.size[1] * 2 + 10), (40, 40, 40, 255))
    out.paste(table_shot, (0, 0))
    out.paste(menu_shot, (0, table_shot.size[1] + 10))
    out.save(path)
