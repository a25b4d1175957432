/*
 * Drives alerts, a text field, a list and a spinner by feeding touches into a stage and moving a
 * simulated clock forward frame by frame. The widgets report through callbacks, whose results the
 * tests collect and compare in order. The alerts and the keyboard are also worked through
 * automation hooks, which find an alert's button by its label and type into the field that has the
 * focus. Clipped drawing is checked with a renderer that records instead of painting.
 */
#include "engine/core/automation_hooks.h"
#include "engine/display/assets.h"
#include "engine/display/draw_context.h"
#include "engine/display/renderer.h"
#include "engine/display/text.h"
#include "engine/display/shapes.h"
#include "engine/display/stage.h"
#include "engine/platform/call_log.h"
#include "engine/ui/alerts.h"
#include "engine/ui/automation.h"
#include "engine/ui/list_view.h"
#include "engine/ui/spinner.h"
#include "engine/ui/text_field.h"

#include <gtest/gtest.h>

using namespace engine;
using namespace engine::ui;

namespace {

// Records the clip rectangles and how many triangles were drawn inside one.
struct ClipRecorder : Renderer {
  std::vector<Rect> clips;
  int depth = 0, insideClip = 0;
  void beginFrame(Color) override {}
  // Counts draw calls made under at least one clip, not single triangles. depth returns to 0 only
  // if pushes and pops balance.
  void drawTriangles(const Bitmap*, std::span<const Vertex>, std::span<const int>, BlendMode) override {
    if (depth > 0) ++insideClip;
  }
  void pushClip(const Rect& r) override {
    clips.push_back(r);
    ++depth;
  }
  void popClip() override { --depth; }
  void endFrame() override {}
};

struct UiFixture : ::testing::Test {
  Assets assets;
  Stage stage{568, 320, 1136, 640};
  double now = 0;

  // Touches carry the current value of now, which only frames() moves, so a tap() takes no time at
  // all.
  void touch(TouchPhase p, double x, double y) { stage.touch().feed(p, 0, x, y, now); }
  void tap(double x, double y) {
    touch(TouchPhase::Began, x, y);
    touch(TouchPhase::Ended, x, y);
  }
  // Advances animations like the loop's Timers stage does.
  void frames(int n) {
    // The clock moves before the tick, so a widget sees the time at the end of the frame. Six
    // frames make 100 ms.
    for (int i = 0; i < n; ++i) {
      now += 1000.0 / 60;
      stage.root().tick(now, 1000.0 / 60);
    }
  }
  static Point centre(const DisplayObject& o) {
    const Rect r = o.contentBounds();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  // The alert's button face with that label.
  static DisplayObject* button(Group& alert, const std::string& label) {
    // Looks only through the alert's direct children: a button is a group whose id is its label
    // and whose first child is the face. An unknown label gives nullptr.
    for (const auto& c : alert.children())
      if (c->isGroup() && c->id == label) return static_cast<Group&>(*c).child(0);
    return nullptr;
  }
};

}  // namespace

TEST_F(UiFixture, AlertIsModalAndCallsBackWithTheButtonPressed) {
  int below = 0;
  auto* under = stage.sceneLayer().make<RectShape>(568, 320);
  // With its anchor at the corner the shape covers the whole stage, so a tap that the alert lets
  // through would raise the count in below.
  under->setAnchor(0, 0);
  under->addTouchListener([&](const TouchEvent& e) {
    if (e.phase == TouchPhase::Began) ++below;
    return true;
  });
  CallLog log;
  Alerts alerts(assets, stage.topLayer(), 568, 320, &log);
  std::vector<int> pressed;
  alerts.show("Connect to INTERNET", "There is no network.", {"OK", "Quit to set"},
              [&](int i) { pressed.push_back(i); });
  EXPECT_EQ(alerts.top()["title"], "Connect to INTERNET");
  EXPECT_EQ(alerts.top()["buttons"][1], "Quit to set");

  tap(5, 5);  // on the dimmer, outside the panel
  EXPECT_EQ(below, 0);
  EXPECT_TRUE(pressed.empty());

  DisplayObject* quit = button(*alerts.topView(), "Quit to set");
  ASSERT_NE(quit, nullptr);
  const Point c = centre(*quit);
  // Darkened while held; moving off and releasing does nothing.
  auto* face = static_cast<RoundedRect*>(quit);
  const Color up = face->fillColor();
  touch(TouchPhase::Began, c.x, c.y);
  EXPECT_NE(face->fillColor().r, up.r);
  touch(TouchPhase::Moved, 2, 2);
  EXPECT_EQ(face->fillColor().r, up.r);
  touch(TouchPhase::Ended, 2, 2);
  EXPECT_TRUE(pressed.empty());
  EXPECT_TRUE(alerts.isOpen());

  tap(c.x, c.y);
  // Buttons are numbered from 1 in the order given to show(), so the second label arrives as 2.
  EXPECT_EQ(pressed, std::vector<int>{2});
  EXPECT_FALSE(alerts.isOpen());
  EXPECT_EQ(stage.topLayer().numChildren(), 0);
  EXPECT_TRUE(alerts.top().is_null());
  tap(5, 5);
  EXPECT_EQ(below, 1) << "touches reach the scene again";

  const auto calls = log.drain();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1]["args"]["button"], "Quit to set");
}

