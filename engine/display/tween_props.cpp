/*
 * Translates a list of property and value pairs into the getter, setter and target triples that
 * the tween engine runs on. Both entry points build the same triples and differ only in the
 * direction passed on to Tweens. The object's liveness token goes along with them, because the
 * triples themselves do not keep the object alive.
 */
#include "engine/display/tween_props.h"

#include <vector>

namespace engine {

TweenProperty tweenProperty(DisplayObject& obj, Prop p, double to) {
  // The lambdas copy this pointer, so a property used outside tweenTo and tweenFrom needs its own
  // guard on the object's lifetime.
  DisplayObject* o = &obj;
  switch (p) {
    case Prop::X:
      return {[o] { return o->x(); }, [o](double v) { o->setX(v); }, to};
    case Prop::Y:
      return {[o] { return o->y(); }, [o](double v) { o->setY(v); }, to};
    case Prop::Rotation:
      return {[o] { return o->rotation(); }, [o](double v) { o->setRotation(v); }, to};
    case Prop::XScale:
      return {[o] { return o->xScale(); }, [o](double v) { o->setXScale(v); }, to};
    case Prop::YScale:
      return {[o] { return o->yScale(); }, [o](double v) { o->setYScale(v); }, to};
    case Prop::Alpha:
      return {[o] { return o->alpha(); }, [o](double v) { o->setAlpha(v); }, to};
    case Prop::MaskX:
      return {[o] { return o->maskX(); }, [o](double v) { o->setMaskX(v); }, to};
    case Prop::MaskY:
      return {[o] { return o->maskY(); }, [o](double v) { o->setMaskY(v); }, to};
    case Prop::MaskScaleX:
      return {[o] { return o->maskScaleX(); }, [o](double v) { o->setMaskScaleX(v); }, to};
    case Prop::MaskScaleY:
      return {[o] { return o->maskScaleY(); }, [o](double v) { o->setMaskScaleY(v); }, to};
    case Prop::MaskRotation:
      return {[o] { return o->maskRotation(); }, [o](double v) { o->setMaskRotation(v); }, to};
  }
  // Every Prop returns above; a new one needs a case there, or it ends up here as an empty
  // property.
  return {};
}

namespace {
// Keeps the caller's order and does not merge a Prop listed twice.
std::vector<TweenProperty> build(DisplayObject& obj, std::initializer_list<std::pair<Prop, double>> values) {
  std::vector<TweenProperty> props;
  for (const auto& [p, v] : values) props.push_back(tweenProperty(obj, p, v));
  return props;
}
}  // namespace

Tweens::TweenId tweenTo(Tweens& tweens, DisplayObject& obj, std::initializer_list<std::pair<Prop, double>> values,
                        TweenDef def) {
  return tweens.to(obj.liveness(), build(obj, values), std::move(def));
}

// The values are starting points here: Alpha 0 on an object at alpha 1 fades it in from 0 to 1.
Tweens::TweenId tweenFrom(Tweens& tweens, DisplayObject& obj, std::initializer_list<std::pair<Prop, double>> values,
                          TweenDef def) {
  return tweens.from(obj.liveness(), build(obj, values), std::move(def));
}

}  // namespace engine
