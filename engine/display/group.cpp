/*
 * Keeps an ordered list of owned children and passes drawing, ticks, bounds and hit tests down to
 * them. Moves between groups and changes of order detach the child and then insert it again, so it
 * stays alive while its parent pointer and its place in the list are updated. Drawing goes from
 * the first child to the last, combining each child's transform and alpha with those handed down.
 */
#include "engine/display/group.h"

#include <algorithm>

#include "engine/display/draw_context.h"

namespace engine {

Group::Group() { setAnchor(0, 0); }

Group::~Group() { removeAll(); }

DisplayObject* Group::insertAt(int index, std::unique_ptr<DisplayObject> child) {
  if (!child) return nullptr;
  if (child->parent_) {
    // Already owned elsewhere: a caller bug that would double-free.
    return nullptr;
  }
  index = std::clamp(index, 0, numChildren());
  DisplayObject* raw = child.get();
  raw->parent_ = this;
  children_.insert(children_.begin() + index, std::move(child));
  return raw;
}

DisplayObject* Group::adopt(DisplayObject* child) { return adoptAt(numChildren(), child); }

DisplayObject* Group::adoptAt(int index, DisplayObject* child) {
  if (!child || child == this) return nullptr;
  // Walks up from this group, since adopting an ancestor would make a cycle of owners and the
  // parent walks would not end.
  for (const DisplayObject* p = this; p; p = p->parent_)
    if (p == child) return nullptr;  // would own its own ancestor
  std::unique_ptr<DisplayObject> owned;
  if (Group* from = child->parent_) {
    const int old = from->indexOf(child);
    owned = from->detach(child);
    // `index` was given for the list before the detach. Moving A to 3 in A B C D inserts at 2 and
    // gives B C A D.
    if (from == this && old < index) --index;
  } else {
    return nullptr;  // only objects already on a display list can be adopted
  }
  return insertAt(index, std::move(owned));
}

std::unique_ptr<DisplayObject> Group::detach(DisplayObject* child) {
  const int i = indexOf(child);
  if (i < 0) return nullptr;
  auto owned = std::move(children_[static_cast<std::size_t>(i)]);
  children_.erase(children_.begin() + i);
  // insertAt() refuses a child that still has a parent, so this must be cleared before it can be
  // placed again.
  owned->parent_ = nullptr;
  return owned;
}

bool Group::remove(DisplayObject* child) {
  auto owned = detach(child);
  return owned != nullptr;  // destroyed here
}

void Group::removeAll() {
  while (!children_.empty()) {
    auto owned = std::move(children_.back());
    // The child leaves the list before it is destroyed, so the list holds no empty slot while its
    // destructor runs.
    children_.pop_back();
    owned->parent_ = nullptr;
  }
}

int Group::indexOf(const DisplayObject* child) const {
  for (std::size_t i = 0; i < children_.size(); ++i)
    if (children_[i].get() == child) return static_cast<int>(i);
  return -1;
}

void Group::toFront(DisplayObject* child) {
  auto owned = detach(child);
  if (owned) insertAt(numChildren(), std::move(owned));
}

void Group::toBack(DisplayObject* child) {
  auto owned = detach(child);
  if (owned) insertAt(0, std::move(owned));
}

Rect Group::localBounds() const {
  bool any = false;
  Rect r;
  for (const auto& c : children_) {
    const Rect b = c->localTransform().mapRect(c->localBounds());
    // The first child replaces the empty rectangle instead of joining it, which would stretch the
    // bounds to the origin. Hidden children count too, and a group without children gives a zero
    // rectangle.
    r = any ? r.unite(b) : b;
    any = true;
  }
  return r;
}

bool Group::containsContentPoint(Point content) const {
  if (hasMask()) {
    bool ok = false;
    const Point p = contentTransform().inverse(&ok).apply(content);
    if (!ok || !maskRect().contains(p)) return false;
  }
  // Children are asked one by one, so a gap between them is not a hit even though it lies inside
  // localBounds().
  for (const auto& c : children_)
    if (c->containsContentPoint(content)) return true;
  return false;
}

void Group::render(DrawContext& ctx, const Affine& toContent, float alpha) const {
  renderChildren(ctx, toContent, alpha);
}

void Group::renderChildren(DrawContext& ctx, const Affine& toContent, float alpha) const {
  for (const auto& c : children_) {
    // Skipping a child skips its whole subtree, though tick() still reaches hidden children.
    if (!c->isVisible() || c->alpha() <= 0) continue;
    // The child's transform is applied before the group's. Alphas multiply on the way down: 0.5
    // inside 0.5 draws at 0.25.
    c->draw(ctx, toContent * c->localTransform(), alpha * static_cast<float>(c->alpha()));
  }
}

void Group::tick(double nowMs, double dtMs) {
  // Index loop: a tick may not add children, but be safe if it does.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->tick(nowMs, dtMs);
}

}  // namespace engine
