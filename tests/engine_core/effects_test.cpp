// Clipping containers, masks, generated fills and particle emitters.
#include <SDL.h>
#include <SDL_image.h>

#include <gtest/gtest.h>

#include <array>

#include "engine/backend/engine.h"
#include "engine/backend/screenshot.h"
#include "engine/core/random.h"
#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/container.h"
#include "engine/display/draw_context.h"
#include "engine/display/generated_fills.h"
#include "engine/display/image.h"
#include "engine/display/particle_emitter.h"
#include "engine/display/shapes.h"
#include "engine/display/touch_input.h"
#include "engine/display/tween_props.h"
#include "fixtures.h"

using namespace engine;

namespace {

// Channels as ints, in the order R, G, B, A. The surface must be 32-bit RGBA, which is why loaded
// files go through loadRgba first.
std::array<int, 4> pixel(SDL_Surface* s, int x, int y) {
  const Uint8* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + x * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Converts whatever format the file decodes to into the layout pixel() reads. The caller must free
// the returned surface; nullptr means the file could not be read.
SDL_Surface* loadRgba(const std::string& file) {
  SDL_Surface* raw = IMG_Load(file.c_str());
  if (!raw) return nullptr;
  SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(raw);
  return s;
}

// Keeps only the newest draw call, as each one overwrites the last.
struct Fan : Renderer {
  std::vector<Vertex> last;
  void beginFrame(Color) override {}
  void drawTriangles(const Bitmap*, std::span<const Vertex> v, std::span<const int>, BlendMode) override {
    last.assign(v.begin(), v.end());
  }
  void pushClip(const Rect&) override {}
  void popClip() override {}
  void endFrame() override {}
};

}  // namespace

// At one pixel a unit, screenshot pixels and content units are the same numbers. The container
// covers 80 to 120 on both axes, while its 200 x 200 child would cover 0 to 200, so whatever lies
// between must be neither drawn nor touchable.
TEST(Containers, ClipDrawingAndTouchesToTheirBox) {
  EngineConfig cfg;
  cfg.screenWidth = 480;  // 480x320 content at 1 px a unit
  cfg.screenHeight = 320;
  Engine e(cfg);
  e.stage().setBackground({0, 0, 0, 1});
  auto* box = e.stage().sceneLayer().make<Container>(40, 40);
  box->setPosition(100, 100);
  auto* big = box->make<RectShape>(200, 200);  // centred on the container
  big->setFillColor(1, 0, 0);
  int hits = 0;
  big->addTouchListener([&](const TouchEvent&) { return ++hits, true; });
  TempDir d;
  const auto file = (d.path / "clip.png").string();
  saveScreenshot(e.stage(), file);
  SDL_Surface* s = loadRgba(file);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pixel(s, 100, 100)[0], 255);  // inside the box
  // Just inside the top right corner, which shows that the clip does not cut too much.
  EXPECT_EQ(pixel(s, 119, 81)[0], 255);
  EXPECT_EQ(pixel(s, 125, 100)[0], 0);  // child continues, clipped
  EXPECT_EQ(pixel(s, 100, 60)[0], 0);
  SDL_FreeSurface(s);
  e.stage().touch().feed(TouchPhase::Began, 0, 110, 110, 0);
  // A second touch id, so this is a fresh touch and not a repeat of the first.
  e.stage().touch().feed(TouchPhase::Began, 1, 150, 150, 0);  // on the child, outside the box
  EXPECT_EQ(hits, 1);
}

