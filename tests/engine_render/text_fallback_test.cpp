// Texts in scripts the game's faces lack (Chinese, Japanese, Korean, emoji)
// draw from the fallback faces instead of as boxes.
#include <SDL.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/display/assets.h"
#include "engine/display/sdl_renderer.h"
#include "engine/display/stage.h"
#include "engine/display/text.h"

using namespace engine;

namespace {

constexpr int W = 320, H = 200;
constexpr double kSize = 24;

struct Drawn {
  std::vector<Uint8> px;  // RGBA
  double width = 0, height = 0;
};

// White text on black, unless told otherwise.
Drawn draw(Assets& assets, const std::string& text, double wrap = 0, Color colour = Color{1, 1, 1, 1},
           Color background = Color{0, 0, 0, 1}) {
  Stage stage(W, H, W, H);
  stage.setBackground(background);
  TextDef d;
  d.text = text;
  d.color = colour;
  d.fontSize = kSize;
  d.wrapWidth = wrap;
  auto* t = stage.sceneLayer().make<Text>(assets, d);
  t->setAnchor(0, 0);
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, W, H, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(s);
  {
    SdlRenderer r(sdl);
    r.setViewport(1, 0, 0, W, H);
    stage.render(r);
    SDL_RenderPresent(sdl);
  }
  Drawn out;
  const auto* p = static_cast<const Uint8*>(s->pixels);
  out.px.assign(p, p + s->pitch * s->h);
  out.width = t->width();
  out.height = t->height();
  SDL_DestroyRenderer(sdl);
  SDL_FreeSurface(s);
  return out;
}

long lit(const Drawn& d) {
  long n = 0;
  for (std::size_t i = 0; i < d.px.size(); i += 4) n += d.px[i] + d.px[i + 1] + d.px[i + 2] > 60;
  return n;
}

TEST(TextFallback, EachScriptDrawsItsOwnGlyphsNotBoxes) {
  Assets assets;
  ASSERT_FALSE(assets.fallbackFamilies().empty()) << "no fallback faces installed (fonts-noto-cjk)";
  // A missing glyph draws the same box for every character: two different
  // characters of one script must come out different.
  struct Pair {
    const char* script;
    const char* a;
    const char* b;
  };
  const Pair pairs[] = {{"Chinese", "你", "好"}, {"Japanese", "あ", "い"}, {"Korean", "한", "국"}, {"emoji", "😀", "🎱"}};
  for (const Pair& p : pairs) {
    SCOPED_TRACE(p.script);
    const Drawn a = draw(assets, p.a), b = draw(assets, p.b);
    EXPECT_GT(lit(a), 20) << "nothing drawn";
    EXPECT_NE(a.px, b.px) << "both characters drew the same (a box)";
    // Full-width characters: about one em each, where a box is narrower.
    EXPECT_NEAR(a.width, kSize, kSize * 0.3);
    EXPECT_LE(a.height, draw(assets, "Ag").height + 1) << "the line grew";
  }
}

TEST(TextFallback, EmojiKeepTheirColoursInADarkText) {
  Assets assets;
  // A yellow face (the text's own face has a plain one), in black text.
  const Drawn d = draw(assets, "ok 😀", 0, Color{0, 0, 0, 1}, Color{1, 1, 1, 1});
  long coloured = 0;
  for (std::size_t i = 0; i < d.px.size(); i += 4) {
    const int r = d.px[i], g = d.px[i + 1], b = d.px[i + 2];
    coloured += r > 150 && g > 100 && b < 80;
  }
  EXPECT_GT(coloured, 50) << "the emoji came out without its colours";
}

TEST(TextFallback, MixedTextKeepsItsLatinPartAndWrapsBetweenCharacters) {
  Assets assets;
  const Drawn latin = draw(assets, "Me ");
  const Drawn mixed = draw(assets, "Me 你好");
  EXPECT_NEAR(mixed.width, latin.width + 2 * kSize, kSize * 0.5);
  // The Latin part is drawn by the text's own face, as without the others.
  const int cols = static_cast<int>(latin.width) - 2;
  for (int y = 0; y < static_cast<int>(latin.height); ++y)
    for (int x = 0; x < cols; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * W + x) * 4;
      ASSERT_NEAR(mixed.px[i], latin.px[i], 8) << x << "," << y;
    }
  // Six characters in a width of two and a half: three lines of two.
  const Drawn one = draw(assets, "你好");
  const Drawn wrapped = draw(assets, "你好你好你好", kSize * 2.5);
  EXPECT_GT(wrapped.height, one.height * 2.5);
  EXPECT_LT(wrapped.height, one.height * 3.6);
}

}  // namespace
