"""Effects: the pocket flash sheet, the spinner, particle textures and particle files."""
import math


from . import gfx
from .pack import Frame

FLASH = 64
FLASH_FRAMES = 30


def flash_frame(i):
    """Frame i of the pocket flash: a white-hot burst that blooms in a few
    frames, throws rays and sparks, and fades through orange to nothing."""
    t = i / float(FLASH_FRAMES)

    def draw(ctx):
        c = FLASH / 2.0
        grow = 1 - (1 - min(1.0, t * 1.6)) ** 3
        fade = (1 - t) ** 1.3
        # outer glow
        R = 8 + 23 * grow
        g = fade ** 2.2
        ctx.set_source(gfx.rad(c, c, 0, c, c, R, [(0, (1, 0.97, 0.8, g)), (0.35, (1, 0.82, 0.3, 0.85 * g)),
                                                 (0.7, (1, 0.55, 0.1, 0.4 * g)), (1, (1, 0.4, 0.0, 0.0))]))
        gfx.circle(ctx, c, c, R)
        ctx.fill()
        # rays, turning a little as they grow
        rays = 12
        for k in range(rays):
            a = k * 2 * math.pi / rays + 0.13 * (k % 3) + t * 0.4
            L = (12 + 19 * grow) * (0.75 + 0.25 * ((k * 7) % 5) / 4.0)
            w = 0.12 * (1 - 0.5 * t)
            ctx.move_to(c, c)
            ctx.line_to(c + L * math.cos(a - w), c + L * math.sin(a - w))
            ctx.line_to(c + min(31, L * 1.1) * math.cos(a), c + min(31, L * 1.1) * math.sin(a))
            ctx.line_to(c + L * math.cos(a + w), c + L * math.sin(a + w))
            ctx.close_path()
        ctx.set_source(gfx.rad(c, c, 0, c, c, 31, [(0, (1, 1, 0.95, fade)), (0.6, (1, 0.85, 0.4, 0.8 * fade)), (1, (1, 0.6, 0.1, 0.0))]))
        ctx.fill()
        # shock ring
        rr = 5 + 25 * grow
        ctx.set_line_width(3.0 * (1 - t) + 0.4)
        ctx.set_source_rgba(1, 0.96, 0.85, 0.9 * fade ** 3)
        gfx.circle(ctx, c, c, rr)
        ctx.stroke()
        # white-hot core, brightest in the first frames
        core = 12 * (1 - t) ** 2 + 1.5
        ctx.set_source(gfx.rad(c, c, 0, c, c, core, [(0, (1, 1, 1, 1)), (0.5, (1, 1, 0.9, min(1, 1.4 * fade))), (1, (1, 1, 0.8, 0.0))]))
        gfx.circle(ctx, c, c, core)
        ctx.fill()
        # sparks flying out
        for k in range(16):
            a = k * 2 * math.pi / 16 + 0.2
            d = (6 + 26 * grow) * (0.8 + 0.2 * ((k * 5) % 4) / 3.0)
            if d > 30.5:
                continue
            gfx.circle(ctx, c + d * math.cos(a), c + d * math.sin(a), 1.5 * (1 - t) + 0.4)
        ctx.set_source_rgba(1, 0.92, 0.55, fade)
        ctx.fill()
    return draw


def flash_frames():
    return [Frame("explosion%02d" % (i + 1), None, FLASH, FLASH, flash_frame(i), trim=False) for i in range(FLASH_FRAMES)]


def spinner(ctx):
    """8 frames of 56 x 56 in a row: a ring of dots whose bright head moves on by 45 degrees each frame."""
    for f in range(8):
        cx, cy = f * 56 + 28.0, 28.0
        for k in range(8):
            a = math.radians(-90 + k * 45)
            age = (f - k) % 8          # 0 = the brightest dot
            alpha = 1.0 - age / 8.0
            rr = 4.6 - age * 0.32
            x, y = cx + 18 * math.cos(a), cy + 18 * math.sin(a)
            ctx.set_source_rgba(0, 0, 0, 0.35 * alpha)
            gfx.circle(ctx, x + 0.5, y + 0.8, rr)
            ctx.fill()
            ctx.set_source(gfx.rad(x - rr * 0.3, y - rr * 0.3, 0, x, y, rr,
                                   [(0, (1, 1, 1, alpha)), (1, (0.75, 0.85, 1.0, alpha))]))
            gfx.circle(ctx, x, y, rr)
            ctx.fill()


