#include "engine/display/touch_input.h"

#include "engine/display/display_object.h"
#include "engine/display/group.h"

namespace engine {
namespace {

bool blocksSubtree(const DisplayObject& o) { return (!o.isVisible() || o.alpha() <= 0) && !o.isHitTestable(); }

// Appends the objects with listeners under p, front first. A group follows
// its children when one of them is under the point. Returns whether any
// object of the subtree (listener or not) is under the point.
bool collect(const DisplayObject& o, Point p, std::vector<DisplayObject*>& out) {
  if (blocksSubtree(o)) return false;
  bool under = false;
  if (o.isGroup()) {
    const auto& g = static_cast<const Group&>(o);
    if (!g.childHitsAllowed(p)) return false;
    const auto& kids = g.children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it)
      if (collect(**it, p, out)) under = true;
  } else {
    under = o.containsContentPoint(p);
  }
  if (under && o.hasTouchListeners()) out.push_back(const_cast<DisplayObject*>(&o));
  return under;
}

}  // namespace

std::vector<DisplayObject*> TouchInput::hitList(Point p) const {
  std::vector<DisplayObject*> out;
  collect(root_, p, out);
  return out;
}

bool TouchInput::dispatchHits(TouchEvent& e) {
  const auto hits = hitList(Point{e.x, e.y});
  std::vector<Watch> alive;
  alive.reserve(hits.size());
  for (auto* h : hits) alive.emplace_back(h->liveness());
  for (std::size_t i = 0; i < hits.size(); ++i) {
    if (alive[i].expired()) continue;  // removed by an earlier listener
    e.target = hits[i];
    if (hits[i]->dispatchTouch(e)) return true;
    // A listener that took focus owns the touch from now on.
    auto it = touches_.find(e.id);
    if (it != touches_.end() && it->second.focus) return true;
  }
  return false;
}

bool TouchInput::feed(TouchPhase phase, int id, double x, double y, double timeMs) {
  TouchEvent e;
  e.phase = phase;
  e.id = id;
  e.x = x;
  e.y = y;
  e.timeMs = timeMs;
  e.input = this;
  if (phase == TouchPhase::Began) {
    touches_[id] = Active{x, y, nullptr, Watch()};
  } else if (!touches_.count(id)) {
    return false;  // a move or end without a start (e.g. after cancelAll)
  }
  Active& a = touches_[id];
  e.xStart = a.xStart;
  e.yStart = a.yStart;

  bool handled = false;
  if (a.focus && !a.focusAlive.expired()) {
    e.target = a.focus;
    a.focus->dispatchTouch(e);
    handled = true;
  } else {
    handled = dispatchHits(e);
  }
  if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) touches_.erase(id);
  return handled;
}

void TouchInput::cancelAll(double timeMs) {
  auto ids = touches_;
  for (auto& [id, a] : ids) {
    if (a.focus && !a.focusAlive.expired()) feed(TouchPhase::Cancelled, id, a.xStart, a.yStart, timeMs);
  }
  touches_.clear();
}

void TouchInput::setFocus(int touchId, DisplayObject* obj) {
  auto it = touches_.find(touchId);
  if (it == touches_.end()) return;
  it->second.focus = obj;
  it->second.focusAlive = obj ? Watch(obj->liveness()) : Watch();
}

DisplayObject* TouchInput::focus(int touchId) const {
  auto it = touches_.find(touchId);
  if (it == touches_.end() || !it->second.focus || it->second.focusAlive.expired()) return nullptr;
  return it->second.focus;
}

}  // namespace engine
