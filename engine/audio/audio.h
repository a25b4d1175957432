#pragma once
// Sound channels over SDL_mixer. Channels are numbered from 1. The state of
// every channel (active, playing, paused, volume, fades, loop passes) is kept
// here and advanced by update() on the loop's virtual clock; SDL_mixer only
// makes it audible. Without a sound device (headless runs, CI, or a device
// that will not open) nothing is heard, and everything else behaves the same:
// a sound still ends after its duration.

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/loop.h"

struct Mix_Chunk;

namespace engine::audio {

struct Sound {
  std::string name;  // as given to load(); reported by drainPlayed()
  std::filesystem::path file;
  double durationMs = 0;       // one pass
  Mix_Chunk* chunk = nullptr;  // the PCM; kept only when a device can play it
};

struct Completion {
  int channel = 0;
  const Sound* sound = nullptr;
  bool completed = false;  // false when stopped before its end
};

struct PlayOptions {
  int channel = 0;        // 0: the first free unreserved channel
  int loops = 0;          // extra passes; -1 for ever
  double fadeInMs = 0;    // from silence to the channel's volume
  double durationMs = 0;  // stop after this long; 0 = no limit
  std::function<void(const Completion&)> onComplete = nullptr;
};

struct AudioOptions {
  bool device = true;  // false: never open a sound device
  int channels = 32;
};

class Audio {
 public:
  explicit Audio(AudioOptions options = {}, Loop* loop = nullptr);
  ~Audio();
  Audio(const Audio&) = delete;
  Audio& operator=(const Audio&) = delete;
  void attachTo(Loop& loop);
  void detach();

  // True when sound is actually heard.
  bool hasDevice() const { return device_; }
  int channelCount() const { return static_cast<int>(channels_.size()); }

  // mp3, wav or CAF (linear PCM). Loading the same file again returns the
  // same sound. Throws std::runtime_error naming the file when it cannot
  // be read or decoded.
  const Sound* load(const std::filesystem::path& file, const std::string& name = {});

  // Channels 1..n are left out when a free channel is chosen.
  void reserveChannels(int n);
  int reservedChannels() const { return reserved_; }
  // First idle unreserved channel, or 0.
  int findFreeChannel() const;

  // Returns the channel, or 0 when none is free (or the channel number is
  // out of range). A sound already on that channel is stopped first.
  int play(const Sound* sound, const PlayOptions& options = {});

  // channel 0: every channel.
  void stop(int channel = 0);
  void pause(int channel = 0);
  void resume(int channel = 0);
  // Fades to silence over ms, then stops; the channel's volume is left at 0.
  void fadeOut(int channel, double ms);

  // 0..1. channel 0: the master volume.
  void setVolume(double volume, int channel = 0);
  double volume(int channel = 0) const;

  // What the channel sounds at now: master x channel volume x fade.
  double effectiveVolume(int channel) const;

  bool isActive(int channel) const;  // playing or paused
  bool isPlaying(int channel) const;
  bool isPaused(int channel) const;
  const Sound* soundOn(int channel) const;

  // Advances every channel by dtMs of virtual time: fades, loop passes,
  // endings (onComplete runs here).
  void update(double dtMs);

  // Names of the sounds started since the last drain, in order.
  nlohmann::json drainPlayed();

 private:
  enum class State { Idle, Playing, Paused };
  struct Channel {
    State state = State::Idle;
    const Sound* sound = nullptr;
    int loopsLeft = 0;
    double posMs = 0;     // in the current pass
    double playedMs = 0;  // since play
    double limitMs = 0;
    double volume = 1;
    double fade = 1;  // factor on volume
    double fadeFrom = 1, fadeTo = 1, fadeMs = 0, fadeElapsed = 0;
    bool fading = false, stopAfterFade = false;
    std::function<void(const Completion&)> onComplete;
  };

  bool valid(int ch) const { return ch >= 1 && ch <= channelCount(); }
  void finish(int ch, bool completed);
  void applyVolume(int ch);
  template <class F>
  void each(int ch, F f);

  AudioOptions options_;
  bool device_ = false;
  bool mixerOpen_ = false;
  int reserved_ = 0;
  double master_ = 1;
  std::vector<Channel> channels_;
  std::map<std::string, std::unique_ptr<Sound>> sounds_;  // by canonical path
  nlohmann::json played_ = nlohmann::json::array();
  Loop* loop_ = nullptr;
  Loop::HookId hook_ = 0;
};

}  // namespace engine::audio
