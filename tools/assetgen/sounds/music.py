"""The table/menu music: a relaxed lounge-jazz trio with vibraphone, 24 bars
at 90 bpm (exactly 64 s) in F.

The whole piece is rendered on a circle: a note that rings past the last
sample carries on at the first one, and the reverb is a circular
convolution. The file therefore ends exactly where it begins and the loop
point cannot be heard. The last bar is a V7 turnaround so the harmony also
leads back to the top."""
import numpy as np

from dsp import RATE, butter, secs

BPM = 90
BEAT = 60.0 * RATE / BPM          # 29400 samples
BARS = 24
LENGTH = int(round(BARS * 4 * BEAT))  # 2,822,400 samples = 64 s
SWING = 2.0 / 3.0                 # the off-beat eighth sits on the last triplet

QUALITY = {
    'maj7': (0, 4, 7, 11), 'm7': (0, 3, 7, 10), '7': (0, 4, 7, 10),
    'm6': (0, 3, 7, 9), '7b9': (0, 4, 7, 10, 13), 'm11': (0, 3, 7, 10),
}
# piano voicings without the root (the bass has it): colour tones on top
VOICING = {
    'maj7': (4, 7, 11, 14), 'm7': (3, 7, 10, 14), '7': (4, 9, 10, 14),
    'm6': (3, 7, 9, 14), '7b9': (4, 9, 10, 13),
    # the iii chord takes the 11th: its 9th would fall outside the key
    'm11': (3, 7, 10, 17),
}
PC = {'C': 0, 'Db': 1, 'D': 2, 'Eb': 3, 'E': 4, 'F': 5, 'F#': 6, 'G': 7, 'Ab': 8,
      'A': 9, 'Bb': 10, 'B': 11}

# (bar, beat, chord) — each chord lasts until the next one
_A = [(0, 'F', 'maj7'), (1, 'D', 'm7'), (2, 'G', 'm7'), (3, 'C', '7'),
      (4, 'A', 'm11'), (5, 'D', '7'), (6, 'G', 'm7'), (7, 'C', '7')]
_B = [(8, 'Bb', 'maj7'), (9, 'Bb', 'm6'), (10, 'A', 'm11'), (11, 'D', '7b9'),
      (12, 'G', 'm7'), (13, 'C', '7'), (14, 'F', 'maj7'), (15, 'G', 'm7'),
      (15.5, 'C', '7')]
_A2 = [(16, 'F', 'maj7'), (17, 'D', 'm7'), (18, 'G', 'm7'), (19, 'C', '7'),
       (20, 'A', 'm11'), (20.5, 'D', '7'), (21, 'G', 'm7'), (21.5, 'C', '7'),
       (22, 'F', 'maj7'), (23, 'G', 'm7'), (23.5, 'C', '7')]
CHORDS = [(bar * 4, PC[r], q) for bar, r, q in _A + _B + _A2]

# vibraphone tune: (bar, beat in bar, length in beats, note); swung off-beats at .667
_t = 2 / 3
_MEL_A = [
    (0, _t, 1 / 3, 'C5'), (0, 1, _t, 'E5'), (0, 1 + _t, 4 / 3, 'G5'), (0, 3, _t, 'E5'), (0, 3 + _t, 1 / 3, 'D5'),
    (1, 0, 2, 'C5'), (1, 2 + _t, 1 / 3, 'A4'), (1, 3, _t, 'C5'), (1, 3 + _t, 1 / 3, 'D5'),
    (2, 0, 1, 'F5'), (2, 1, _t, 'D5'), (2, 1 + _t, 4 / 3, 'Bb4'), (2, 3, _t, 'A4'), (2, 3 + _t, 1 / 3, 'Bb4'),
    (3, 0, 2.5, 'G4'), (3, 3 + _t, 1 / 3, 'C5'),
    (4, 0, 1, 'E5'), (4, 1, _t, 'G5'), (4, 1 + _t, 1 / 3, 'E5'), (4, 2, 1, 'C5'), (4, 3, _t, 'E5'), (4, 3 + _t, 1 / 3, 'F#5'),
    (5, 0, 1.5, 'A5'), (5, 1 + _t, 1 / 3, 'F#5'), (5, 2, 1, 'D5'), (5, 3, _t, 'C5'), (5, 3 + _t, 1 / 3, 'A4'),
    (6, 0, 1, 'Bb4'), (6, 1, _t, 'D5'), (6, 1 + _t, 1 / 3, 'F5'), (6, 2, 1, 'A5'), (6, 3, _t, 'G5'), (6, 3 + _t, 1 / 3, 'F5'),
]
_MEL_A_END = [(7, 0, 2, 'E5'), (7, 2 + _t, 1 / 3, 'D5'), (7, 3, 1, 'Bb4')]
_MEL_A2_END = [(7, 0, 1.5, 'E5'), (7, 2, _t, 'G5'), (7, 2 + _t, 1 / 3, 'E5'), (7, 3, _t, 'D5'),
               (7, 3 + _t, 1 / 3, 'Bb4')]
