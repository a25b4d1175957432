"""Spoken sounds: cheers, crowd, counts and the match start call (espeak-ng + sox)."""
import os
import subprocess
import tempfile

import numpy as np

from dsp import butter, fade, place, room, secs, sox_float, trim_silence


def speak(text, voice='en-us', pitch=50, speed=160, amp=120, gap=0, effects=(), range_=None):
    """Synthesise text with espeak-ng and post-process it with sox effects.
    range_ ('x-low' .. 'x-high') widens or flattens the intonation: an
    excited shout swings its pitch far more than a calm word."""
    if range_:
        text = f'<speak><prosody range="{range_}">{text}</prosody></speak>'
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, 'v.wav')
        subprocess.run(['espeak-ng', '-v', voice, '-p', str(pitch), '-s', str(speed),
                        '-a', str(amp), '-g', str(gap), '-w', path]
                       + (['-m'] if range_ else []) + [text],
                       check=True, capture_output=True)
        x = sox_float([path], ['highpass', '80'] + list(effects))
    return trim_silence(x, -50.0, 0.005)


# Eight different short cheers: different voices, pitches, speeds, words and
# colouring so the random pick never sounds like the same clip twice in a row.
# The first five are the player's, the last three the opponent's.
CHEERS = [
    dict(text='Yeah!', voice='en-us+m3', pitch=58, speed=150, fx=['bend', '0.05,200,0.2']),
    dict(text='Oh yeah!', voice='en-gb-x-rp+m1', pitch=48, speed=165, fx=['pitch', '150']),
    dict(text='Yeah!', voice='en-us+Andy', pitch=78, speed=185, fx=['bend', '0.02,300,0.15']),
    dict(text='Yeah, yeah!', voice='en-us+f3', pitch=70, speed=210, fx=[], range='high'),
    dict(text='Yeeah!', voice='en-029+m7', pitch=40, speed=130, fx=['bend', '0.1,250,0.3']),
    dict(text='Yeah!', voice='en-us+Storm', pitch=40, speed=140, fx=['pitch', '-100']),
    dict(text='Oh, yeah!', voice='en-us-nyc+m4', pitch=60, speed=175, fx=['pitch', '80']),
    dict(text='Yeah baby!', voice='en-us+klatt2', pitch=55, speed=170, fx=[]),
]


def cheer(i, rng):
    c = CHEERS[i]
    x = speak(c['text'], c['voice'], c['pitch'], c['speed'], 160, effects=c['fx'],
              range_=c.get('range', 'x-high'))
    # a second, slightly later voice thickens the player's cheers like a
    # fan next to the table; the opponent's stay single
    if i < 5:
        other = speak(c['text'], 'en-us+m6' if i % 2 else 'en-gb+m2', c['pitch'] - 12,
                      c['speed'], 120, effects=c['fx'], range_=c.get('range', 'x-high'))
        out = np.zeros(max(x.size, other.size + secs(0.03)))
        place(out, x, 0)
        place(out, 0.45 * other, secs(0.03))
        x = out
    x = butter(x, 'highpass', 120, 2)
    x = room(x, rng, decay=0.3, mix=0.12)
    return fade(trim_silence(x, -55.0, 0.01), 0.003, 0.03)


def crowd(rng):
    """A groan of the audience after a lost frame: many voices going 'ohh'
    and 'aww' down in pitch over a low murmur."""
    dur = 2.6
    x = np.zeros(secs(dur))
    voices = ['en-us+m1', 'en-us+m3', 'en-gb+m2', 'en-us+f2', 'en-gb+f4', 'en-029+m5',
              'en-us+m7', 'en-gb-x-rp+m4', 'en-us+f5', 'en-gb-scotland+m6', 'en-us+m2',
              'en-us+f1', 'en-gb+m5', 'en-us-nyc+m3']
    words = ['Ohhhh', 'Awwww', 'Oh no', 'Ohhh', 'Awww']
    for k, v in enumerate(voices):
        w = words[k % len(words)]
        pitch = int(rng.integers(25, 70))
        speed = int(rng.integers(70, 100))
        # falling contour: the disappointed 'ohh'
        drop = int(rng.integers(-500, -250))
        y = speak(w, v, pitch, speed, 100, effects=['bend', f'0.15,{drop},0.8'])
        y = fade(y, 0.02, 0.25)
        # the first voice reacts at once, the others join in
        at = 0.0 if k == 0 else rng.uniform(0.02, 0.35)
        place(x, y * (1.0 if k == 0 else rng.uniform(0.5, 1.0)), secs(at))
    # murmur: mumbled speech, low-passed so no word stands out
    babble = ('well that is a shame he almost had it never mind next time '
              'oh what a pity that was close')
    m = speak(babble, 'en-us+m2', 40, 190, 80, effects=['lowpass', '900'])
    m2 = speak(babble[::-1], 'en-gb+f3', 55, 200, 80, effects=['lowpass', '900'])
    murmur = np.zeros(x.size)
    place(murmur, m, 0)
    place(murmur, m2, secs(0.2))
    x += 0.35 * fade(murmur, 0.3, 0.8)
    x = butter(x, 'lowpass', 4500, 2)
    x = room(x, rng, decay=1.0, mix=0.35)[: x.size]
    return fade(x, 0.005, 0.6)


ANNOUNCER = dict(voice='en-us+m1', pitch=38, speed=145)


def count(n, rng):
    word = ['One', 'Two', 'Three', 'Four', 'Five'][n - 1]
    x = speak(word + '.', ANNOUNCER['voice'], ANNOUNCER['pitch'], ANNOUNCER['speed'], 160)
    x = room(x, rng, decay=0.25, mix=0.1)
    return fade(trim_silence(x, -55.0, 0.01), 0.002, 0.04)


def ready_go(rng):
    """'Ready' as the word stands full size on screen; 'Go!' 0.9 s later,
    while the second word grows in (it appears 0.5 s after the first one
    starts to fade and is full size at 1.1 s)."""
    ready = speak('Ready?', ANNOUNCER['voice'], ANNOUNCER['pitch'], 135, 160)
    go = speak('Go!', ANNOUNCER['voice'], ANNOUNCER['pitch'] + 14, 150, 190,
               effects=['bend', '0,150,0.15'])
    x = np.zeros(secs(0.9) + go.size + secs(0.05))
    place(x, ready, 0)
    place(x, 1.2 * go, secs(0.9))
    x = room(x, rng, decay=0.5, mix=0.18)
    return fade(trim_silence(x, -55.0, 0.01), 0.002, 0.08)
