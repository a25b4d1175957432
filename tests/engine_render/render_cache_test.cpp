// The SDL renderer's cache of a frame's still leading layers: a frame drawn
// from it looks exactly like one drawn afresh, and any change to a cached
// layer shows in the very next frame.
#include <SDL.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/display/assets.h"
#include "engine/display/bitmap.h"
#include "engine/display/image.h"
#include "engine/display/sdl_renderer.h"
#include "engine/display/shapes.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

using namespace engine;

namespace {

constexpr int W = 240, H = 160;

// A bitmap whose pixels all differ, so a shift of one pixel shows.
std::shared_ptr<Bitmap> gradient(int w, int h, Uint8 blue, const std::string& name) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = static_cast<Uint8>(x * 255 / w);
      p[1] = static_cast<Uint8>(y * 255 / h);
      p[2] = blue;
      p[3] = 255;
    }
  return std::make_shared<Bitmap>(s, w, h, name);
}

// A mask that shows the left half, or the right one (masks keep their
// coverage in alpha).
std::shared_ptr<Bitmap> halfMask(int w, int h, bool right = false) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = p[1] = p[2] = 255;
      p[3] = (x < w / 2) != right ? 255 : 0;
    }
  return std::make_shared<Bitmap>(s, w, h, "mask");
}

// Draws a stage through SdlRenderer into a software surface.
struct Target {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(surface);
  std::unique_ptr<SdlRenderer> r = std::make_unique<SdlRenderer>(sdl);
  Target() { r->setViewport(1, 0, 0, W, H); }
  ~Target() {
    r.reset();
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(surface);
  }
  std::vector<Uint8> draw(Stage& stage) {
    stage.render(*r);
    SDL_RenderPresent(sdl);
    const auto* p = static_cast<const Uint8*>(surface->pixels);
    return std::vector<Uint8>(p, p + surface->pitch * surface->h);
  }
};

// Still layers under one object that moves every frame, like a table.
struct Scene {
  Assets assets;
  Stage stage{W, H, W, H};
  Image* back;
  Image* panel;
  Text* label;
  RectShape* veil;
  RectShape* ball;
  int frame = 0;

  Scene() {
    stage.setBackground({0.1f, 0.2f, 0.3f, 1});
    Group& g = stage.sceneLayer();
    back = g.make<Image>(gradient(W, H - 20, 40, "back"));  // the clear colour shows below
    back->setAnchor(0, 0);
    panel = g.make<Image>(gradient(100, 60, 200, "panel"));
    panel->setPosition(120, 80);
    panel->setAlpha(0.6);
    label = g.make<Text>(assets, TextDef{.text = "Score: 0", .font = kSystemFont, .fontSize = 12});
    label->setPosition(60, 20);
    veil = g.make<RectShape>(W, H);  // faint and full-screen, like a touch surface
    veil->setAnchor(0, 0);
    veil->setFillColor(1, 1, 1, 0.05f);
    ball = g.make<RectShape>(10, 10);
    ball->setFillColor(1, 1, 0);
  }
  void step() {
    ++frame;
    if (ball) ball->setPosition(20 + frame % 50 * 4, 130);
  }
};

// Differing pixels of two frames, colour and alpha apart; alpha is not
// shown on a window, but a screenshot keeps it.
struct Diff {
  int colour = 0, alpha = 0;
  bool none() const { return colour == 0 && alpha == 0; }
};
Diff diff(const std::vector<Uint8>& a, const std::vector<Uint8>& b) {
  Diff d;
  for (std::size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
    d.colour += a[i] != b[i] || a[i + 1] != b[i + 1] || a[i + 2] != b[i + 2];
    d.alpha += a[i + 3] != b[i + 3];
  }
  return d;
}
::testing::AssertionResult same(const std::vector<Uint8>& got, const std::vector<Uint8>& want) {
  const Diff d = diff(got, want);
  if (got.size() == want.size() && d.none()) return ::testing::AssertionSuccess();
  auto r = ::testing::AssertionFailure();
  r << d.colour << " pixels differ in colour, " << d.alpha << " in alpha";
  for (std::size_t i = 0; i + 3 < got.size() && i + 3 < want.size(); i += 4)
    if (std::memcmp(&got[i], &want[i], 4) != 0) {
      r << "; first at (" << i / 4 % W << ", " << i / 4 / W << "): " << int(got[i]) << "," << int(got[i + 1]) << ","
        << int(got[i + 2]) << "," << int(got[i + 3]) << " instead of " << int(want[i]) << "," << int(want[i + 1]) << ","
        << int(want[i + 2]) << "," << int(want[i + 3]);
      break;
    }
  return r;
}

// Renders the scene's current state with a renderer that has never cached.
std::vector<Uint8> fresh(Scene& s) {
  Target t;
  return t.draw(s.stage);
}

}  // namespace

TEST(RenderCache, StillLeadingLayersAreCachedAndLookTheSame) {
  Scene s;
  Target t;
  for (int i = 0; i < 5; ++i) {
    s.step();
    const auto got = t.draw(s.stage);
    ASSERT_TRUE(same(got, fresh(s))) << "frame " << i;
  }
  // Background, panel, label and veil; the moving ball is drawn live.
  EXPECT_EQ(t.r->cachedDraws(), 4);
  EXPECT_TRUE(t.r->lastFrameFromCache());
}