_MEL_B = [
    (8, 0, 1, 'D5'), (8, 1, 1, 'F5'), (8, 2, 2, 'A5'),
    (9, 0, 1 + _t, 'G5'), (9, 1 + _t, 1 / 3, 'F5'), (9, 2, 2, 'Db5'),
    (10, 0, 1, 'C5'), (10, 1, _t, 'E5'), (10, 1 + _t, 4 / 3, 'G5'), (10, 3, 1, 'E5'),
    (11, 0, 2, 'F#5'), (11, 2, _t, 'A5'), (11, 2 + _t, 1 / 3, 'F#5'), (11, 3, 1, 'Eb5'),
    (12, 0, 1.5, 'D5'), (12, 1 + _t, 1 / 3, 'Bb4'), (12, 2, 1, 'D5'), (12, 3, _t, 'F5'), (12, 3 + _t, 1 / 3, 'A5'),
    (13, 0, 1, 'G5'), (13, 1, _t, 'E5'), (13, 1 + _t, 4 / 3, 'Bb4'), (13, 3, 1, 'C5'),
    (14, 0, 3, 'A4'),
    (15, 2 + _t, 1 / 3, 'G4'), (15, 3, _t, 'Bb4'), (15, 3 + _t, 1 / 3, 'C5'),
]


def _note(name):
    i = 2 if len(name) > 2 and name[1] in '#b' else 1
    return 12 * (int(name[i:]) + 1) + PC[name[:i]]


def _melody():
    out = [(b * 4 + beat, ln, _note(n)) for b, beat, ln, n in _MEL_A + _MEL_A_END]
    out += [(b * 4 + beat, ln, _note(n)) for b, beat, ln, n in _MEL_B]
    out += [((b + 16) * 4 + beat, ln, _note(n)) for b, beat, ln, n in _MEL_A + _MEL_A2_END]
    return out


def _hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def chord_at(beat):
    cur = CHORDS[0]
    for c in CHORDS:
        if c[0] <= beat:
            cur = c
    return cur


def next_chord(beat):
    for c in CHORDS:
        if c[0] > beat:
            return c
    return CHORDS[0]


class Circle:
    """Stereo buffer of one loop; writes past the end wrap to the start."""

    def __init__(self):
        self.buf = np.zeros((2, LENGTH))

    def add(self, x, at_beats, pan=0.0, gain=1.0, jitter=0):
        at = (int(round(at_beats * BEAT)) + jitter) % LENGTH
        # never let a note stop dead where its buffer ends
        k = min(secs(0.03), x.size)
        x = x.copy()
        x[x.size - k:] *= np.cos(np.linspace(0, np.pi / 2, k)) ** 2
        theta = (pan + 1) * np.pi / 4
        lr = (np.cos(theta) * gain, np.sin(theta) * gain)
        while x.size:
            n = min(x.size, LENGTH - at)
            for ch in (0, 1):
                self.buf[ch, at:at + n] += lr[ch] * x[:n]
            x = x[n:]
            at = 0


# ---- instruments -----------------------------------------------------------

def epiano(freq, length_s, vel):
    """Tine electric piano: 1:1 FM with a fast-falling index (the bark), a
    faint high tine partial at the strike, and a tremolo that follows the note."""
    dur = length_s + 0.35
    t = np.arange(secs(dur)) / RATE
    index = (0.6 + 1.8 * vel) * np.exp(-t / 0.25) + 0.7
    mod = np.sin(2 * np.pi * freq * t)
    x = np.sin(2 * np.pi * freq * t + index * mod)
    x += 0.12 * vel * np.exp(-t / 0.03) * np.sin(2 * np.pi * freq * 7.1 * t)
    # the pickup's growl: low harmonics that fade slower than the bark
    x += (0.3 * np.sin(4 * np.pi * freq * t) + 0.15 * np.sin(6 * np.pi * freq * t)) * np.exp(-t / 0.6)
    env = np.exp(-t / (1.6 if freq < 400 else 1.0)) * np.minimum(t / 0.003, 1)
    rel = np.clip((dur - 0.35 - t) / 0.3 + 1, 0, 1)
    return x * env * rel * vel


