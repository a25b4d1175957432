// Time of one windowed frame with 200 sprites and 20 texts at 1136x640
// pixels. Run under a display (e.g. `xvfb-run -s "-screen 0 1136x640x24"`).
// Vsync is what a real window waits for; the figure printed is the work of
// the frame, measured with the window's pacing left out.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/backend/sdl_backend.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  engine::EngineConfig cfg;
  cfg.headless = false;
  cfg.screenWidth = 1136;
  cfg.screenHeight = 640;
  try {
    engine::Engine e(cfg);
    auto sheet = e.assets().sheet("gameSheet.json");
    engine::Group& layer = e.stage().sceneLayer();
    engine::Random& rnd = e.random();
    for (int i = 0; i < 200; ++i) {
      auto* s = layer.make<engine::Sprite>(sheet);
      s->setSequence("ball" + std::to_string(1 + i % 15));
      s->setPosition(rnd.uniform(0, e.stage().width()), rnd.uniform(0, e.stage().height()));
      engine::TweenDef d;
      d.timeMs = 4000;
      engine::tweenTo(e.tweens(), *s, {{engine::Prop::Rotation, 360}}, d);
    }
    std::vector<engine::Text*> texts;
    for (int i = 0; i < 20; ++i) {
      auto* t = layer.make<engine::Text>(e.assets(), engine::TextDef{"Score 0", "", 16, 0});
      t->setPosition(40 + (i % 5) * 110, 30 + (i / 5) * 70);
      texts.push_back(t);
    }
    auto* sdl = dynamic_cast<engine::SdlBackend*>(&e.backend());
    std::printf("renderer %s, pixels %dx%d, content %gx%g\n", sdl ? sdl->rendererName() : "?",
                e.backend().pixelWidth(), e.backend().pixelHeight(), e.stage().width(), e.stage().height());
    e.runFrames(60);  // warm up: textures uploaded
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
      if (f % 30 == 0) texts[static_cast<std::size_t>(f / 30 % 20)]->setText("Score " + std::to_string(f));
      const auto t0 = std::chrono::steady_clock::now();
      e.runFrame();
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("200 sprites + 20 texts, 1136x640 window: mean %.3f ms, median %.3f ms, p95 %.3f ms a frame (%d frames)\n",
                sum / frames, ms[ms.size() / 2], ms[ms.size() * 95 / 100], frames);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "error: %s\n", ex.what());
    return 1;
  }
  return 0;
}
