"""Checks the committed sounds and music: each file is there and decodes in the
format its name says, durations fit the moment it is played, levels are even
with no clipping, the cheers and counts are different recordings, and the
music loops without a click.

Usage: check_sounds.py ASSET_DIR"""
import os
import struct
import subprocess
import sys
import unittest
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mp3dec  # noqa: E402

ASSETS = None

# name, shortest, longest (seconds)
EXPECTED = [
    ('SFX/cueShot.mp3', 0.05, 0.5),
    ('SFX/ballsCollide.mp3', 0.03, 0.4),
    ('SFX/applause.mp3', 1.5, 6.0),
    ('SFX/pot.mp3', 0.4, 2.5),
    ('SFX/woosh.mp3', 0.2, 1.5),
    ('SFX/tapsound.wav', 0.02, 0.3),
    ('SFX/win.mp3', 0.8, 4.0),
    ('SFX/crowd.mp3', 1.2, 5.0),
    ('SFX/bomb.caf', 0.3, 2.5),
    # "ready" is said as the first word stands on screen, "go" about 0.9 s later
    ('SFX/readygo.wav', 1.2, 3.0),
] + [(f'SFX/yeah{i}.wav', 0.25, 1.5) for i in range(1, 9)] + [
    # one count per second of the turn clock: each must end before the next
    (f'SFX/count{i}.wav', 0.15, 1.0) for i in range(1, 6)
] + [('ingame.mp3', 60.0, 600.0)]

NAMES = [e[0] for e in EXPECTED]
SIZE_LIMIT = 12 * 1024 * 1024


def read_caf(path):
    """Parses a Core Audio Format file holding linear PCM; returns
    (samples (channels, n) in [-1, 1), rate, description dict)."""
    with open(path, 'rb') as f:
        data = f.read()
    if data[:4] != b'caff':
        raise ValueError('no caff file header')
    version, flags = struct.unpack('>HH', data[4:8])
    if version != 1 or flags != 0:
        raise ValueError(f'unsupported caff version {version} flags {flags}')
    pos, chunks, order = 8, {}, []
    while pos + 12 <= len(data):
        ctype = data[pos:pos + 4]
        (size,) = struct.unpack('>q', data[pos + 4:pos + 12])
        body_start = pos + 12
        if size == -1:  # only the data chunk may run to the end of the file
            if ctype != b'data':
                raise ValueError('open-ended chunk that is not data')
            size = len(data) - body_start
        if size < 0 or body_start + size > len(data):
            raise ValueError(f'chunk {ctype!r} runs past the end of the file')
        chunks[ctype] = data[body_start:body_start + size]
        order.append(ctype)
        pos = body_start + size
    if pos != len(data):
        raise ValueError('trailing bytes after the last chunk')
    if not order or order[0] != b'desc':
        raise ValueError('the desc chunk must come first')
    desc = chunks[b'desc']
    if len(desc) != 32:
        raise ValueError('desc chunk must be 32 bytes')
    rate, fmt, fflags, bpp, fpp, ch, bits = struct.unpack('>d4sIIIII', desc)
    d = dict(rate=rate, format=fmt, flags=fflags, bytes_per_packet=bpp,
             frames_per_packet=fpp, channels=ch, bits=bits)
    if fmt != b'lpcm':
        raise ValueError(f'format {fmt!r} is not linear PCM')
    if fflags & 1:
        raise ValueError('float PCM not expected')
    if bits not in (8, 16, 24, 32) or ch < 1 or fpp != 1 or bpp != ch * bits // 8:
        raise ValueError(f'inconsistent description {d}')
    if b'data' not in chunks:
        raise ValueError('no data chunk')
    payload = chunks[b'data'][4:]  # after the edit count
    if len(payload) % bpp:
        raise ValueError('data is not a whole number of frames')
    if bits != 16:
        raise ValueError('only 16-bit PCM is expected here')
    dtype = '<i2' if fflags & 2 else '>i2'
    x = np.frombuffer(payload, dtype=dtype).astype(np.float64) / 32768.0
    return x.reshape(-1, ch).T, rate, d


def read_wav(path):
    with wave.open(path, 'rb') as w:
        if w.getcomptype() != 'NONE' or w.getsampwidth() != 2:
            raise ValueError('expected 16-bit PCM')
        n, ch, rate = w.getnframes(), w.getnchannels(), w.getframerate()
        raw = w.readframes(n)
    if len(raw) != n * ch * 2:
        raise ValueError('data chunk shorter than its header says')
    x = np.frombuffer(raw, dtype='<i2').astype(np.float64) / 32768.0
    return x.reshape(-1, ch).T, rate


def load(name):
    path = os.path.join(ASSETS, name)
    if name.endswith('.wav'):
        return read_wav(path)
    if name.endswith('.caf'):
        x, rate, _ = read_caf(path)
        return x, rate
    return mp3dec.decode(path)


def loudest_rms_db(x, rate, window=0.4):
    m = x.mean(axis=0)
    n = min(int(window * rate), m.size)
    sq = np.concatenate([[0.0], np.cumsum(m * m)])
    return 10 * np.log10(max(np.max(sq[n:] - sq[:-n]) / n, 1e-24))


