#pragma once
// Core Audio Format files holding linear PCM. SDL_mixer does not read CAF,
// so the samples are rewrapped as a WAV image in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine::audio {

struct CafFormat {
  double sampleRate = 0;
  std::uint32_t channels = 0;
  std::uint32_t bitsPerChannel = 0;
  bool isFloat = false;
  bool littleEndian = false;
  std::uint64_t frames = 0;
};

// WAV bytes (little-endian PCM or IEEE float) for a CAF image; nullopt with
// the reason in *error for anything else (not CAF, truncated, compressed).
std::optional<std::string> cafToWav(std::string_view caf, CafFormat* format = nullptr, std::string* error = nullptr);

}  // namespace engine::audio
