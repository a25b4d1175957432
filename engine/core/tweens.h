#pragma once
// Tweens of any numeric property, reached through a getter and a setter.
// Start values are read when the tween starts (after its delay). A tween
// bound to a target's liveness token is dropped, without calling anything,
// once the target is gone.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/easing.h"
#include "engine/core/liveness.h"

namespace engine {

struct TweenProperty {
  std::function<double()> get;
  std::function<void(double)> set;
  double to = 0;
};

struct TweenDef {
  double timeMs = 500;
  double delayMs = 0;
  Easing easing = easing::linear;
  std::function<void()> onStart;     // when the delay has passed
  std::function<void()> onComplete;  // after the final values are set
  std::function<void()> onCancel;    // on cancel(), not when the target died
  std::string tag;                   // for pauseTag/resumeTag/cancelTag
};

class Tweens {
 public:
  using TweenId = int;
  // `clock` returns the current virtual time in ms (Loop::nowMs).
  explicit Tweens(std::function<double()> clock) : clock_(std::move(clock)) {}

  // Moves each property from its value at start to `to`.
  TweenId to(std::weak_ptr<void> target, std::vector<TweenProperty> props, TweenDef def);
  // Sets each property to `to` now and moves it back to its current value.
  TweenId from(std::weak_ptr<void> target, std::vector<TweenProperty> props, TweenDef def);

  // All return false for an unknown or finished tween.
  bool pause(TweenId id);
  bool resume(TweenId id);
  bool cancel(TweenId id);
  void pauseTarget(const std::weak_ptr<void>& target);
  void resumeTarget(const std::weak_ptr<void>& target);
  void cancelTarget(const std::weak_ptr<void>& target);
  void pauseTag(const std::string& tag);
  void resumeTag(const std::string& tag);
  void cancelTag(const std::string& tag);
  void pauseAll();
  void resumeAll();
  void cancelAll();
  bool isActive(TweenId id) const;
  std::size_t activeCount() const;

  // Advances every tween to the current time; once per frame (Timers stage).
  void update();

 private:
  struct Track {
    TweenProperty prop;
    double from = 0;
  };
  struct Tween {
    TweenId id;
    Watch target;
    std::vector<Track> tracks;
    TweenDef def;
    double startMs;  // end of the delay
    double pausedAt = -1;
    bool started = false;
    bool live = true;
  };
  Tween* find(TweenId id);
  void doCancel(Tween& t);
  template <class Pred>
  void forEach(Pred pred, void (Tweens::*op)(Tween&));
  void doPause(Tween& t);
  void doResume(Tween& t);

  std::function<double()> clock_;
  std::vector<std::shared_ptr<Tween>> tweens_;
  TweenId nextId_ = 1;
};

}  // namespace engine