_cache = {}


def decoded(name):
    if name not in _cache:
        _cache[name] = load(name)
    return _cache[name]


class Files(unittest.TestCase):
    def test_every_file_exists_and_nothing_else(self):
        for name in NAMES:
            self.assertTrue(os.path.isfile(os.path.join(ASSETS, name)), name)
        extra = set('SFX/' + f for f in os.listdir(os.path.join(ASSETS, 'SFX'))) - set(NAMES)
        self.assertEqual(extra, set(), 'files in SFX/ that the game does not name')

    def test_each_decodes_in_the_format_its_name_says(self):
        for name in NAMES:
            with self.subTest(name=name):
                path = os.path.join(ASSETS, name)
                with open(path, 'rb') as f:
                    head = f.read(12)
                ext = name.rsplit('.', 1)[1]
                if ext == 'wav':
                    self.assertEqual((head[:4], head[8:12]), (b'RIFF', b'WAVE'))
                elif ext == 'caf':
                    self.assertEqual(head[:4], b'caff')
                else:
                    self.assertNotEqual(head[:3], b'ID3', 'no ID3 tag wanted')
                    self.assertEqual(head[0], 0xFF, 'must start with an MPEG frame sync')
                    self.assertEqual(head[1] & 0xE0, 0xE0)
                # an independent reader (sox) agrees on the type
                kind = subprocess.run(['sox', '--i', '-t', path], capture_output=True,
                                      text=True, check=True).stdout.strip()
                self.assertEqual(kind, ext)
                x, rate = decoded(name)
                self.assertIn(rate, (22050, 44100, 48000))
                self.assertGreater(x.shape[1], 0)

    def test_caf_holds_pcm_that_another_reader_decodes_identically(self):
        path = os.path.join(ASSETS, 'SFX/bomb.caf')
        x, rate, _ = read_caf(path)
        other_rate = subprocess.run(['sox', '--i', '-r', path], capture_output=True,
                                    text=True, check=True).stdout.strip()
        self.assertEqual(rate, float(other_rate))
        raw = subprocess.run(['sox', '-D', path, '-t', 'raw', '-e', 'signed', '-b', '16',
                              '-L', '-'], capture_output=True, check=True).stdout
        other = np.frombuffer(raw, dtype='<i2').astype(np.float64) / 32768.0
        self.assertEqual(other.size, x.size)
        # a wrong endianness flag would scramble every sample
        np.testing.assert_array_equal(other, x.T.reshape(-1))

    def test_durations_fit_their_moment(self):
        for name, lo, hi in EXPECTED:
            with self.subTest(name=name):
                x, rate = decoded(name)
                dur = x.shape[1] / rate
                self.assertGreaterEqual(dur, lo)
                self.assertLessEqual(dur, hi)

    def test_whole_set_is_small(self):
        total = sum(os.path.getsize(os.path.join(ASSETS, n)) for n in NAMES)
        self.assertLess(total, SIZE_LIMIT)


class Levels(unittest.TestCase):
    def test_no_clipping_and_peaks_normalised(self):
        for name in NAMES:
            with self.subTest(name=name):
                x, _ = decoded(name)
                a = np.abs(x)
                pk = 20 * np.log10(a.max())
                self.assertLess(pk, -0.1, 'peak must stay below full scale')
                # the music is levelled by loudness to sit under the effects,
                # so its peak may be lower; effects are peak-normalised
                floor = -8.0 if name == 'ingame.mp3' else -4.0
                self.assertGreater(pk, floor, 'peak not normalised')
                # clipped runs: two or more neighbours at the rail
                hot = a >= 0.99
                self.assertFalse(np.any(hot[:, 1:] & hot[:, :-1]), 'clipped samples')
                self.assertLess(abs(float(x.mean())), 0.01, 'DC offset')

    def test_loudness_even_across_longer_sounds(self):
        # short clicks are limited by their peak; everything else should sit
        # in one band so no sound jumps out of the mix
        for name in NAMES:
            x, rate = decoded(name)
            if x.shape[1] < 0.4 * rate:
                continue
            with self.subTest(name=name):
                db = loudest_rms_db(x, rate)
                self.assertGreater(db, -22.0)
                self.assertLess(db, -9.0)

    def test_voices_match_each_other(self):
        # the random cheer or the next count must not jump in level
        groups = [[f'SFX/yeah{i}.wav' for i in range(1, 9)],
                  [f'SFX/count{i}.wav' for i in range(1, 6)]]
        for names in groups:
            levels = {n: loudest_rms_db(*decoded(n)) for n in names}
            with self.subTest(group=names[0]):
                self.assertLessEqual(max(levels.values()) - min(levels.values()), 3.0, levels)

    def test_effects_start_at_once(self):
        # a late onset makes a click or a cheer lag behind what caused it
        for name in NAMES:
            with self.subTest(name=name):
                x, rate = decoded(name)
                a = np.abs(x).max(axis=0)
                first = np.nonzero(a > a.max() * 0.01)[0][0]
                self.assertLess(first / rate, 0.04)


