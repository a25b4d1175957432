/*
 * Interpolates numeric properties over the virtual clock. A new tween waits in tweens_ until its
 * start time, then update() samples the start values, writes eased values on each call and ends
 * it. Pause, resume and cancel requests reach the same entries through find() for one id or
 * forEach() for a group. Entries are erased in update() alone, so a cancelled tween lingers with
 * live false until then.
 */
#include "engine/core/tweens.h"

#include <algorithm>

namespace engine {

Tweens::TweenId Tweens::to(std::weak_ptr<void> target, std::vector<TweenProperty> props, TweenDef def) {
  auto t = std::make_shared<Tween>();
  t->id = nextId_++;
  t->target = Watch(std::move(target));
  for (auto& p : props) t->tracks.push_back(Track{std::move(p), 0});
  if (def.timeMs < 0) def.timeMs = 0;
  if (def.delayMs < 0) def.delayMs = 0;
  if (!def.easing) def.easing = easing::linear;
  t->startMs = clock_() + def.delayMs;
  t->def = std::move(def);
  tweens_.push_back(t);
  return t->id;
}

// The jump to the given value happens at once, even when the tween has a delay. A property at 100
// with to = 20 is set to 20 now, its goal becomes 100, and the tween runs from 20 back to 100.
Tweens::TweenId Tweens::from(std::weak_ptr<void> target, std::vector<TweenProperty> props, TweenDef def) {
  for (auto& p : props) {
    const double current = p.get();
    p.set(p.to);
    p.to = current;
  }
  return to(std::move(target), std::move(props), std::move(def));
}

Tweens::Tween* Tweens::find(TweenId id) {
  for (auto& t : tweens_)
    if (t->id == id && t->live && !t->target.expired()) return t.get();
  return nullptr;
}

void Tweens::doPause(Tween& t) {
  if (t.pausedAt < 0) t.pausedAt = clock_();
}

// Shifting the start by the time spent paused keeps the progress unchanged. With a start of 1000,
// a pause at 1200 and a resume at 1500, the start becomes 1300, still 200 ms in.
void Tweens::doResume(Tween& t) {
  if (t.pausedAt < 0) return;
  t.startMs += clock_() - t.pausedAt;
  t.pausedAt = -1;
}

void Tweens::doCancel(Tween& t) {
  if (!t.live) return;
  // Cleared before onCancel runs, so cancelling the same tween again from inside the callback does
  // nothing.
  t.live = false;
  if (t.def.onCancel && !t.target.expired()) t.def.onCancel();
}

template <class Pred>
void Tweens::forEach(Pred pred, void (Tweens::*op)(Tween&)) {
  const auto snapshot = tweens_;  // onCancel may start new tweens
  for (const auto& t : snapshot)
    if (t->live && pred(*t)) (this->*op)(*t);
}

bool Tweens::pause(TweenId id) {
  Tween* t = find(id);
  if (!t) return false;
  doPause(*t);
  return true;
}
bool Tweens::resume(TweenId id) {
  Tween* t = find(id);
  if (!t) return false;
  doResume(*t);
  return true;
}
bool Tweens::cancel(TweenId id) {
  Tween* t = find(id);
  if (!t) return false;
  doCancel(*t);
  return true;
}

void Tweens::pauseTarget(const std::weak_ptr<void>& target) {
  forEach([&](const Tween& t) { return t.target.sameOwner(target); }, &Tweens::doPause);
}
void Tweens::resumeTarget(const std::weak_ptr<void>& target) {
  forEach([&](const Tween& t) { return t.target.sameOwner(target); }, &Tweens::doResume);
}
void Tweens::cancelTarget(const std::weak_ptr<void>& target) {
  forEach([&](const Tween& t) { return t.target.sameOwner(target); }, &Tweens::doCancel);
}
void Tweens::pauseTag(const std::string& tag) {
  forEach([&](const Tween& t) { return t.def.tag == tag; }, &Tweens::doPause);
}
void Tweens::resumeTag(const std::string& tag) {
  forEach([&](const Tween& t) { return t.def.tag == tag; }, &Tweens::doResume);
}
void Tweens::cancelTag(const std::string& tag) {
  forEach([&](const Tween& t) { return t.def.tag == tag; }, &Tweens::doCancel);
}
void Tweens::pauseAll() {
  forEach([](const Tween&) { return true; }, &Tweens::doPause);
}
void Tweens::resumeAll() {
  forEach([](const Tween&) { return true; }, &Tweens::doResume);
}
void Tweens::cancelAll() {
  forEach([](const Tween&) { return true; }, &Tweens::doCancel);
}

bool Tweens::isActive(TweenId id) const {
  for (auto& t : tweens_)
    if (t->id == id) return t->live && !t->target.expired();
  return false;
}

std::size_t Tweens::activeCount() const {
  std::size_t n = 0;
  for (auto& t : tweens_)
    if (t->live && !t->target.expired()) ++n;
  return n;
}

void Tweens::update() {
  const double now = clock_();
  const auto snapshot = tweens_;  // callbacks may start or cancel tweens
  for (const auto& t : snapshot) {
    if (!t->live) continue;
    if (t->target.expired()) {  // target removed: drop without touching it
      t->live = false;
      continue;
    }
    if (t->pausedAt >= 0 || now + 1e-9 < t->startMs) continue;
    if (!t->started) {
      t->started = true;
      for (auto& tr : t->tracks) tr.from = tr.prop.get();
      if (t->def.onStart) t->def.onStart();
      // onStart may have cancelled the tween or destroyed its target, whose setters must then not
      // be called.
      if (!t->live || t->target.expired()) continue;
    }
    // A zero duration goes straight to the end, which also avoids dividing by zero.
    const double p = t->def.timeMs <= 0 ? 1.0 : std::clamp((now - t->startMs) / t->def.timeMs, 0.0, 1.0);
    const double e = p >= 1.0 ? 1.0 : t->def.easing(p);
    for (auto& tr : t->tracks) tr.prop.set(tr.from + (tr.prop.to - tr.from) * e);
    if (p >= 1.0) {
      // Cleared before onComplete, so a cancel from that callback cannot trigger onCancel as well.
      t->live = false;
      if (t->def.onComplete) t->def.onComplete();
    }
  }
  // Erasing waits until the loop is over. Tweens started by callbacks are in tweens_ but not in
  // the snapshot, so they first advance on the next update.
  tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const auto& t) { return !t->live; }), tweens_.end());
}

}  // namespace engine
