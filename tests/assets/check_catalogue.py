#!/usr/bin/python3
"""Checks the committed resources against the catalogue the game loads.

The catalogue below is written out from what the game requires (names, frame
order, displayed sizes, sheet sizes), independently of the generator.
usage: check_catalogue.py ASSET_DIR
"""
import json
import math
import os
import sys

from PIL import Image

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "assets")
failures = []


def fail(msg):
    failures.append(msg)


def twin(rel):
    root, ext = os.path.splitext(rel)
    return root + "@2x" + ext


# ---- catalogue ------------------------------------------------------------
# (sequence, frame name or None for sequence + "@2x", displayed size or None)
BUTTONS = [
    ("8ballOL", None, (128, 128)), ("9ballOL", None, (128, 128)), ("arcade", None, (167, 33)),
    ("back", None, (45, 45)), ("downArrow", None, (35, 35)), ("eightBall", None, (166, 32)),
    ("eightBallOL", None, (184, 45)), ("emptyButton", None, (166, 93)), ("hint", None, (45, 45)),
    ("howtoTriangle", "howto2@2x", (165, 30)), ("howto", None, (167, 33)), ("joystickDial", None, (70, 70)),
    ("joystickInner", None, (35, 35)), ("leader", None, (45, 45)), ("leftArrow", None, (35, 35)),
    ("leftRot", None, (45, 46)), ("message", None, (25, 21)), ("more", None, (155, 30)),
    ("nightBall", None, (166, 32)), ("offline", None, (167, 33)), ("pause", None, (52, 60)),
    ("practice", None, (167, 33)), ("rate2", None, (45, 45)), ("rate", None, (167, 33)),
    ("rateIcon", None, (45, 45)), ("rename", None, (45, 45)), ("rightArrow", None, (35, 35)),
    ("rightRot", None, (45, 46)), ("setting", None, (45, 45)), ("share", None, (45, 45)),
    ("shareView", None, (45, 45)), ("shop", None, (45, 45)), ("soundOff", None, (45, 45)),
    ("soundOn", None, (45, 45)), ("upArrow", None, (35, 35)), ("views", None, (45, 45)),
]

GAME = ([("alertArrow", None, None), ("alertClk", None, None), ("arrow", None, None), ("backToMenu", None, (162, 46))]
        + [("ball%d" % n, "ball_%02d@2x" % n, (40, 40)) for n in range(1, 16)]
        + [("ballColor%d" % n, "ball_color_%d" % n, (40, 40)) for n in range(1, 5)]
        + [("ballWhite", "ball_white", (40, 40)), ("brokenLineBall", "brokenlineball@2x", (36, 35)),
           ("close", None, (68, 68)), ("contactPoint", "contactpoint_big@2x", (14, 14)), ("continue", None, (150, 46)),
           ("forbidden", None, None), ("freeball", None, (60, 60)), ("go", None, None), ("halo", None, None),
           ("info", None, None), ("lock", None, None), ("logo", None, (114, 118)), ("chatBox", "messageBox@2x", (210, 44)),
           ("modeTitle", None, None), ("ok", None, (68, 68)), ("pageIndicator", None, None),
           ("paused", "pasued@2x", (287, 58)), ("pauseBg", None, (305, 209)), ("popup", "pausepopup@2x", (350, 234)),
           ("phone", None, None), ("playerIMG1", "player1IMG@2x", (120, 120)), ("playerIMG2", "player2IMG@2x", (120, 120)),
           ("playerBoardLeft", None, None), ("playerBoardRight", None, None), ("playerIcon", None, None),
           ("playerInfoBoard", None, (480, 140)), ("popupContainer", None, (37, 211)), ("powerIcon", None, None),
           ("powerSlider", "power_slider@2x", (104, 30)), ("powerSliderBack", "power_slider_back@2x", (104, 30)),
           ("ready", None, None), ("replay", None, (142, 46)), ("robotIcon", None, None),
           ("star0", None, (60, 30)), ("star1", None, (60, 30)), ("star2", None, (60, 30)), ("star3", None, (60, 30)),
           ("star", None, None), ("tutHand", None, None), ("tutThumbup", None, None), ("vs", None, None),
           ("whitepool", None, (205, 204)), ("youLose", None, (316, 58)), ("youWin", None, (287, 58))])

