/*
 * Plays loaded sounds on numbered channels, with the mixer following the state kept here. load()
 * decodes a file and measures its length, play() fills a channel with loops, limit and fade, and
 * update() moves that state on until finish() clears the channel and runs onComplete. The mixer is
 * not asked whether a sound has ended, so calls on a single mixer channel are needed only when a
 * real device is open. Channel numbers start at 1, hence ch - 1 for both the vector and the mixer.
 */
#include "engine/audio/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "engine/audio/caf.h"

namespace engine::audio {

namespace {

std::string lowerExt(const std::filesystem::path& p) {
  // The cast to unsigned char below matters: std::tolower is undefined for negative values, which
  // a plain char can hold.
  std::string e = p.extension().string();
  for (char& c : e) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return e;
}

// A file that cannot be opened gives an empty string, which cafToWav() then rejects as not a CAF
// file.
std::string readAll(const std::filesystem::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  if (f == nullptr) return {};
  std::string out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

// Opens SDL's audio and the mixer. With wantDevice false, or when no real
// device opens, SDL's dummy driver is used: it decodes like any other and
// is never heard. Returns whether a real device is open.
bool openMixer(bool wantDevice, bool& opened) {
  auto tryOpen = [] {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
      // Undoes the successful init, so that the next attempt can start the subsystem again with
      // another driver.
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    return true;
  };
  const char* env = SDL_getenv("SDL_AUDIODRIVER");
  const bool dummyAsked = env != nullptr && SDL_strcasecmp(env, "dummy") == 0;
  // The two results differ: opened says that a mixer exists and can decode, the return value that
  // it can also be heard.
  if (wantDevice && !dummyAsked && tryOpen()) {
    opened = true;
    return true;
  }
  SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  opened = tryOpen();
  SDL_ResetHint(SDL_HINT_AUDIODRIVER);
  return false;
}

}  // namespace

Audio::Audio(AudioOptions options, Loop* loop) : options_(options) {
  if (options_.channels < 1) options_.channels = 1;
  channels_.resize(static_cast<std::size_t>(options_.channels));
  device_ = openMixer(options_.device, mixerOpen_);
  if (!mixerOpen_) std::fprintf(stderr, "audio: no mixer (%s); sounds are silent\n", SDL_GetError());
  if (mixerOpen_) {
    Mix_AllocateChannels(options_.channels);
    Mix_Init(MIX_INIT_MP3);
  }
  if (loop != nullptr) attachTo(*loop);
}

// The order matters: the hook holds this object, so it goes first, and playback is halted before
// the chunks it reads are freed. An attached loop must still exist here, because detach() calls
// into it.
Audio::~Audio() {
  detach();
  if (mixerOpen_) Mix_HaltChannel(-1);
  for (auto& [path, s] : sounds_)
    if (s->chunk != nullptr) Mix_FreeChunk(s->chunk);
  if (mixerOpen_) {
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void Audio::attachTo(Loop& loop) {
  detach();
  loop_ = &loop;
  // The hook's dt is multiplied by 1000 because all times here are in milliseconds: 0.016 becomes
  // 16.
  hook_ = loop.addStageHook(FrameStage::Timers, [this](double dt) { update(dt * 1000.0); });
}

void Audio::detach() {
  if (loop_ != nullptr) loop_->removeStageHook(hook_);
  loop_ = nullptr;
}

const Sound* Audio::load(const std::filesystem::path& file, const std::string& name) {
  std::error_code ec;
  // The canonical path lets different spellings of one file share a Sound. A repeated load keeps
  // the name given the first time.
  const std::string key = std::filesystem::weakly_canonical(file, ec).string();
  if (auto it = sounds_.find(key); it != sounds_.end()) return it->second.get();
  if (!std::filesystem::is_regular_file(file, ec)) throw std::runtime_error("sound file not found: " + file.string());
  if (!mixerOpen_) throw std::runtime_error("cannot decode sound " + file.string() + ": no audio mixer");

  Mix_Chunk* chunk = nullptr;
  if (lowerExt(file) == ".caf") {
    std::string why;
    const auto wav = cafToWav(readAll(file), nullptr, &why);
    if (!wav) throw std::runtime_error("cannot decode sound " + file.string() + ": " + why);
    // The mixer reads straight from wav's memory, so wav must live until this call returns. The
    // final 1 makes the mixer close the stream.
    chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(wav->data(), static_cast<int>(wav->size())), 1);
  } else {
    chunk = Mix_LoadWAV(file.c_str());
  }
  if (chunk == nullptr) throw std::runtime_error("cannot decode sound " + file.string() + ": " + Mix_GetError());

  int freq = 0, channels = 0;
  Uint16 format = 0;
  // The chunk has already been converted to the mixer's output format, so its length is measured
  // with that format and not the file's. At 44100 Hz, 2 channels and 16 bits, 176.4 bytes last one
  // ms, and 176400 bytes last 1000 ms.
  Mix_QuerySpec(&freq, &format, &channels);
  const double bytesPerMs = freq * channels * (SDL_AUDIO_BITSIZE(format) / 8) / 1000.0;

  auto s = std::make_unique<Sound>();
  s->name = name.empty() ? file.string() : name;
  s->file = file;
  s->durationMs = bytesPerMs > 0 ? chunk->alen / bytesPerMs : 0;
  if (device_) {
    s->chunk = chunk;
  } else {
    // Never heard: the decode was only for the length.
    Mix_FreeChunk(chunk);
  }
  // Taken before the move empties s. The map owns the Sound and drops none before destruction, so
  // the pointer stays good for the life of this object.
  const Sound* out = s.get();
  sounds_[key] = std::move(s);
  return out;
}

// After reserveChannels(4) the search in findFreeChannel() starts at 5. A reserved channel can
// still be played by giving its number.
void Audio::reserveChannels(int n) {
  reserved_ = std::clamp(n, 0, channelCount());
  if (mixerOpen_) Mix_ReserveChannels(reserved_);
}

int Audio::findFreeChannel() const {
  for (int ch = reserved_ + 1; ch <= channelCount(); ++ch)
    if (channels_[static_cast<std::size_t>(ch - 1)].state == State::Idle) return ch;
  return 0;
}

int Audio::play(const Sound* sound, const PlayOptions& o) {
  if (sound == nullptr) throw std::invalid_argument("play: no sound");
  int ch = o.channel;
  if (ch == 0) ch = findFreeChannel();
  if (!valid(ch)) return 0;
  Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
  // Ends the old sound first, so its onComplete runs with completed false before the fields are
  // overwritten.
  if (c.state != State::Idle) finish(ch, false);

  c.state = State::Playing;
  c.sound = sound;
  // The channel's volume is not reset here, so after a fade-out the channel stays at 0 until
  // setVolume() raises it.
  c.loopsLeft = o.loops < 0 ? -1 : o.loops;
  c.posMs = 0;
  c.playedMs = 0;
  c.limitMs = o.durationMs > 0 ? o.durationMs : 0;
  c.onComplete = o.onComplete;
  c.fading = o.fadeInMs > 0;
  c.stopAfterFade = false;
  c.fadeFrom = 0;
  c.fadeTo = 1;
  c.fadeMs = o.fadeInMs;
  c.fadeElapsed = 0;
  c.fade = c.fading ? 0 : 1;
  // Recorded with or without a device, so drainPlayed() gives the same names in a silent run.
  played_.push_back(sound->name);

  if (device_ && sound->chunk != nullptr) {
    Mix_PlayChannel(ch - 1, sound->chunk, c.loopsLeft);
    applyVolume(ch);
  }
  return ch;
}

// Channel 0 means every channel; any other number out of range is ignored.
template <class F>
void Audio::each(int ch, F f) {
  if (ch == 0) {
    for (int i = 1; i <= channelCount(); ++i) f(i);
  } else if (valid(ch)) {
    f(ch);
  }
}

void Audio::finish(int ch, bool completed) {
  Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
  if (c.state == State::Idle) return;
  const Sound* sound = c.sound;
  // The callback is moved out and the channel made idle before the call, so the callback can play
  // on this same channel without overwriting the function that is running.
  auto done = std::move(c.onComplete);
  c.state = State::Idle;
  c.sound = nullptr;
  c.fading = false;
  c.onComplete = nullptr;
  // Needed at a natural end too, since it is the clock in update() and not the mixer that decides
  // when a sound is over.
  if (device_) Mix_HaltChannel(ch - 1);
  if (done) done(Completion{ch, sound, completed});  // may start another sound here
}

void Audio::stop(int channel) {
  each(channel, [this](int ch) { finish(ch, false); });
}

// update() passes over paused channels, so position, time limit and any fade stand still until
// resume().
void Audio::pause(int channel) {
  each(channel, [this](int ch) {
    Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
    if (c.state != State::Playing) return;
    c.state = State::Paused;
    if (device_) Mix_Pause(ch - 1);
  });
}

void Audio::resume(int channel) {
  each(channel, [this](int ch) {
    Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
    if (c.state != State::Paused) return;
    c.state = State::Playing;
    if (device_) Mix_Resume(ch - 1);
  });
}

void Audio::fadeOut(int channel, double ms) {
  each(channel, [this, ms](int ch) {
    Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
    if (c.state == State::Idle) return;
    if (ms <= 0) {
      c.volume = 0;
      finish(ch, false);
      return;
    }
    c.fading = true;
    c.stopAfterFade = true;
    // Starts from the present factor, so a fade-out begun halfway through a fade-in goes from 0.5
    // to 0 without a jump to full volume.
    c.fadeFrom = c.fade;
    c.fadeTo = 0;
    c.fadeMs = ms;
    c.fadeElapsed = 0;
  });
}

void Audio::setVolume(double v, int channel) {
  v = std::clamp(v, 0.0, 1.0);
  if (channel == 0) {
    master_ = v;
    // The mixer holds the finished product of the factors for each channel, so a new master volume
    // must be sent to all of them.
    for (int ch = 1; ch <= channelCount(); ++ch) applyVolume(ch);
    return;
  }
  if (!valid(channel)) return;
  channels_[static_cast<std::size_t>(channel - 1)].volume = v;
  applyVolume(channel);
}

double Audio::volume(int channel) const {
  if (channel == 0) return master_;
  return valid(channel) ? channels_[static_cast<std::size_t>(channel - 1)].volume : 0;
}

bool Audio::isActive(int ch) const {
  return valid(ch) && channels_[static_cast<std::size_t>(ch - 1)].state != State::Idle;
}
bool Audio::isPlaying(int ch) const {
  return valid(ch) && channels_[static_cast<std::size_t>(ch - 1)].state == State::Playing;
}
bool Audio::isPaused(int ch) const {
  return valid(ch) && channels_[static_cast<std::size_t>(ch - 1)].state == State::Paused;
}
const Sound* Audio::soundOn(int ch) const {
  return valid(ch) ? channels_[static_cast<std::size_t>(ch - 1)].sound : nullptr;
}

double Audio::effectiveVolume(int ch) const {
  if (!isActive(ch)) return 0;
  const Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
  return master_ * c.volume * c.fade;
}

void Audio::applyVolume(int ch) {
  if (!device_) return;
  const Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
  // Adding 0.5 rounds to the nearest mixer step: with a maximum of 128, a product of 0.7 gives
  // 89.6 and is sent as 90.
  Mix_Volume(ch - 1, static_cast<int>(master_ * c.volume * c.fade * MIX_MAX_VOLUME + 0.5));
}

void Audio::update(double dtMs) {
  if (dtMs <= 0) return;
  for (int ch = 1; ch <= channelCount(); ++ch) {
    Channel& c = channels_[static_cast<std::size_t>(ch - 1)];
    if (c.state != State::Playing) continue;
    if (c.fading) {
      c.fadeElapsed += dtMs;
      // fadeMs is above 0 whenever fading is set, because play() and fadeOut() start no fade
      // otherwise. The cap at 1 makes a late update land exactly on fadeTo.
      const double t = std::min(1.0, c.fadeElapsed / c.fadeMs);
      c.fade = c.fadeFrom + (c.fadeTo - c.fadeFrom) * t;
      if (t >= 1) {
        c.fading = false;
        if (c.stopAfterFade) {
          c.volume = 0;
          c.fade = 1;
          finish(ch, false);
          continue;
        }
      }
      applyVolume(ch);
    }
    c.playedMs += dtMs;
    // playedMs runs on across loop passes, so the limit covers the whole playback, and reaching it
    // counts as completed.
    if (c.limitMs > 0 && c.playedMs >= c.limitMs) {
      finish(ch, true);
      continue;
    }
    const double len = c.sound->durationMs;
    // A sound without length would never leave the loop below if it repeated for ever. It ends at
    // once unless it loops endlessly.
    if (len <= 0) {
      if (c.loopsLeft >= 0) finish(ch, true);
      continue;
    }
    c.posMs += dtMs;
    // One step may span several passes. With len 100, two loops left and posMs at 340, two passes
    // are taken off, leaving 140 and no loops, and the sound then finishes.
    while (c.posMs >= len && c.state == State::Playing) {
      if (c.loopsLeft == 0) {
        finish(ch, true);
        break;
      }
      if (c.loopsLeft > 0) --c.loopsLeft;
      c.posMs -= len;
    }
  }
}

nlohmann::json Audio::drainPlayed() {
  // Swapping in a fresh array returns the names and clears the list in one step; with nothing
  // played the result is [].
  nlohmann::json out = nlohmann::json::array();
  out.swap(played_);
  return out;
}

}  // namespace engine::audio