def particle_soft(ctx):
    ctx.set_source(gfx.rad(16, 16, 0, 16, 16, 16, [(0, (1, 1, 1, 1)), (0.35, (1, 1, 1, 0.6)), (1, (1, 1, 1, 0))]))
    ctx.paint()


def particle_star(ctx):
    c = 16.0
    ctx.set_source(gfx.rad(c, c, 0, c, c, 9, [(0, (1, 1, 1, 0.9)), (1, (1, 1, 1, 0))]))
    ctx.paint()
    for a, L, w in ((0, 15.5, 1.6), (90, 15.5, 1.6), (45, 8, 1.0), (135, 8, 1.0)):
        ctx.save()
        ctx.translate(c, c)
        ctx.rotate(math.radians(a))
        ctx.move_to(-L, 0)
        ctx.line_to(0, -w)
        ctx.line_to(L, 0)
        ctx.line_to(0, w)
        ctx.close_path()
        ctx.set_source_rgba(1, 1, 1, 1)
        ctx.fill()
        ctx.restore()


def particle_ray(ctx):
    """A long soft ray for the logo glow (64 x 16)."""
    ctx.set_source(gfx.lin(0, 0, 64, 0, [(0, (1, 1, 1, 0)), (0.5, (1, 1, 1, 1)), (1, (1, 1, 1, 0))]))
    ctx.save()
    ctx.translate(32, 8)
    ctx.scale(32, 8)
    gfx.circle(ctx, 0, 0, 1)
    ctx.restore()
    ctx.fill()


def emitter(**kw):
    """An emitter object of our particle format; every field is written out."""
    base = {
        "texture": "IMG/particle_soft.png", "maxParticles": 100, "emissionRate": 10, "duration": -1,
        "lifespan": 1, "lifespanVariance": 0, "angle": -90, "angleVariance": 0, "speed": 50, "speedVariance": 0,
        "gravityX": 0, "gravityY": 0, "radialAcceleration": 0, "tangentialAcceleration": 0,
        "sourceVarianceX": 0, "sourceVarianceY": 0, "startSize": 16, "startSizeVariance": 0,
        "finishSize": 16, "finishSizeVariance": 0, "rotationStart": 0, "rotationStartVariance": 0,
        "rotationEnd": 0, "rotationEndVariance": 0, "startColor": [1, 1, 1, 1], "startColorVariance": [0, 0, 0, 0],
        "finishColor": [1, 1, 1, 0], "finishColorVariance": [0, 0, 0, 0], "blend": "add",
    }
    for k in kw:
        assert k in base or k == "name", k
    base.update(kw)
    return base


