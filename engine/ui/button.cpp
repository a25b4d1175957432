/*
 * Turns the touches on a display object into a press, using one flag that is set on Began and
 * cleared on Ended or Cancelled.
 */
#include "engine/ui/button.h"

#include <memory>

namespace engine::ui {

void makePressable(DisplayObject& target, std::function<void(bool)> tint, std::function<void()> onPress) {
  // Shared, so that copies of the listener, which a std::function allows, see the same flag.
  auto down = std::make_shared<bool>(false);
  DisplayObject* self = &target;
  target.addTouchListener([self, down, tint = std::move(tint), onPress = std::move(onPress)](const TouchEvent& e) {
    const bool inside = self->containsContentPoint({e.x, e.y});
    switch (e.phase) {
      case TouchPhase::Began:
        e.setFocus(self);
        *down = true;
        if (tint) tint(true);
        return true;
      case TouchPhase::Moved:
        if (*down && tint) tint(inside);
        return true;
      case TouchPhase::Ended:
      case TouchPhase::Cancelled: {
        const bool act = *down && e.phase == TouchPhase::Ended && inside;
        *down = false;
        e.setFocus(nullptr);
        if (tint) tint(false);
        // Last: the action may remove the button itself.
        if (act && onPress) {
          // Removing the button may destroy this listener and its onPress, so a local copy is what
          // runs.
          auto action = onPress;
          action();
        }
        return true;
      }
    }
    return true;
  });
}

}  // namespace engine::ui
