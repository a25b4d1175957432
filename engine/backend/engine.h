#pragma once
// The engine context: owns the loop, event bus, timers, tweens, random
// source, assets, stage, scene manager, back end, audio channels and the
// platform call log, and is handed to game code explicitly (there are no
// global singletons). The automation dump lists the call log ("calls") and
// the sounds played ("sounds") since the previous dump.
//
// Per frame (see core/loop.h): Input (back-end events and queued input),
// Timers (timers, then tweens, then sprite and particle animation),
// EnterFrame (the bus event "enterFrame"), Physics, Collisions, Network
// (modules hook in), Draw (back end).
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/backend/backend.h"
#include "engine/backend/launch_options.h"
#include "engine/core/automation_hooks.h"
#include "engine/core/event_bus.h"
#include "engine/core/loop.h"
#include "engine/core/random.h"
#include "engine/core/timers.h"
#include "engine/core/tweens.h"
#include "engine/display/assets.h"
#include "engine/display/stage.h"
#include "engine/platform/call_log.h"
#include "engine/scene/scene_manager.h"

namespace engine {

struct EngineConfig {
  bool headless = true;
  int screenWidth = 1136, screenHeight = 640;  // pixels
  std::string model;                           // device model for the content-area rule
  int contentWidth = 0, contentHeight = 0;     // 0 = from the content-area rule
  std::uint64_t seed = 1;
  std::string resourceDir;  // "" = Assets::defaultResourceDir()
  std::string title = "Pool";
  LaunchOptions launch;  // as parsed, for the app's own use
};

EngineConfig configFrom(const LaunchOptions& o);

class Engine {
 public:
  explicit Engine(EngineConfig config = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  Loop& loop() { return loop_; }
  EventBus& events() { return bus_; }
  Timers& timers() { return timers_; }
  Tweens& tweens() { return tweens_; }
  Random& random() { return random_; }
  Assets& assets() { return *assets_; }
  Stage& stage() { return *stage_; }
  SceneManager& scenes() { return *scenes_; }
  Backend& backend() { return *backend_; }
  AutomationHooks& automation() { return hooks_; }
  // Silent (no device) when headless.
  audio::Audio& audio() { return *audio_; }
  // Platform service adapters record their calls here.
  CallLog& callLog() { return callLog_; }
  const EngineConfig& config() const { return config_; }

  // Content units; applied in the next Input stage, in order.
  void queueTouch(TouchPhase phase, int id, double x, double y);
  // Key by name ("back", ...); dispatched on the bus as "key" with params
  // {"keyName", "phase": "down"|"up"}. Returns nothing: handling is the
  // listeners' business (they return true when they handled it).
  void queueKey(const std::string& keyName, bool down);

  // Keeps an app object alive for as long as the engine: it is destroyed
  // after the scenes and before everything else the engine owns (stage,
  // audio, loop), last adopted first. Returns the pointer for convenience.
  template <class T>
  T* adopt(std::shared_ptr<T> obj) {
    T* raw = obj.get();
    adopted_.push_back(std::move(obj));
    return raw;
  }

  void runFrame() { loop_.runFrame(); }
  void runFrames(int n) {
    for (int i = 0; i < n && !loop_.quitRequested(); ++i) loop_.runFrame();
  }
  // Runs until loop().requestQuit(): in real time with a window, as fast as
  // possible headless.
  void run();
  void quit() { loop_.requestQuit(); }

 private:
  struct Input {
    bool isKey;
    TouchPhase phase;
    int id;
    double x, y;
    std::string key;
    bool down;
  };
  void processInput();

  EngineConfig config_;
  Loop loop_;
  EventBus bus_;
  Timers timers_;
  Tweens tweens_;
  Random random_;
  AutomationHooks hooks_;
  CallLog callLog_;
  std::unique_ptr<audio::Audio> audio_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<Stage> stage_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<SceneManager> scenes_;
  std::vector<std::shared_ptr<void>> adopted_;
  std::vector<Input> pending_;
};

}  // namespace engine
