// Time of one windowed frame with 200 sprites and 20 texts at 1136x640
// pixels. Run under a display (e.g. `xvfb-run -s "-screen 0 1136x640x24"`).
// Vsync is switched off: the figure is the work of a frame. A first figure
// is the engine's own share (same scene, headless, drawn to a null
// renderer): animation, tweens, the display-list walk and the vertices.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/backend/sdl_backend.h"
#include "engine/display/renderer.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"

namespace {

std::vector<engine::Text*> buildScene(engine::Engine& e) {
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
  return texts;
}

double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Runs `frames` frames, changing one text every 30, and prints the times.
void measure(engine::Engine& e, std::vector<engine::Text*>& texts, int frames, const char* what) {
  e.runFrames(60);  // warm up: textures uploaded, texts rendered
  std::vector<double> ms;
  ms.reserve(static_cast<std::size_t>(frames));
  const double cpu0 = cpuMs();
  for (int f = 0; f < frames; ++f) {
    if (f % 30 == 0) texts[static_cast<std::size_t>(f / 30 % 20)]->setText("Score " + std::to_string(f));
    const auto t0 = std::chrono::steady_clock::now();
    e.runFrame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  }
  const double cpu = cpuMs() - cpu0;
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  // Wall time suffers when the machine is busy; CPU time (all threads,
  // including a software rasteriser's) says how much work a frame is.
  std::printf("%s: mean %.3f ms, median %.3f ms, p95 %.3f ms a frame; cpu %.3f ms a frame (%d frames)\n", what,
              sum / frames, ms[ms.size() / 2], ms[ms.size() * 95 / 100], cpu / frames, frames);
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: bench_engine_window_frame [FRAMES]\nms a windowed frame of 200 sprites and 20 texts at 1136x640 "
          "(default 600 frames); needs a display.\n",
          stdout);
      return 0;
    }
  const int frames = argc > 1 ? std::atoi(argv[1]) : 600;
  try {
    {
      engine::EngineConfig cfg;  // headless, 1136x640
      engine::Engine e(cfg);
      auto texts = buildScene(e);
      engine::NullRenderer null;
      e.loop().addStageHook(engine::FrameStage::Draw, [&](double) { e.stage().render(null); });
      measure(e, texts, frames * 5, "engine share, 200 sprites + 20 texts, null renderer");
    }
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    engine::EngineConfig cfg;
    cfg.headless = false;
    cfg.screenWidth = 1136;
    cfg.screenHeight = 640;
    engine::Engine e(cfg);
    auto texts = buildScene(e);
    auto* sdl = dynamic_cast<engine::SdlBackend*>(&e.backend());
    std::printf("renderer %s, pixels %dx%d, content %gx%g\n", sdl ? sdl->rendererName() : "?", e.backend().pixelWidth(),
                e.backend().pixelHeight(), e.stage().width(), e.stage().height());
    measure(e, texts, frames, "200 sprites + 20 texts, 1136x640 window");
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "error: %s\n", ex.what());
    return 1;
  }
  return 0;
}
