#pragma once
// Routes raw touches (content units) to display objects: hit tests run
// front to back over visible objects that have touch listeners; a listener
// returning true stops the event; an object that took focus for a touch
// gets every later phase of that touch and nobody else does.
#include <map>
#include <vector>

#include "engine/core/liveness.h"
#include "engine/display/geometry.h"
#include "engine/display/touch_event.h"

namespace engine {

class DisplayObject;
class Group;

class TouchInput {
 public:
  explicit TouchInput(Group& root) : root_(root) {}

  // Feeds one phase of touch `id`. Returns true when a listener handled it.
  bool feed(TouchPhase phase, int id, double x, double y, double timeMs);
  // Cancels every touch in progress (e.g. on a scene change).
  void cancelAll(double timeMs);
  void setFocus(int touchId, DisplayObject* obj);
  DisplayObject* focus(int touchId) const;
  bool isDown(int touchId) const { return touches_.count(touchId) != 0; }

  // Objects under the content point that would get the touch, front first.
  std::vector<DisplayObject*> hitList(Point p) const;

 private:
  struct Active {
    double xStart, yStart;
    DisplayObject* focus = nullptr;
    Watch focusAlive;
  };
  bool dispatchHits(TouchEvent& e);

  Group& root_;
  std::map<int, Active> touches_;
};

}  // namespace engine
