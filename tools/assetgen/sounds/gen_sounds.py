"""Writes every sound effect and the music into the resource directory.

usage: gen_sounds.py [--review PNGDIR] OUTDIR [NAME ...]
  NAME like SFX/pot.mp3 (default: all); --review also writes a spectrogram
  of each file into PNGDIR.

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
LOOPS = {'ingame.mp3'}
SOUNDS['ingame.mp3'] = lambda r: dsp.level(music.render(r), MUSIC_PEAK, MUSIC_LEVEL)


# Wrap-around context given to the encoder on each side of a loop, so the
# codec sees real music (not silence) across the loop point. The LAME tag's
# delay and padding are then widened by the same amounts, and gapless
# decoders drop exactly this context again.
LOOP_PRE = 3456
LOOP_POST = 1728


def _crc16(data):
    """CRC-16 (poly 0x8005, reflected) as LAME uses for its info tag."""
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def widen_gapless(path, extra_delay, extra_padding):
    """Adds samples to the encoder delay and padding recorded in the LAME
    tag, and refreshes the tag's checksum."""
    with open(path, 'rb') as f:
        data = bytearray(f.read())
    k = data.find(b'Info')
    if k < 0 or data[k + 120:k + 124] != b'LAME' or data[0] != 0xFF:
        raise RuntimeError(f'{path}: no LAME info tag in the first frame')
    b = data[k + 141:k + 144]
    delay = ((b[0] << 4) | (b[1] >> 4)) + extra_delay
    padding = (((b[1] & 0x0F) << 8) | b[2]) + extra_padding
    if delay > 0xFFF or padding > 0xFFF:
        raise RuntimeError(f'{path}: delay/padding do not fit the tag')
    data[k + 141:k + 144] = bytes([delay >> 4, ((delay & 0x0F) << 4) | (padding >> 8),
                                   padding & 0xFF])
    data[k + 154:k + 156] = _crc16(bytes(data[:k + 154])).to_bytes(2, 'big')
    with open(path, 'wb') as f:
        f.write(bytes(data))


def encode_mp3(x, path, bitrate, loop=False):
    stereo = x.ndim == 2
    with tempfile.TemporaryDirectory() as d:
        src = os.path.join(d, 'in.wav')
        # The codec can overshoot the input peak; turn down and retry until
        # the decoded file keeps its headroom.
        for _ in range(4):
            y = x
            if loop:
                y = np.concatenate([x[..., -LOOP_PRE:], x, x[..., :LOOP_POST]], axis=-1)
            dsp.write_wav(src, y)
            # a loop's frames must not borrow bits from their neighbours: the
            # reservoir starts empty, which would make the first frames (the
            # joint) noisier than the rest
            opts = ['--nores'] if loop else []
            subprocess.run(['lame', '-S', '--noreplaygain', '--cbr', '-b', str(bitrate),
                            '-q', '2', '-m', 'j' if stereo else 'm'] + opts + [src, path],
                           check=True, capture_output=True)
            if loop:
                widen_gapless(path, LOOP_PRE, LOOP_POST)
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
        encode_mp3(x, path, 192 if x.ndim == 2 else 128, loop=name in LOOPS)
    else:
        raise ValueError(name)


def review(name, outdir, review_dir):
    """Spectrogram PNG of a written file, for looking at what was made."""
    os.makedirs(review_dir, exist_ok=True)
    png = os.path.join(review_dir, name.replace('/', '_') + '.png')
    subprocess.run(['sox', '-D', os.path.join(outdir, name), '-n', 'remix', '-',
                    'spectrogram', '-x', '800', '-y', '257', '-z', '90', '-t', name,
                    '-o', png], check=True, capture_output=True)


def main(argv):
    if any(a in ('--help', '-h') for a in argv[1:]):
        print(__doc__)
        return 0
    review_dir = None
    if len(argv) > 2 and argv[1] == '--review':
        review_dir = argv[2]
        argv = argv[:1] + argv[3:]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    outdir = argv[1]
    if outdir.startswith('-'):
        # An option is never taken for the folder to write into.
        print(__doc__, file=sys.stderr)
        return 2
    names = argv[2:] or list(SOUNDS)
    for name in names:
        if name not in SOUNDS:
            print(f'unknown sound {name}', file=sys.stderr)
            return 2
        x = SOUNDS[name](rng_for(name))
        write(name, x, outdir)
        if review_dir:
            review(name, outdir, review_dir)
        print(f'{name}: {x.shape[-1] / dsp.RATE:.2f} s')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
