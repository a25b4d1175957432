/*
 * Checks the CAF-to-WAV converter and the audio mixer without a sound device. The byte writers and
 * the two file builders make small sounds in memory; the CAF tests pass these straight to the
 * converter, while the mixer tests save them in a temporary directory and load them from there.
 * Mixer time is virtual: it moves on only when run() or an attached loop feeds it frames of 1/60
 * s, so sound lengths become exact frame counts. The last test loads the real asset sounds
 * instead.
 */
#include "engine/audio/audio.h"
#include "engine/audio/caf.h"
#include "engine/core/loop.h"
#include "engine/platform/files.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace engine::audio;

namespace {

void putLe(std::string& s, std::uint64_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void putBe(std::string& s, std::uint64_t v, int n) {
  for (int i = n; i-- > 0;) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Mono 16-bit 44.1 kHz WAV of the given length.
std::string wavOf(int ms) {
  // 500 ms gives 22050 frames, or 44100 data bytes.
  const std::uint32_t frames = 44100u * static_cast<std::uint32_t>(ms) / 1000u;
  std::string w = "RIFF";
  // The RIFF size leaves out the first 8 bytes: 36 bytes of remaining header plus two bytes per
  // frame.
  putLe(w, 36 + frames * 2, 4);
  w += "WAVEfmt ";
  putLe(w, 16, 4);
  putLe(w, 1, 2);
  putLe(w, 1, 2);
  putLe(w, 44100, 4);
  putLe(w, 88200, 4);
  putLe(w, 2, 2);
  putLe(w, 16, 2);
  w += "data";
  putLe(w, frames * 2, 4);
  for (std::uint32_t i = 0; i < frames; ++i) putLe(w, (i * 97) & 0x7fff, 2);
  return w;
}

// CAF with 16-bit big-endian stereo PCM: samples given as (left, right) pairs.
std::string cafOf(double rate, const std::vector<std::pair<std::int16_t, std::int16_t>>& frames,
                  bool openEnded = false) {
  std::string c = "caff";
  putBe(c, 1, 2);
  putBe(c, 0, 2);
  c += "desc";
  putBe(c, 32, 8);
  std::uint64_t bits;
  std::memcpy(&bits, &rate, 8);
  putBe(c, bits, 8);
  c += "lpcm";
  putBe(c, 0, 4);  // integer, big-endian
  putBe(c, 4, 4);  // bytes per packet
  putBe(c, 1, 4);  // frames per packet
  putBe(c, 2, 4);  // channels
  putBe(c, 16, 4);
  c += "free";  // a chunk to skip
  // Three is an odd length and no padding follows, so a reader must step by exactly this size to
  // land on the data chunk.
  putBe(c, 3, 8);
  c += "abc";
  c += "data";
  // The chunk size counts the 4-byte edit count as well as 4 bytes per stereo frame; all ones,
  // that is -1, marks an unknown size.
  putBe(c, openEnded ? ~0ull : 4 + frames.size() * 4, 8);
  putBe(c, 0, 4);  // edit count
  for (auto [l, r] : frames) {
    putBe(c, static_cast<std::uint16_t>(l), 2);
    putBe(c, static_cast<std::uint16_t>(r), 2);
  }
  return c;
}

std::uint32_t le32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}

struct AudioFixture : ::testing::Test {
  TempDir dir;
  // No device is opened, and there are 8 channels, which is why channel 9 is refused below.
  Audio audio{AudioOptions{false, 8}};
  const Sound* half = nullptr;  // 500 ms
  void SetUp() override {
    ASSERT_TRUE(engine::platform::writeFileAtomic(dir.path() / "half.wav", wavOf(500)));
    half = audio.load(dir.path() / "half.wav", "SFX/half.wav");
  }
  // Rounds up to whole frames: 483 ms becomes 29 updates (483.3 ms). The small tolerance stops
  // rounding error in t from adding a frame when ms is an exact multiple.
  void run(double ms) {
    for (double t = 0; t < ms - 1e-9; t += 1000.0 / 60) audio.update(1000.0 / 60);
  }
};

}  // namespace

TEST(Caf, RewrapsBigEndianPcmAsWav) {
  const auto caf = cafOf(22050, {{1, -2}, {0x1234, 0x7fff}, {-32768, 5}});
  CafFormat f;
  std::string error;
  const auto wav = cafToWav(caf, &f, &error);
  ASSERT_TRUE(wav.has_value()) << error;
  EXPECT_EQ(f.channels, 2u);
  EXPECT_EQ(f.frames, 3u);
  EXPECT_EQ(f.sampleRate, 22050);
  ASSERT_EQ(wav->size(), 44u + 12u);
  EXPECT_EQ(wav->substr(0, 4), "RIFF");
  EXPECT_EQ(le32(*wav, 24), 22050u);  // sample rate
  EXPECT_EQ(le32(*wav, 40), 12u);     // data bytes
  const auto sample = [&](int i) {
    const auto lo = static_cast<unsigned char>((*wav)[44 + 2 * static_cast<std::size_t>(i)]);
    const auto hi = static_cast<unsigned char>((*wav)[45 + 2 * static_cast<std::size_t>(i)]);
    // The cast restores the sign: bytes fe ff join to 65534, which becomes -2.
    return static_cast<std::int16_t>(lo | (hi << 8));
  };
  EXPECT_EQ(sample(0), 1);
  EXPECT_EQ(sample(1), -2);
  EXPECT_EQ(sample(2), 0x1234);
  EXPECT_EQ(sample(3), 0x7fff);
  EXPECT_EQ(sample(4), -32768);
  EXPECT_EQ(sample(5), 5);

  // A data chunk of unknown size runs to the end of the file.
  const auto open = cafToWav(cafOf(22050, {{1, 2}, {3, 4}}, true), &f);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(f.frames, 2u);
}

TEST(Caf, RefusesWhatItCannotRead) {
  const std::string good = cafOf(44100, {{1, 1}, {2, 2}});
  std::string aac = good;
  aac.replace(aac.find("lpcm"), 4, "aac ");
  // The second case cuts 5 bytes while the data chunk still claims 12. The third keeps the 8-byte
  // file header, the 12-byte chunk header and the 32-byte description, so it ends cleanly before
  // any data chunk.
  struct Case {
    std::string bytes;
    const char* why;
  } cases[] = {
      {"RIFF....WAVE", "not a CAF file"},
      {good.substr(0, good.size() - 5), "truncated"},
      {good.substr(0, 8 + 12 + 32), "no data chunk"},
      {aac, "not linear PCM"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(cafToWav(c.bytes, nullptr, &error).has_value()) << c.why;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST_F(AudioFixture, LoadsOnceAndNamesTheMissingFile) {
  EXPECT_FALSE(audio.hasDevice());
  // The second load finds the sound by its path even though no name is given, and returns the same
  // pointer.
  EXPECT_EQ(audio.load(dir.path() / "half.wav"), half);
  EXPECT_NEAR(half->durationMs, 500, 1);
  try {
    audio.load(dir.path() / "SFX" / "nothere.mp3");
    FAIL() << "a missing sound must throw";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nothere.mp3"), std::string::npos);
  }
  ASSERT_TRUE(engine::platform::writeFileAtomic(
      dir.path() / "bomb.caf", cafOf(22050, std::vector<std::pair<std::int16_t, std::int16_t>>(5512, {100, -100}))));
  const Sound* bomb = audio.load(dir.path() / "bomb.caf", "SFX/bomb.caf");
  EXPECT_NEAR(bomb->durationMs, 250, 2);
  ASSERT_TRUE(engine::platform::writeFileAtomic(dir.path() / "broken.caf", "caff\x00\x01"));
  EXPECT_THROW(audio.load(dir.path() / "broken.caf"), std::runtime_error);
}

TEST_F(AudioFixture, SoundEndsAfterItsDurationOnTheVirtualClock) {
  std::vector<Completion> done;
  const int ch = audio.play(half, {.onComplete = [&](const Completion& c) { done.push_back(c); }});
  ASSERT_EQ(ch, 1);
  EXPECT_TRUE(audio.isPlaying(ch));
  run(483);  // 29 frames
  EXPECT_TRUE(audio.isActive(ch));
  // The 30th frame brings the clock to 500 ms, which ends the sound and calls its handler from
  // within update().
  run(1000.0 / 60);
  EXPECT_FALSE(audio.isActive(ch));
  ASSERT_EQ(done.size(), 1u);
  EXPECT_TRUE(done[0].completed);
  EXPECT_EQ(done[0].channel, ch);
  // The list holds the name given at load, not the path, and draining empties it.
  EXPECT_EQ(audio.drainPlayed(), nlohmann::json::array({"SFX/half.wav"}));
  EXPECT_EQ(audio.drainPlayed(), nlohmann::json::array());
}

TEST_F(AudioFixture, LoopCountsAndForever) {
  // loops counts the repeats after the first pass: 1 means two passes, 1000 ms in all, so the
  // sound still plays after 59 frames and ends on the 60th.
  const int twice = audio.play(half, {.loops = 1});
  const int ever = audio.play(half, {.loops = -1});
  run(983);
  EXPECT_TRUE(audio.isPlaying(twice));
  run(1000.0 / 60);
  EXPECT_FALSE(audio.isActive(twice));
  run(10000);
  EXPECT_TRUE(audio.isPlaying(ever));
}

TEST_F(AudioFixture, ReservedChannelsOnlyOnRequestAndFullMixerRefuses) {
  audio.reserveChannels(1);
  EXPECT_EQ(audio.play(half), 2);
  EXPECT_EQ(audio.play(half, {.channel = 1, .loops = -1}), 1);
  for (int i = 3; i <= 8; ++i) EXPECT_EQ(audio.play(half), i);
  // No time has passed, so all 8 channels are busy; 0 means that no channel was found.
  EXPECT_EQ(audio.findFreeChannel(), 0);
  EXPECT_EQ(audio.play(half), 0);
  EXPECT_EQ(audio.play(half, {.channel = 9}), 0);

  // Playing on a busy channel replaces its sound; the old one is not "completed".
  bool oldCompleted = true;
  audio.stop(2);
  // oldCompleted starts as true, so the check for false also proves that the replaced sound's
  // handler ran.
  audio.play(half, {.channel = 2, .onComplete = [&](const Completion& c) { oldCompleted = c.completed; }});
  audio.play(half, {.channel = 2});
  EXPECT_FALSE(oldCompleted);
  EXPECT_TRUE(audio.isPlaying(2));
}

TEST_F(AudioFixture, PauseResumeAndStop) {
  const int ch = audio.play(half);
  run(250);
  audio.pause(ch);
  EXPECT_TRUE(audio.isActive(ch));
  EXPECT_TRUE(audio.isPaused(ch));
  EXPECT_FALSE(audio.isPlaying(ch));
  run(5000);  // paused time does not count
  EXPECT_TRUE(audio.isPaused(ch));
  audio.resume(ch);
  EXPECT_TRUE(audio.isPlaying(ch));
  // 250 ms before the pause plus 200 ms here makes 450 ms; the next 100 ms pass the 500 ms end.
  run(200);
  EXPECT_TRUE(audio.isActive(ch));
  run(100);
  EXPECT_FALSE(audio.isActive(ch));

  bool completed = true;
  const int other = audio.play(half, {.onComplete = [&](const Completion& c) { completed = c.completed; }});
  audio.stop();
  EXPECT_FALSE(audio.isActive(other));
  EXPECT_FALSE(completed);
}

TEST_F(AudioFixture, FadeInAndFadeOutLeaveTheChannelSilent) {
  audio.setVolume(0.8, 1);
  // The fade climbs from 0 to the channel's own volume of 0.8, not to 1, so half of the 1000 ms
  // gives 0.4.
  const int ch = audio.play(half, {.channel = 1, .loops = -1, .fadeInMs = 1000});
  EXPECT_EQ(audio.effectiveVolume(ch), 0);
  run(500);
  EXPECT_NEAR(audio.effectiveVolume(ch), 0.4, 0.02);
  run(600);
  EXPECT_NEAR(audio.effectiveVolume(ch), 0.8, 1e-9);

  audio.setVolume(0.5);  // master
  EXPECT_NEAR(audio.effectiveVolume(ch), 0.4, 1e-9);
  audio.setVolume(1);

  audio.fadeOut(ch, 800);
  run(400);
  EXPECT_TRUE(audio.isPlaying(ch));
  EXPECT_NEAR(audio.effectiveVolume(ch), 0.4, 0.03);
  // 417 ms rounds up to 26 frames, so 50 frames (833 ms) have passed since the fade began, beyond
  // its 800 ms.
  run(417);
  EXPECT_FALSE(audio.isActive(ch));
  EXPECT_EQ(audio.volume(ch), 0);  // set it back before the next play
}

TEST_F(AudioFixture, LoopDrivesTheClock) {
  engine::Loop loop;
  audio.attachTo(loop);
  // The fixture's audio outlives this loop: let go of it first.
  struct Detach {
    Audio& a;
    ~Detach() { a.detach(); }
  } detachFirst{audio};
  const int ch = audio.play(half);
  for (int i = 0; i < 29; ++i) loop.runFrame();
  EXPECT_TRUE(audio.isActive(ch));
  loop.runFrame();
  EXPECT_FALSE(audio.isActive(ch));
}

// The committed catalogue must decode, the CAF file included.
TEST(AudioCatalogue, EveryCommittedSoundLoadsWithALength) {
  const std::filesystem::path dir = POOL_ASSET_DIR;
  if (!std::filesystem::is_directory(dir / "SFX")) GTEST_SKIP() << "no sounds committed yet";
  Audio audio(AudioOptions{false, 4});
  std::vector<std::filesystem::path> files = {dir / "ingame.mp3"};
  for (const auto& e : std::filesystem::directory_iterator(dir / "SFX")) files.push_back(e.path());
  int caf = 0;
  for (const auto& f : files) {
    const Sound* s = nullptr;
    // A throw is recorded and s stays null, so the other sounds are still tried.
    EXPECT_NO_THROW(s = audio.load(f)) << f;
    if (s) {
      EXPECT_GT(s->durationMs, 50) << f;
    }
    if (f.extension() == ".caf") ++caf;
  }
  EXPECT_GE(caf, 1);
}
