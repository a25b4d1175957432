"""Table and interface sounds, synthesised from simple physical models."""
import numpy as np

from dsp import (RATE, bandpass, butter, damped, fade, place, resonator, room,
                 secs, swept_band, t_axis)


def _contact_noise(rng, width, duration=0.01, hp=1500.0):
    """The contact itself: a burst of noise shaped like a half-sine of width seconds."""
    n = secs(duration)
    burst = rng.standard_normal(n)
    m = max(2, secs(width))
    env = np.zeros(n)
    env[:m] = np.sin(np.linspace(0, np.pi, m))
    return butter(burst * env, 'highpass', hp)


def ball_click(rng, strength=1.0, brightness=1.0, duration=0.16):
    """Two hard resin balls: a very short contact (~0.2 ms) exciting the
    balls' high, lightly damped flexural modes, heard as a bright 'tock'."""
    x = np.zeros(secs(duration))
    modes = [(2950, 0.0040, 1.0), (4350, 0.0032, 0.8), (5900, 0.0025, 0.55),
             (7600, 0.0018, 0.35), (10200, 0.0011, 0.2)]
    for f, d, a in modes:
        f *= brightness * (1 + rng.uniform(-0.015, 0.015))
        x = place(x, damped(f, d, duration, rng.uniform(0, 2 * np.pi), a), 0)
    place(x, 1.6 * _contact_noise(rng, 0.00025, hp=2500.0), 0)
    # the cloth and the other balls under them give a little low body
    x = place(x, damped(820, 0.006, duration, 0.0, 0.25), 0)
    return strength * x


def cue_tip(rng):
    """Leather tip on the cue ball: a longer, softer contact (~1 ms) so the
    high modes are barely excited; mostly a dull knock plus the shaft's thud."""
    dur = 0.22
    x = np.zeros(secs(dur))
    place(x, 2.2 * _contact_noise(rng, 0.0011, 0.02, hp=300.0), 0)
    for f, d, a in [(1250, 0.006, 0.9), (1900, 0.004, 0.55), (2950, 0.0035, 0.35),
                    (640, 0.012, 0.5)]:
        x += damped(f, d, dur, rng.uniform(0, 2 * np.pi), a)
    # shaft and bridge hand: low thump
    t = t_axis(dur)
    x += 0.7 * np.exp(-t / 0.025) * np.sin(2 * np.pi * (170 * t - 60 * t * t))
    x = butter(x, 'lowpass', 5500, 2)
    return room(x, rng, decay=0.18, mix=0.08)[: secs(dur)]


def ball_collide(rng):
    x = ball_click(rng, 1.0, 1.0)
    return room(x, rng, decay=0.15, mix=0.06)[: secs(0.16)]


