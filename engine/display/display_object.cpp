/*
 * Keeps an object's place, visibility and touch listeners, and answers geometry questions by
 * walking the parent chain on each call, so a change to an ancestor shows at once. Content bounds,
 * point conversion and hit tests all build on the content transform. Reordering and removal are
 * passed to the parent group, which owns the object, and do nothing when there is no parent.
 */
#include "engine/display/display_object.h"

#include <algorithm>

#include "engine/display/group.h"
#include "engine/display/touch_input.h"

namespace engine {

const char* toString(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began:
      return "began";
    case TouchPhase::Moved:
      return "moved";
    case TouchPhase::Ended:
      return "ended";
    case TouchPhase::Cancelled:
      return "cancelled";
  }
  return "?";
}

void TouchEvent::setFocus(DisplayObject* obj) const {
  if (input) input->setFocus(id, obj);
}

DisplayObject::DisplayObject() = default;

// Runs after the derived destructors, so a group's children expire before the group does.
DisplayObject::~DisplayObject() { token_.expire(); }

void DisplayObject::setAlpha(double a) { alpha_ = std::clamp(a, 0.0, 1.0); }

void DisplayObject::removeSelf() {
  if (parent_) parent_->remove(this);
}

void DisplayObject::toFront() {
  if (parent_) parent_->toFront(this);
}

void DisplayObject::toBack() {
  if (parent_) parent_->toBack(this);
}

DisplayObject::ListenerId DisplayObject::addTouchListener(TouchListener fn) {
  // Ids count up and are not reused after a removal, so an old id cannot remove a newer listener.
  const ListenerId id = nextListener_++;
  touch_.push_back(Touch{id, std::move(fn)});
  return id;
}

void DisplayObject::removeTouchListener(ListenerId lid) {
  touch_.erase(std::remove_if(touch_.begin(), touch_.end(), [lid](const Touch& t) { return t.id == lid; }),
               touch_.end());
}

bool DisplayObject::dispatchTouch(const TouchEvent& e) {
  // The listener may remove its own object: copy, and check the token.
  const auto listeners = touch_;
  const Watch alive(liveness());
  for (const auto& t : listeners) {
    // Reached when an earlier listener destroyed the object: the event counts as handled and the
    // remaining listeners are not called.
    if (alive.expired()) return true;
    if (t.fn(e)) return true;
  }
  return false;
}

Affine DisplayObject::localTransform() const {
  // Applied right to left: scale, rotate, then move. At position (10, 0) with scale 2 and rotation
  // 90, the point (1, 0) goes to (2, 0), then (0, 2), then (10, 2).
  return Affine::translate(x_, y_) * Affine::rotateDeg(rotation_) * Affine::scale(xScale_, yScale_);
}

Affine DisplayObject::contentTransform() const {
  Affine m = localTransform();
  // Each ancestor multiplies on the left, so the innermost transform is applied first.
  for (const DisplayObject* p = parent_; p; p = p->parent_) m = p->localTransform() * m;
  return m;
}

Rect DisplayObject::anchoredBox() const {
  const double w = width(), h = height();
  // A 100 x 40 box with both anchors at 0.5 gives (-50, -20, 100, 40).
  return Rect{-anchorX_ * w, -anchorY_ * h, w, h};
}

Rect DisplayObject::localBounds() const { return anchoredBox(); }

Rect DisplayObject::contentBounds() const { return contentTransform().mapRect(localBounds()); }

Point DisplayObject::contentToLocal(Point content) const { return contentTransform().inverse().apply(content); }

bool DisplayObject::containsContentPoint(Point content) const {
  bool ok = false;
  const Affine inv = contentTransform().inverse(&ok);
  // A zero scale has no inverse, and inverse() then returns the identity, so without this test the
  // point would be checked in the wrong units.
  if (!ok) return false;
  const Point p = inv.apply(content);
  // A masked object is not hit outside its mask.
  if (mask_ && !maskRect().contains(p)) return false;
  return localBounds().contains(p);
}

bool DisplayObject::isEffectivelyVisible() const {
  for (const DisplayObject* o = this; o; o = o->parent_)
    if (!o->visible_ || o->alpha_ <= 0) return false;
  return true;
}

bool DisplayObject::isTouchable() const {
  for (const DisplayObject* o = this; o; o = o->parent_) {
    // The flag excuses only the object it is set on; a hidden ancestor needs its own flag or it
    // blocks the touch.
    if ((!o->visible_ || o->alpha_ <= 0) && !o->hitTestable_) return false;
  }
  return true;
}

void DisplayObject::render(DrawContext&, const Affine&, float) const {}

}  // namespace engine