TEST(Masks, LuminanceBecomesAlphaAndTouchesOutsideTheMaskMiss) {
  TempDir d;
  // Left half white, right half black, plus one mid grey pixel.
  SDL_Surface* m = SDL_CreateRGBSurfaceWithFormat(0, 20, 10, 32, SDL_PIXELFORMAT_RGBA32);
  // Black first, since the white half and the grey pixel are painted over it.
  SDL_FillRect(m, nullptr, SDL_MapRGBA(m->format, 0, 0, 0, 255));
  SDL_Rect left{0, 0, 10, 10};
  SDL_FillRect(m, &left, SDL_MapRGBA(m->format, 255, 255, 255, 255));
  SDL_Rect grey{15, 5, 1, 1};
  SDL_FillRect(m, &grey, SDL_MapRGBA(m->format, 128, 128, 128, 255));
  ASSERT_EQ(IMG_SavePNG(m, (d.path / "IMG/mask.png").string().c_str()), 0);
  SDL_FreeSurface(m);
  Assets a(d.path);
  auto mask = a.mask("IMG/mask.png");
  // The mask's own colour becomes white and its brightness moves to alpha: white gives 255, black
  // 0 and grey 128.
  EXPECT_EQ(pixel(mask->surface(), 2, 2), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(pixel(mask->surface(), 12, 2)[3], 0);
  EXPECT_EQ(pixel(mask->surface(), 15, 5)[3], 128);

  Group root;
  TouchInput input(root);
  auto* r = root.make<RectShape>(100, 100);
  r->setPosition(50, 50);
  int hits = 0;
  r->addTouchListener([&](const TouchEvent&) { return ++hits, true; });
  r->setMask(mask);  // 20x10 centred on the rectangle
  // The mask covers x 40 to 60 and y 45 to 55. This point falls on mask pixel (15, 7), in the
  // black half, and still counts: touches are held against the mask's box, not its alpha.
  input.feed(TouchPhase::Began, 0, 55, 52, 0);
  input.feed(TouchPhase::Began, 1, 80, 80, 0);  // inside the rect, outside the mask
  EXPECT_EQ(hits, 1);
  // The offset moves the mask (and is tweenable).
  Loop loop;
  // Tweens take their time from the loop, so in each pass below runFrame comes before update.
  Tweens tweens([&] { return loop.nowMs(); });
  TweenDef def;
  def.timeMs = 100;
  tweenTo(tweens, *r, {{Prop::MaskX, 30}, {Prop::MaskY, 30}}, def);
  for (int i = 0; i < 10; ++i) {
    loop.runFrame();
    tweens.update();
  }
  EXPECT_DOUBLE_EQ(r->maskX(), 30);
  // With the offset of 30 the mask covers x 70 to 90 and y 75 to 85, so the point that missed
  // before now hits.
  input.feed(TouchPhase::Began, 2, 80, 80, 0);
  EXPECT_EQ(hits, 2);
}

TEST(GeneratedFills, GlowAndSunBeamFadeFromCentreToRim) {
  Fan rec;
  DrawContext ctx(rec);
  RadialGlow glow(RadialGlowDef{10, {1, 0.5f, 0, 1}, {1, 0.5f, 0, 0}, BlendMode::Add});
  // The opacity passed in multiplies the glow's own: 1 x 0.5 at the centre, and 0 x 0.5 at the
  // rim.
  glow.render(ctx, Affine{}, 0.5f);
  ASSERT_GT(rec.last.size(), 3u);
  EXPECT_FLOAT_EQ(rec.last[0].x, 0);  // centre of the anchored box
  EXPECT_FLOAT_EQ(rec.last[0].color.a, 0.5f);
  EXPECT_FLOAT_EQ(rec.last[1].color.a, 0);
  // Vertex 0 is the centre and those after it lie on the rim, so this distance is the radius of
  // 10.
  EXPECT_NEAR(std::hypot(rec.last[1].x, rec.last[1].y), 10, 1e-4);
  SunBeamDef sd;
  sd.radius = 30;
  sd.rays = 8;
  SunBeam beam(sd);
  // Moved by (5, 5), so the rim distance below is measured from there. Each ray is its own draw
  // call, and the recorder is left holding the last.
  beam.render(ctx, Affine::translate(5, 5), 1);
  ASSERT_EQ(rec.last.size(), 4u);  // the last ray: centre plus three rim points
  EXPECT_FLOAT_EQ(rec.last[0].x, 5);
  EXPECT_NEAR(std::hypot(rec.last[2].x - 5, rec.last[2].y - 5), 30, 1e-4);
}

TEST(Particles, EmissionRateCapLifespanAndSeededRepeat) {
  TempDir d;
  d.png("IMG/p.png", 4, 4, 255, 255, 255);
  Assets a(d.path);
  const nlohmann::json j = {{"texture", "IMG/p.png"}, {"emissionRate", 10},   {"lifespan", 0.5},
                            {"speed", 100},           {"angleVariance", 180}, {"maxParticles", 100}};
  // Two generators with one seed, not one shared: the emitters would otherwise take turns drawing
  // numbers and differ.
  Random r1(42), r2(42);
  Group root;
  auto* e1 = root.make<ParticleEmitter>(a, r1, EmitterDef::fromJson(j, "test"));
  auto* e2 = root.make<ParticleEmitter>(a, r2, EmitterDef::fromJson(j, "test"));
  for (int i = 0; i < 30; ++i) root.tick(0, 1000.0 / 60);  // half a second
  // 10 a second for 0.5 s makes 5.
  EXPECT_EQ(e1->particleCount(), 5);
  EXPECT_EQ(e1->contentBounds().x, e2->contentBounds().x);  // same seed, same particles
  EXPECT_EQ(e1->contentBounds().width, e2->contentBounds().width);
  for (int i = 0; i < 60; ++i) root.tick(0, 1000.0 / 60);
  // Births and deaths now balance at 10 x 0.5 = 5. One more or less is allowed, depending on which
  // side of a frame they fall.
  EXPECT_NEAR(e1->particleCount(), 5, 1);  // half a second of life at 10 a second
  // Stopping ends emission only; living particles play out. The second of ticks that follows is
  // longer than their 0.5 s lifespan.
  e1->stop();
  for (int i = 0; i < 60; ++i) root.tick(0, 1000.0 / 60);
  EXPECT_EQ(e1->particleCount(), 0);

  nlohmann::json capped = j;
  capped["maxParticles"] = 3;
  // Ten seconds outlast the 2 s of ticks, so no particle dies and the count shows the cap: 10 x
  // 0.5 s asks for 5 and gets 3.
  capped["lifespan"] = 10;
  capped["duration"] = 0.5;
  Random r3(1);
  auto* e3 = root.make<ParticleEmitter>(a, r3, EmitterDef::fromJson(capped, "test"));
  for (int i = 0; i < 120; ++i) root.tick(0, 1000.0 / 60);
  EXPECT_EQ(e3->particleCount(), 3);
  EXPECT_FALSE(e3->isEmitting());  // duration over

  EmitterDef defaults = EmitterDef::fromJson({{"texture", "IMG/p.png"}}, "test");
  EXPECT_EQ(defaults.maxParticles, 100);
  EXPECT_DOUBLE_EQ(defaults.angle, -90);
  EXPECT_FLOAT_EQ(defaults.finishColor.a, 0);
  EXPECT_EQ(defaults.blend, BlendMode::Add);
  // The texture is the one key that has no default here.
  EXPECT_THROW(EmitterDef::fromJson({{"speed", 3}}, "test"), AssetError);
  try {
    // A colour with two components is refused. The label passed in must appear in the message,
    // because fromJson sees only the JSON value and not the file it came from.
    EmitterDef::fromJson({{"texture", "IMG/p.png"}, {"startColor", {1, 1}}}, "generators.json[2]");
    FAIL();
  } catch (const AssetError& e) {
    EXPECT_NE(std::string(e.what()).find("generators.json[2]"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("startColor"), std::string::npos);
  }
}

TEST(Particles, TheRepositorysDescriptionFilesLoad) {
  Assets a;  // the committed assets/
  if (!std::filesystem::exists(a.resolve("generators.json"))) GTEST_SKIP() << "no assets in " << a.resourceDir();
  Random r(1);
  const auto gens = a.loadJson("generators.json");
  ASSERT_TRUE(gens.is_array());
  // Guards child(8) at the end, which needs nine emitters.
  ASSERT_GE(gens.size(), 9u);  // the ninth is the menu logo's glow
  Group root;
  for (std::size_t i = 0; i < gens.size(); ++i)
    root.make<ParticleEmitter>(a, r, EmitterDef::fromJson(gens[i], "generators.json[" + std::to_string(i) + "]"));
  // Added after the array's emitters, so child i of root still matches entry i of generators.json.
  root.make<ParticleEmitter>(a, r, EmitterDef::fromJson(a.loadJson("air_stars.json"), "air_stars.json"));
  for (int i = 0; i < 60; ++i) root.tick(0, 1000.0 / 60);
  // The cast holds because root has only ParticleEmitter children.
  EXPECT_GT(static_cast<ParticleEmitter*>(root.child(8))->particleCount(), 0);
}

// The rectangle covers x 100 to 300 and y 100 to 200. All four probes lie inside it, so a blue
// pixel can only mean that the mask hid the red.
TEST(Masks, ScreenshotShowsOnlyTheWhitePartOfTheMask) {
  TempDir d;
  // 40x20 mask: left half white, right half black.
  SDL_Surface* m = SDL_CreateRGBSurfaceWithFormat(0, 40, 20, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(m, nullptr, SDL_MapRGBA(m->format, 0, 0, 0, 255));
  SDL_Rect left{0, 0, 20, 20};
  SDL_FillRect(m, &left, SDL_MapRGBA(m->format, 255, 255, 255, 255));
  ASSERT_EQ(IMG_SavePNG(m, (d.path / "IMG/half.png").string().c_str()), 0);
  SDL_FreeSurface(m);
  EngineConfig cfg;
  cfg.screenWidth = 480;
  cfg.screenHeight = 320;
  // Makes the engine's own Assets read the mask from the TempDir.
  cfg.resourceDir = d.path.string();
  Engine e(cfg);
  e.stage().setBackground({0, 0, 1, 1});
  auto* r = e.stage().sceneLayer().make<RectShape>(200, 100);
  r->setPosition(200, 150);
  r->setFillColor(1, 0, 0);
  r->setMask(e.assets().mask("IMG/half.png"));
  r->setMaskX(50);  // mask centred at (250, 150): shows x 230..250, y 140..160
  const auto file = (d.path / "mask.png").string();
  saveScreenshot(e.stage(), file);
  SDL_Surface* s = loadRgba(file);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(pixel(s, 240, 150)[0], 255);  // white half of the mask
  EXPECT_EQ(pixel(s, 260, 150)[2], 255);  // black half: background shows
  // Left of the mask's edge at x = 230: beyond the mask image nothing is drawn, rather than the
  // rectangle showing unmasked.
  EXPECT_EQ(pixel(s, 200, 150)[2], 255);  // outside the mask image
  // Below the mask's lower edge at y = 160.
  EXPECT_EQ(pixel(s, 240, 165)[2], 255);
  SDL_FreeSurface(s);
}
