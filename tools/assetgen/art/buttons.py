"""The button sheet: menu buttons, icon buttons, joystick and arrows (708 x 246)."""
import math

from . import balls, gfx
from . import widgets as W
from .pack import Frame


def _ball_picture(number, label, colour):
    """128 x 128 choice picture of the ball-number overlay."""
    def draw(ctx):
        glow = gfx.rad(64, 58, 20, 64, 58, 64, [(0, colour[:3] + (0.55,)), (1, colour[:3] + (0.0,))])
        ctx.set_source(glow)
        gfx.circle(ctx, 64, 58, 63)
        ctx.fill()
        balls.draw_ball(ctx, 64, 54, 44, balls.ball_colour(number), number=number, stripe=number > 8)
        # ribbon with the game's name
        ctx.save()
        W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 8, 94, 112, 28, 10), 8, 94, 112, 28, colour, 10)
        gfx.label_text(ctx, label, 64, 108, 17, max_w=100, max_h=18, face=gfx.BOLD_FACE,
                       outline=(gfx.shade(colour, -0.7), 1.0))
        ctx.restore()
    return draw


def _joystick_dial(ctx):
    c = 35.0
    ctx.set_source(gfx.rad(c, c, 10, c, c, 34, [(0, (0.1, 0.12, 0.15, 0.35)), (0.8, (0.1, 0.12, 0.15, 0.6)), (1, (0.1, 0.12, 0.15, 0.0))]))
    gfx.circle(ctx, c, c, 34)
    ctx.fill()
    ctx.set_line_width(2.5)
    ctx.set_source_rgba(1, 1, 1, 0.75)
    gfx.circle(ctx, c, c, 30)
    ctx.stroke()
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(1, 1, 1, 0.35)
    gfx.circle(ctx, c, c, 24)
    ctx.stroke()
    for k in range(4):
        a = k * math.pi / 2
        ctx.save()
        ctx.translate(c + math.cos(a) * 26.5, c + math.sin(a) * 26.5)
        ctx.rotate(a)
        ctx.move_to(4.5, 0)
        ctx.line_to(-2.5, -4.5)
        ctx.line_to(-2.5, 4.5)
        ctx.close_path()
        ctx.set_source_rgba(1, 1, 1, 0.9)
        ctx.fill()
        ctx.restore()


def _joystick_knob(ctx):
    c = 17.5
    W.glossy_shape(ctx, lambda: gfx.circle(ctx, c, c - 0.5, 15.5), 2, 1.5, 31, 31, gfx.hexc("d9dde2"), 15)
    ctx.set_source(gfx.rad(c, c, 0, c, c, 9, [(0, (0.3, 0.33, 0.38, 0.55)), (1, (0.3, 0.33, 0.38, 0.0))]))
    gfx.circle(ctx, c, c, 9)
    ctx.fill()


def _message(ctx):
    # speech bubble 25 x 21 with three dots
    ctx.move_to(4, 2)
    gfx.rounded_rect(ctx, 1.2, 1.2, 22.6, 14.5, 5)
    ctx.move_to(6, 15)
    ctx.line_to(5, 20)
    ctx.line_to(11.5, 15)
    ctx.close_path()
    ctx.set_source(gfx.lin(0, 1, 0, 20, [(0, (1, 1, 1, 1)), (1, (0.82, 0.86, 0.92, 1))]))
    ctx.fill_preserve()
    ctx.set_line_width(1.0)
    ctx.set_source_rgba(0.15, 0.25, 0.4, 1)
    ctx.stroke()
    for i in range(3):
        gfx.circle(ctx, 7.5 + i * 5, 8.6, 1.5)
    ctx.set_source_rgba(0.15, 0.35, 0.65, 1)
    ctx.fill()


def _pause(ctx):
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 2, 2, 48, 55, 12), 2, 2, 48, 55, W.GREY, 12)
    ctx.save()
    ctx.translate(26, 29.5)
    W.g_pause(ctx, 20)
    ctx.set_source_rgba(1, 1, 1, 1)
    ctx.fill()
    ctx.restore()


