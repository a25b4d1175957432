"""160 cue sticks, tip on the left, growing richer with the number."""

import numpy as np

from . import gfx
from .pack import Frame

CUE_W, CUE_H = 260, 12
TIP, FERRULE, JOINT, FORE_END, WRAP_END, CAP = 1.6, 6.0, 150.0, 200.0, 236.0, 256.5
R_TIP, R_JOINT, R_BUTT = 2.0, 2.9, 4.7

WOODS = [  # natural woods: (light, dark)
    ((0.93, 0.82, 0.62), (0.8, 0.64, 0.42)),   # maple
    ((0.25, 0.12, 0.06), (0.12, 0.05, 0.02)),  # rosewood
    ((0.1, 0.08, 0.07), (0.03, 0.02, 0.02)),   # ebony
    ((0.7, 0.32, 0.12), (0.45, 0.16, 0.05)),   # cocobolo
    ((0.72, 0.18, 0.1), (0.5, 0.08, 0.04)),    # padauk
    ((0.42, 0.16, 0.36), (0.26, 0.07, 0.22)),  # purpleheart
    ((0.85, 0.72, 0.45), (0.35, 0.25, 0.12)),  # zebrawood
    ((0.62, 0.45, 0.22), (0.38, 0.24, 0.1)),   # walnut
]
PAINTS = [(0.8, 0.08, 0.08), (0.08, 0.3, 0.8), (0.05, 0.5, 0.25), (0.06, 0.06, 0.07), (0.92, 0.92, 0.9),
          (0.55, 0.1, 0.6), (0.95, 0.5, 0.05), (0.05, 0.6, 0.7), (0.85, 0.7, 0.15)]
METALS = [((0.95, 0.95, 0.97), (0.55, 0.57, 0.62)), ((1.0, 0.88, 0.45), (0.65, 0.45, 0.1))]
WRAPS = [(0.1, 0.1, 0.1), (0.85, 0.85, 0.82), (0.12, 0.2, 0.45), (0.45, 0.08, 0.08), (0.2, 0.3, 0.15), (0.35, 0.22, 0.12)]


def radius(x):
    if x <= JOINT:
        return R_TIP + (R_JOINT - R_TIP) * (x / JOINT) ** 1.3
    return R_JOINT + (R_BUTT - R_JOINT) * min(1.0, (x - JOINT) / (CAP - JOINT)) ** 0.8


def _body(ctx, x0, x1, cy=CUE_H / 2.0, step=2.0):
    xs = list(np.arange(x0, x1, step)) + [x1]
    ctx.move_to(xs[0], cy - radius(xs[0]))
    for x in xs[1:]:
        ctx.line_to(x, cy - radius(x))
    for x in reversed(xs):
        ctx.line_to(x, cy + radius(x))
    ctx.close_path()


def _grain(ctx, x0, x1, light, dark, r, density):
    cy = CUE_H / 2.0
    ctx.set_source(gfx.lin(x0, 0, x1, 0, [(0, light), (1, gfx.shade(light, -0.08))]))
    ctx.rectangle(x0, 0, x1 - x0, CUE_H)
    ctx.fill()
    ctx.set_line_width(0.35)
    for k in range(density):
        y = cy + r.uniform(-4.5, 4.5)
        xa = r.uniform(x0, x1)
        L = r.uniform(8, 40)
        ctx.move_to(xa, y)
        ctx.curve_to(xa + L * 0.3, y + r.uniform(-0.6, 0.6), xa + L * 0.6, y + r.uniform(-0.6, 0.6), xa + L, y + r.uniform(-0.4, 0.4))
        ctx.set_source_rgba(dark[0], dark[1], dark[2], r.uniform(0.25, 0.6))
        ctx.stroke()


def _points(ctx, x0, x1, n_pts, col, veneer, r_at):
    """Spliced points: long triangles from the butt towards the joint."""
    cy = CUE_H / 2.0
    for k in range(n_pts):
        off = (k / float(n_pts)) * 2 - 1  # spread across the visible face
        yb = cy + off * r_at * 0.6
        for c, shrink in ((veneer, 0.0), (col, 0.35)):
            if c is None:
                continue
            ctx.move_to(x0 + shrink * 4, yb - 1.7 + shrink)
            ctx.line_to(x1 - shrink * 6, cy + off * 0.8)
            ctx.line_to(x0 + shrink * 4, yb + 1.7 - shrink)
            ctx.close_path()
            ctx.set_source_rgba(*c)
            ctx.fill()


