#pragma once
// A touch as the listeners of display objects see it, in content units.
#include <string>

namespace engine {

class DisplayObject;
class TouchInput;

enum class TouchPhase { Began, Moved, Ended, Cancelled };
const char* toString(TouchPhase phase);

struct TouchEvent {
  TouchPhase phase = TouchPhase::Began;
  int id = 0;  // 0 for the mouse
  double x = 0, y = 0;
  double xStart = 0, yStart = 0;  // where the touch began
  double timeMs = 0;
  DisplayObject* target = nullptr;  // object whose listener is called
  TouchInput* input = nullptr;      // for setFocus()

  // Sends every later phase of this touch straight to obj (nullptr releases).
  void setFocus(DisplayObject* obj) const;
};

}  // namespace engine
