// Without a sound device nothing is heard, so no PCM is kept; lengths and
// endings stay the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/audio/audio.h"
#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "game/shell/asset_catalogue.h"
#include "temp_dir.h"

using namespace engine::audio;
using test_support::TempDir;

namespace {

void putLe(std::string& s, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// Stereo 16-bit WAV of `frames` frames at `rate` Hz.
std::string wav(std::uint32_t rate, std::uint32_t frames) {
  std::string w = "RIFF";
  putLe(w, 36 + frames * 4, 4);
  w += "WAVEfmt ";
  putLe(w, 16, 4);
  putLe(w, 1, 2);
  putLe(w, 2, 2);
  putLe(w, rate, 4);
  putLe(w, rate * 4, 4);
  putLe(w, 4, 2);
  putLe(w, 16, 2);
  w += "data";
  putLe(w, frames * 4, 4);
  for (std::uint32_t i = 0; i < frames * 2; ++i) putLe(w, (i * 131) & 0x7fff, 2);
  return w;
}

}  // namespace

TEST(SilentSounds, KeepNoPcmAndStillEndAfterTheirLength) {
  TempDir dir("silent-sounds");
  // 0.75 s at the mixer's rate; 0.5 s at half of it (resampled on decode).
  const auto a = dir.write("a.wav", wav(44100, 33075));
  const auto b = dir.write("b.wav", wav(22050, 11025));
  Audio audio(AudioOptions{false, 4});
  ASSERT_FALSE(audio.hasDevice());
  const Sound* sa = audio.load(a, "a");
  const Sound* sb = audio.load(b, "b");
  EXPECT_EQ(sa->chunk, nullptr);
  EXPECT_EQ(sb->chunk, nullptr);
  EXPECT_NEAR(sa->durationMs, 750, 1);
  EXPECT_NEAR(sb->durationMs, 500, 1);

  const int ch = audio.play(sa);
  ASSERT_NE(ch, 0);
  audio.update(740);
  EXPECT_TRUE(audio.isPlaying(ch));
  audio.update(20);
  EXPECT_FALSE(audio.isActive(ch));
  EXPECT_EQ(audio.drainPlayed(), nlohmann::json::array({"a"}));
}

// The game's own catalogue as a headless run loads it: every sheet's sizes
// as decoded, no pixels held; every sound with a length and no PCM.
TEST(SilentSounds, TheHeadlessCatalogueHoldsSizesAndLengthsOnly) {
  const std::filesystem::path assetsDir = POOL_ASSET_DIR;
  engine::Assets assets(assetsDir);
  assets.setHighResolution(true);
  assets.setPixelsOnDemand(true);
  Audio audio(AudioOptions{false, 8});
  const game::AssetCatalogue c = game::loadAssetCatalogue(assets, audio);

  const std::pair<const char*, const engine::ImageSheet*> sheets[] = {{"IMG/buttonSheet.png", c.buttonSheet.get()},
                                                                      {"IMG/gameSheet.png", c.gameSheet.get()},
                                                                      {"IMG/cues.png", c.cueSheet.get()},
                                                                      {"IMG/storeSheet.png", c.storeSheet.get()},
                                                                      {"IMG/explosion.png", c.flashSheet.get()}};
  for (const auto& [file, sheet] : sheets) {
    SCOPED_TRACE(file);
    ASSERT_NE(sheet, nullptr);
    const auto decoded = engine::Assets::decodeImage(assetsDir, file, true, false);
    const engine::Bitmap& held = *sheet->bitmap();
    EXPECT_FALSE(held.holdsPixels());
    EXPECT_EQ(held.pixelWidth(), decoded->pixelWidth());
    EXPECT_EQ(held.pixelHeight(), decoded->pixelHeight());
    EXPECT_EQ(held.width(), decoded->width());
    EXPECT_EQ(held.height(), decoded->height());
  }
  for (const auto& [name, sound] : c.soundsByName()) {
    SCOPED_TRACE(name);
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->chunk, nullptr);
    EXPECT_GT(sound->durationMs, 50);
  }
}
