#pragma once
// Small animations that reward, warn or draw attention. One MyEffect holds
// the single pulse slot `fadeTrans` its callers share: a new pulse, and each
// step of one, cancels what is in the slot first.
#include <functional>
#include <stdexcept>

#include "engine/core/timers.h"
#include "engine/core/tweens.h"

namespace engine {
class Engine;
class DisplayObject;
}  // namespace engine

namespace game {

struct EffectOptions {
  int count = 2;                   // jitter, fadeInOut
  double interval = 1000;          // blink, ms
  std::function<void()> callback;  // scaling
  std::function<void()> listener;  // bubble
};

class MyEffect {
 public:
  explicit MyEffect(engine::Engine& engine) : engine_(engine) {}

  // Nothing without a target or options; else scale 0.8, back to 1 in 100 ms, then callback.
  void scaling(engine::DisplayObject* target, const EffectOptions* options);
  // Swings of +6° then −6° (30 ms each), count + 2 of them, then rotation 0.
  void jitter(engine::DisplayObject& target, const EffectOptions& options = {});
  // Toggles visibility every interval ms for ever; throws without a target.
  engine::Timers::TimerId blink(engine::DisplayObject* target, const EffectOptions& options = {});
  // Pops the target up: 0.2 → 1.3 → 0.8 → 1.2 → 0.9 → 1, then listener.
  void bubble(engine::DisplayObject& target, const EffectOptions& options = {});
  // Alpha pulses (600 ms in, 600 ms out), count + 2 of them, in the shared slot.
  void fadeInOut(engine::DisplayObject& target, const EffectOptions& options = {});
  void fadeInOutPause();
  void fadeInOutResume();
  void fadeInOutStop();
  engine::Tweens::TweenId fadeTrans() const { return fadeTrans_; }

 private:
  void swing(engine::DisplayObject& target, int count);
  void pulse(engine::DisplayObject& target, int count);
  engine::Engine& engine_;
  engine::Tweens::TweenId fadeTrans_ = 0;
};

}  // namespace game