TEST(RenderCache, AChangeToACachedLayerShowsInTheNextFrame) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> change;
  };
  const Case cases[] = {
      {"moved", [](Scene& s) { s.panel->translate(1, 0); }},
      {"faded", [](Scene& s) { s.panel->setAlpha(0.3); }},
      {"hidden", [](Scene& s) { s.panel->setVisible(false); }},
      {"tinted", [](Scene& s) { s.back->setFillColor(1, 0.5f, 0.5f); }},
      {"text changed", [](Scene& s) { s.label->setText("Score: 1"); }},
      // Same place, same size, other pixels: only the bitmap tells.
      {"bitmap replaced",
       [](Scene& s) {
         Group& g = s.stage.sceneLayer();
         auto img = std::make_unique<Image>(gradient(W, H - 20, 160, "back2"));
         img->setAnchor(0, 0);
         g.insertAt(1, std::move(img));
         s.back->removeSelf();
         s.back = static_cast<Image*>(g.child(0));
       }},
      {"layer added on top",
       [](Scene& s) {
         auto* r = s.stage.sceneLayer().make<RectShape>(30, 30);
         r->setPosition(200, 40);
         r->setFillColor(0, 1, 0);
       }},
      {"last cached layer removed", [](Scene& s) { s.veil->removeSelf(); }},
      // A clip and a layer where the cache still went on.
      {"masked", [](Scene& s) { s.panel->setMask(halfMask(100, 60)); }},
      {"frame ends inside the cached layers",
       [](Scene& s) {
         s.label->removeSelf();
         s.veil->removeSelf();
         s.ball->removeSelf();
         s.ball = nullptr;  // freed with its removal
       }},
      {"moving object removed",
       [](Scene& s) {
         s.ball->removeSelf();
         s.ball = nullptr;
       }},
      {"background colour",
       [](Scene& s) {
         s.stage.setBackground({0.5f, 0, 0, 1});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene s;
    Target t;
    for (int i = 0; i < 5; ++i) {
      s.step();
      t.draw(s.stage);
    }
    ASSERT_TRUE(t.r->lastFrameFromCache());
    const auto before = fresh(s);
    c.change(s);
    const auto want = fresh(s);
    ASSERT_GT(diff(want, before).colour, 0) << "the change must be visible";
    EXPECT_TRUE(same(t.draw(s.stage), want));
    // Still right once the cache is built again on the changed layers.
    for (int i = 0; i < 5; ++i) {
      s.step();
      EXPECT_TRUE(same(t.draw(s.stage), fresh(s))) << "frame " << i;
    }
  }
}

TEST(RenderCache, AMovingLayerIsNotCached) {
  Scene s;
  Target t;
  for (int i = 0; i < 6; ++i) {
    s.step();
    s.back->setX(i % 2);  // the bottom layer itself moves
    EXPECT_TRUE(same(t.draw(s.stage), fresh(s))) << "frame " << i;
    EXPECT_FALSE(t.r->lastFrameFromCache());
  }
  EXPECT_EQ(t.r->cachedDraws(), 0);
}

TEST(RenderCache, AMaskedLayerKeptFromTheLastFrameLooksLikeOneDrawnAfresh) {
  // A fill revealed by a mask that slides over it, like a power slider.
  Scene s;
  Target t;
  s.panel->setMask(halfMask(100, 60));
  struct Step {
    const char* what;
    int frames;
    std::function<void(Scene&)> change;
  };
  const Step steps[] = {
      {"still", 4, [](Scene&) {}},
      {"mask slides", 3, [](Scene& s) { s.panel->setMaskX(s.panel->maskX() + 7); }},
      {"still again", 3, [](Scene&) {}},
      // The same box on the screen, the other half shown.
      {"other mask", 1, [](Scene& s) { s.panel->setMask(halfMask(100, 60, true)); }},
      {"still other mask", 3, [](Scene&) {}},
      {"fill tinted", 1, [](Scene& s) { s.panel->setFillColor(0.5f, 1, 1); }},
      {"still tinted", 3, [](Scene&) {}},
      {"mask partly off the screen", 1,
       [](Scene& s) {
         s.panel->setX(30);
         s.panel->setMaskX(0);
       }},
      {"still off the screen", 3, [](Scene&) {}},
      {"fill moved under the mask", 1, [](Scene& s) { s.panel->translate(0, 3); }},
      {"still moved", 3, [](Scene&) {}},
  };
  std::vector<Uint8> last;
  for (const Step& st : steps) {
    for (int i = 0; i < st.frames; ++i) {
      SCOPED_TRACE(std::string(st.what) + ", frame " + std::to_string(i));
      st.change(s);
      const auto want = fresh(s);
      EXPECT_TRUE(same(t.draw(s.stage), want));
      last = want;
    }
  }
  // The mask really hides something: without it the frame differs.
  s.panel->setMask(nullptr);
  EXPECT_GT(diff(fresh(s), last).colour, 0);
}
