// The committed resources load through the engine the way the game loads
// them: every frame table with its sheet at both resolutions, the frame names
// buttons look up, every image and mask, and every particle description.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/random.h"
#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/image_sheet.h"
#include "engine/display/particle_emitter.h"

namespace fs = std::filesystem;
using engine::Assets;

namespace {

// One row of expectations for a frame table. With atLeast set, frames is a lower bound, so
// explosion.json passes with 30 frames or more, while cues.json must have exactly 160.
struct SheetCase {
  const char* table;
  int frames;  // exact count, or the minimum when `atLeast`
  bool atLeast;
  bool sequences;  // one sequence per frame, in frame order
};

const SheetCase kSheets[] = {
    {"buttonSheet.json", 36, false, true}, {"gameSheet.json", 67, false, true}, {"storeSheet.json", 8, false, true},
    {"cues.json", 160, false, true},       {"explosion.json", 30, true, false},
};

// The parameter pairs a table row with a flag for the high resolution, so the five tables give ten
// tests.
class SheetLoads : public testing::TestWithParam<std::tuple<SheetCase, bool>> {};

TEST_P(SheetLoads, FramesMapIntoTheBitmapAtEitherResolution) {
  const auto& [c, hi] = GetParam();
  Assets a(POOL_ASSET_DIR);
  a.setHighResolution(hi);
  auto sheet = a.sheet(c.table);
  if (c.atLeast)
    EXPECT_GE(sheet->frameCount(), c.frames);
  else
    EXPECT_EQ(sheet->frameCount(), c.frames);
  // the twin holds the same content at twice the pixels
  EXPECT_EQ(sheet->bitmap()->pixelWidth(), sheet->contentWidth() * (hi ? 2 : 1));
  // The content size stays the same at both resolutions and only the pixels double: a sheet 512
  // high in content units needs a bitmap 512 pixels high at base and 1024 at high resolution.
  EXPECT_EQ(sheet->bitmap()->pixelHeight(), sheet->contentHeight() * (hi ? 2 : 1));
  // Frame numbers start at 1, so the last valid one equals frameCount().
  for (int n = 1; n <= sheet->frameCount(); ++n) {
    const engine::FrameView v = sheet->view(n);
    // uv is a fraction of the whole bitmap, so a frame touching the right or bottom edge may reach
    // exactly 1.0, but not pass it.
    EXPECT_GE(v.uv.x, 0.0) << c.table << " frame " << n;
    EXPECT_GE(v.uv.y, 0.0) << c.table << " frame " << n;
    EXPECT_LE(v.uv.x + v.uv.width, 1.0) << c.table << " frame " << n;
    EXPECT_LE(v.uv.y + v.uv.height, 1.0) << c.table << " frame " << n;
    // placed is the drawn part inside the frame's own box, in the units of v.width and v.height;
    // its right and bottom edges must stay within that box.
    EXPECT_LE(v.placed.x + v.placed.width, v.width) << c.table << " frame " << n;
    EXPECT_LE(v.placed.y + v.placed.height, v.height) << c.table << " frame " << n;
  }
  if (c.sequences) {
    // A fatal check, because the loop below indexes sequences() by frame number and would run past
    // the end of a shorter list.
    ASSERT_EQ(static_cast<int>(sheet->sequences().size()), sheet->frameCount()) << c.table;
    for (int n = 1; n <= sheet->frameCount(); ++n)
      EXPECT_EQ(sheet->sequences()[n - 1].frames, std::vector<int>{n})
          << c.table << " " << sheet->sequences()[n - 1].name;
  }
}

// The generated names must be unique and may hold only letters, digits and underscores, hence
// "_at2x" and not "@2x": buttonSheet.json gives buttonSheet_base and buttonSheet_at2x.
INSTANTIATE_TEST_SUITE_P(Catalogue, SheetLoads, testing::Combine(testing::ValuesIn(kSheets), testing::Bool()),
                         [](const testing::TestParamInfo<SheetLoads::ParamType>& info) {
                           std::string name = fs::path(std::get<0>(info.param).table).stem().string();
                           return name + (std::get<1>(info.param) ? "_at2x" : "_base");
                         });

TEST(FrameNames, ButtonsFindTheirDefaultAndPressedFrames) {
  Assets a(POOL_ASSET_DIR);
  auto buttons = a.sheet("buttonSheet.json");
  for (const char* name : {"arcade@2x", "eightBall@2x", "emptyButton@2x", "howto2@2x", "howto@2x", "nightBall@2x",
                           "offline@2x", "pause@2x", "practice@2x"})
    EXPECT_TRUE(buttons->hasFrame(name)) << name;
  auto game = a.sheet("gameSheet.json");
  for (const char* name :
       {"backToMenu@2x", "continue@2x", "ok@2x", "replay@2x", "ball_white", "ball_color_4", "ball_15@2x"})
    EXPECT_TRUE(game->hasFrame(name)) << name;
  // The table has exactly 160 frames, and an unknown name must give false.
  EXPECT_FALSE(a.sheet("cues.json")->hasFrame("cue161@2x"));
}

// Lists base images as paths relative to the asset root, in whatever order the directory walk
// gives.
std::vector<std::string> committedImages() {
  std::vector<std::string> out;
  const fs::path root(POOL_ASSET_DIR);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string ext = e.path().extension().string();
    const std::string stem = e.path().stem().string();
    if (!e.is_regular_file() || (ext != ".png" && ext != ".jpg")) continue;
    // High-resolution twins are skipped, since the test reaches them through the base name. The
    // length test comes first because size() - 3 would wrap around for a stem such as "a", and
    // compare would then throw.
    if (stem.size() >= 3 && stem.compare(stem.size() - 3, 3, "@2x") == 0) continue;
    out.push_back(fs::relative(e.path(), root).generic_string());
  }
  return out;
}

