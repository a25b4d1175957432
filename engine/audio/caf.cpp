/*
 * Turns a CAF image into a WAV image in memory by walking its chunks and then rewriting the
 * samples. The walk checks each chunk's size before reading it, takes the format from desc and
 * keeps a view of the samples in data. Only after the walk are both known to be present, and then
 * a 44-byte header is written, followed by the samples in little-endian order. The caller's bytes
 * must stay alive during the call, but the result is a string of its own.
 */
#include "engine/audio/caf.h"

#include <cstring>

namespace engine::audio {

namespace {

// The caller must make sure that at + bytes lies within s. The cast keeps bytes of 0x80 and above
// from being sign-extended: 0x12 0x80 gives 0x1280.
std::uint64_t be(std::string_view s, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

void le(std::string& out, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool fail(std::string* error, const std::string& why) {
  if (error) *error = why;
  return false;
}

}  // namespace

std::optional<std::string> cafToWav(std::string_view s, CafFormat* formatOut, std::string* error) {
  if (s.size() < 8 || s.substr(0, 4) != "caff" || be(s, 4, 2) != 1) {
    fail(error, "not a CAF file");
    return std::nullopt;
  }
  CafFormat f;
  bool haveDesc = false;
  std::string_view data;
  bool haveData = false;
  std::size_t at = 8;
  // A chunk header is 12 bytes, a 4-byte type and an 8-byte size. Fewer bytes than that at the end
  // are ignored.
  while (at + 12 <= s.size()) {
    const std::string_view type = s.substr(at, 4);
    const auto size = static_cast<std::int64_t>(be(s, at + 4, 8));
    at += 12;
    const std::size_t left = s.size() - at;
    // Handled before the general size check, which would refuse the negative size allowed here.
    if (type == "data") {
      // -1: the data runs to the end of the file.
      const std::size_t n = size < 0 ? left : static_cast<std::size_t>(size);
      if (n > left || n < 4) {
        fail(error, "CAF data chunk is truncated");
        return std::nullopt;
      }
      data = s.substr(at + 4, n - 4);  // after the edit count
      haveData = true;
      if (size < 0) break;
      at += n;
      continue;
    }
    if (size < 0 || static_cast<std::uint64_t>(size) > left) {
      fail(error, "CAF chunk '" + std::string(type) + "' is truncated");
      return std::nullopt;
    }
    if (type == "desc") {
      if (size < 32) {
        fail(error, "CAF desc chunk is too short");
        return std::nullopt;
      }
      const std::uint64_t rateBits = be(s, at, 8);
      // The value holds the bits of a double, so they are copied and not converted as a number.
      std::memcpy(&f.sampleRate, &rateBits, sizeof f.sampleRate);
      const std::string_view formatId = s.substr(at + 8, 4);
      const auto flags = static_cast<std::uint32_t>(be(s, at + 12, 4));
      const auto bytesPerPacket = static_cast<std::uint32_t>(be(s, at + 16, 4));
      const auto framesPerPacket = static_cast<std::uint32_t>(be(s, at + 20, 4));
      f.channels = static_cast<std::uint32_t>(be(s, at + 24, 4));
      f.bitsPerChannel = static_cast<std::uint32_t>(be(s, at + 28, 4));
      f.isFloat = (flags & 1u) != 0;
      f.littleEndian = (flags & 2u) != 0;
      if (formatId != "lpcm") {
        fail(error, "CAF format '" + std::string(formatId) + "' is not linear PCM");
        return std::nullopt;
      }
      const bool bitsOk = f.isFloat ? (f.bitsPerChannel == 32 || f.bitsPerChannel == 64)
                                    : (f.bitsPerChannel == 8 || f.bitsPerChannel == 16 || f.bitsPerChannel == 24 ||
                                       f.bitsPerChannel == 32);
      // Written as a negated range so that a NaN rate is refused as well. Packets must be single,
      // tightly packed frames: 16-bit stereo needs 2 * 16 / 8 = 4 bytes.
      if (!bitsOk || f.channels == 0 || f.channels > 8 || !(f.sampleRate >= 1000 && f.sampleRate <= 384000) ||
          framesPerPacket != 1 || bytesPerPacket != f.channels * f.bitsPerChannel / 8) {
        fail(error, "CAF PCM layout is not supported");
        return std::nullopt;
      }
      haveDesc = true;
    }
    at += static_cast<std::size_t>(size);
  }
  if (!haveDesc || !haveData) {
    fail(error, haveDesc ? "CAF file has no data chunk" : "CAF file has no desc chunk");
    return std::nullopt;
  }

  const std::uint32_t bytes = f.bitsPerChannel / 8;
  const std::uint32_t frameBytes = bytes * f.channels;
  // Drops an incomplete last frame: with 4-byte frames, 1003 bytes become 1000, or 250 frames. The
  // checks on desc ensure that frameBytes is not 0.
  const std::size_t usable = data.size() - data.size() % frameBytes;
  f.frames = usable / frameBytes;

  std::string wav;
  wav.reserve(44 + usable);
  const auto rate = static_cast<std::uint32_t>(f.sampleRate + 0.5);
  wav += "RIFF";
  // The RIFF size leaves out its own first 8 bytes, so the 44-byte header counts as 36.
  le(wav, 36 + usable, 4);
  wav += "WAVEfmt ";
  le(wav, 16, 4);
  // WAV format tag: 1 is integer PCM, 3 is IEEE float.
  le(wav, f.isFloat ? 3 : 1, 2);
  le(wav, f.channels, 2);
  le(wav, rate, 4);
  le(wav, static_cast<std::uint64_t>(rate) * frameBytes, 4);
  le(wav, frameBytes, 2);
  le(wav, f.bitsPerChannel, 2);
  wav += "data";
  le(wav, usable, 4);
  // Steps by sample and not by frame, as byte order is a matter of single samples; the channels
  // stay interleaved as they were.
  for (std::size_t i = 0; i < usable; i += bytes) {
    if (bytes == 1) {
      // CAF 8-bit PCM is signed, WAV 8-bit is unsigned.
      wav.push_back(static_cast<char>(static_cast<unsigned char>(data[i]) ^ 0x80u));
    } else if (f.littleEndian) {
      wav.append(data.substr(i, bytes));
    } else {
      // Reverses a big-endian sample: the 24-bit bytes 12 34 56 are written as 56 34 12.
      for (std::uint32_t k = bytes; k-- > 0;) wav.push_back(data[i + k]);
    }
  }
  if (formatOut) *formatOut = f;
  return wav;
}

}  // namespace engine::audio