def pot(rng):
    """A ball drops through the pocket: knock on the pocket liner, a couple of
    short bounces, then it rolls down the return rail and clicks into the
    balls already there."""
    dur = 1.35
    x = np.zeros(secs(dur))
    t = t_axis(dur)
    # first knock on the leather/rubber liner: duller than a ball click
    knock = _contact_noise(rng, 0.0015, 0.05, hp=120.0) * 0.8
    knock += damped(310, 0.02, 0.05, 0.0, 0.6) + damped(740, 0.01, 0.05, 0.0, 0.35)
    place(x, knock, 0)
    # bounces on the drop: each lower and sooner than the last
    at, gap, amp = 0.0, 0.11, 0.7
    for _ in range(3):
        at += gap
        b = _contact_noise(rng, 0.0012, 0.04, hp=150.0) * amp
        b += damped(420 * (1 + rng.uniform(-0.05, 0.05)), 0.012, 0.04, 0.0, amp * 0.6)
        place(x, b, secs(at))
        gap *= 0.6
        amp *= 0.55
    # rolling down the return: a low rumble that swells in as the ball
    # leaves the drop, with soft ticks where it crosses the rail joints
    start = at + 0.02
    roll_len = 0.75
    n = secs(roll_len)
    tr = np.arange(n) / RATE
    env = np.sin(np.pi / 2 * np.minimum(tr / 0.15, 1)) ** 2 * np.exp(-tr / 0.6)
    ripple = 0.7 + 0.3 * np.sin(2 * np.pi * (11 + 6 * tr) * tr) ** 2
    rumble = bandpass(rng.standard_normal(n), 70, 450, 2) * ripple * env * 1.8
    rumble += 0.15 * bandpass(rng.standard_normal(n), 600, 2000, 1) * env
    for k in range(4):
        tick = 0.25 * damped(1400 + 150 * k, 0.004, 0.03, 0.0, 1.0)
        place(rumble, tick * env[min(n - 1, secs(0.12 + 0.15 * k))], secs(0.12 + 0.15 * k))
    place(x, rumble, secs(start))
    # it comes to rest against the other balls: a soft double click
    end = start + roll_len - 0.05
    place(x, 0.45 * ball_click(rng, 1.0, 0.8), secs(end))
    place(x, 0.18 * ball_click(rng, 1.0, 0.8), secs(end + 0.07))
    x = butter(x, 'lowpass', 7000, 2)
    x = room(x, rng, decay=0.25, mix=0.1)[: t.size]
    return fade(x, 0, 0.05)


def woosh(rng):
    """Air past the ear: noise through a band that sweeps up then down."""
    dur = 0.7
    n = secs(dur)
    t = np.arange(n) / RATE
    u = t / dur
    centre = 350 + 2600 * np.sin(np.pi * u) ** 1.5
    y = swept_band(rng.standard_normal(n), centre, 0.45)
    # quick swell (the foul should be heard at once), longer fall
    env = np.where(u < 0.3, np.sin(np.pi / 2 * u / 0.3), np.cos(np.pi / 2 * (u - 0.3) / 0.7) ** 2)
    y = y * env
    return fade(y, 0.01, 0.05)


def tap(rng):
    """Button tap: a small soft 'tock', a damped tone whose pitch drops fast."""
    dur = 0.09
    t = t_axis(dur)
    f = 1500 * np.exp(-t / 0.01) + 900
    phase = 2 * np.pi * np.cumsum(f) / RATE
    x = np.exp(-t / 0.012) * np.sin(phase)
    x += 0.35 * np.exp(-t / 0.004) * np.sin(2 * phase)
    x += 0.5 * _contact_noise(rng, 0.0003, dur, hp=3000.0)
    return fade(x, 0.0005, 0.02)


def applause(rng, dur=3.0, clappers=40):
    """A room of people clapping: each one a train of short filtered noise
    bursts at their own pace, swelling in and dying away."""
    n = secs(dur + 0.4)
    x = np.zeros(n)
    for _ in range(clappers):
        rate = rng.uniform(3.6, 6.0)
        centre = rng.uniform(900, 2600)
        start = rng.uniform(0.0, 0.35)
        stop = dur * rng.uniform(0.55, 1.0)
        loud = rng.uniform(0.4, 1.0)
        at = start
        while at < stop:
            burst = rng.standard_normal(secs(0.03))
            env = np.exp(-np.arange(burst.size) / (RATE * rng.uniform(0.004, 0.008)))
            clap = resonator(burst * env, centre * rng.uniform(0.9, 1.1), 2.5)
            clap += 0.08 * butter(burst * env, 'highpass', 3000)
            fall = 1.0 if at < 0.6 * stop else 1.0 - (at - 0.6 * stop) / (0.4 * stop)
            place(x, clap * loud * fall, secs(at))
            at += (1.0 / rate) * rng.uniform(0.85, 1.15)
    t = np.arange(n) / RATE
    x *= np.minimum(t / 0.25, 1.0)
    x = butter(x, 'lowpass', 9000, 2)  # hands, not hiss
    x = room(x, rng, decay=0.9, mix=0.25)[:n]
    return fade(x, 0, 0.4)


