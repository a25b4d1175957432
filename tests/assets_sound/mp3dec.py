"""Minimal MP3 decoder over libmpg123 (ctypes), with gapless trimming on.

libmpg123 reads the encoder delay and padding from the LAME/Info tag and
drops them, so a correctly made loop decodes to exactly its original samples
— the same library the game's mixer uses for mp3."""
import ctypes
import ctypes.util

import numpy as np

MPG123_OK = 0
MPG123_DONE = -12
MPG123_NEW_FORMAT = -11
MPG123_ADD_FLAGS = 2
MPG123_GAPLESS = 0x40
MPG123_ENC_SIGNED_16 = 0xD0

_lib = None


def _load():
    global _lib
    if _lib is None:
        name = ctypes.util.find_library('mpg123') or 'libmpg123.so.0'
        lib = ctypes.CDLL(name)
        lib.mpg123_new.restype = ctypes.c_void_p
        lib.mpg123_new.argtypes = [ctypes.c_char_p, ctypes.POINTER(ctypes.c_int)]
        lib.mpg123_param.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_long, ctypes.c_double]
        lib.mpg123_open.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        lib.mpg123_getformat.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_long),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        lib.mpg123_read.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_size_t,
                                    ctypes.POINTER(ctypes.c_size_t)]
        lib.mpg123_close.argtypes = [ctypes.c_void_p]
        lib.mpg123_delete.argtypes = [ctypes.c_void_p]
        lib.mpg123_plain_strerror.restype = ctypes.c_char_p
        lib.mpg123_init()
        _lib = lib
    return _lib


def decode(path):
    """Returns (samples as float64 array of shape (channels, n), rate)."""
    lib = _load()
    err = ctypes.c_int(0)
    mh = lib.mpg123_new(None, ctypes.byref(err))
    if not mh:
        raise RuntimeError('mpg123_new failed')
    try:
        lib.mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_GAPLESS, 0.0)
        if lib.mpg123_open(mh, str(path).encode()) != MPG123_OK:
            raise ValueError(f'{path}: mpg123 cannot open it')
        rate, ch, enc = ctypes.c_long(), ctypes.c_int(), ctypes.c_int()
        if lib.mpg123_getformat(mh, ctypes.byref(rate), ctypes.byref(ch), ctypes.byref(enc)) != MPG123_OK:
            raise ValueError(f'{path}: not an MPEG audio stream')
        if enc.value != MPG123_ENC_SIGNED_16:
            raise ValueError(f'{path}: unexpected output encoding {enc.value:#x}')
        chunks = []
        buf = ctypes.create_string_buffer(1 << 16)
        done = ctypes.c_size_t()
        while True:
            r = lib.mpg123_read(mh, buf, len(buf), ctypes.byref(done))
            chunks.append(buf.raw[:done.value])
            if r == MPG123_DONE:
                break
            if r not in (MPG123_OK, MPG123_NEW_FORMAT):
                raise ValueError(f'{path}: decode error: {lib.mpg123_plain_strerror(r).decode()}')
        lib.mpg123_close(mh)
    finally:
        lib.mpg123_delete(mh)
    pcm = np.frombuffer(b''.join(chunks), dtype='<i2').astype(np.float64) / 32768.0
    return pcm.reshape(-1, ch.value).T, rate.value
