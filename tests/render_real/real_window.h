#pragma once
// The game in a real window under a virtual X server this test starts, and
// the comparison of the window's renderer with the software reference.
#include <SDL.h>
#include <SDL_image.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"
#include "engine/backend/screenshot.h"
#include "engine/display/group.h"
#include "game/app/screen_registry.h"
#include "game/shell/app.h"
#include "temp_dir.h"

namespace real_renderer {

namespace fs = std::filesystem;
using nlohmann::json;

// A virtual X server of our own for the whole run, so the picture never
// depends on the desktop the tests happen to run under.
class VirtualDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      if (FILE* null = std::fopen("/dev/null", "w")) {
        dup2(fileno(null), 1);
        dup2(fileno(null), 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start (is the xvfb package installed?)";
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv("SDL_RENDER_DRIVER", "opengl", 1);
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = -1;
};

// RGBA pixels of a PNG.
struct Picture {
  int w = 0, h = 0;
  std::vector<Uint8> px;
  const Uint8* at(int x, int y) const { return px.data() + (static_cast<std::size_t>(y) * w + x) * 4; }
};

inline Picture load(const fs::path& file) {
  Picture p;
  SDL_Surface* s = IMG_Load(file.c_str());
  if (!s) return p;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  if (!rgba) return p;
  p.w = rgba->w;
  p.h = rgba->h;
  p.px.resize(static_cast<std::size_t>(p.w) * p.h * 4);
  for (int y = 0; y < p.h; ++y)
    std::memcpy(p.px.data() + static_cast<std::size_t>(y) * p.w * 4,
                static_cast<Uint8*>(rgba->pixels) + y * rgba->pitch, static_cast<std::size_t>(p.w) * 4);
  SDL_FreeSurface(rgba);
  return p;
}

// Two renderers may place an edge half a pixel apart and sample a turned
// bitmap differently, so a pixel matches when one of the other picture's
// pixels around it is within the tolerance; what is drawn in the wrong
// place, or not at all, differs over a whole area.
constexpr int kChannelTolerance = 64;
constexpr double kMaxDifferingShare = 0.001;  // of the screen's pixels

inline int nearestDifference(const Picture& a, const Picture& b, int x, int y) {
  int best = 255;
  const Uint8* p = a.at(x, y);
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int qx = std::clamp(x + dx, 0, b.w - 1), qy = std::clamp(y + dy, 0, b.h - 1);
      const Uint8* q = b.at(qx, qy);
      int d = 0;
      for (int k = 0; k < 3; ++k) d = std::max(d, std::abs(p[k] - q[k]));
      best = std::min(best, d);
    }
  return best;
}

struct Comparison {
  long differing = 0;
  long pixels = 0;
  std::vector<Uint8> map;  // 255 where a pixel differs
};

inline Comparison compare(const Picture& a, const Picture& b) {
  Comparison c;
  c.pixels = static_cast<long>(a.w) * a.h;
  c.map.assign(static_cast<std::size_t>(c.pixels), 0);
  for (int y = 0; y < a.h; ++y)
    for (int x = 0; x < a.w; ++x) {
      const int d = std::max(nearestDifference(a, b, x, y), nearestDifference(b, a, x, y));
      if (d > kChannelTolerance) {
        ++c.differing;
        c.map[static_cast<std::size_t>(y) * a.w + x] = 255;
      }
    }
  return c;
}

// The reference picture dimmed, the differing pixels red.
inline void saveDifference(const Picture& ref, const Comparison& c, const fs::path& file) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, ref.w, ref.h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < ref.h; ++y)
    for (int x = 0; x < ref.w; ++x) {
      Uint8* d = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      const Uint8* r = ref.at(x, y);
      const bool bad = c.map[static_cast<std::size_t>(y) * ref.w + x] != 0;
      d[0] = bad ? 255 : r[0] / 4;
      d[1] = bad ? 0 : r[1] / 4;
      d[2] = bad ? 0 : r[2] / 4;
      d[3] = 255;
    }
  IMG_SavePNG(s, file.c_str());
  SDL_FreeSurface(s);
}

