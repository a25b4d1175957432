#pragma once
// The main loop: a fixed step of 1/60 s on a virtual clock. Each frame runs
// its stages in a fixed order; modules plug in through stage hooks.
#include <cstdint>
#include <functional>
#include <deque>

namespace engine {

enum class FrameStage { Input, Timers, EnterFrame, Physics, Collisions, Network, Draw };
inline constexpr int kFrameStageCount = 7;

class Loop {
 public:
  using HookId = int;
  static constexpr int kFramesPerSecond = 60;
  static constexpr double kStepSeconds = 1.0 / kFramesPerSecond;

  // Calls fn(dtSeconds) once per frame in the given stage, after the hooks
  // added earlier to that stage. A hook added while a frame runs first runs
  // in the next frame. Safe to call from inside a hook.
  HookId addStageHook(FrameStage stage, std::function<void(double dtSeconds)> fn);
  // Safe from inside a hook (also the hook itself); unknown ids are ignored.
  void removeStageHook(HookId id);

  // Advances the virtual clock by one step, then runs every stage in order.
  void runFrame();

  // Virtual time in milliseconds since the loop started (frames * 1000/60).
  double nowMs() const { return static_cast<double>(frames_) * 1000.0 / kFramesPerSecond; }
  std::int64_t frameCount() const { return frames_; }
  // True while a frame runs.
  bool inFrame() const { return depth_ > 0; }

  // Asks the driver (back end or automation) to stop after this frame.
  void requestQuit() { quit_ = true; }
  bool quitRequested() const { return quit_; }

 private:
  struct Hook {
    HookId id;
    std::function<void(double)> fn;
    bool live;
  };
  void compact();

  // deque: push_back keeps references valid while a hook runs.
  std::deque<Hook> stages_[kFrameStageCount];
  std::int64_t frames_ = 0;
  HookId nextId_ = 1;
  int depth_ = 0;
  bool dirty_ = false;
  bool quit_ = false;
};

}  // namespace engine