def band_spectrum(x, rate):
    """Long-term spectrum in third-octave bands (dB), for comparing voices."""
    m = x.mean(axis=0)
    spectrum = np.abs(np.fft.rfft(m * np.hanning(m.size))) ** 2
    f = np.fft.rfftfreq(m.size, 1 / rate)
    edges = 100 * 2 ** (np.arange(0, 22) / 3)
    bands = [spectrum[(f >= a) & (f < b)].sum() for a, b in zip(edges[:-1], edges[1:])]
    bands = np.array(bands) / max(sum(bands), 1e-24)
    return 10 * np.log10(bands + 1e-12)


def max_xcorr(a, b):
    a = a - a.mean()
    b = b - b.mean()
    n = a.size + b.size
    c = np.fft.irfft(np.fft.rfft(a, n) * np.conj(np.fft.rfft(b, n)), n)
    return float(np.max(np.abs(c)) / np.sqrt(np.sum(a * a) * np.sum(b * b)))


class Distinct(unittest.TestCase):
    def check_group(self, names):
        data = {n: decoded(n) for n in names}
        for i, p in enumerate(names):
            for q in names[i + 1:]:
                with self.subTest(pair=(p, q)):
                    (x, rx), (y, ry) = data[p], data[q]
                    self.assertLess(max_xcorr(x.mean(axis=0), y.mean(axis=0)), 0.8,
                                    'the same recording')
                    dist = np.sqrt(np.mean((band_spectrum(x, rx) - band_spectrum(y, ry)) ** 2))
                    self.assertGreater(dist, 1.0, 'the same voice and word')

    def test_cheers_differ(self):
        self.check_group([f'SFX/yeah{i}.wav' for i in range(1, 9)])

    def test_counts_differ(self):
        self.check_group([f'SFX/count{i}.wav' for i in range(1, 6)])


def joint_surprise(s, w=4096, order=24):
    """How unexpected the loop joint is: a linear predictor fitted to the
    samples around the joint (end of the track followed by its start)
    predicts each sample from the previous ones; returns the largest error
    just after the joint divided by the largest error anywhere else in the
    window. A cut or a click is far less predictable than the music around
    it (ratio well above 1); a seamless loop scores like any other point."""
    y = np.concatenate([s[-w:], s[:w]])
    past = np.stack([y[order - k - 1:y.size - k - 1] for k in range(order)], axis=1)
    target = y[order:]
    coef, *_ = np.linalg.lstsq(past, target, rcond=None)
    err = np.abs(target - past @ coef)
    j = w - order  # first sample after the joint
    rest = np.concatenate([err[:j - 8], err[j + 8:]])
    return float(err[j:j + 3].max() / rest.max())


def centroid(name):
    x, rate = decoded(name)
    m = x.mean(axis=0)
    power = np.abs(np.fft.rfft(m)) ** 2
    f = np.fft.rfftfreq(m.size, 1 / rate)
    return float(np.sum(f * power) / np.sum(power)), f, power


class Character(unittest.TestCase):
    def test_cue_tip_is_duller_than_a_ball_click(self):
        # leather on resin against resin on resin: swapped or copied files
        # would make the strike and the collision sound alike
        cue, _, _ = centroid('SFX/cueShot.mp3')
        ball, _, _ = centroid('SFX/ballsCollide.mp3')
        self.assertLess(cue * 1.3, ball, (cue, ball))

    def test_explosion_is_soft(self):
        # it fires on every landing star, so it must be a boom, not a crack
        _, f, power = centroid('SFX/bomb.caf')
        self.assertGreater(np.sum(power[f < 2500]) / np.sum(power), 0.95)


class MusicLoop(unittest.TestCase):
    def test_loop_joint_is_seamless(self):
        x, rate = decoded('ingame.mp3')
        for ch in range(x.shape[0]):
            with self.subTest(channel=ch):
                s = x[ch]
                self.assertLess(joint_surprise(s), 1.0,
                                'the last sample does not lead into the first')
                # no fade-out/fade-in or silence at either end
                k = int(0.2 * rate)
                tail = np.sqrt(np.mean(s[-k:] ** 2))
                head = np.sqrt(np.mean(s[:k] ** 2))
                self.assertGreater(min(tail, head), 1e-3)
                self.assertLess(abs(20 * np.log10(tail / head)), 4.0)
                # nor a codec gap: untrimmed encoder delay or padding leaves
                # tens of milliseconds of near-silence right at the joint
                g = int(0.005 * rate)
                self.assertGreater(np.sqrt(np.mean(s[:g] ** 2)), 0.1 * head, 'gap at the start')
                self.assertGreater(np.sqrt(np.mean(s[-g:] ** 2)), 0.1 * tail, 'gap at the end')


def main():
    global ASSETS
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    ASSETS = sys.argv.pop(1)
    prog = unittest.main(exit=False, verbosity=2)
    return 0 if prog.result.wasSuccessful() else 1


if __name__ == '__main__':
    sys.exit(main())
