#include "engine/automation/app.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "engine/automation/driver.h"
#include "engine/backend/engine.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#endif

#ifdef __EMSCRIPTEN__
extern "C" void pool_web_keep_sdl_helpers();  // engine/backend/web/library_pool.js
#endif

namespace engine {

#ifdef __EMSCRIPTEN__
namespace {

// The page keeps one engine for its whole life: the browser calls back into
// it every animation frame, long after runApp has returned.
Engine* pageEngine = nullptr;
Driver* pageDriver = nullptr;
std::ostringstream pageOut, pageErr;
double lastFrameMs = 0, owedMs = 0;

// Fixed 60 frames a second of game time whatever the display's rate: frames
// are run for the real time that has passed, at most four at once so a tab
// coming back from the background does not fast-forward.
EM_JS(void, noteFirstFrame, (), { Module.firstFrameAt = performance.now(); });

void animationFrame() {
  static bool drawn = false;
  if (!drawn) {
    drawn = true;
    noteFirstFrame();  // the page's start-up figure: navigation to the first drawn frame
  }
  const double now = emscripten_get_now();
  owedMs += now - lastFrameMs;
  lastFrameMs = now;
  const double frameMs = 1000.0 / 60.0;
  int n = 0;
  while (owedMs >= frameMs && n < 4) {
    pageEngine->runFrame();
    owedMs -= frameMs;
    ++n;
  }
  if (n == 4) owedMs = 0;
  if (n == 0) pageEngine->backend().present(pageEngine->stage());  // a first frame before any time has passed
  if (pageEngine->loop().quitRequested()) emscripten_cancel_main_loop();
}

}  // namespace

// The automation driver of the page: the test calls Module.ccall("pool_command",
// "string", ["string"], [line]) and gets {"ok":..., "out": what the command
// printed, "error": ...} as JSON text. Frames run only through these calls.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pool_command(const char* line) {
  static std::string reply;
  nlohmann::json r;
  if (pageDriver == nullptr) {
    r = {{"ok", false}, {"error", "the page was not started with a script"}};
  } else {
    pageOut.str("");
    pageErr.str("");
    try {
      pageDriver->execute(line);
      r = {{"ok", true}, {"out", pageOut.str()}};
    } catch (const std::exception& e) {
      r = {{"ok", false}, {"error", e.what()}, {"out", pageOut.str()}};
    }
  }
  reply = r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return reply.c_str();
}

int runApp(int argc, const char* const* argv, const std::function<void(Engine&)>& setup, const std::string& title,
           const std::string&) {
  pool_web_keep_sdl_helpers();
  try {
    const LaunchOptions opts = parseLaunchOptions(argc, argv);
    EngineConfig cfg = configFrom(opts);
    cfg.title = title;
    pageEngine = new Engine(cfg);
    setup(*pageEngine);
    if (!opts.script.empty()) {
      pageDriver = new Driver(*pageEngine, pageOut, pageErr);
      return 0;
    }
    lastFrameMs = emscripten_get_now();
    emscripten_set_main_loop(animationFrame, 0, 0);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}

#else

int runApp(int argc, const char* const* argv, const std::function<void(Engine&)>& setup, const std::string& title,
           const std::string& appHelp) {
  const std::string name = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "app";
  const std::string synopsis =
      "usage: " + name +
      " [--headless] [--script FILE|-] [--seed N] [--screen WxH] [--data-dir DIR] [--config FILE]"
      " [--model NAME] [--resource-dir DIR]" +
      (appHelp.empty() ? "" : " [...]") + "\n";
  LaunchOptions opts;
  try {
    opts = parseLaunchOptions(argc, argv);
  } catch (const UsageError& e) {
    std::cerr << "error: " << e.what() << "\n" << synopsis << "(--help lists the options)\n";
    return 2;
  }
  if (opts.help) {
    std::cout << synopsis << kLaunchOptionsHelp << appHelp;
    return 0;
  }
  try {
    EngineConfig cfg = configFrom(opts);
    cfg.title = title;
    std::ifstream file;
    if (!opts.script.empty() && opts.script != "-") {
      file.open(opts.script);
      if (!file) {
        std::cerr << "error: cannot open script " << opts.script << "\n";
        return 2;
      }
    }
    Engine engine(cfg);
    setup(engine);
    if (!opts.script.empty()) {
      Driver driver(engine, std::cout, std::cerr);
      if (opts.script == "-") return driver.run(std::cin, "stdin");
      return driver.run(file, opts.script);
    }
    engine.run();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "error: " << e.what() << "\n";
    return 1;
  }
}

#endif

}  // namespace engine