TEST_F(UiFixture, StackedAlertsAndAutomationPress) {
  Alerts alerts(assets, stage.topLayer(), 568, 320);
  std::vector<std::string> log;
  alerts.show("first", "", {"OK"}, [&](int i) {
    log.push_back("first:" + std::to_string(i));
    // A callback may open the next alert.
    alerts.show("third", "", {"Yes", "No"}, [&](int j) { log.push_back("third:" + std::to_string(j)); });
  });
  const auto second =
      alerts.show("second", "text", {"A", "B"}, [&](int i) { log.push_back("second:" + std::to_string(i)); });
  EXPECT_EQ(alerts.top()["title"], "second");
  EXPECT_FALSE(alerts.press("OK")) << "only the topmost alert's buttons";
  // Cancelling runs the callback with 0, which no button uses, and uncovers the alert below.
  alerts.cancel(second);
  // The press closes "first" and runs its callback, which opens "third", so that one is on top
  // afterwards.
  EXPECT_TRUE(alerts.press("OK"));
  EXPECT_EQ(alerts.top()["title"], "third");

  AutomationHooks hooks;
  Keyboard keyboard;
  connectAutomation(hooks, alerts, keyboard);
  EXPECT_EQ(hooks.openAlert()["title"], "third");
  EXPECT_FALSE(hooks.pressAlertButton("Maybe"));
  EXPECT_TRUE(hooks.pressAlertButton("No"));
  EXPECT_FALSE(hooks.pressAlertButton("No"));
  EXPECT_EQ(log, (std::vector<std::string>{"second:0", "first:1", "third:2"}));
}

TEST_F(UiFixture, WidgetsConnectTheAutomationWhileTheyLive) {
  AutomationHooks hooks;
  {
    Widgets w(assets, stage, hooks);
    w.alerts.show("PLACE CUE BALL", "Cannot place white ball here", {"OK"});
    EXPECT_EQ(hooks.openAlert()["text"], "Cannot place white ball here");
    EXPECT_TRUE(hooks.pressAlertButton("OK"));
    EXPECT_TRUE(hooks.openAlert().is_null());
    // Still open when the scope ends, so destroying Widgets has to take it off the stage as well
    // as empty the hooks.
    w.alerts.show("left open", "", {"OK"});
  }
  EXPECT_FALSE(hooks.openAlert);
  EXPECT_FALSE(hooks.typeText);
  EXPECT_EQ(stage.topLayer().numChildren(), 0);
}

TEST_F(UiFixture, TextFieldFocusEditingAndSubmit) {
  Keyboard keyboard;
  auto* field = stage.sceneLayer().make<TextField>(assets, keyboard, 180, 24);
  field->setPosition(284, 100);
  field->setText("Bob");
  std::vector<std::string> events;
  // An editing entry reads phase:new text+typed characters<old text. "editing:Bobé+é<Bob" is é
  // typed after Bob, and a backspace leaves the part after the plus sign empty.
  field->setListener([&](const TextFieldEvent& e) {
    events.push_back(e.phase + ":" + e.text + (e.phase == "editing" ? "+" + e.newCharacters + "<" + e.oldText : ""));
  });
  EXPECT_FALSE(keyboard.insert("x")) << "no field has the focus yet";

  tap(284, 100);
  EXPECT_TRUE(field->hasFocus());
  ASSERT_TRUE(keyboard.insert("é"));
  ASSERT_TRUE(keyboard.backspace());  // one code point, two bytes
  ASSERT_TRUE(keyboard.submit());
  // Submitting does not take the focus away; "ended" comes from this call.
  keyboard.setFocus(nullptr);
  EXPECT_EQ(events, (std::vector<std::string>{"began:Bob", "editing:Bobé+é<Bob", "editing:Bob+<Bobé", "submitted:Bob",
                                              "ended:Bob"}));

  AutomationHooks hooks;
  Alerts alerts(assets, stage.topLayer(), 568, 320);
  connectAutomation(hooks, alerts, keyboard);
  EXPECT_FALSE(hooks.typeText("Alice"));
  keyboard.setFocus(field);
  events.clear();
  // typeText() replaces the whole text in one editing step and then submits, unlike insert(),
  // which added to what was there.
  EXPECT_TRUE(hooks.typeText("Alice"));
  EXPECT_EQ(field->text(), "Alice");
  EXPECT_EQ(events, (std::vector<std::string>{"editing:Alice+Alice<Bob", "submitted:Alice"}));

  // A text longer than the box is drawn clipped to it, its end in view.
  field->setText(std::string(60, 'W'));
  ClipRecorder rec;
  DrawContext ctx(rec);
  field->render(ctx, field->contentTransform(), 1);
  ASSERT_EQ(rec.clips.size(), 1u);
  // The field's position is its centre: 284 minus half of 180 puts the left edge at 194.
  EXPECT_NEAR(rec.clips[0].x, 284 - 90, 1e-9);
  EXPECT_NEAR(rec.clips[0].width, 180, 1e-9);
  EXPECT_GT(rec.insideClip, 0);
  EXPECT_EQ(rec.depth, 0);
  const Rect box = field->contentBounds();
  EXPECT_NEAR(box.x, 284 - 90, 1e-9);
  EXPECT_NEAR(box.width, 180, 1e-9);
  Rect text{};
  for (const auto& c : field->children())
    if (auto* t = dynamic_cast<Text*>(c.get())) text = t->contentBounds();
  EXPECT_LE(text.right(), box.right() + 1e-9);
  EXPECT_LT(text.x, box.x) << "the start scrolled out of the box";

  // Removing the focused field leaves no dangling focus.
  field->removeSelf();
  EXPECT_EQ(keyboard.focus(), nullptr);
  EXPECT_FALSE(keyboard.typeText("x"));
}