def vibes(freq, length_s, vel):
    """Vibraphone bar: fundamental with the tuned 4th and 10th partials, soft
    mallet, motor tremolo, damper after the written length."""
    dur = length_s + 1.6
    t = np.arange(secs(dur)) / RATE
    x = np.exp(-t / 2.5) * np.sin(2 * np.pi * freq * t)
    x += 0.22 * np.exp(-t / 0.35) * np.sin(2 * np.pi * freq * 4 * t)
    x += 0.06 * np.exp(-t / 0.06) * np.sin(2 * np.pi * freq * 10 * t)
    x *= 1 - 0.22 * (0.5 - 0.5 * np.cos(2 * np.pi * 5.2 * t))
    x *= np.minimum(t / 0.002, 1)
    damp_at = length_s + 0.05
    x *= np.where(t < damp_at, 1.0, np.exp(-(t - damp_at) / 0.25))
    return x * vel


def upright(freq, length_s, vel, rng):
    """Plucked upright bass: decaying harmonics (the higher ones die first), a
    small pitch drop at the pluck and the finger's thump."""
    dur = length_s + 0.12
    t = np.arange(secs(dur)) / RATE
    bend = 1 + 0.012 * np.exp(-t / 0.03)
    phase = 2 * np.pi * freq * np.cumsum(bend) / RATE
    x = np.zeros(t.size)
    for h, (a, d) in enumerate([(1.0, 0.9), (0.6, 0.45), (0.35, 0.3), (0.18, 0.2),
                                 (0.1, 0.12), (0.05, 0.08)], start=1):
        x += a * np.exp(-t / d) * np.sin(h * phase)
    thump = butter(rng.standard_normal(t.size) * np.exp(-t / 0.006), 'lowpass', 600)
    x += 0.5 * thump
    x *= np.minimum(t / 0.004, 1)
    rel = np.clip((length_s - t) / 0.06 + 1, 0, 1)
    return x * rel * vel


def _ride_hit(rng):
    t = np.arange(secs(3.0)) / RATE
    x = np.zeros(t.size)
    freqs = rng.uniform(2800, 9500, 48)
    for f in freqs:
        x += np.sin(2 * np.pi * f * t + rng.uniform(0, 2 * np.pi)) * np.exp(-t / rng.uniform(0.4, 1.2))
    x /= np.sqrt(freqs.size)
    ping = np.sin(2 * np.pi * 5200 * t) * np.exp(-t / 0.05)
    wash = butter(rng.standard_normal(t.size), 'highpass', 5000) * np.exp(-t / 0.25)
    x = 0.6 * x + 0.5 * ping + 0.45 * wash
    return x * np.minimum(t / 0.0008, 1)


def _hat_chick(rng):
    t = np.arange(secs(0.12)) / RATE
    x = butter(rng.standard_normal(t.size), 'bandpass', [5000, 11000]) * np.exp(-t / 0.018)
    x += 0.3 * np.sin(2 * np.pi * 420 * t) * np.exp(-t / 0.01)
    return x * np.minimum(t / 0.002, 1)


def _brush_tap(rng):
    t = np.arange(secs(0.25)) / RATE
    noise = rng.standard_normal(t.size)
    x = butter(noise, 'bandpass', [1800, 9000]) * np.exp(-t / 0.045)
    x += 0.5 * butter(noise, 'bandpass', [150, 400]) * np.exp(-t / 0.03)
    return x * np.minimum(t / 0.003, 1)


def _kick(rng):
    t = np.arange(secs(0.6)) / RATE
    f = 52 + 40 * np.exp(-t / 0.02)
    x = np.sin(2 * np.pi * np.cumsum(f) / RATE) * np.exp(-t / 0.14)
    return x * np.minimum(t / 0.002, 1)


# ---- parts -----------------------------------------------------------------

def _voicing(chord, prev_mean):
    root, q = chord[1], chord[2]
    pcs = [(root + i) % 12 for i in VOICING[q]]
    notes = sorted(52 + ((p - 52) % 12) for p in pcs)
    best = None
    for k in range(len(notes)):
        inv = sorted(notes[k:] + [n + 12 for n in notes[:k]])
        inv = [n - 12 if min(inv) > 60 else n for n in inv]
        score = abs(np.mean(inv) - prev_mean) + 0.3 * abs(np.mean(inv) - 61)
        if best is None or score < best[0]:
            best = (score, inv)
    return best[1]