// The topmost visible object with this id, or null.
inline engine::DisplayObject* findObject(engine::DisplayObject& o, const std::string& id) {
  if (!o.isVisible()) return nullptr;
  if (o.isGroup()) {
    auto& g = static_cast<engine::Group&>(o);
    for (int i = g.numChildren() - 1; i >= 0; --i)
      if (auto* hit = findObject(*g.child(i), id)) return hit;
  }
  return o.describe() == id ? &o : nullptr;
}

// The offline game in a real window of w x h pixels.
struct Window {
  test_support::TempDir dir{"pool-real-renderer"};
  engine::Engine engine;
  std::unique_ptr<game::App> app;
  std::ostringstream out, err;
  engine::Driver driver{engine, out, err};
  std::string size;

  static engine::EngineConfig config(int w, int h) {
    engine::EngineConfig c;
    c.headless = false;
    c.screenWidth = w;
    c.screenHeight = h;
    return c;
  }
  // `install` registers more scenes (the online ones) before the start.
  Window(int w, int h, const std::function<void(game::AppOptions&)>& options = {},
         const std::function<void(game::App&)>& install = {})
      : engine(config(w, h)), size(std::to_string(w) + "x" + std::to_string(h)) {
    game::AppOptions o;
    o.dataDir = dir.path / "data";
    o.simulator = true;  // no connectivity probe, no alert
    o.log = [](const std::string&) {};
    if (options) options(o);
    app = std::make_unique<game::App>(engine, o);
    game::registerScreens(*app);
    if (install) install(*app);
    app->start();
    run("frames 2");
  }
  // The scenes refer to the app and the app to the engine: the engine ends
  // the scenes first, then what it adopted, then itself.
  ~Window() { engine.adopt(std::shared_ptr<game::App>(std::move(app))); }

  void run(const std::string& line) {
    try {
      driver.execute(line);
    } catch (const std::exception& e) {
      ADD_FAILURE() << line << ": " << e.what();
    }
  }
  json dump() { return driver.dump(); }
  json state() { return dump()["state"]; }
  void go(const std::string& scene, int ms = 1500) {
    engine.scenes().gotoScene(scene);
    run("wait " + std::to_string(ms));
  }
  void touch(const char* phase, double x, double y) {
    run(std::string("touch ") + phase + " " + std::to_string(x) + " " + std::to_string(y));
  }

  // This frame through the window's renderer and through the reference;
  // both kept in the output directory when they differ.
  void expectSameOnBoth(const std::string& screen) {
    SCOPED_TRACE(screen + " at " + size);
    const std::string name = screen + "-" + size;
    const fs::path real = dir.path / (name + "-real.png"), ref = dir.path / (name + "-reference.png");
    ASSERT_TRUE(engine.backend().captureFrame(engine.stage(), real.string()))
        << "the window's renderer gave no picture";
    engine::saveScreenshot(engine.stage(), ref.string());
    const Picture a = load(real), b = load(ref);
    ASSERT_GT(a.w, 0);
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    const Comparison c = compare(a, b);
    const double share = static_cast<double>(c.differing) / static_cast<double>(c.pixels);
    std::printf("%s: %ld of %ld pixels differ\n", name.c_str(), c.differing, c.pixels);
    // RENDER_REAL_KEEP=1 keeps every screen's pictures, to look at them.
    const bool keepAll = std::getenv("RENDER_REAL_KEEP") != nullptr;
    const fs::path keep = fs::path(RENDER_OUTPUT_DIR) / name;
    if (share > kMaxDifferingShare || keepAll) {
      fs::create_directories(keep);
      fs::copy_file(real, keep / "real.png", fs::copy_options::overwrite_existing);
      fs::copy_file(ref, keep / "reference.png", fs::copy_options::overwrite_existing);
      saveDifference(b, c, keep / "difference.png");
    }
    if (share > kMaxDifferingShare) {
      ADD_FAILURE() << screen << ": " << c.differing << " of " << c.pixels
                    << " pixels differ between the real renderer and the reference; pictures in " << keep;
    }
  }
};

}  // namespace real_renderer
