"""Runs every part of the generator in a fixed order."""
import os

from . import buttons, pack


def sheet_buttons(assets, review):
    s = pack.Sheet("buttonSheet", "IMG/buttonSheet.png", buttons.frames(), 708, 246)
    base = s.write(assets)
    print("buttonSheet: %d frames, padding %d" % (len(s.frames), s.pad))
    return {"buttonSheet": base}


STEPS = [("buttons", sheet_buttons)]


def run(assets, review, only=None):
    os.makedirs(review, exist_ok=True)
    shown = {}
    for name, step in STEPS:
        if only and name not in only:
            continue
        shown.update(step(assets, review) or {})
    return shown


def sheet_game(assets, review):
    from . import gamesheet
    s = pack.Sheet("gameSheet", "IMG/gameSheet.png", gamesheet.frames(), 1022, 535)
    base = s.write(assets)
    print("gameSheet: %d frames, padding %d" % (len(s.frames), s.pad))
    return {"gameSheet": base}


STEPS.append(("game", sheet_game))


def sheet_store(assets, review):
    from . import store
    s = pack.Sheet("storeSheet", "IMG/storeSheet.png", store.frames(), 410, 128)
    base = s.write(assets)
    print("storeSheet: %d frames, padding %d" % (len(s.frames), s.pad))
    return {"storeSheet": base}


STEPS.append(("store", sheet_store))


def sheet_cues(assets, review):
    from . import cues
    fr = cues.frames()
    cols, pw, ph = 4, cues.CUE_W + 2, cues.CUE_H + 2
    rows = (len(fr) + cols - 1) // cols
    s = pack.Sheet("cues", "IMG/cues.png", fr, cols * pw - 2, rows * ph - 2, positions=pack.grid_positions(fr, cols, pw, ph))
    base = s.write(assets)
    print("cues: %d frames, sheet %dx%d" % (len(fr), s.W, s.H))
    return {"cues": base}


STEPS.append(("cues", sheet_cues))


def sheet_flash_and_fx(assets, review):
    from . import fx, gfx
    fr = fx.flash_frames()
    cols, p = 6, fx.FLASH + 2
    rows = (len(fr) + cols - 1) // cols
    s = pack.Sheet("explosion", "IMG/explosion.png", fr, cols * p - 2, rows * p - 2, positions=pack.grid_positions(fr, cols, p, p))
    out = {"explosion": s.write(assets)}
    out["spinner"] = pack.save_pair(gfx.render(448, 56, fx.spinner), assets, "IMG/spinner.png")
    for name, w, h, fn in (("particle_soft", 32, 32, fx.particle_soft), ("particle_star", 32, 32, fx.particle_star),
                           ("particle_ray", 64, 16, fx.particle_ray)):
        out[name] = pack.save_pair(gfx.render(w, h, fn), assets, "IMG/%s.png" % name)
    gens = fx.generators()
    for g in gens:
        g.pop("name", None)
    pack.write_json(gens, os.path.join(assets, "generators.json"))
    pack.write_json(fx.air_stars(), os.path.join(assets, "air_stars.json"))
    print("explosion: %d frames; spinner, particle textures, generators.json (%d), air_stars.json" % (len(fr), len(gens)))
    return out


STEPS.append(("fx", sheet_flash_and_fx))


def table_images(assets, review):
    from . import table
    for line in table.geometry_report():
        print("table: " + line)
    imgs = table.build()
    out = {}
    for name in ("table_bkg", "table1", "fill_bkg", "bumperSide", "bumperEnd"):
        out[name] = pack.save_pair(imgs[name], assets, "IMG/%s.png" % name)
    print("table: cushion art matches the physics polygons, pockets are dark holes of radius %g" % table.POCKET_R)
    from . import review as rv
    rv.table_overlay(imgs, assets, os.path.join(review, "table_overlay.png"))
    rv.screens_mock(imgs, assets, os.path.join(review, "screens_mock.png"))
    return out


STEPS.insert(0, ("table", table_images))


def screen_images(assets, review):
    from . import gfx, screens
    out = {}
    for i, (rel, w, h, theme) in enumerate(screens.BACKGROUNDS):
        out[rel] = pack.save_pair(screens.background(w, h, theme, 500 + i), assets, rel, kind="jpg")
    for i in range(1, 5):
        out["level%d" % i] = pack.save_pair(gfx.render(320, 180, screens.stage_page(i)), assets, "IMG/level%d.png" % i)
    for rel, (w, h, shape) in (("IMG/powerSliderMask.png", screens.POWER_MASK), ("IMG/circlemask.png", screens.CIRCLE_MASK),
                               ("IMG/buttonGroupMask.png", screens.COLUMN_MASK)):
        out[rel] = pack.save_pair(gfx.render(w, h, screens.mask(w, h, shape)), assets, rel, mode="L")
    out["tut"] = pack.save_pair(gfx.render(480, 300, screens.tutorial), assets, "IMG/tut.png")
    from . import widgets as W
    out["sharepop"] = pack.save_pair(gfx.render(280, 160, W.panel(280, 160)), assets, "IMG/shareIMG/sharepop.png")
    out["back"] = pack.save_pair(gfx.render(41, 41, W.round_button(41, W.GREY, W.g_arrow_left)), assets, "IMG/shareIMG/back.png")
    for name, col, glyph in (("fb", W.hexc_fb, screens.g_fb), ("twit", W.hexc_tw, screens.g_bird),
                             ("email", W.RED, screens.g_mail), ("sms", W.GREEN, screens.g_sms)):
        out[name] = pack.save_pair(gfx.render(44, 44, screens.share_icon(col, glyph)), assets, "IMG/shareIMG/%s.png" % name)
    out["icon"] = pack.save_pair(gfx.render(144, 144, screens.app_icon(144)), assets, "Icon-xxhdpi.png")
    out["appIcon"] = pack.save_pair(gfx.render(256, 256, screens.app_icon(256)), assets, "appIcon.png")
    print("screens: %d backgrounds, stage pages, masks, controls guide, share pictures, icons" % len(screens.BACKGROUNDS))
    return out


STEPS.append(("screens", screen_images))


def contact(assets, review):
    from . import review as rv
    rv.contact_sheet(assets, os.path.join(review, "contact_sheet.png"))
    print("review pictures in %s" % review)


STEPS.append(("contact", contact))