def _ring(ctx, x, w, metal):
    ctx.set_source(gfx.lin(0, 0, 0, CUE_H, [(0, metal[1]), (0.3, metal[0]), (0.7, metal[1]), (1, gfx.shade(metal[1], -0.4))]))
    ctx.rectangle(x, 0, w, CUE_H)
    ctx.fill()


def _diamond(ctx, x, y, a, b, col):
    ctx.move_to(x - a, y)
    ctx.line_to(x, y - b)
    ctx.line_to(x + a, y)
    ctx.line_to(x, y + b)
    ctx.close_path()
    ctx.set_source_rgba(*col)
    ctx.fill()


def design(n):
    """Everything that makes stick n look like itself; later sticks draw from
    richer choices (more points, gold, gems, fades, filigree)."""
    r = gfx.rng(7000 + n)
    tier = (n - 1) / 159.0
    d = {"tier": tier}
    d["shaft"] = WOODS[0] if r.uniform() > 0.15 else ((0.96, 0.9, 0.75), (0.85, 0.74, 0.55))
    if n == 1:
        d.update(butt=WOODS[7], paint=None, fade=None, wrap=None, pts=0, rings=0, inlay=None, inlay2=None,
                 metal=METALS[0], cap=(0.08, 0.08, 0.08), filigree=False, gems=False)
        return d
    d["butt"] = WOODS[r.randint(1, len(WOODS))]
    d["paint"] = PAINTS[r.randint(len(PAINTS))] if r.uniform() < 0.2 + 0.55 * tier else None
    d["fade"] = PAINTS[r.randint(len(PAINTS))] if d["paint"] and tier > 0.6 and r.uniform() < 0.6 else None
    d["wrap"] = WRAPS[r.randint(len(WRAPS))] if n >= 6 else None
    d["wrap_style"] = ["linen", "leather", "stacked", "stripe"][r.randint(4)]
    if tier < 0.06:
        d["pts"] = 0
    else:
        choices = [0, 3, 4] if tier < 0.3 else [3, 4, 6] if tier < 0.65 else [4, 6, 8]
        d["pts"] = choices[r.randint(len(choices))]
    d["veneer"] = [(0.95, 0.95, 0.92, 1), (0.05, 0.05, 0.05, 1), (0.7, 0.1, 0.1, 1), (1, 0.85, 0.35, 1)][r.randint(4)] \
        if tier > 0.25 and r.uniform() < 0.4 + 0.5 * tier else None
    d["pcol"] = (PAINTS + [w[0] for w in WOODS])[r.randint(len(PAINTS) + len(WOODS))] + (1.0,)
    d["rings"] = min(4, 1 + int(tier * 4 + r.uniform()))
    d["metal"] = METALS[1] if r.uniform() < tier else METALS[0]
    kinds = ["diamonds", "dots", "gems", "flames", "checks"]
    d["inlay"] = kinds[r.randint(len(kinds))] if tier > 0.1 else None
    d["inlay2"] = kinds[r.randint(len(kinds))] if tier > 0.55 else None
    d["inlay_col"] = [(1, 1, 1, 1), (1, 0.85, 0.3, 1), (0.3, 0.8, 1, 1), (1, 0.3, 0.35, 1), (0.5, 1, 0.5, 1)][r.randint(5)]
    d["cap"] = [(0.08, 0.08, 0.08), (0.95, 0.95, 0.92), d["metal"][0][:3]][r.randint(3)]
    d["sleeve_paint"] = PAINTS[r.randint(len(PAINTS))] if tier > 0.25 and r.uniform() < 0.5 else None
    d["filigree"] = tier > 0.8 and r.uniform() < 0.75
    d["gems"] = tier > 0.88
    return d