TEST_F(UiFixture, ListViewRowPhasesHighlightAndScroll) {
  std::vector<std::string> got;
  std::vector<int> rendered;
  ListViewOptions o;
  o.width = 210;
  o.height = 160;
  o.rowHeight = 24;
  auto* list = stage.sceneLayer().make<ListView>(
      o, [&](Group&, int i) { rendered.push_back(i); },
      [&](const RowEvent& e) { got.push_back(e.phase + std::to_string(e.index)); });
  list->setPosition(100, 50);
  for (int i = 0; i < 11; ++i) list->insertRow();
  // insertRow() runs the render callback once per row, numbered from 1, even for rows that lie
  // below the 160-high box.
  EXPECT_EQ(rendered.size(), 11u);
  EXPECT_EQ(rendered.back(), 11);

  // A quick tap on row 2 (y 24..48 of the list).
  touch(TouchPhase::Began, 150, 50 + 30);
  EXPECT_TRUE(list->isHighlighted(2));
  touch(TouchPhase::Ended, 150, 50 + 30);
  EXPECT_FALSE(list->isHighlighted(2));
  EXPECT_EQ(got, std::vector<std::string>{"tap2"});

  // Held: "press" after 110 ms, then "release".
  got.clear();
  touch(TouchPhase::Began, 150, 50 + 5);
  // Five frames are about 83 ms, under the 110 ms limit; three more make 133 ms and pass it.
  frames(5);
  EXPECT_TRUE(got.empty());
  frames(3);
  EXPECT_EQ(got, std::vector<std::string>{"press1"});
  touch(TouchPhase::Ended, 150, 50 + 5);
  // Once "press" has been sent, lifting the finger sends "release" and no "tap".
  EXPECT_EQ(got, (std::vector<std::string>{"press1", "release1"}));

  // A drag scrolls and is no tap.
  got.clear();
  touch(TouchPhase::Began, 150, 50 + 100);
  touch(TouchPhase::Moved, 150, 50 + 80);
  touch(TouchPhase::Moved, 150, 50 + 40);
  touch(TouchPhase::Ended, 150, 50 + 40);
  EXPECT_TRUE(got.empty());
  // The finger went from 100 up to 40, so the list moved the full 60, the first part of the drag
  // included.
  EXPECT_NEAR(list->scrollOffset(), 60, 1e-9);
  // Scrolled by 60: y 5 inside the list is now row 3.
  tap(150, 50 + 5);
  // 60 + 5 = 65 lies between 48 and 72, the span of row 3.
  EXPECT_EQ(got, std::vector<std::string>{"tap3"});
  // Never past the last row: 11 rows x 24 = 264, box 160.
  list->scrollTo(1000);
  // 264 - 160 = 104 is the largest offset, so the request for 1000 stops there.
  EXPECT_NEAR(list->scrollOffset(), 104, 1e-9);

  // Drawn clipped to its box.
  ClipRecorder rec;
  DrawContext ctx(rec);
  list->render(ctx, list->contentTransform(), 1);
  ASSERT_EQ(rec.clips.size(), 1u);
  EXPECT_NEAR(rec.clips[0].y, 50, 1e-9);
  EXPECT_NEAR(rec.clips[0].height, 160, 1e-9);

  // Rows scrolled out of the box cannot be touched through it.
  got.clear();
  tap(150, 50 + 170);
  EXPECT_TRUE(got.empty());
}

TEST_F(UiFixture, SpinnerTurnsInStepsWhileStarted) {
  // One turn takes 600 ms in 8 steps, so a step lasts 75 ms and turns 45 degrees.
  auto* s = stage.topLayer().make<Spinner>(SpinnerOptions{56, 600, 8});
  frames(6);
  EXPECT_EQ(s->angle(), 0) << "still until started";
  s->start();
  frames(5);  // 83 ms: one step of 75 ms
  EXPECT_DOUBLE_EQ(s->angle(), 45);
  frames(31);  // 600 ms in all: back at the start
  EXPECT_DOUBLE_EQ(s->angle(), 0);
  // Twenty more frames are 333 ms, four full steps, so the spinner stops at 180 degrees. An
  // unchanged angle later rules out both further turning and a jump back to 0.
  frames(20);
  const double held = s->angle();
  s->stop();
  frames(20);
  EXPECT_EQ(s->angle(), held);
}