def generators():
    """Nine effects; the ninth (index 8) is the glow behind the menu's logo."""
    return [
        emitter(name="sparkle", texture="IMG/particle_star.png", maxParticles=60, emissionRate=20, lifespan=1.2,
                lifespanVariance=0.4, angleVariance=180, speed=30, speedVariance=15, sourceVarianceX=40, sourceVarianceY=20,
                startSize=14, startSizeVariance=6, finishSize=2, rotationEndVariance=180,
                startColor=[1, 0.95, 0.7, 1], finishColor=[1, 0.8, 0.3, 0]),
        emitter(name="confetti", maxParticles=120, emissionRate=60, duration=2, lifespan=2.5, lifespanVariance=0.5,
                angle=-90, angleVariance=40, speed=160, speedVariance=60, gravityY=140, startSize=7, finishSize=5,
                rotationEndVariance=360, startColor=[0.6, 0.6, 0.6, 1], startColorVariance=[0.4, 0.4, 0.4, 0],
                finishColor=[0.6, 0.6, 0.6, 0.8], finishColorVariance=[0.4, 0.4, 0.4, 0], blend="normal"),
        emitter(name="smoke", maxParticles=40, emissionRate=8, lifespan=3, lifespanVariance=1, angleVariance=20,
                speed=18, speedVariance=6, sourceVarianceX=20, startSize=30, startSizeVariance=10, finishSize=80,
                startColor=[0.6, 0.6, 0.65, 0.35], finishColor=[0.4, 0.4, 0.45, 0], blend="normal"),
        emitter(name="chalk", maxParticles=30, emissionRate=30, duration=0.3, lifespan=0.6, lifespanVariance=0.2,
                angle=180, angleVariance=50, speed=60, speedVariance=30, startSize=5, finishSize=1,
                startColor=[0.35, 0.6, 1, 0.9], finishColor=[0.35, 0.6, 1, 0], blend="normal"),
        emitter(name="pocketDust", maxParticles=40, emissionRate=80, duration=0.25, lifespan=0.5, lifespanVariance=0.2,
                angleVariance=180, speed=50, speedVariance=20, radialAcceleration=-60, startSize=8, finishSize=2,
                startColor=[1, 1, 0.9, 0.8], finishColor=[1, 0.9, 0.6, 0]),
        emitter(name="fireworks", texture="IMG/particle_star.png", maxParticles=150, emissionRate=150, duration=0.4,
                lifespan=1.4, lifespanVariance=0.4, angleVariance=180, speed=140, speedVariance=50, gravityY=90,
                startSize=12, startSizeVariance=4, finishSize=3, startColor=[1, 0.6, 0.2, 1],
                startColorVariance=[0, 0.4, 0.8, 0], finishColor=[1, 0.3, 0.1, 0]),
        emitter(name="bubbles", maxParticles=50, emissionRate=12, lifespan=3, lifespanVariance=1, angle=-90,
                angleVariance=15, speed=40, speedVariance=15, sourceVarianceX=120, startSize=6, startSizeVariance=3,
                finishSize=14, startColor=[0.7, 0.9, 1, 0.6], finishColor=[0.7, 0.9, 1, 0]),
        emitter(name="embers", maxParticles=80, emissionRate=25, lifespan=2, lifespanVariance=0.8, angle=-90,
                angleVariance=30, speed=70, speedVariance=30, tangentialAcceleration=20, sourceVarianceX=100,
                startSize=6, startSizeVariance=3, finishSize=1, startColor=[1, 0.55, 0.15, 1],
                finishColor=[1, 0.2, 0.05, 0]),
        # index 8: warm glow and slow rays behind the logo, kept inside a 480 x 480 square
        emitter(name="logoGlow", texture="IMG/particle_ray.png", maxParticles=36, emissionRate=12, lifespan=3,
                lifespanVariance=0.6, angleVariance=180, speed=14, speedVariance=6, tangentialAcceleration=8,
                sourceVarianceX=6, sourceVarianceY=6, startSize=220, startSizeVariance=60, finishSize=300,
                finishSizeVariance=40, rotationStartVariance=180, rotationEnd=30, rotationEndVariance=20,
                startColor=[1, 0.85, 0.45, 0.35], startColorVariance=[0, 0.1, 0.1, 0.15], finishColor=[1, 0.6, 0.2, 0.0]),
    ]


def air_stars():
    """Sparkles rising from the bottom of the level complete screen."""
    return emitter(texture="IMG/particle_star.png", maxParticles=70, emissionRate=22, lifespan=3.2, lifespanVariance=1.0,
                   angle=-90, angleVariance=18, speed=75, speedVariance=30, gravityY=-8, sourceVarianceX=260,
                   sourceVarianceY=6, startSize=14, startSizeVariance=6, finishSize=4, finishSizeVariance=2,
                   rotationEnd=180, rotationEndVariance=180, startColor=[1, 0.92, 0.6, 1],
                   startColorVariance=[0, 0.08, 0.3, 0], finishColor=[1, 0.75, 0.35, 0])
