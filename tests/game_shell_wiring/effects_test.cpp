// The burst, the flash and removeAll against a headless engine.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "game/shell/asset_catalogue.h"
#include "game/shell/effects.h"

namespace {

using nlohmann::json;

// Checks the particle burst, the flash and the removal of listeners by stepping a headless engine
// frame by frame and reading the display tree in between. The fixture gives each test its own
// engine and one group, `layer`, into which the effects put their objects. Counting that group's
// children therefore shows both that an effect started and that it cleaned up after itself. The
// listener test uses the same group as the root of a small tree and compares it with an object
// placed beside it.
engine::EngineConfig headless() {
  engine::EngineConfig c;
  c.headless = true;
  c.screenWidth = 960;
  c.screenHeight = 640;
  return c;
}

// Members are initialised in the order they are declared, so `engine` must stay first: `layer` is
// made on its stage and `random` draws from its generator. The lambda holds `this`, which ties it
// to the life of the fixture.
struct EffectsTest : ::testing::Test {
  engine::Engine engine{headless()};
  engine::Group& layer = *engine.stage().topLayer().make<engine::Group>();
  game::RandomInt random = [this](int lo, int hi) { return static_cast<int>(engine.random().range(lo, hi)); };
};

TEST_F(EffectsTest, BurstHasTwentyParticlesInTheRunsColoursAndCleansUp) {
  game::ExplosionEmitter emitter(engine, layer, random);
  const auto colours = emitter.colors();
  for (const auto& c : colours) {
    // Each channel is fully on or fully off, which leaves eight possible colours.
    for (double v : {c.r, c.g, c.b}) EXPECT_TRUE(v == 0 || v == 1);
  }
  // Fired at the screen's corner: the particles that fly off still count.
  emitter.explosionEffect(0, 0);
  ASSERT_EQ(layer.numChildren(), 20);
  for (int i = 0; i < 20; ++i) {
    auto* sq = dynamic_cast<engine::Image*>(layer.child(i));
    ASSERT_NE(sq, nullptr);
    EXPECT_EQ(sq->bitmap(), engine.assets().image(emitter.settings().texture)) << "drawn with the emitter's picture";
    EXPECT_EQ(sq->width(), emitter.settings().startSize);
    EXPECT_GT(sq->width(), 8) << "big enough to see, not a dot";
    EXPECT_EQ(sq->alpha(), 1);
    const engine::Color f = sq->fillColor();
    // Particle i takes colour i, so this relies on the children standing in the order they were
    // emitted.
    const game::Rgb& want = colours[static_cast<std::size_t>(i)];
    EXPECT_EQ(f.r, want.r);
    EXPECT_EQ(f.g, want.g);
    EXPECT_EQ(f.b, want.b);
  }
  // Near the end of the 2 s flight every particle is 105..195 units out and faded.
  engine.runFrames(119);
  ASSERT_EQ(layer.numChildren(), 20);
  for (int i = 0; i < 20; ++i) {
    const auto* sq = layer.child(i);
    // The burst was fired at (0, 0), so a particle's position is also its offset from the centre
    // and no subtraction is needed.
    const double r = std::hypot(sq->x(), sq->y());
    EXPECT_GT(r, 104);
    EXPECT_LT(r, 196);
    EXPECT_LT(sq->alpha(), 0.15);
    EXPECT_NEAR(sq->width() * sq->xScale(), emitter.settings().finishSize, 0.2) << "shrunk over the flight";
  }
  // 119 + 2 = 121 frames, just past the 120 that make 2 s at 60 frames a second.
  engine.runFrames(2);
  EXPECT_EQ(layer.numChildren(), 0);

  // The colours are drawn once per run, not per burst.
  emitter.explosionEffect(100, 100);
  EXPECT_EQ(emitter.colors(), colours);
  EXPECT_EQ(layer.numChildren(), 20);
}

TEST_F(EffectsTest, InactiveEmitterEmitsNothing) {
  game::ExplosionEmitter emitter(engine, layer, random);
  // Switched off after construction, so the flag has to be honoured when the burst is asked for.
  emitter.active = false;
  emitter.explosionEffect(50, 50);
  EXPECT_EQ(layer.numChildren(), 0);
}

TEST_F(EffectsTest, FlashPlaysThirtyFramesOnceThenRemovesItself) {
  auto flash = engine.assets().sheet("explosion.json");
  engine::Sprite* s = game::showFlashEffect(layer, flash, 200, 150);
  ASSERT_EQ(layer.numChildren(), 1);
  EXPECT_EQ(s->sequence(), "explosion");
  EXPECT_EQ(s->numFrames(), 30);
  EXPECT_TRUE(s->isPlaying());
  EXPECT_EQ(s->x(), 200);
  engine.runFrames(18);  // 300 ms: halfway
  ASSERT_EQ(layer.numChildren(), 1);
  // 30 frames in 600 ms are 20 ms each; after 300 ms 15 have passed, so the 16th is showing, give
  // or take one.
  EXPECT_NEAR(s->frame(), 16, 1);
  EXPECT_TRUE(s->isVisible());
  // 18 + 19 = 37 engine frames, about 617 ms. The sprite has left the layer by then, so `s` is not
  // read again.
  engine.runFrames(19);  // past 600 ms
  EXPECT_EQ(layer.numChildren(), 0);
}

// `view` holds `inner` and `flat`, `inner` holds `deep`, and `outside` is a sibling of `view`.
// This covers the root itself, a direct child, a nested child and an object that must be left
// alone.
TEST_F(EffectsTest, RemoveAllDetachesListenersInsideTheGroupOnly) {
  auto& bus = engine.events();
  engine::Group& view = layer;
  auto* inner = view.make<engine::Group>();
  auto* deep = inner->make<engine::RectShape>(10, 10);
  auto* flat = view.make<engine::RectShape>(10, 10);
  auto* outside = engine.stage().topLayer().make<engine::RectShape>(10, 10);
  int frames = 0, custom = 0;
  for (engine::DisplayObject* o :
       {static_cast<engine::DisplayObject*>(&view), static_cast<engine::DisplayObject*>(inner),
        static_cast<engine::DisplayObject*>(deep), static_cast<engine::DisplayObject*>(flat),
        static_cast<engine::DisplayObject*>(outside)}) {
    // All five objects share one counter, so a single frame adds exactly one per object still
    // listening.
    game::addEnterFrame(bus, *o, [&](const json&) { ++frames; });
    o->addTouchListener([](const engine::TouchEvent&) { return true; });
  }
  game::addObjectListener(bus, *deep, "touch", [&](const json&) {
    ++custom;
    return false;
  });
  engine.runFrame();
  EXPECT_EQ(frames, 5);

  game::removeAll(bus, view);
  // Clears the five counts from the first frame, so the next check sees only what fires after the
  // removal.
  frames = 0;
  engine.runFrame();
  EXPECT_EQ(frames, 1) << "only the object outside the group still gets the per-frame event";
  EXPECT_EQ(bus.listenerCount("touch"), 0);
  bus.dispatch("touch");
  EXPECT_EQ(custom, 0);
  for (const engine::DisplayObject* o :
       {static_cast<const engine::DisplayObject*>(&view), static_cast<const engine::DisplayObject*>(inner),
        static_cast<const engine::DisplayObject*>(deep), static_cast<const engine::DisplayObject*>(flat)})
    EXPECT_FALSE(o->hasTouchListeners());
  EXPECT_TRUE(outside->hasTouchListeners());
  // Listeners only: the objects stay for the scene manager to free.
  EXPECT_EQ(view.numChildren(), 2);
  EXPECT_EQ(inner->numChildren(), 1);
}

}  // namespace