def bomb(rng):
    """A soft explosion: a rounded low boom with a dull rushing tail, kept
    below 3 kHz so it stays soft next to the star animation."""
    dur = 1.1
    n = secs(dur)
    t = np.arange(n) / RATE
    # falling-pitch boom
    f = 42 + 70 * np.exp(-t / 0.08)
    boom = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.28)
    boom *= np.minimum(t / 0.004, 1)
    # body: noise whose brightness dies away quickly
    cutoff = 180 + 2400 * np.exp(-t / 0.07)
    body = swept_band(rng.standard_normal(n), cutoff * 0.5, 0.9)
    body *= np.exp(-t / 0.22) * np.minimum(t / 0.003, 1)
    crack = _contact_noise(rng, 0.002, dur, hp=400.0) * 0.6
    x = 1.0 * boom + 1.6 * body + crack
    x = butter(x, 'lowpass', 3200, 2)
    x = room(x, rng, decay=0.6, mix=0.2, lowpass=2500)[:n]
    return fade(x, 0, 0.2)


NOTE = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}


def midi(name):
    """'C5' -> 72, 'Bb3' -> 58."""
    base = NOTE[name[0]]
    rest = name[1:]
    while rest and rest[0] in '#b':
        base += 1 if rest[0] == '#' else -1
        rest = rest[1:]
    return base + 12 * (int(rest) + 1)


def hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def bell(freq, dur, bright=1.0):
    """Glockenspiel/celesta-like bar: a few partials with their own decays."""
    t = t_axis(dur)
    x = np.zeros(t.size)
    for ratio, amp, dec in [(1, 1.0, 0.9), (2.76, 0.35 * bright, 0.25),
                            (5.40, 0.15 * bright, 0.09), (8.93, 0.06 * bright, 0.04)]:
        x += amp * np.exp(-t / dec) * np.sin(2 * np.pi * freq * ratio * t)
    # let the bar die away instead of stopping dead at the end of the buffer
    return fade(x * np.minimum(t / 0.002, 1), 0, min(0.3, dur / 3))


def brass(freq, dur):
    """Soft synth brass: harmonics that open up during the swell (the lip
    buzz brightening), then a slow decay."""
    t = t_axis(dur)
    x = np.zeros(t.size)
    bright = np.minimum(t / 0.06, 1.0) * np.exp(-t / 0.8)
    for h in range(1, 11):
        x += np.sin(2 * np.pi * freq * h * t + 0.3 * h) / h * bright ** (0.5 * (h - 1))
    env = np.minimum(t / 0.03, 1.0) * np.exp(-t / 0.9)
    return fade(x * env, 0, min(0.3, dur / 3))


def win(rng):
    """Short bright jingle: a rising major arpeggio on bells landing on a
    brass chord, with a sparkle running up above it."""
    dur = 1.9
    x = np.zeros(secs(dur))
    notes = ['C5', 'E5', 'G5', 'C6']
    step = 0.09
    for i, name in enumerate(notes):
        place(x, 0.8 * bell(hz(midi(name)), 1.5), secs(i * step))
    chord_at = secs(len(notes) * step + 0.03)
    for name in ['E5', 'G5', 'C6', 'E6']:
        place(x, 0.5 * bell(hz(midi(name)), 1.5, 0.7), chord_at)
    for name in ['C4', 'G4', 'C5', 'E5']:
        place(x, 0.16 * brass(hz(midi(name)), dur - chord_at / RATE), chord_at)
    for i, name in enumerate(['G6', 'C7', 'E7', 'G7', 'C8']):
        place(x, 0.12 * bell(hz(midi(name)), 0.6, 0.3), chord_at + secs(0.12 + 0.045 * i))
    x = room(x, rng, decay=0.8, mix=0.22)[: x.size]
    return fade(x, 0, 0.3)