STORE = [("arrowShop", "arrowshop@2x", (17, 25)), ("buttonBack", "buttonback@2x", (104, 56)), ("cueIcon", None, (54, 54)),
         ("empty", None, (104, 56)), ("pathIcon", None, (54, 54)), ("powerIcon", "powerIcon2@2x", (54, 54)),
         ("select", None, (131, 68)), ("upgrade", None, (135, 72))]

CUES = [("cue%d" % n, None, None) for n in range(1, 161)]

# module, image, catalogue, base sheet size or None (free), minimum frames
SHEETS = [
    ("buttonSheet", "IMG/buttonSheet.png", BUTTONS, (708, 246)),
    ("gameSheet", "IMG/gameSheet.png", GAME, (1022, 535)),
    ("storeSheet", "IMG/storeSheet.png", STORE, (410, 128)),
    ("cues", "IMG/cues.png", CUES, None),
    ("explosion", "IMG/explosion.png", None, None),
]

# single images: path -> base size, or None where only the @2x relation is fixed
IMAGES = {
    "IMG/table_bkg.png": None, "IMG/table1.png": None, "IMG/fill_bkg.png": None,
    "IMG/bumperEnd.png": None, "IMG/bumperSide.png": None,
    "IMG/menuBG.jpg": None, "IMG/menuBG2.jpg": None, "IMG/modeBGWide.jpg": None, "IMG/modeBGPad.jpg": None,
    "IMG/modeBGNormal.jpg": None, "IMG/stageBG.jpg": None, "IMG/levelBGWide.jpg": None, "IMG/levelBGNormal.jpg": None,
    "IMG/bottomBkg.jpg": None,
    "IMG/level1.png": (320, 180), "IMG/level2.png": (320, 180), "IMG/level3.png": (320, 180), "IMG/level4.png": (320, 180),
    "IMG/powerSliderMask.png": None, "IMG/circlemask.png": None, "IMG/buttonGroupMask.png": None,
    "IMG/spinner.png": (448, 56), "IMG/tut.png": None,
    "IMG/shareIMG/sharepop.png": None, "IMG/shareIMG/back.png": None, "IMG/shareIMG/fb.png": None,
    "IMG/shareIMG/twit.png": None, "IMG/shareIMG/email.png": None, "IMG/shareIMG/sms.png": None,
    "Icon-xxhdpi.png": (144, 144),
}

EMITTER_NUMBERS = ["maxParticles", "emissionRate", "duration", "lifespan", "lifespanVariance", "angle", "angleVariance",
                   "speed", "speedVariance", "gravityX", "gravityY", "radialAcceleration", "tangentialAcceleration",
                   "sourceVarianceX", "sourceVarianceY", "startSize", "startSizeVariance", "finishSize",
                   "finishSizeVariance", "rotationStart", "rotationStartVariance", "rotationEnd", "rotationEndVariance"]
EMITTER_COLOURS = ["startColor", "startColorVariance", "finishColor", "finishColorVariance"]


# ---- checks ---------------------------------------------------------------

def open_pair(rel):
    """Opens an image and its twin; returns (base, twin) or None."""
    p, q = os.path.join(ROOT, rel), os.path.join(ROOT, twin(rel))
    if not os.path.isfile(p):
        fail("missing %s" % rel)
        return None
    if not os.path.isfile(q):
        fail("missing %s" % twin(rel))
        return None
    a, b = Image.open(p), Image.open(q)
    if b.size != (a.size[0] * 2, a.size[1] * 2):
        fail("%s is %dx%d, not twice %s's %dx%d" % (twin(rel), b.size[0], b.size[1], rel, a.size[0], a.size[1]))
        return None
    return a, b