def _online_button(ctx):
    """The big online button; the game writes the online-player count on its top strip."""
    w, h = 166, 93
    W.glossy_shape(ctx, lambda: gfx.rounded_rect(ctx, 2, 2, w - 4, h - 5, 16), 2, 2, w - 4, h - 5, W.ORANGE, 16)
    gfx.rounded_rect(ctx, 10, 9, w - 20, 24, 9)
    ctx.set_source_rgba(0, 0, 0, 0.28)
    ctx.fill()
    # a globe beside the label
    ctx.save()
    ctx.translate(34, 60)
    ctx.set_line_width(2.0)
    ctx.set_source_rgba(1, 1, 1, 1)
    gfx.circle(ctx, 0, 0, 13)
    ctx.stroke()
    ctx.save()
    ctx.scale(0.45, 1)
    gfx.circle(ctx, 0, 0, 13)
    ctx.restore()
    ctx.move_to(-13, 0)
    ctx.line_to(13, 0)
    ctx.move_to(-11, -6.5)
    ctx.line_to(11, -6.5)
    ctx.move_to(-11, 6.5)
    ctx.line_to(11, 6.5)
    ctx.set_line_width(1.4)
    ctx.stroke()
    ctx.restore()
    gfx.label_text(ctx, "ONLINE", 98, 60, 24, max_w=104, max_h=22, face=gfx.BOLD_FACE,
                   outline=(gfx.shade(W.ORANGE, -0.7), 1.4))


def frames():
    P = W.pill
    R = W.round_button
    rows = [
        ("8ballOL", 128, 128, _ball_picture(8, "8 BALL", W.BLUE)),
        ("9ballOL", 128, 128, _ball_picture(9, "9 BALL", W.GOLD)),
        ("arcade", 167, 33, P(167, 33, W.ORANGE, "ARCADE", icon=W.g_star)),
        ("back", 45, 45, R(45, W.GREY, W.g_arrow_left)),
        ("downArrow", 35, 35, R(35, W.BLUE, W.g_triangle(90))),
        ("eightBall", 166, 32, P(166, 32, W.BLUE, "EIGHT BALL")),
        ("eightBallOL", 184, 45, P(184, 45, W.BLUE, "EIGHT BALL", size=24)),
        ("emptyButton", 166, 93, _online_button),
        ("hint", 45, 45, R(45, W.TEAL, W.g_bulb)),
        ("howtoTriangle", 165, 30, P(165, 30, W.TEAL, "HOW TO PLAY", icon=W.g_play), "howto2@2x"),
        ("howto", 167, 33, P(167, 33, W.PURPLE, "STORE", icon=W.g_cart)),
        ("joystickDial", 70, 70, _joystick_dial),
        ("joystickInner", 35, 35, _joystick_knob),
        ("leader", 45, 45, R(45, W.GOLD, W.g_trophy)),
        ("leftArrow", 35, 35, R(35, W.BLUE, W.g_triangle(180))),
        ("leftRot", 45, 46, R(45, W.NAVY, W.g_rotate(False), 45, 46)),
        ("message", 25, 21, _message),
        ("more", 155, 30, P(155, 30, W.PURPLE, "MORE GAMES", icon=W.g_grid)),
        ("nightBall", 166, 32, P(166, 32, W.GOLD, "NINE BALL")),
        ("offline", 167, 33, P(167, 33, W.BLUE, "OFFLINE")),
        ("pause", 52, 60, _pause),
        ("practice", 167, 33, P(167, 33, W.GREEN, "PRACTICE")),
        ("rate2", 45, 45, R(45, W.RED, W.g_star)),
        ("rate", 167, 33, P(167, 33, W.RED, "RATE", icon=W.g_star)),
        ("rateIcon", 45, 45, R(45, W.BLUE, W.g_star)),
        ("rename", 45, 45, R(45, W.GREEN, W.g_pencil)),
        ("rightArrow", 35, 35, R(35, W.BLUE, W.g_triangle(0))),
        ("rightRot", 45, 46, R(45, W.NAVY, W.g_rotate(True), 45, 46)),
        ("setting", 45, 45, R(45, W.GREY, W.g_gear)),
        ("share", 45, 45, R(45, W.TEAL, W.g_share)),
        ("shareView", 45, 45, R(45, W.PURPLE, W.g_screen_share)),
        ("shop", 45, 45, R(45, W.ORANGE, W.g_grid)),
        ("soundOff", 45, 45, R(45, W.GREY, W.g_speaker(False))),
        ("soundOn", 45, 45, R(45, W.GREEN, W.g_speaker(True))),
        ("upArrow", 35, 35, R(35, W.BLUE, W.g_triangle(-90))),
        ("views", 45, 45, R(45, W.NAVY, W.g_eye)),
    ]
    out = []
    for row in rows:
        seq, w, h, draw = row[:4]
        name = row[4] if len(row) > 4 else seq + "@2x"
        out.append(Frame(name, seq, w, h, draw))
    return out