TEST(Images, EveryImageLoadsWithTheSameContentSizeAtBothResolutions) {
  const auto names = committedImages();
  // Without this an empty list would pass, as the loop would check nothing.
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    // Resolution is a setting of the whole Assets object, so comparing both takes two of them.
    Assets lo(POOL_ASSET_DIR), hi(POOL_ASSET_DIR);
    hi.setHighResolution(true);
    auto a = lo.image(name);
    auto b = hi.image(name);
    EXPECT_EQ(a->width(), b->width()) << name;
    EXPECT_EQ(a->height(), b->height()) << name;
    // Fails if the high-resolution side hands back the base bitmap, whose pixel width would be
    // equal, not double.
    EXPECT_EQ(b->pixelWidth(), 2 * a->pixelWidth()) << name;
  }
}

TEST(Images, MasksLoad) {
  Assets a(POOL_ASSET_DIR);
  for (const char* name : {"IMG/powerSliderMask.png", "IMG/circlemask.png", "IMG/buttonGroupMask.png"}) {
    auto m = a.mask(name);
    ASSERT_TRUE(m) << name;
    EXPECT_GT(m->width(), 0) << name;
  }
}

// Runs an emitter for `seconds` of 60 Hz frames and returns its live particles.
int particlesAfter(Assets& a, const nlohmann::json& j, const std::string& where, double seconds) {
  // A fixed seed makes each run draw the same random numbers.
  engine::Random random(7);
  engine::ParticleEmitter e(a, random, engine::EmitterDef::fromJson(j, where));
  double now = 0;
  // The frame count is cut to a whole number: 0.2 s gives 12 ticks, 30 s gives 1800.
  for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
    now += 1000.0 / 60.0;
    e.tick(now, 1000.0 / 60.0);
  }
  // Counts the particles alive after the last tick, not all those emitted, so an emitter that has
  // run dry by then gives 0.
  return e.particleCount();
}

TEST(Particles, EveryDescriptionBuildsAnEmitterThatEmits) {
  Assets a(POOL_ASSET_DIR);
  const nlohmann::json gens = a.loadJson("generators.json");
  ASSERT_TRUE(gens.is_array());
  // Fatal, because gens[8] is read below and indexing a const JSON array past its end is
  // undefined.
  ASSERT_GE(gens.size(), 9u);
  for (size_t i = 0; i < gens.size(); ++i) {
    const std::string where = "generators.json[" + std::to_string(i) + "]";
    EXPECT_GT(particlesAfter(a, gens[i], where, 0.2), 0) << where;
  }
  // the logo glow turns for as long as the menu is shown
  EXPECT_GT(particlesAfter(a, gens[8], "logo glow", 30.0), 0);
  EXPECT_GT(particlesAfter(a, a.loadJson("air_stars.json"), "air_stars.json", 1.0), 0);
}

}  // namespace
