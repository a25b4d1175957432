#pragma once
// Touch handling shared by the widgets' buttons: the button takes the touch
// focus when it begins, is darkened while the finger is on it, and acts when
// the touch ends on it.

#include <functional>

#include "engine/display/display_object.h"

namespace engine::ui {

// `onPress` runs when a touch that began on `target` ends inside it. `tint`
// gets true while the finger is down inside.
void makePressable(DisplayObject& target, std::function<void(bool down)> tint, std::function<void()> onPress);

}  // namespace engine::ui
