// Frame times while the menus change screens: menu -> mode selection and
// back (500 ms fades), menu -> store and back (300 ms slides) and the
// ball-number overlay (300 ms fade). A frame must stay under 16.7 ms for 60
// frames a second. Windowed with vsync off, so a figure is the work of a
// frame; --headless measures the engine's share without drawing.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "engine/backend/sdl_backend.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"

namespace {

struct Figures {
  double worst = 0, median = 0;
  int frames = 0;
};

// Presses `id`, then times every frame until the screen change has ended.
Figures timeChange(engine::Engine& e, engine::Driver& d, const std::string& id) {
  auto& scenes = e.scenes();
  std::vector<double> ms;
  auto frame = [&] {
    const auto t0 = std::chrono::steady_clock::now();
    e.runFrame();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
  };
  // The press: touch down, a frame, touch up, a frame (the change starts there).
  const nlohmann::json objs = d.dump()["objects"];
  double x = -1, y = -1;
  for (const auto& o : objs)
    if (o["id"] == id) {
      x = o["x"].get<double>() + o["width"].get<double>() / 2;
      y = o["y"].get<double>() + o["height"].get<double>() / 2;
      break;
    }
  if (x < 0) throw std::runtime_error("no button \"" + id + "\" on screen");
  e.queueTouch(engine::TouchPhase::Began, 0, x, y);
  frame();
  e.queueTouch(engine::TouchPhase::Ended, 0, x, y);
  frame();
  for (int guard = 0; scenes.inTransition() && guard < 600; ++guard) frame();
  for (int i = 0; i < 10; ++i) frame();  // the first frames of the new screen
  Figures f;
  f.frames = static_cast<int>(ms.size());
  f.worst = *std::max_element(ms.begin(), ms.end());
  std::sort(ms.begin(), ms.end());
  f.median = ms[ms.size() / 2];
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(
          "usage: game_screens_transition_bench [--headless] [--screen WxH]\nFrame times while the menus change "
          "screens; windowed unless --headless (needs a display).\n",
          stdout);
      return 0;
    }
  bool headless = false;
  int pxW = 1136, pxH = 640;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--headless")
      headless = true;
    else if (a == "--screen" && i + 1 < argc && std::sscanf(argv[++i], "%dx%d", &pxW, &pxH) == 2) {
    } else {
      std::fprintf(stderr, "usage: %s [--headless] [--screen WxH]\n", argv[0]);
      return 2;
    }
  }
  const std::filesystem::path data =
      std::filesystem::temp_directory_path() / ("pool-transition-bench-" + std::to_string(::getpid()));
  int rc = 0;
  try {
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    engine::EngineConfig cfg;
    cfg.headless = headless;
    cfg.screenWidth = pxW;
    cfg.screenHeight = pxH;
    engine::Engine e(cfg);
    game::AppOptions o;
    o.dataDir = data;
    o.simulator = true;  // no connectivity probe
    o.log = [](const std::string&) {};
    game::App app(e, o);
    game::registerScreens(app);
    app.start();
    std::ostringstream out, err;
    engine::Driver d(e, out, err);
    e.runFrames(120);  // textures uploaded, the logo's entrance over
    if (auto* sdl = dynamic_cast<engine::SdlBackend*>(&e.backend()))
      std::printf("renderer %s, pixels %dx%d, content %gx%g\n", sdl->rendererName(), e.backend().pixelWidth(),
                  e.backend().pixelHeight(), e.stage().width(), e.stage().height());
    else
      std::printf("headless (engine share, nothing drawn), content %gx%g\n", e.stage().width(), e.stage().height());

    struct Step {
      const char* label;
      const char* press;
      int settleFrames;  // after the change: entrances, bubbles
    };
    const Step steps[] = {
        {"menu -> modeScene (fade 500 ms)", "offline", 90},
        {"modeScene -> ballNumOverlay (fade 300 ms)", "practice", 10},
        {"ballNumOverlay closed (fade 300 ms)", "close", 10},
        {"modeScene -> menu (fade 500 ms)", "back", 90},
        {"menu -> storeScene (slide left 300 ms)", "howto", 10},
        {"storeScene -> menu (slide right 300 ms)", "buttonBack", 90},
    };
    // Pass 1 creates each scene on its first entry (and uploads its
    // textures); pass 2 is every later entry.
    for (int pass = 1; pass <= 2; ++pass) {
      std::printf("pass %d%s\n", pass, pass == 1 ? " (first entries: scenes created)" : " (scenes kept)");
      double worstAll = 0;
      for (const Step& s : steps) {
        const Figures f = timeChange(e, d, s.press);
        worstAll = std::max(worstAll, f.worst);
        std::printf("  %-44s worst %7.3f ms, median %7.3f ms (%d frames)\n", s.label, f.worst, f.median, f.frames);
        e.runFrames(s.settleFrames);
      }
      std::printf("  worst frame: %.3f ms (budget 16.667 ms at 60 frames a second)\n", worstAll);
    }
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "error: %s\n", ex.what());
    rc = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
  return rc;
}
