/*
 * Feeds touches by hand into a TouchInput over a small display tree and checks which listeners
 * hear them, and in what order. A touch goes from the front object to the back until a listener
 * returns true, unless its id has a focused object, which then gets it directly. Later children
 * are in front of earlier ones. The helper's boxes log their name and phase, so one list shows the
 * whole path.
 */
#include "engine/display/touch_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box.h"
#include "engine/display/group.h"

using engine::TouchEvent;
using engine::TouchPhase;

namespace {
struct Scene {
  engine::Group root;
  // Keeps working on root, so root has to be declared first.
  engine::TouchInput input{root};
  std::vector<std::string> log;

  // The handles flag becomes the listener's return value and so decides whether the touch goes on
  // to objects behind. Without a parent the box is added to root.
  Box* box(const std::string& name, double x, double y, bool handles, engine::Group* parent = nullptr) {
    auto* b = (parent ? parent : &root)->make<Box>(100, 100, x, y);
    b->name = name;
    b->addTouchListener([this, name, handles](const TouchEvent& e) {
      log.push_back(name + ":" + engine::toString(e.phase));
      return handles;
    });
    return b;
  }
};
}  // namespace

TEST(Touch, FrontToBackUntilAListenerReturnsTrue) {
  Scene s;
  s.box("bottom", 50, 50, true);
  s.box("middle", 60, 60, false);
  s.box("top", 70, 70, false);
  s.box("elsewhere", 400, 400, true);
  // The point lies in three of the boxes; the fourth would handle the touch but is too far away to
  // be asked.
  EXPECT_TRUE(s.input.feed(TouchPhase::Began, 0, 60, 60, 0));
  EXPECT_EQ(s.log, (std::vector<std::string>{"top:began", "middle:began", "bottom:began"}));

  s.log.clear();
  s.box("newTop", 60, 60, true);
  // Without focus, a later phase is hit-tested afresh: the end goes to the box now in front,
  // though that box never saw the touch begin.
  s.input.feed(TouchPhase::Ended, 0, 60, 60, 10);
  EXPECT_EQ(s.log, std::vector<std::string>{"newTop:ended"});
}

TEST(Touch, GroupListenerFollowsItsChildren) {
  Scene s;
  auto* g = s.root.make<engine::Group>();
  g->addTouchListener([&](const TouchEvent&) {
    s.log.push_back("group");
    return false;
  });
  s.box("child", 50, 50, false, g);
  s.input.feed(TouchPhase::Began, 0, 50, 50, 0);
  EXPECT_EQ(s.log, (std::vector<std::string>{"child:began", "group"}));
  s.log.clear();
  // The group has no area of its own; it hears a touch when one of its children is hit.
  s.input.feed(TouchPhase::Began, 1, 300, 300, 0);  // misses the only child
  EXPECT_TRUE(s.log.empty());
}

TEST(Touch, HiddenAndTransparentObjectsAreHitOnlyWhenHitTestable) {
  struct Case {
    bool visible;
    double alpha;
    bool hitTestable;
    bool hit;
  };
  // The hitTestable flag overrides both an alpha of 0 and being hidden; without it either one is
  // enough to miss.
  for (const Case k : {Case{true, 1, false, true}, Case{true, 0, false, false}, Case{true, 0, true, true},
                       Case{false, 1, false, false}, Case{false, 1, true, true}}) {
    Scene s;
    auto* b = s.box("b", 50, 50, true);
    b->setVisible(k.visible);
    b->setAlpha(k.alpha);
    b->setHitTestable(k.hitTestable);
    EXPECT_EQ(s.input.feed(TouchPhase::Began, 0, 50, 50, 0), k.hit)
        << "visible " << k.visible << " alpha " << k.alpha << " hitTestable " << k.hitTestable;
  }
  // Hiding a parent hides the child from touches too.
  Scene s;
  auto* g = s.root.make<engine::Group>();
  s.box("kid", 50, 50, true, g);
  // The child's own visible flag is untouched, so the miss comes from its parent.
  g->setVisible(false);
  EXPECT_FALSE(s.input.feed(TouchPhase::Began, 0, 50, 50, 0));
}

TEST(Touch, FocusedObjectGetsEveryLaterPhaseOfThatTouchOnly) {
  Scene s;
  auto* slider = s.root.make<Box>(20, 20, 10, 10);
  std::vector<std::string> got;
  slider->addTouchListener([&](const TouchEvent& e) {
    got.push_back(std::string(engine::toString(e.phase)) + "@" + std::to_string(int(e.x)) + " from " +
                  std::to_string(int(e.xStart)));
    // Focus belongs to this touch id, not to the input as a whole, which the second finger below
    // relies on.
    if (e.phase == TouchPhase::Began) e.setFocus(e.target);
    return true;
  });
  s.box("cover", 300, 300, true);  // where the finger moves to
  s.input.feed(TouchPhase::Began, 0, 10, 10, 0);
  s.input.feed(TouchPhase::Moved, 0, 300, 300, 1);  // far outside the slider
  s.input.feed(TouchPhase::Began, 1, 300, 300, 1);  // second finger: not focused
  s.input.feed(TouchPhase::Ended, 0, 310, 300, 2);
  // xStart stays at 10, where the touch began, while x follows the finger.
  EXPECT_EQ(got, (std::vector<std::string>{"began@10 from 10", "moved@300 from 10", "ended@310 from 10"}));
  EXPECT_EQ(s.log, std::vector<std::string>{"cover:began"});
  EXPECT_EQ(s.input.focus(0), nullptr);  // released when the touch ended
}

TEST(Touch, ListenerRemovingObjectsBelowDuringDispatchIsSafe) {
  Scene s;
  auto* below = s.box("below", 50, 50, false);
  auto* top = s.root.make<Box>(100, 100, 50, 50);
  top->addTouchListener([&](const TouchEvent&) {
    // The box was under the finger and next in line when it goes away, so the dispatch must check
    // that a target still exists before calling it.
    below->removeSelf();
    return false;
  });
  EXPECT_FALSE(s.input.feed(TouchPhase::Began, 0, 50, 50, 0));
  EXPECT_TRUE(s.log.empty());
  EXPECT_EQ(s.root.numChildren(), 1);
}

TEST(Touch, FocusedObjectRemovedMidTouchDoesNotReceiveLaterPhases) {
  Scene s;
  auto* b = s.box("b", 50, 50, false);
  // The box's own listener returns false and leaves the touch open; this second one takes the
  // focus.
  b->addTouchListener([](const TouchEvent& e) {
    e.setFocus(e.target);
    return true;
  });
  s.input.feed(TouchPhase::Began, 0, 50, 50, 0);
  b->removeSelf();
  // Stands where the removed box was. With the focused object gone, the end falls back to hit
  // testing and reaches this box.
  s.box("after", 50, 50, true);
  s.log.clear();
  s.input.feed(TouchPhase::Ended, 0, 50, 50, 1);
  EXPECT_EQ(s.log, std::vector<std::string>{"after:ended"});
}
