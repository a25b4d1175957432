/*
 * Runs short animations as tweens and timers on the engine and returns at once. Jitter and the
 * alpha pulse are chains: each half starts the next from its completion callback, counting down
 * until the count is negative. Bubble instead queues all its steps up front with growing delays.
 * Only the pulse is tracked, in fadeTrans_, which is what pause, resume and stop act on; the other
 * effects don't touch that slot.
 */
#include "game/table/view/my_effect.h"

#include <memory>
#include <vector>

#include "engine/backend/engine.h"
#include "engine/display/display_object.h"
#include "engine/display/tween_props.h"

namespace game {

using engine::Prop;

// Shrinks from the current scale but returns to 1, not to the scale it had: 1.5 drops to 1.2 and
// ends at 1. The early return skips the callback too.
void MyEffect::scaling(engine::DisplayObject* target, const EffectOptions* options) {
  if (target == nullptr || options == nullptr) return;
  target->setScale(target->xScale() * 0.8, target->yScale() * 0.8);
  engine::TweenDef d;
  d.timeMs = 100;
  d.onComplete = options->callback;
  engine::tweenTo(engine_.tweens(), *target, {{Prop::XScale, 1}, {Prop::YScale, 1}}, d);
}

void MyEffect::jitter(engine::DisplayObject& target, const EffectOptions& options) { swing(target, options.count); }

void MyEffect::swing(engine::DisplayObject& target, int count) {
  engine::DisplayObject* t = &target;
  engine::TweenDef there;
  there.timeMs = 30;
  there.onComplete = [this, t, count] {
    engine::TweenDef back;
    back.timeMs = 30;
    back.onComplete = [this, t, count] {
      // Tested after the swing, so count 2 runs with 2, 1, 0 and -1, four swings in 240 ms. A
      // negative count still gives one swing.
      if (count < 0) {
        t->setRotation(0);
        return;
      }
      swing(*t, count - 1);
    };
    engine::tweenTo(engine_.tweens(), *t, {{Prop::Rotation, -6}}, back);
  };
  engine::tweenTo(engine_.tweens(), target, {{Prop::Rotation, 6}}, there);
}

engine::Timers::TimerId MyEffect::blink(engine::DisplayObject* target, const EffectOptions& options) {
  if (target == nullptr) throw std::invalid_argument("The target should not be nil!");
  // The returned id is the caller's handle on the endless timer, which is also tied to the
  // target's liveness.
  return engine_.timers().performWithDelay(
      options.interval, [target](const engine::Timers::Event&) { target->setVisible(!target->isVisible()); }, 0,
      target->liveness());
}

void MyEffect::bubble(engine::DisplayObject& target, const EffectOptions& options) {
  target.setVisible(true);
  target.setScale(0.2, 0.2);
  struct Step {
    double scale, ms;
  };
  static const Step steps[] = {{1.3, 300}, {0.8, 200}, {1.2, 200}, {0.9, 200}, {1, 200}};
  // Shared because the last step's callback runs after this function has returned, and because
  // that step's own id is added only after the callback is built.
  auto ids = std::make_shared<std::vector<engine::Tweens::TweenId>>();
  engine::Tweens& tw = engine_.tweens();
  double delay = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    engine::TweenDef d;
    d.timeMs = steps[i].ms;
    d.delayMs = delay;
    if (i == 0) d.easing = engine::easing::inQuad;
    if (i + 1 == std::size(steps)) {
      d.onComplete = [&tw, ids, listener = options.listener] {
        for (auto id : *ids) tw.cancel(id);
        if (listener) listener();
      };
    }
    // Each step waits for the sum of those before it: delays 0, 300, 500, 700 and 900 ms, ending
    // at 1100 ms.
    delay += steps[i].ms;
    ids->push_back(engine::tweenTo(tw, target, {{Prop::XScale, steps[i].scale}, {Prop::YScale, steps[i].scale}}, d));
  }
}

void MyEffect::fadeInOut(engine::DisplayObject& target, const EffectOptions& options) { pulse(target, options.count); }

void MyEffect::pulse(engine::DisplayObject& target, int count) {
  engine::DisplayObject* t = &target;
  if (fadeTrans_ != 0) engine_.tweens().cancel(fadeTrans_);
  engine::TweenDef in;
  in.timeMs = 600;
  in.onComplete = [this, t, count] {
    engine_.tweens().cancel(fadeTrans_);
    engine::TweenDef out;
    out.timeMs = 600;
    out.onComplete = [this, t, count] {
      // Clears the slot before the chain ends or goes on, so that pause, resume and stop don't act
      // on a finished tween.
      fadeTrans_ = 0;
      if (count < 0) {
        t->setAlpha(0);
        return;
      }
      pulse(*t, count - 1);
    };
    fadeTrans_ = engine::tweenTo(engine_.tweens(), *t, {{Prop::Alpha, 0}}, out);
  };
  fadeTrans_ = engine::tweenTo(engine_.tweens(), target, {{Prop::Alpha, 1}}, in);
}

void MyEffect::fadeInOutPause() {
  if (fadeTrans_ != 0) engine_.tweens().pause(fadeTrans_);
}

void MyEffect::fadeInOutResume() {
  if (fadeTrans_ != 0) engine_.tweens().resume(fadeTrans_);
}

// Ends the whole chain, as the next half would start only from the cancelled one's completion. The
// target's alpha is not reset here.
void MyEffect::fadeInOutStop() {
  if (fadeTrans_ != 0) engine_.tweens().cancel(fadeTrans_);
  fadeTrans_ = 0;
}

}  // namespace game
