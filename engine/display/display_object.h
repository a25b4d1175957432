#pragma once
// The base of everything on the display list. Position is the object's
// origin in its parent's coordinates; anchors (0..1, default 0.5) say which
// point of the object's box sits at the origin. Rotation is in degrees,
// clockwise. A Group owns its children; code elsewhere keeps plain pointers,
// and timers, tweens and listeners keep the liveness token, which expires
// when the object is removed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/liveness.h"
#include "engine/display/geometry.h"
#include "engine/display/touch_event.h"

namespace engine {

class Group;
class DrawContext;
class Bitmap;

// A luminance mask (see Assets::mask): white shows, black hides, and
// nothing shows outside the mask image. Placed at the centre of the
// object's box (a group's origin) plus the offset, in the object's own
// units; scaled and rotated about that point.
struct MaskSettings {
  std::shared_ptr<Bitmap> bitmap;
  double x = 0, y = 0, scaleX = 1, scaleY = 1, rotation = 0;
};

class DisplayObject {
 public:
  using TouchListener = std::function<bool(const TouchEvent&)>;
  using ListenerId = int;

  DisplayObject();
  virtual ~DisplayObject();
  DisplayObject(const DisplayObject&) = delete;
  DisplayObject& operator=(const DisplayObject&) = delete;

  // Position in the parent's coordinates (content units).
  double x() const { return x_; }
  double y() const { return y_; }
  void setX(double v) { x_ = v; }
  void setY(double v) { y_ = v; }
  void setPosition(double px, double py) {
    x_ = px;
    y_ = py;
  }
  void translate(double dx, double dy) {
    x_ += dx;
    y_ += dy;
  }
  // Degrees, clockwise.
  double rotation() const { return rotation_; }
  void setRotation(double deg) { rotation_ = deg; }
  void rotate(double deg) { rotation_ += deg; }
  double xScale() const { return xScale_; }
  double yScale() const { return yScale_; }
  void setXScale(double s) { xScale_ = s; }
  void setYScale(double s) { yScale_ = s; }
  void setScale(double sx, double sy) {
    xScale_ = sx;
    yScale_ = sy;
  }
  // 0..1, clamped.
  double alpha() const { return alpha_; }
  void setAlpha(double a);
  bool isVisible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  double anchorX() const { return anchorX_; }
  double anchorY() const { return anchorY_; }
  void setAnchor(double ax, double ay) {
    anchorX_ = ax;
    anchorY_ = ay;
  }
  void setAnchorX(double ax) { anchorX_ = ax; }
  void setAnchorY(double ay) { anchorY_ = ay; }
  // Invisible or fully transparent objects get touches only when set.
  bool isHitTestable() const { return hitTestable_; }
  void setHitTestable(bool v) { hitTestable_ = v; }

  // Unscaled size of the object's box in its own units.
  virtual double width() const { return 0; }
  virtual double height() const { return 0; }

  Group* parent() const { return parent_; }
  // Expires when the object is removed (destroyed).
  std::weak_ptr<void> liveness() const { return token_.watch(); }
  // Destroys the object: its parent frees it. Do not use `this` afterwards.
  void removeSelf();
  void toFront();
  void toBack();

  // Free slots for game code.
  std::string id;
  std::string name;
  int index = 0;
  nlohmann::json props = nlohmann::json::object();

  // Touch listeners, called in the order added; one returning true stops
  // the event.
  ListenerId addTouchListener(TouchListener fn);
  void removeTouchListener(ListenerId id);
  void removeAllTouchListeners() { touch_.clear(); }
  bool hasTouchListeners() const { return !touch_.empty(); }
  // Calls the listeners; true when one handled the event.
  bool dispatchTouch(const TouchEvent& e);

  // Geometry.
  Affine localTransform() const;    // own units -> parent units
  Affine contentTransform() const;  // own units -> content units
  // Box in own units: (-anchorX*w, -anchorY*h, w, h); a group's is the union
  // of its children.
  virtual Rect localBounds() const;
  // Axis-aligned bounds in content units.
  Rect contentBounds() const;
  Point contentToLocal(Point content) const;
  Point localToContent(Point local) const { return contentTransform().apply(local); }
  // True when the content point lies inside the object's own box (rotation
  // and scale included). Ignores visibility.
  virtual bool containsContentPoint(Point content) const;
  // Visible on screen: this and all ancestors visible with alpha > 0.
  bool isEffectivelyVisible() const;
  // Whether touches may hit the object (see setHitTestable).
  bool isTouchable() const;

  // Masks. setMask(nullptr) removes the mask.
  void setMask(std::shared_ptr<Bitmap> mask);
  bool hasMask() const { return mask_ != nullptr; }
  double maskX() const { return mask_ ? mask_->x : 0; }
  double maskY() const { return mask_ ? mask_->y : 0; }
  double maskScaleX() const { return mask_ ? mask_->scaleX : 1; }
  double maskScaleY() const { return mask_ ? mask_->scaleY : 1; }
  double maskRotation() const { return mask_ ? mask_->rotation : 0; }
  // Ignored while there is no mask.
  void setMaskX(double v) {
    if (mask_) mask_->x = v;
  }
  void setMaskY(double v) {
    if (mask_) mask_->y = v;
  }
  void setMaskScaleX(double v) {
    if (mask_) mask_->scaleX = v;
  }
  void setMaskScaleY(double v) {
    if (mask_) mask_->scaleY = v;
  }
  void setMaskRotation(double v) {
    if (mask_) mask_->rotation = v;
  }
  // The mask's rectangle in own units (empty without a mask).
  Rect maskRect() const;
  // Mask placement in own units: maps the mask bitmap's box to the object.
  Affine maskTransform() const;

  // Name for automation dumps when `id` is empty (image or sequence name).
  virtual std::string describe() const { return id; }
  virtual bool isGroup() const { return false; }

  // Draws the object; `toContent` maps own units to content units, `alpha`
  // is the product of the ancestors' alphas and its own.
  virtual void render(DrawContext& ctx, const Affine& toContent, float alpha) const;
  // render() through the mask when there is one (parents call this).
  void draw(DrawContext& ctx, const Affine& toContent, float alpha) const;
  // Advances animations (sprites, particles) by dtMs; groups recurse.
  virtual void tick(double /*nowMs*/, double /*dtMs*/) {}

 protected:
  Rect anchoredBox() const;

 private:
  friend class Group;
  double x_ = 0, y_ = 0, rotation_ = 0, xScale_ = 1, yScale_ = 1, alpha_ = 1;
  double anchorX_ = 0.5, anchorY_ = 0.5;
  bool visible_ = true, hitTestable_ = false;
  Group* parent_ = nullptr;
  LivenessToken token_;
  std::unique_ptr<MaskSettings> mask_;
  struct Touch {
    ListenerId id;
    TouchListener fn;
  };
  std::vector<Touch> touch_;
  ListenerId nextListener_ = 1;
};

}  // namespace engine
