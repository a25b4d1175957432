#include "engine/backend/engine.h"

#include <malloc.h>

#include "engine/backend/sdl_backend.h"
#include "engine/display/bitmap.h"
#include "engine/display/sdl_renderer.h"

namespace engine {

EngineConfig configFrom(const LaunchOptions& o) {
  EngineConfig c;
  c.headless = o.headless;
  c.screenWidth = o.screenWidth;
  c.screenHeight = o.screenHeight;
  c.model = o.model;
  c.seed = o.seed;
  c.resourceDir = o.resourceDir;
  c.launch = o;
  return c;
}

namespace {
// Once a left scene's textures and pixels are gone, the GL driver's heap
// keeps their pages between its live blocks; hand them back when they add up.
void returnFreeHeap() {
#if defined(__GLIBC__)
  constexpr std::size_t kFreeHeldToTrim = 4u << 20;
  if (mallinfo2().fordblks > kFreeHeldToTrim) malloc_trim(0);
#endif
}
}  // namespace

Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      timers_([this] { return loop_.nowMs(); }),
      tweens_([this] { return loop_.nowMs(); }),
      random_(config_.seed) {
  assets_ = std::make_unique<Assets>(config_.resourceDir);
  int pxW = config_.screenWidth, pxH = config_.screenHeight;
  if (config_.headless) {
    backend_ = std::make_unique<HeadlessBackend>(pxW, pxH);
  } else {
    backend_ = std::make_unique<SdlBackend>(config_.title, pxW, pxH);
    pxW = backend_->pixelWidth();
    pxH = backend_->pixelHeight();
  }
  ContentSize content{config_.contentWidth, config_.contentHeight};
  if (content.width <= 0 || content.height <= 0) content = contentSizeFor(pxW, pxH, config_.model);
  stage_ = std::make_unique<Stage>(content.width, content.height, pxW, pxH);
  assets_->setHighResolution(stage_->letterbox().highResolution());
  // Nothing is drawn headless: images keep their sizes, not their pixels,
  // until a screenshot or a mask asks for them.
  assets_->setPixelsOnDemand(config_.headless);
  assets_->setTextScale(stage_->letterbox().scale);
  scenes_ = std::make_unique<SceneManager>(*stage_, tweens_);
  audio::AudioOptions ao;
  ao.device = !config_.headless;
  audio_ = std::make_unique<audio::Audio>(ao, &loop_);
  hooks_.addDumpSource("calls", [this] { return callLog_.drain(); });
  hooks_.addDumpSource("sounds", [this] { return audio_->drainPlayed(); });
  // Where the process's memory goes, for the memory benchmark: the decoded
  // pixels our bitmaps hold, and what malloc hands out (ours and the
  // driver's alike) and keeps from the system.
  hooks_.addDumpSource("memory", [] {
#ifdef __EMSCRIPTEN__
    // The browser build's C library has only the older mallinfo.
    const struct mallinfo m = mallinfo();
#else
    const struct mallinfo2 m = mallinfo2();
#endif
    const auto bytes = [](auto n) { return static_cast<std::size_t>(n); };
    return nlohmann::json{{"bitmapPixels", Bitmap::pixelBytesHeld()},
                          {"mallocInUse", bytes(m.uordblks) + bytes(m.hblkhd)},
                          {"mallocHeld", bytes(m.arena) + bytes(m.hblkhd)}};
  });
  // Which SDL render driver draws the window ("opengl", "software" ...).
  if (auto* sdl = dynamic_cast<SdlBackend*>(backend_.get())) {
    hooks_.addDumpSource("renderer", [sdl] { return nlohmann::json(sdl->rendererName()); });
    // What the window's textures hold, for the memory benchmark.
    hooks_.addDumpSource("textures", [sdl] {
      const SdlRenderer::TextureUse u = sdl->renderer().textureUse();
      nlohmann::json largest = nlohmann::json::array();
      for (const auto& [name, bytes] : u.largest) largest.push_back({{"name", name}, {"bytes", bytes}});
      return nlohmann::json{{"count", u.count}, {"bytes", u.bytes}, {"largest", largest}};
    });
  }

  loop_.addStageHook(FrameStage::Input, [this](double) {
    backend_->pollInput(*this);
    processInput();
  });
  loop_.addStageHook(FrameStage::Timers, [this](double dt) {
    timers_.update();
    tweens_.update();
    stage_->root().tick(loop_.nowMs(), dt * 1000.0);
  });
  loop_.addStageHook(FrameStage::EnterFrame, [this](double) {
    if (bus_.listenerCount("enterFrame") > 0)
      bus_.dispatch("enterFrame", nlohmann::json{{"time", loop_.nowMs()}, {"frame", loop_.frameCount()}});
  });
  loop_.addStageHook(FrameStage::Draw, [this](double) {
    backend_->present(*stage_);
    // Pixels decoded ahead and still not drawn two seconds on (a scene's art
    // preloaded, a sheet only a later scene shows) are decoded again when
    // wanted rather than held beside the textures.
    if (loop_.frameCount() % 120 == 0) {
      Bitmap::releaseIdlePixels();
      returnFreeHeap();
    }
  });
}

Engine::~Engine() {
  // Scenes first: their destructors may still use the app, the stage and
  // the tweens. Then the app's objects, newest first.
  scenes_.reset();
  while (!adopted_.empty()) adopted_.pop_back();
}

void Engine::queueTouch(TouchPhase phase, int id, double x, double y) {
  pending_.push_back(Input{false, phase, id, x, y, {}, false});
}

void Engine::queueKey(const std::string& keyName, bool down) {
  pending_.push_back(Input{true, TouchPhase::Began, 0, 0, 0, keyName, down});
}

void Engine::processInput() {
  auto batch = std::move(pending_);
  pending_.clear();
  for (const auto& in : batch) {
    if (in.isKey) {
      bus_.dispatch("key", nlohmann::json{{"keyName", in.key}, {"phase", in.down ? "down" : "up"}});
    } else {
      stage_->touch().feed(in.phase, in.id, in.x, in.y, loop_.nowMs());
    }
  }
}

void Engine::run() {
  while (!loop_.quitRequested()) {
    loop_.runFrame();
    backend_->waitForNextFrame();
  }
}

}  // namespace engine
