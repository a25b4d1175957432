#pragma once
// An ordered container; later children draw on top. The group owns its
// children: removing one destroys it (its liveness token expires).
#include <memory>
#include <vector>

#include "engine/display/display_object.h"

namespace engine {

class Group : public DisplayObject {
 public:
  Group();
  ~Group() override;

  // Appends (on top) and returns the plain pointer.
  template <class T>
  T* add(std::unique_ptr<T> child) {
    T* raw = child.get();
    insertAt(static_cast<int>(children_.size()), std::unique_ptr<DisplayObject>(std::move(child)));
    return raw;
  }
  // Builds a T from the arguments and appends it.
  template <class T, class... Args>
  T* make(Args&&... args) {
    return add(std::make_unique<T>(std::forward<Args>(args)...));
  }
  // Inserts at index (0 = bottom; clamped to [0, numChildren]).
  DisplayObject* insertAt(int index, std::unique_ptr<DisplayObject> child);
  // Moves an object that lives in another group (or this one) to the top
  // of this group; its liveness token survives the move.
  DisplayObject* adopt(DisplayObject* child);
  DisplayObject* adoptAt(int index, DisplayObject* child);
  // Takes a child out without destroying it.
  std::unique_ptr<DisplayObject> detach(DisplayObject* child);
  // Destroys a child; false when it is not a child of this group.
  bool remove(DisplayObject* child);
  // Destroys every child, last first.
  void removeAll();

  int numChildren() const { return static_cast<int>(children_.size()); }
  DisplayObject* child(int i) const { return children_.at(static_cast<std::size_t>(i)).get(); }
  int indexOf(const DisplayObject* child) const;
  void toFront(DisplayObject* child);
  void toBack(DisplayObject* child);
  // Children bottom first.
  const std::vector<std::unique_ptr<DisplayObject>>& children() const { return children_; }

  double width() const override { return localBounds().width; }
  double height() const override { return localBounds().height; }
  Rect localBounds() const override;
  bool containsContentPoint(Point content) const override;
  bool isGroup() const override { return true; }
  void render(DrawContext& ctx, const Affine& toContent, float alpha) const override;
  void tick(double nowMs, double dtMs) override;
  // False where children may not be hit (outside a clipping container).
  virtual bool childHitsAllowed(Point /*content*/) const { return true; }

 protected:
  // Draws the children; containers that clip or mask wrap this.
  void renderChildren(DrawContext& ctx, const Affine& toContent, float alpha) const;

 private:
  std::vector<std::unique_ptr<DisplayObject>> children_;
};

}  // namespace engine
