"""Small signal helpers shared by the effect, voice and music generators.

Everything works on float64 numpy arrays at RATE, mono unless noted, and is
deterministic: randomness always comes from a seeded Generator passed in.
"""
import struct
import subprocess
import wave

import numpy as np
from scipy import signal

RATE = 44100


def secs(n):
    return int(round(n * RATE))


def t_axis(duration):
    return np.arange(secs(duration)) / RATE


def db(x):
    return 10.0 ** (x / 20.0)


def peak(x):
    return float(np.max(np.abs(x))) if x.size else 0.0


def normalise(x, peak_dbfs):
    p = peak(x)
    return x if p == 0 else x * (db(peak_dbfs) / p)


def loudness(x, window=0.4):
    """Loudest short-window RMS in dBFS: a cheap stand-in for perceived level."""
    n = min(secs(window), x.size)
    sq = np.concatenate([[0.0], np.cumsum(x * x)])
    rms = np.sqrt(np.max(sq[n:] - sq[:-n]) / n)
    return 20 * np.log10(max(rms, 1e-12))


def level(x, peak_dbfs=-1.0, max_loudness=-12.0):
    """Normalise the peak, then turn down anything that would still be
    louder than max_loudness, so dense sounds do not stand out of the set."""
    x = normalise(x, peak_dbfs)
    over = loudness(x) - max_loudness
    return x * db(-over) if over > 0 else x


def butter(x, kind, freq, order=2):
    sos = signal.butter(order, freq, btype=kind, fs=RATE, output='sos')
    return signal.sosfilt(sos, x, axis=-1)


def bandpass(x, lo, hi, order=2):
    return butter(x, 'bandpass', [lo, hi], order)


def resonator(x, freq, q):
    """Two-pole peaking resonance (a struck body ringing at freq)."""
    b, a = signal.iirpeak(freq, q, fs=RATE)
    return signal.lfilter(b, a, x)


def fade(x, fade_in=0.0, fade_out=0.0):
    x = x.copy()
    n_in, n_out = secs(fade_in), secs(fade_out)
    if n_in:
        x[:n_in] *= np.sin(np.linspace(0, np.pi / 2, n_in)) ** 2
    if n_out:
        x[-n_out:] *= np.cos(np.linspace(0, np.pi / 2, n_out)) ** 2
    return x


def damped(freq, decay, duration, phase=0.0, amp=1.0):
    """A single exponentially decaying mode: decay is the 1/e time in seconds."""
    t = t_axis(duration)
    return amp * np.exp(-t / decay) * np.sin(2 * np.pi * freq * t + phase)


def place(dst, src, at):
    """Mix src into dst starting at sample index at (clipped to dst)."""
    if at >= dst.size:
        return dst
    end = min(dst.size, at + src.size)
    dst[at:end] += src[:end - at]
    return dst


def swept_band(noise, centres, width_ratio, frame=1024):
    """Band-pass noise whose centre moves along centres (one value per sample).

    Done in the STFT domain with a Gaussian band per frame: simpler and
    steadier than a time-varying IIR filter."""
    hop = frame // 4
    f, tt, z = signal.stft(noise, fs=RATE, nperseg=frame, noverlap=frame - hop,
                           boundary='even')
    idx = np.clip((tt * RATE).astype(int), 0, centres.size - 1)
    c = centres[idx][None, :]
    w = np.maximum(c * width_ratio, 30.0)
    mask = np.exp(-0.5 * ((f[:, None] - c) / w) ** 2)
    _, y = signal.istft(z * mask, fs=RATE, nperseg=frame, noverlap=frame - hop,
                        boundary=True)
    return y[:noise.size]


def room(x, rng, decay=0.35, mix=0.15, length=None, lowpass=6000.0):
    """Small synthetic room: exponentially decaying filtered noise IR."""
    length = length or decay * 4
    t = t_axis(length)
    ir = rng.standard_normal(t.size) * np.exp(-t * 6.9 / decay)
    ir = butter(ir, 'lowpass', lowpass)
    ir[: secs(0.004)] = 0.0  # keep the direct sound crisp: first reflections arrive late
    ir /= np.sqrt(np.sum(ir * ir))
    wet = signal.fftconvolve(x, ir)[: x.size + t.size]
    out = np.zeros(wet.size)
    out[: x.size] += x
    return out + mix * wet


def trim_silence(x, threshold_db=-60.0, pad=0.01):
    """Drop leading/trailing samples below threshold (relative to peak)."""
    thr = peak(x) * db(threshold_db)
    idx = np.nonzero(np.abs(x) > thr)[0]
    if idx.size == 0:
        return x
    a = max(0, idx[0] - secs(pad))
    b = min(x.size, idx[-1] + secs(pad))
    return x[a:b]


def to_pcm16(x):
    """Round (no dither) to 16-bit; the caller has already kept peaks below full scale."""
    y = np.clip(np.round(x * 32767.0), -32767, 32767)
    return y.astype('<i2')


def write_wav(path, x, rate=RATE):
    x = np.asarray(x)
    channels = 1 if x.ndim == 1 else x.shape[0]
    pcm = to_pcm16(x if x.ndim == 1 else x.T.reshape(-1))
    with wave.open(str(path), 'wb') as w:
        w.setnchannels(channels)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(pcm.tobytes())


def write_caf(path, x, rate=RATE):
    """Core Audio Format, mono 16-bit little-endian linear PCM.

    Layout: file header ('caff', version 1, flags 0), 'desc' chunk (the
    AudioStreamBasicDescription), 'data' chunk (edit count + samples). Chunk
    headers and the description are big-endian, as the format requires."""
    pcm = to_pcm16(x).tobytes()
    little_endian_flag = 2  # kCAFLinearPCMFormatFlagIsLittleEndian
    desc = struct.pack('>dIIIIII', float(rate), 0x6C70636D,  # 'lpcm'
                       little_endian_flag, 2, 1, 1, 16)
    out = b'caff' + struct.pack('>HH', 1, 0)
    out += b'desc' + struct.pack('>q', len(desc)) + desc
    out += b'data' + struct.pack('>q', len(pcm) + 4) + struct.pack('>I', 0) + pcm
    with open(path, 'wb') as f:
        f.write(out)


def sox_float(args_in, effects=()):
    """Run sox on the given input arguments and return float64 mono samples at RATE."""
    cmd = ['sox', '-R', '-D', '-V1'] + list(args_in) + [
        '-t', 'raw', '-e', 'floating-point', '-b', '32', '-c', '1', '-r', str(RATE), '-'
    ] + list(effects)
    out = subprocess.run(cmd, check=True, capture_output=True).stdout
    return np.frombuffer(out, dtype='<f4').astype(np.float64)


def decoded_peak(path):
    """Peak of the whole decoded stream (sox/libmad), codec delay included:
    enough to see whether the encoder overshot full scale."""
    raw = subprocess.run(['sox', '-R', '-D', '-V1', str(path), '-t', 'raw', '-e',
                          'floating-point', '-b', '32', '-'],
                         check=True, capture_output=True).stdout
    return peak(np.frombuffer(raw, dtype='<f4').astype(np.float64))
