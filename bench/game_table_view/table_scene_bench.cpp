// Frames of a table scene with sixteen moving balls and the path hint:
//   table_scene_bench headless [FRAMES]   frames a second of the headless update
//   table_scene_bench window [FRAMES]     ms a frame in a 1136x640 window (run
//                                         under a display, e.g. run.sh / Xvfb)
// Every 60 frames all balls get a new random velocity so they never rest;
// the hint is forced on so it is cast and drawn every frame.
#include <SDL.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/backend/sdl_backend.h"
#include "engine/display/sdl_renderer.h"
#include "game/table/sim/table.h"
#include "game/modes/practice/practice_scene.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"

namespace fs = std::filesystem;

namespace {
// CPU time of the whole process, the software rasteriser's threads too, ms.
double cpuMs() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}
}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_table_view_bench [headless|window] [FRAMES]\n  headless (default): frames a second of the "
          "headless update (default 20000 frames)\n  window: ms a frame in a 1136x640 window, under a display (default "
          "600 frames)\n",
          stdout);
      return 0;
    }
  const std::string mode = argc > 1 ? argv[1] : "headless";
  const bool window = mode == "window";
  const int frames = argc > 2 ? std::atoi(argv[2]) : (window ? 600 : 20000);
  if (window) SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
  engine::EngineConfig cfg;
  cfg.headless = !window;
  cfg.screenWidth = 1136;
  cfg.screenHeight = 640;
  std::string tmpl = (fs::temp_directory_path() / "pool-bench-XXXXXX").string();
  const fs::path dir = ::mkdtemp(tmpl.data());
  try {
    engine::Engine e(cfg);
    game::AppOptions o;
    o.dataDir = dir / "data";
    o.configFile = dir / "config.json";
    // No network wanted: a probe address nobody serves, given up at once.
    std::FILE* f = std::fopen(o.configFile->c_str(), "w");
    std::fputs("{\"connectivityProbeUrl\":\"http://127.0.0.1:9/\",\"connectivityProbeTimeoutMs\":100}", f);
    std::fclose(f);
    o.log = [](const std::string&) {};
    auto app = std::make_unique<game::App>(e, o);
    game::registerScreens(*app);
    app->start();
    if (e.automation().pressAlertButton) e.automation().pressAlertButton("OK");
    e.scenes().gotoScene("practiceScene");
    e.runFrames(2);
    auto& p = *static_cast<game::PracticeScene*>(e.scenes().scene("practiceScene"));
    // The practice table is the classic one unless the record says otherwise.
    auto& classic = dynamic_cast<game::table::Table&>(p.table());
    // The pockets' sensors go far off the table, so the balls keep rolling
    // for the whole run instead of clearing the table.
    for (auto* b : classic.world().bodies()) {
      if (b->type() != engine::physics::BodyType::Static || !b->isSensor()) continue;
      for (const auto& pk : p.geometry().pockets)
        if (std::hypot(b->pose().x - pk.centre.x, b->pose().y - pk.centre.y) < 0.5) b->setPose({-5000, -5000, 0});
    }
    classic.strike(0, 1.0, 0);
    engine::Random& rnd = e.random();
    auto stir = [&] {
      // Towards the middle of the table, so they collide a lot and seldom
      // drop into a pocket (a cleared table would end the frame).
      const auto c = p.geometry().centre;
      for (auto* b : classic.world().bodies())
        if (b->type() == engine::physics::BodyType::Dynamic && b->isActive()) {
          const auto q = b->pose();
          const double dx = c.x - q.x, dy = c.y - q.y, d = std::max(1.0, std::hypot(dx, dy));
          b->setLinearVelocity({200 * dx / d + rnd.uniform(-80, 80), 200 * dy / d + rnd.uniform(-80, 80)});
        }
    };
    auto frame = [&](int i) {
      if (i % 60 == 0) stir();
      p.touchIsAvailable = true;  // the hint while the balls roll
      p.showHint = true;
      p.setCueAngle(i * 0.7);
      e.runFrame();
    };
    for (int i = 0; i < 60; ++i) frame(i);  // warm-up: textures, caches
    int moving = 0;
    for (const auto& b : p.table().balls()) moving += b.active && std::hypot(b.velocity.x, b.velocity.y) > 1;
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    auto* sdl = dynamic_cast<engine::SdlBackend*>(&e.backend());
    int fromCache = 0;
    const double cpu0 = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      frame(i);
      ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      fromCache += sdl && sdl->renderer().lastFrameFromCache();
    }
    const double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = (cpuMs() - cpu0) / frames;
    int left = 0;
    for (const auto& b : p.table().balls()) left += b.active && !b.hasTouched;
    std::printf("table steps %lld of %d frames, %d balls still on the table\n",
                static_cast<long long>(p.table().frame()), frames + 62, left);
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    if (window)
      std::printf(
          "table frame, %d balls moving, path hint, %dx%d window (%s): mean %.3f ms, median %.3f ms, p95 %.3f ms, "
          "cpu %.3f ms a frame, %d%% of frames on the cached table layers (%d frames)\n",
          moving, e.backend().pixelWidth(), e.backend().pixelHeight(), sdl ? sdl->rendererName() : "?", sum / frames,
          ms[ms.size() / 2], ms[ms.size() * 95 / 100], cpu, 100 * fromCache / frames, frames);
    else
      std::printf(
          "headless table update, %d balls moving, path hint: %.0f frames/s (mean %.1f us, p95 %.1f us, %d frames)\n",
          moving, frames / total, 1000 * sum / frames, 1000 * ms[ms.size() * 95 / 100], frames);
    (void)app.release();
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "error: %s\n", ex.what());
    return 1;
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
