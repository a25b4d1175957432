#pragma once
// Tweens of display object properties. The getters and setters hold a plain
// pointer; the tween is bound to the object's liveness token, so they are
// never called once the object is gone.
#include <initializer_list>
#include <utility>

#include "engine/core/tweens.h"
#include "engine/display/display_object.h"

namespace engine {

enum class Prop { X, Y, Rotation, XScale, YScale, Alpha, MaskX, MaskY, MaskScaleX, MaskScaleY, MaskRotation };

TweenProperty tweenProperty(DisplayObject& obj, Prop p, double to);

// Tweens obj's properties to the given values; cancelled with the object.
Tweens::TweenId tweenTo(Tweens& tweens, DisplayObject& obj, std::initializer_list<std::pair<Prop, double>> values,
                        TweenDef def);
// Sets the values now and tweens back to the current ones.
Tweens::TweenId tweenFrom(Tweens& tweens, DisplayObject& obj, std::initializer_list<std::pair<Prop, double>> values,
                          TweenDef def);

}  // namespace engine
