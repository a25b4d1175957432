"""Writes every sound effect and the music into the resource directory.

Usage: gen_sounds.py OUTDIR [NAME ...]   (names like SFX/pot.mp3; default all)

Each sound has its own fixed seed, so one sound can be regenerated alone and
two runs give the same bytes."""
import os
import subprocess
import sys
import tempfile
import zlib

import numpy as np

import dsp
import effects
import music
import voices

EFFECT_PEAK = -1.0      # dBFS, every effect
EFFECT_LEVEL = -12.0    # at most this loudest 400 ms RMS, dBFS
VOICE_LEVEL = -16.0
MUSIC_PEAK = -1.5
MUSIC_LEVEL = -13.0     # the music sits a little under the effects
MP3_HEADROOM = -0.5     # decoded mp3 must stay below this (the codec overshoots)


def rng_for(name):
    return np.random.default_rng(zlib.crc32(name.encode()))


def _level(x):
    return dsp.level(x, EFFECT_PEAK, EFFECT_LEVEL)


def _voice(x):
    # speech sits a little lower than the effects' ceiling so that the
    # voices come out at one loudness: their peaks differ by voice, not level
    return dsp.level(x, EFFECT_PEAK, VOICE_LEVEL)


SOUNDS = {
    'SFX/cueShot.mp3': lambda r: _level(effects.cue_tip(r)),
    'SFX/ballsCollide.mp3': lambda r: _level(effects.ball_collide(r)),
    'SFX/applause.mp3': lambda r: _level(effects.applause(r)),
    'SFX/pot.mp3': lambda r: _level(effects.pot(r)),
    'SFX/woosh.mp3': lambda r: _level(effects.woosh(r)),
    'SFX/tapsound.wav': lambda r: _level(effects.tap(r)),
    'SFX/win.mp3': lambda r: _level(effects.win(r)),
    'SFX/crowd.mp3': lambda r: _voice(voices.crowd(r)),
    'SFX/bomb.caf': lambda r: _level(effects.bomb(r)),
    'SFX/readygo.wav': lambda r: _voice(voices.ready_go(r)),
}
for _i in range(8):
    SOUNDS[f'SFX/yeah{_i + 1}.wav'] = (lambda i: lambda r: _voice(voices.cheer(i, r)))(_i)
for _n in range(1, 6):
    SOUNDS[f'SFX/count{_n}.wav'] = (lambda n: lambda r: _voice(voices.count(n, r)))(_n)
SOUNDS['ingame.mp3'] = lambda r: dsp.level(music.render(r), MUSIC_PEAK, MUSIC_LEVEL)


def encode_mp3(x, path, bitrate):
    stereo = x.ndim == 2
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, 'in.wav')
        # The codec can overshoot the input peak; turn down and retry until
        # the decoded file keeps its headroom.
        for _ in range(4):
            dsp.write_wav(src, x)
            subprocess.run(['lame', '-S', '--noreplaygain', '--cbr', '-b', str(bitrate),
                            '-q', '2', '-m', 'j' if stereo else 'm', src, path],
                           check=True, capture_output=True)
            over = dsp.decoded_peak(path) / dsp.db(MP3_HEADROOM)
            if over < 1.0:
                return
            x = x / (over * 1.01)
    raise RuntimeError(f'{path}: cannot keep the decoded peak below {MP3_HEADROOM} dBFS')


def write(name, x, outdir):
    path = os.path.join(outdir, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if name.endswith('.wav'):
        dsp.write_wav(path, x)
    elif name.endswith('.caf'):
        dsp.write_caf(path, x)
    elif name.endswith('.mp3'):
        encode_mp3(x, path, 160 if x.ndim == 2 else 128)
    else:
        raise ValueError(name)


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = argv[1]
    names = argv[2:] or list(SOUNDS)
    for name in names:
        if name not in SOUNDS:
            print(f'unknown sound {name}', file=sys.stderr)
            return 2
        x = SOUNDS[name](rng_for(name))
        write(name, x, outdir)
        print(f'{name}: {x.shape[-1] / dsp.RATE:.2f} s')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