def same_picture(a, b, box, what):
    """The twin's region, halved, must show what the base shows there."""
    x0, y0, x1, y1 = box
    small = a.convert("RGBA").crop(box)
    big = b.convert("RGBA").crop((2 * x0, 2 * y0, 2 * x1, 2 * y1)).resize(small.size, Image.BOX)
    sa, sb = small.tobytes(), big.tobytes()
    n = len(sa) // 4
    if n == 0:
        return
    diff = 0
    for i in range(0, len(sa), 4):
        # compare premultiplied colour so that invisible pixels do not count
        aa, ab = sa[i + 3], sb[i + 3]
        d = abs(aa - ab)
        for c in range(3):
            d = max(d, abs(sa[i + c] * aa - sb[i + c] * ab) // 255)
        diff += d > 40
    if diff > n * 0.02:
        fail("%s: the @2x twin does not match the base (%d of %d pixels differ)" % (what, diff, n))


def check_sheet(module, image, catalogue, size):
    path = os.path.join(ROOT, module + ".json")
    if not os.path.isfile(path):
        fail("missing frame table %s.json" % module)
        return
    with open(path, encoding="utf-8") as fh:
        t = json.load(fh)
    if t.get("image") != image:
        fail("%s: image is %r, not %r" % (module, t.get("image"), image))
    frames = t["sheet"]["frames"]
    W, H = t["sheet"]["sheetContentWidth"], t["sheet"]["sheetContentHeight"]
    pair = open_pair(image)
    if pair and pair[0].size != (W, H):
        fail("%s: content size %dx%d but the image is %dx%d" % (module, W, H, pair[0].size[0], pair[0].size[1]))
    if size and (W, H) != size:
        fail("%s: sheet is %dx%d, not %dx%d" % (module, W, H, size[0], size[1]))
    index = t.get("frameIndex", {})
    if catalogue is not None:
        if len(frames) != len(catalogue):
            fail("%s: %d frames, the game needs %d" % (module, len(frames), len(catalogue)))
        seqs = t.get("sequences", [])
        if [s.get("name") for s in seqs] != [c[0] for c in catalogue]:
            fail("%s: sequence names or order differ from the catalogue" % module)
        for i, s in enumerate(seqs):
            if s.get("frame") != i + 1:
                fail("%s: sequence %s shows frame %r, not %d" % (module, s.get("name"), s.get("frame"), i + 1))
        names = [c[1] or c[0] + "@2x" for c in catalogue]
        by_number = {v: k for k, v in index.items()}
        for i, name in enumerate(names):
            if index.get(name) != i + 1:
                fail("%s: frame %d should be named %s (frameIndex gives %r)" % (module, i + 1, name, index.get(name)))
        if len(index) != len(frames) or sorted(by_number) != list(range(1, len(frames) + 1)):
            fail("%s: frameIndex does not number every frame once" % module)
        for i, (seq, _, disp) in enumerate(catalogue[: len(frames)]):
            f = frames[i]
            shown = (f.get("sourceWidth", f["width"]), f.get("sourceHeight", f["height"]))
            if disp and shown != disp:
                fail("%s: %s displays %dx%d, the layouts need %dx%d" % (module, seq, shown[0], shown[1], disp[0], disp[1]))
    elif len(frames) < 30:
        fail("%s: %d frames, at least 30 needed" % (module, len(frames)))
    rects = []
    for i, f in enumerate(frames):
        x, y, w, h = f["x"], f["y"], f["width"], f["height"]
        if not (x >= 0 and y >= 0 and w > 0 and h > 0 and x + w <= W and y + h <= H):
            fail("%s: frame %d (%d,%d %dx%d) is not inside the %dx%d sheet" % (module, i + 1, x, y, w, h, W, H))
        if "sourceX" in f:
            if not (f["sourceX"] >= 0 and f["sourceY"] >= 0 and f["sourceX"] + w <= f["sourceWidth"]
                    and f["sourceY"] + h <= f["sourceHeight"]):
                fail("%s: frame %d's trimmed box is not inside its untrimmed size" % (module, i + 1))
        for j, (a0, b0, a1, b1) in enumerate(rects):
            if x < a1 and a0 < x + w and y < b1 and b0 < y + h:
                fail("%s: frames %d and %d overlap" % (module, j + 1, i + 1))
        rects.append((x, y, x + w, y + h))
        if pair:
            box = (x, y, x + w, y + h)
            alpha = pair[0].convert("RGBA").crop(box).getchannel("A").getextrema()
            if alpha[1] == 0:
                fail("%s: frame %d is blank" % (module, i + 1))
            same_picture(pair[0], pair[1], box, "%s frame %d" % (module, i + 1))


def check_images():
    for rel, size in sorted(IMAGES.items()):
        pair = open_pair(rel)
        if not pair:
            continue
        if size and pair[0].size != size:
            fail("%s is %dx%d, the game shows it at %dx%d" % (rel, pair[0].size[0], pair[0].size[1], size[0], size[1]))
        if rel.endswith(".jpg") and pair[0].format != "JPEG":
            fail("%s is not a JPEG" % rel)
        if rel.endswith(".png") and pair[0].format != "PNG":
            fail("%s is not a PNG" % rel)
        same_picture(pair[0], pair[1], (0, 0) + pair[0].size, rel)


def check_table_geometry():
    """The rack, the pockets and the screen centre line depend on image sizes."""
    try:
        bkg = Image.open(os.path.join(ROOT, "IMG/table_bkg.png")).size
        top = Image.open(os.path.join(ROOT, "IMG/table1.png")).size
        side = Image.open(os.path.join(ROOT, "IMG/bumperSide.png")).size
        end = Image.open(os.path.join(ROOT, "IMG/bumperEnd.png")).size
    except OSError as e:
        fail("table images unreadable: %s" % e)
        return
    if bkg[1] != 782:
        fail("table_bkg.png is %d high; 782 puts the rack line (391 x s) in the middle of a 320-unit screen" % bkg[1])
    s = 320.0 / bkg[1]
    if bkg[0] * s > 480 + 1e-9:
        fail("table_bkg.png is so wide that a 480x320 screen scales the table below 320/782")
    # the end cushion's face (22 screen units inside the table top, +2 in its shape) and the corner pocket
    face = top[0] / 2.0 - 22.0 / s - 2.0
    if abs(face - (474 - 24)) > 1.5:
        fail("end cushion face at %.1f table units; the corner pocket's edge is at 450" % face)
    last_ball_x = side[0] - 40
    apex = last_ball_x - 29 * 5
    if abs(apex - face / 2.0) > 1.5:
        fail("rack apex %.1f units from the centre, foot spot at %.1f (bumperSide width %d)" % (apex, face / 2.0, side[0]))
    # the side cushion shape (424 long, 20 deep) must fit the image around its centre, bevels apart
    if side[1] < 40 or side[0] < 380 or end[0] < 40 or end[1] < 414:
        fail("cushion images smaller than their shapes: side %dx%d, end %dx%d" % (side + end))
    # the cue ball's placement limits stay on the cloth
    table_w = top[0] * s - 44 - end[0] * s * s
    table_h = 454 * s - side[1] * s * s
    span = 40 * s * s
    lim_x = ((table_w - span) / 2 - 1) / s
    lim_y = ((table_h - span) / 2 - 1) / s
    if lim_x > face - 17 + 0.5 or lim_y > 225 - 17 + 0.5:
        fail("the ball in hand can be put %.1f x %.1f from the centre, into a cushion" % (lim_x, lim_y))


def check_emitter(e, what):
    if not isinstance(e, dict):
        fail("%s is not an object" % what)
        return
    tex = e.get("texture")
    if not isinstance(tex, str):
        fail("%s has no texture" % what)
    elif not (os.path.isfile(os.path.join(ROOT, tex)) and os.path.isfile(os.path.join(ROOT, twin(tex)))):
        fail("%s: texture %s or its twin is missing" % (what, tex))
    for k in EMITTER_NUMBERS:
        if k in e and (not isinstance(e[k], (int, float)) or isinstance(e[k], bool) or not math.isfinite(e[k])):
            fail("%s: %s is not a number" % (what, k))
    for k in EMITTER_COLOURS:
        if k in e:
            c = e[k]
            if not (isinstance(c, list) and len(c) == 4 and all(isinstance(v, (int, float)) and 0 <= v <= 1 for v in c)):
                fail("%s: %s is not four components in 0..1" % (what, k))
    if e.get("blend", "add") not in ("add", "normal"):
        fail("%s: blend %r" % (what, e.get("blend")))
    unknown = set(e) - set(EMITTER_NUMBERS) - set(EMITTER_COLOURS) - {"texture", "blend"}
    if unknown:
        fail("%s: unknown fields %s" % (what, sorted(unknown)))
    if e.get("maxParticles", 100) <= 0 or e.get("lifespan", 1) <= 0:
        fail("%s emits nothing" % what)


def check_particles():
    for name in ("generators.json", "air_stars.json"):
        p = os.path.join(ROOT, name)
        if not os.path.isfile(p):
            fail("missing %s" % name)
            continue
        try:
            with open(p, encoding="utf-8") as fh:
                data = json.load(fh)
        except ValueError as e:
            fail("%s does not parse: %s" % (name, e))
            continue
        if name == "generators.json":
            if not isinstance(data, list) or len(data) < 9:
                fail("generators.json must be an array of at least 9 emitters (the ninth is the logo glow)")
                continue
            for i, e in enumerate(data):
                check_emitter(e, "generators.json[%d]" % i)
        else:
            check_emitter(data, name)


def main():
    for module, image, catalogue, size in SHEETS:
        check_sheet(module, image, catalogue, size)
    check_images()
    check_table_geometry()
    check_particles()
    for f in failures:
        print("FAIL:", f)
    print("%d problems" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