# comping rhythms (beat, length) per bar: Charleston, anticipation, off-beats
_COMP = [
    [(0, 1.2), (1 + SWING, 0.5)],
    [(0, 0.6), (2 + SWING, 1.2)],
    [(SWING, 0.5), (2, 0.6), (3 + SWING, 0.3)],
    [(0, 2.5), (3 + SWING, 0.3)],
]


def piano_part(out, rng):
    mean = 61.0
    for bar in range(BARS):
        pattern = _COMP[(bar * 7 + bar // 4) % len(_COMP)]
        for beat, ln in pattern:
            b = bar * 4 + beat
            # hits on the last off-beat anticipate the next bar's chord
            chord = next_chord(b) if beat >= 3 + SWING - 1e-9 else chord_at(b)
            notes = _voicing(chord, mean)
            mean = float(np.mean(notes))
            vel = rng.uniform(0.45, 0.6) * (1.1 if beat == 0 else 1.0)
            for i, m in enumerate(notes):
                x = epiano(_hz(m), ln * 60 / BPM, vel * (1.0 if i == len(notes) - 1 else 0.8))
                out.add(x, b, pan=-0.35, gain=0.26, jitter=int(rng.integers(-90, 90)) + 40 * i)


def _walk():
    """Walking bass, one note a beat: root on each new chord, chord tones
    running up or down from it, and a half-step or fifth leading into the
    next root."""
    line, prev, rising = [], 41, True  # from F2
    for beat in range(BARS * 4):
        chord, nxt = chord_at(beat), next_chord(beat)
        root, q = chord[1], chord[2]
        pos = beat - chord[0]
        span = (nxt[0] if nxt[0] > chord[0] else BARS * 4) - chord[0]
        if pos == 0:
            pcs, up = [root], None
        elif pos == span - 1:
            approach = [(nxt[1] + d) % 12 for d in (1, -1, 7)]
            approach = [p for p in approach if p != root]
            pcs, up = [approach[(beat // 4 + beat) % len(approach)]], None
        else:
            tones = QUALITY[q]
            up = rising
            steps = [tones[1], tones[2]] if up else [tones[3], tones[2]]
            pcs = [(root + steps[(pos - 1) % 2]) % 12]
        target = pcs[0]
        cands = [m for m in range(28, 51) if m % 12 == target and m != prev]
        if up is True:
            cands = [m for m in cands if m > prev] or cands
        elif up is False:
            cands = [m for m in cands if m < prev] or cands
        prev = min(cands, key=lambda c: abs(c - prev))
        if pos == 0:
            rising = prev < 40  # low roots walk up, high ones walk down
        line.append(prev)
    return line


def bass_part(out, rng):
    for beat, m in enumerate(_walk()):
        vel = rng.uniform(0.8, 1.0) * (1.08 if beat % 2 == 0 else 0.95)
        out.add(upright(_hz(m), 0.92 * 60 / BPM, vel, rng), beat, pan=0.0, gain=0.17,
                jitter=int(rng.integers(-60, 60)))
        # the odd swung skip note into the next beat
        if rng.random() < 0.12:
            out.add(upright(_hz(m), 0.2 * 60 / BPM, 0.45, rng), beat + SWING, gain=0.17)


def vibes_part(out, rng):
    for at, ln, m in _melody():
        vel = rng.uniform(0.75, 0.9) * (1.1 if at % 1 == 0 else 0.9)
        out.add(vibes(_hz(m), ln * 60 / BPM, vel), at, pan=0.3, gain=0.2,
                jitter=int(rng.integers(-80, 80)))


def drum_part(out, rng):
    rides = [_ride_hit(rng) for _ in range(4)]
    chick = [_hat_chick(rng) for _ in range(3)]
    taps = [_brush_tap(rng) for _ in range(4)]
    kick = _kick(rng)
    for bar in range(BARS):
        for beat in range(4):
            b = bar * 4 + beat
            accent = 1.0 if beat % 2 else 0.75
            out.add(rides[int(rng.integers(0, 4))], b, pan=0.45, gain=0.06 * accent,
                    jitter=int(rng.integers(-40, 40)))
            if beat % 2:
                out.add(rides[int(rng.integers(0, 4))], b + SWING, pan=0.45, gain=0.04,
                        jitter=int(rng.integers(-40, 40)))
                out.add(chick[int(rng.integers(0, 3))], b, pan=-0.2, gain=0.12)
                out.add(taps[int(rng.integers(0, 4))], b, pan=-0.1, gain=0.1)
            elif rng.random() < 0.35:
                out.add(taps[int(rng.integers(0, 4))], b + SWING, pan=-0.1, gain=0.04)
            out.add(kick, b, gain=0.14 if (beat == 0 and bar % 8 == 0) else 0.06)
        if bar % 8 == 0:
            # each eight-bar section opens with a fuller ride with its bell
            out.add(rides[0] + 0.5 * rides[1], bar * 4, pan=0.45, gain=0.06)
        if bar % 8 == 7:
            # a triplet brush fill rolls into the next section
            for k, at in enumerate((3.0, 3 + 1 / 3, 3 + 2 / 3)):
                out.add(taps[k % 4], bar * 4 + at, pan=-0.1, gain=0.06 + 0.03 * k,
                        jitter=int(rng.integers(-40, 40)))
            out.add(kick, bar * 4 + 3 + SWING, gain=0.08)
    # brush sweep: steady circular stroke, one swell per beat. The noise is
    # made in the frequency domain over the whole loop, so it is periodic too.
    n = LENGTH
    t = np.arange(n) / BEAT
    f = np.fft.rfftfreq(n, 1 / RATE)
    band = ((f > 2500) & (f < 9000)).astype(float)
    spectrum = band * np.exp(2j * np.pi * np.random.default_rng(7).random(f.size))
    noise = np.fft.irfft(spectrum, n)
    noise /= np.sqrt(np.mean(noise * noise))
    sweep = noise * (0.4 + 0.6 * np.sin(np.pi * (t % 1)) ** 2)
    out.buf[0] += 0.007 * sweep
    out.buf[1] += 0.0055 * sweep


def pad(freqs, length_s):
    """Soft sustained chord, two slightly detuned additive voices per note."""
    dur = length_s + 0.6
    t = np.arange(secs(dur)) / RATE
    x = np.zeros(t.size)
    for f in freqs:
        for detune in (0.997, 1.003):
            for h in range(1, 6):
                x += np.sin(2 * np.pi * f * detune * h * t + h) / (h * h)
    env = np.minimum(t / 0.4, 1) * np.clip((dur - t) / 0.6, 0, 1)
    return x * env / len(freqs)


def pad_part(out):
    """Under the middle section only, so the tune changes colour there."""
    for i, c in enumerate(CHORDS):
        start = c[0]
        if not 32 <= start < 64:
            continue
        end = CHORDS[i + 1][0] if i + 1 < len(CHORDS) else BARS * 4
        notes = [48 + ((c[1] + iv - 48) % 12) for iv in VOICING[c[2]][:3]]
        out.add(pad([_hz(m) for m in notes], (end - start) * 60 / BPM), start,
                pan=-0.1, gain=0.1)


def _reverb(buf, rng, decay=1.6, mix=0.22):
    """Circular convolution with a decaying noise tail per channel, so the
    hall keeps ringing across the loop point."""
    n = buf.shape[1]
    t = np.arange(secs(decay * 2)) / RATE
    out = buf.copy()
    spectrum = np.fft.rfft(buf, axis=1)
    for ch in (0, 1):
        ir = rng.standard_normal(t.size) * np.exp(-t * 6.9 / decay)
        ir = butter(ir, 'lowpass', 5000)
        ir[: secs(0.012)] = 0
        ir /= np.sqrt(np.sum(ir * ir))
        h = np.zeros(n)
        h[: ir.size] = ir
        wet = np.fft.irfft(spectrum[ch] * np.fft.rfft(h), n)
        out[ch] += mix * wet
    return out


def render(rng):
    out = Circle()
    bass_part(out, rng)
    piano_part(out, rng)
    vibes_part(out, rng)
    drum_part(out, rng)
    pad_part(out)
    mix = _reverb(out.buf, rng)
    # keep the sub-bass tidy and the top soft; the filters run over two loops
    # so their start-up transient falls in the discarded first copy
    two = np.concatenate([mix, mix], axis=1)
    two = butter(two, 'highpass', 35, 2)
    two = butter(two, 'lowpass', 14000, 2)
    mix = two[:, LENGTH:]
    # gentle bus saturation rounds the few drum peaks
    return np.tanh(1.2 * mix) / 1.2