def draw_cue(n):
    d = design(n)
    r = gfx.rng(9000 + n)
    cy = CUE_H / 2.0

    def draw(ctx):
        # soft shadow below the stick
        ctx.save()
        ctx.translate(0.6, 0.9)
        _body(ctx, 0.3, CAP + 3)
        ctx.set_source_rgba(0, 0, 0, 0.3)
        ctx.fill()
        ctx.restore()
        ctx.save()
        _body(ctx, 0.3, CAP + 3)
        ctx.clip()
        # shaft
        _grain(ctx, FERRULE, JOINT, d["shaft"][0] + (1,), d["shaft"][1] + (1,), r, 14)
        # forearm
        if d["paint"]:
            far = d["fade"] or d["paint"]
            ctx.set_source(gfx.lin(JOINT, 0, FORE_END, 0, [(0, gfx.shade(d["paint"], 0.15)), (1, far)]))
            ctx.rectangle(JOINT, 0, FORE_END - JOINT, CUE_H)
            ctx.fill()
        else:
            _grain(ctx, JOINT, FORE_END, d["butt"][0] + (1,), d["butt"][1] + (1,), r, 18)
        if d["pts"]:
            _points(ctx, WRAP_END - 30, JOINT + 6, d["pts"], d["pcol"], d.get("veneer"), radius(FORE_END))
        # wrap
        if d["wrap"]:
            wc = d["wrap"]
            ctx.set_source_rgba(*wc)
            ctx.rectangle(FORE_END, 0, WRAP_END - FORE_END, CUE_H)
            ctx.fill()
            style = d["wrap_style"]
            ctx.set_line_width(0.45)
            if style in ("linen", "stripe"):
                for x in np.arange(FORE_END + 1, WRAP_END, 1.4 if style == "linen" else 3.0):
                    ctx.move_to(x, 0)
                    ctx.line_to(x + 2.2, CUE_H)
                ctx.set_source_rgba(*gfx.shade(wc + (1,), 0.35 if sum(wc) < 1.5 else -0.3))
                ctx.stroke()
            elif style == "stacked":
                for x in np.arange(FORE_END + 1.5, WRAP_END, 3.0):
                    ctx.rectangle(x, 0, 1.1, CUE_H)
                ctx.set_source_rgba(*gfx.shade(wc + (1,), 0.25 if sum(wc) < 1.5 else -0.25))
                ctx.fill()
            else:  # leather: fine pores
                for _ in range(60):
                    ctx.rectangle(r.uniform(FORE_END, WRAP_END), cy + r.uniform(-4.5, 4.5), 0.5, 0.5)
                ctx.set_source_rgba(0, 0, 0, 0.4)
                ctx.fill()
        else:
            _grain(ctx, FORE_END, WRAP_END, d["butt"][1] + (1,), gfx.shade(d["butt"][1], -0.4), r, 10)
        # butt sleeve
        if d.get("sleeve_paint"):
            ctx.set_source_rgba(*d["sleeve_paint"])
            ctx.rectangle(WRAP_END, 0, CAP - WRAP_END, CUE_H)
            ctx.fill()
        else:
            _grain(ctx, WRAP_END, CAP, d["butt"][0] + (1,), d["butt"][1] + (1,), r, 8)
        # inlays in the forearm and sleeve
        inl = d.get("inlay")
        if inl:
            col = d["inlay_col"]
            if inl == "diamonds":
                for x in (JOINT + 12, JOINT + 24, (WRAP_END + CAP) / 2):
                    _diamond(ctx, x, cy, 2.6, 1.7, col)
            elif inl == "dots":
                for x in np.arange(WRAP_END + 3, CAP - 1, 4.0):
                    gfx.circle(ctx, x, cy, 0.9)
                for x in (JOINT + 10, JOINT + 18, JOINT + 26):
                    gfx.circle(ctx, x, cy, 1.1)
                ctx.set_source_rgba(*col)
                ctx.fill()
            elif inl == "gems":
                for x, c in ((JOINT + 14, col), ((WRAP_END + CAP) / 2, (1, 0.2, 0.3, 1))):
                    _diamond(ctx, x, cy, 3.2, 2.4, gfx.shade(c, -0.3))
                    _diamond(ctx, x, cy - 0.3, 2.0, 1.4, c)
                    gfx.circle(ctx, x - 0.6, cy - 0.8, 0.45)
                    ctx.set_source_rgba(1, 1, 1, 0.9)
                    ctx.fill()
            elif inl == "flames":
                for k in range(5):
                    y = cy + (k - 2) * 1.8
                    ctx.move_to(WRAP_END - 2, y)
                    ctx.curve_to(FORE_END - 10, y - 1.5, JOINT + 30, y + 1.5, JOINT + 8 + k * 3, y)
                ctx.set_line_width(0.9)
                ctx.set_source_rgba(*col)
                ctx.stroke()
            else:  # checks
                for i, x in enumerate(np.arange(WRAP_END + 2, CAP - 2, 2.4)):
                    ctx.rectangle(x, cy - 2.4 if i % 2 else cy, 2.4, 2.4)
                    ctx.rectangle(x, cy if i % 2 else cy + 2.4, 2.4, 2.4)
                ctx.set_source_rgba(*col)
                ctx.fill()
        if d.get("inlay2"):
            col2 = d["metal"][0] + (1,)
            for x in np.arange(WRAP_END + 4, CAP - 2, 5.0):
                if d["inlay2"] in ("diamonds", "gems"):
                    _diamond(ctx, x, cy, 1.6, 2.2, col2)
                else:
                    gfx.circle(ctx, x, cy - 2.2, 0.7)
                    gfx.circle(ctx, x + 2.5, cy + 2.2, 0.7)
                    ctx.set_source_rgba(*col2)
                    ctx.fill()
        if d.get("filigree"):
            ctx.set_line_width(0.45)
            for sgn in (-1, 1):
                ctx.move_to(JOINT + 3, cy)
                for k in range(6):
                    x0 = JOINT + 3 + k * 7.5
                    ctx.curve_to(x0 + 2.5, cy + sgn * 3.2, x0 + 5, cy + sgn * 3.2, x0 + 7.5, cy)
            ctx.set_source_rgba(1, 0.85, 0.35, 0.95)
            ctx.stroke()
        if d.get("gems"):
            for x, c in ((FORE_END - 10, (0.3, 0.9, 1, 1)), (FORE_END - 22, (1, 0.25, 0.4, 1)), ((WRAP_END + CAP) / 2 + 5, (0.5, 1, 0.4, 1))):
                gfx.circle(ctx, x, cy, 1.9)
                ctx.set_source_rgba(1, 0.85, 0.35, 1)
                ctx.fill()
                gfx.circle(ctx, x, cy, 1.3)
                ctx.set_source_rgba(*c)
                ctx.fill()
                gfx.circle(ctx, x - 0.45, cy - 0.5, 0.4)
                ctx.set_source_rgba(1, 1, 1, 0.95)
                ctx.fill()
        # rings: joint, wrap ends, butt
        m = d["metal"]
        _ring(ctx, JOINT - 2, 3.2, m)
        for k in range(d["rings"]):
            _ring(ctx, FORE_END - 1.2 - k * 1.6 if k < 2 else WRAP_END + (k - 2) * 1.6, 0.9, m)
        if d["rings"] >= 2:
            _ring(ctx, WRAP_END - 0.4, 0.9, m)
        if d["tier"] > 0.7:
            _ring(ctx, CAP - 4.5, 1.2, METALS[1])
        # ferrule, tip and bumper
        ctx.set_source(gfx.lin(0, 0, 0, CUE_H, [(0, (1, 1, 0.97)), (1, (0.8, 0.8, 0.76))]))
        ctx.rectangle(TIP, 0, FERRULE - TIP, CUE_H)
        ctx.fill()
        ctx.set_source_rgba(0.15, 0.35, 0.8, 1)
        ctx.rectangle(0, 0, TIP, CUE_H)
        ctx.fill()
        ctx.set_source_rgba(*d["cap"])
        ctx.rectangle(CAP, 0, 4, CUE_H)
        ctx.fill()
        # cylinder shading
        ctx.set_source(gfx.lin(0, cy - R_BUTT, 0, cy + R_BUTT, [(0, (0, 0, 0, 0.1)), (0.28, (1, 1, 1, 0.45)), (0.42, (1, 1, 1, 0.05)),
                                                               (0.75, (0, 0, 0, 0.15)), (1, (0, 0, 0, 0.5))]))
        ctx.paint()
        ctx.restore()
        _body(ctx, 0.3, CAP + 3)
        ctx.set_line_width(0.35)
        ctx.set_source_rgba(0, 0, 0, 0.55)
        ctx.stroke()
    return draw


def frames():
    return [Frame("cue%d@2x" % n, "cue%d" % n, CUE_W, CUE_H, draw_cue(n), trim=False) for n in range(1, 161)]
