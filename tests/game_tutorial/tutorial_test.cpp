// The tutorial played through the game binary as a player would: from the
// menu's tutorial button through every lesson to completion, with the
// controls that must stay dead in each step tried on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pool_session.h"

namespace {

using nlohmann::json;
using tut::PoolSession;

// The bounds of a touchable object in a dump (by id).
json object(const json& dump, const std::string& id) {
  for (const auto& o : dump["objects"])
    if (o["id"] == id) return o;
  return nullptr;
}

// The hole stands on the centre of the lit control.
void expectHoleOver(const json& dump, const std::string& id) {
  const json o = object(dump, id);
  ASSERT_FALSE(o.is_null()) << id << " is not on screen";
  const auto& hole = dump["state"]["hole"];
  EXPECT_NEAR(hole["x"].get<double>(), o["x"].get<double>() + o["width"].get<double>() / 2, 1.0) << id;
  EXPECT_NEAR(hole["y"].get<double>(), o["y"].get<double>() + o["height"].get<double>() / 2, 1.0) << id;
}

// The slider released at 60 %: a strike when the slider reacts.
bool sliderStrikes(PoolSession& p) {
  const json before = p.state();
  p.slide(before, 0.6);
  const json after = p.state();
  return after["userShots"].get<int>() > before["userShots"].get<int>();
}

// A drag on the table far from every control: true when it turned the cue.
bool dragTurnsCue(PoolSession& p) {
  const json before = p.state();
  const double cx = tut::cueBall(before)["x"], cy = tut::cueBall(before)["y"];
  p.drag(cx + 40, cy - 60, cx + 60, cy - 30);
  return std::abs(p.state()["cueAngle"].get<double>() - before["cueAngle"].get<double>()) > 1e-9;
}

// The drag that sends the cue ball off at `offDeg` from the line to (tx, ty).
void aimAt(PoolSession& p, double tx, double ty, double offDeg) {
  const json st = p.state();
  const double cx = tut::cueBall(st)["x"], cy = tut::cueBall(st)["y"];
  const double a = std::atan2(ty - cy, tx - cx) + offDeg * M_PI / 180;
  p.drag(cx + 50, cy + 20, cx - std::cos(a) * 60, cy - std::sin(a) * 60);
}

// From the start spot, the red ball goes into the top left pocket when the
// cue ball is sent this much beside the plain ghost-ball line (the balls'
// friction throws the red off that line).
constexpr double kPotThrowDeg = 0.4;

void aimRedIntoTopLeft(PoolSession& p) {
  const auto g = tut::ghostFor(p.state(), 0);
  aimAt(p, g.first, g.second, kPotThrowDeg);
}

// Strikes at `power` and follows the shot to its end; `redSunk` tells
// whether the red ball was seen sunk on the way.
json strikeAndRest(PoolSession& p, double power, bool* redSunk) {
  p.slide(p.state(), power);
  json st = p.state();
  bool sunk = false;
  for (int t = 0; t < 30000 && !st["touchIsAvailable"].get<bool>(); t += 100) {
    p.wait(100);
    st = p.state();
    sunk = sunk || tut::redBall(st)["hasTouched"].get<bool>();
  }
  if (redSunk) *redSunk = sunk;
  return st;
}

json toTutorial(PoolSession& p) {
  p.press("tutScene");  // the main menu's tutorial button
  p.wait(700);
  return p.dump();
}

// Lessons 1 to 6 done as asked; the cue is left aimed by `aim`.
template <class Aim>
json lessonsOneToSix(PoolSession& p, Aim aim) {
  const json st = p.state();
  const auto& l = st["layout"]["messageList"];
  p.press("messageBtn");
  p.wait(400);
  p.send("tap " + std::to_string(l["x"].get<double>() + 40) + " " + std::to_string(l["y"].get<double>() + 12));
  p.press("hint");
  aim();
  p.press("leftRotate");
  p.press("rightRotate");
  p.press("contactPoint");
  p.wait(400);
  p.press("whitepool");
  p.press("ok");
  p.wait(500);
  return p.dump();
}

// The ball in hand by the joystick: held at full deflection towards
// (tx, ty) until the cue ball is within `within` of it, then let go.
void joystickTowards(PoolSession& p, double tx, double ty, double within) {
  json st = p.state();
  const double jx = st["layout"]["joystick"]["x"].get<double>() + 32,
               jy = st["layout"]["joystick"]["y"].get<double>() + 32;
  p.touch("began", jx, jy);
  for (int i = 0; i < 400; ++i) {
    st = p.state();
    const double cx = tut::cueBall(st)["x"], cy = tut::cueBall(st)["y"];
    const double dx = tx - cx, dy = ty - cy, d = std::hypot(dx, dy);
    if (d < within) break;
    p.touch("moved", jx + dx / d * 30, jy + dy / d * 30);
  }
  p.touch("ended", jx, jy);
}

TEST(Tutorial, EveryLessonInTurnWithTheLessonSevenPotThenCompletion) {
  PoolSession p;
  json d = toTutorial(p);
  ASSERT_EQ(d["scene"], "tutorialScene");
  json st = d["state"];
  EXPECT_EQ(st["tutorialStep"], "messageBtn");
  EXPECT_EQ(st["prompt"]["text"], "Tap this button to send message to another player!");
  EXPECT_EQ(st["hintArrow"]["rotation"], 90.0);
  EXPECT_EQ(st["showHint"], false);
  expectHoleOver(d, "messageBtn");

  // Lesson 1: the list opens, closes and opens again; nothing else reacts.
  EXPECT_FALSE(sliderStrikes(p));
  EXPECT_FALSE(dragTurnsCue(p));
  p.press("hint");
  EXPECT_EQ(p.state()["showHint"], false);
  p.press("messageBtn");
  st = p.state();
  EXPECT_TRUE(st["messageListVisible"]);
  EXPECT_FALSE(st["hintGroupVisible"]);
  p.press("messageBtn");
  st = p.state();
  EXPECT_FALSE(st["messageListVisible"]);
  EXPECT_FALSE(st["hintGroupVisible"]) << "no prompt left on screen";
  EXPECT_EQ(st["tutorialStep"], "messageBtn");
  p.press("messageBtn");
  p.wait(400);
  d = p.dump();
  st = d["state"];
  ASSERT_TRUE(st["messageListVisible"]);
  const auto msgs = d["savedData"]["defaultMsgs"];
  int nice = 0;
  for (std::size_t i = 0; i < msgs.size(); ++i)
    if (msgs[i] == "Nice shot!!!") nice = static_cast<int>(i) + 1;
  ASSERT_GT(nice, 0);
  const auto& l = st["layout"]["messageList"];
  p.send("tap " + std::to_string(l["x"].get<double>() + 40) + " " +
         std::to_string(l["y"].get<double>() + 24 * (nice - 1) + 12));
  p.wait(400);
  d = p.dump();
  st = d["state"];
  EXPECT_EQ(st["chatBox"]["text"], "Nice shot!!!");
  EXPECT_TRUE(st["chatBox"]["visible"]);
  EXPECT_FALSE(st["messageListVisible"]);

  // Lesson 2.
  EXPECT_EQ(st["tutorialStep"], "hint");
  EXPECT_EQ(st["prompt"]["text"], "Tap to show white ball path!");
  EXPECT_TRUE(st["hintGroupVisible"]);
  EXPECT_EQ(st["hintArrow"]["rotation"], -90.0);
  expectHoleOver(d, "hint");
  EXPECT_FALSE(sliderStrikes(p));
  EXPECT_FALSE(dragTurnsCue(p));
  p.press("messageBtn");  // lesson 1 only
  EXPECT_FALSE(p.state()["messageListVisible"]);
  p.wait(2600);
  EXPECT_FALSE(p.state()["chatBox"]["visible"]) << "the bubble goes after 2.5 s";
  p.press("hint");
  st = p.state();
  EXPECT_EQ(st["showHint"], true);

  // Lesson 3: over the stick, 100 units right of the cue ball.
  EXPECT_EQ(st["tutorialStep"], "dragStick");
  EXPECT_EQ(st["prompt"]["text"], "Drag stick to adjust direction!");
  EXPECT_NEAR(st["hole"]["x"].get<double>(), tut::cueBall(st)["x"].get<double>() + 100, 1e-6);
  EXPECT_EQ(st["hole"]["scaleX"], 2.0);
  EXPECT_FALSE(sliderStrikes(p));
  aimRedIntoTopLeft(p);
  d = p.dump();
  st = d["state"];

  // Lessons 4 to 6.
  EXPECT_EQ(st["tutorialStep"], "leftRotate");
  EXPECT_EQ(st["prompt"]["text"], "Long touch (or tap once) this button to adjust direction slightly!");
  expectHoleOver(d, "leftRotate");
  EXPECT_FALSE(sliderStrikes(p));
  EXPECT_FALSE(dragTurnsCue(p));
  p.press("rightRotate");
  EXPECT_EQ(p.state()["tutorialStep"], "leftRotate") << "only the lit button leads on";
  p.press("leftRotate");
  d = p.dump();
  EXPECT_EQ(d["state"]["tutorialStep"], "rightRotate");
  expectHoleOver(d, "rightRotate");
  EXPECT_FALSE(sliderStrikes(p));
  p.press("rightRotate");
  d = p.dump();
  EXPECT_EQ(d["state"]["tutorialStep"], "contactPoint");
  EXPECT_EQ(d["state"]["prompt"]["text"], "Tap this button to select striking point!");
  expectHoleOver(d, "contactPoint");
  EXPECT_FALSE(sliderStrikes(p));
  EXPECT_FALSE(dragTurnsCue(p));

  // The guided strike point overlay; its OK leads to lesson 7 400 ms later.
  p.press("contactPoint");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array({"pointSelOverlay"}));
  EXPECT_EQ(d["overlayState"]["guided"], true);
  p.press("whitepool");
  p.press("ok");
  p.wait(200);
  EXPECT_EQ(p.state()["tutorialStep"], "contactPoint");
  p.wait(300);
  d = p.dump();
  st = d["state"];
  EXPECT_EQ(d["overlays"], json::array());
  EXPECT_EQ(st["tutorialStep"], "powerSlider");
  EXPECT_EQ(st["prompt"]["text"], "Slide to adjust striking power, release to strike, and then pocket the red ball!");
  EXPECT_EQ(st["hole"]["scaleX"], 1.5);
  EXPECT_EQ(st["hand"]["visible"], true);
  EXPECT_EQ(st["hand"]["running"], true);
  EXPECT_FALSE(dragTurnsCue(p));

  // Lesson 7's shot pots the red ball: a foul, the ball in hand, the red
  // ball back on its spot, and lesson 8 800 ms after the shot's end.
  bool redSunk = false;
  st = strikeAndRest(p, 0.6, &redSunk);
  ASSERT_TRUE(redSunk) << "the aimed shot should pot the red ball";
  EXPECT_FALSE(st["hand"]["running"]);
  EXPECT_TRUE(st["isFindingPlace"]);
  EXPECT_TRUE(st["lesson8Pending"]);
  EXPECT_TRUE(tut::redBall(st)["active"]);
  EXPECT_FALSE(tut::redBall(st)["hasTouched"]);
  EXPECT_NEAR(tut::redBall(st)["x"].get<double>(), 244, 1e-3);  // _W/2 − 40 on 568 × 320
  EXPECT_NEAR(tut::redBall(st)["y"].get<double>(), 120, 1e-3);
  EXPECT_EQ(st["pottedIcons"], 0);
  p.wait(900);
  d = p.dump();
  st = d["state"];
  EXPECT_EQ(st["tutorialStep"], "joystick");
  EXPECT_EQ(st["prompt"]["text"], "Drag the joystick to place the white ball!");
  EXPECT_NEAR(st["hole"]["x"].get<double>(), st["layout"]["joystick"]["x"].get<double>() + 32, 1e-9);
  EXPECT_TRUE(st["hintArrow"]["visible"]);
  EXPECT_FALSE(st["hand"]["visible"]);

  // Lesson 8: the arrows and confirm are dead; a touch on the joystick and
  // its release lead on.
  const double x0 = tut::cueBall(st)["x"];
  p.press("moveLeft");
  p.press("confirm");
  st = p.state();
  EXPECT_EQ(tut::cueBall(st)["x"].get<double>(), x0);
  EXPECT_TRUE(st["isFindingPlace"]);
  const double jx = st["layout"]["joystick"]["x"].get<double>() + 32,
               jy = st["layout"]["joystick"]["y"].get<double>() + 32;
  p.touch("began", jx, jy);
  EXPECT_FALSE(p.state()["hintGroupVisible"]);
  p.touch("ended", jx, jy);
  d = p.dump();
  st = d["state"];
  EXPECT_TRUE(st["joystickLessonDone"]);
  EXPECT_EQ(st["tutorialStep"], "moveLeft");
  EXPECT_EQ(st["prompt"]["text"], "Tap this button to move white ball to left slightly!");
  expectHoleOver(d, "moveLeft");

  // Lessons 9 to 11.
  p.press("moveRight");
  EXPECT_EQ(p.state()["tutorialStep"], "moveLeft");
  p.press("moveLeft");
  d = p.dump();
  st = d["state"];
  EXPECT_LT(tut::cueBall(st)["x"].get<double>(), x0);
  EXPECT_EQ(st["tutorialStep"], "moveRight");
  expectHoleOver(d, "moveRight");
  EXPECT_EQ(st["hole"]["scaleX"], 0.5);
  p.press("moveRight");
  d = p.dump();
  st = d["state"];
  EXPECT_NEAR(tut::cueBall(st)["x"].get<double>(), x0, 1.0);  // the ball in hand stands on whole units
  EXPECT_EQ(st["tutorialStep"], "allButtonEnable") << "the joystick lesson is done: free play at once";
  EXPECT_EQ(st["prompt"]["text"], "Tap this button to confirm white ball position!");
  expectHoleOver(d, "confirm");
  p.press("confirm");
  d = p.dump();
  st = d["state"];
  EXPECT_TRUE(d["alert"].is_null());
  EXPECT_FALSE(st["isFindingPlace"]);
  EXPECT_EQ(st["showHint"], true);
  EXPECT_EQ(st["prompt"]["text"], "Try to pocket the red ball now!");
  EXPECT_FALSE(st["hintArrow"]["visible"]);
  EXPECT_EQ(st["hole"]["scaleX"], 0.4);

  // Free play: the path button turns the path off again.
  p.press("hint");
  EXPECT_EQ(p.state()["showHint"], false);
  p.press("hint");

  // The same shot from the same spot completes the tutorial.
  aimRedIntoTopLeft(p);
  p.slide(p.state(), 0.6);
  p.wait(4000);
  d = p.dump();
  st = d["state"];
  ASSERT_EQ(st["overlayState"], "completeScene");
  EXPECT_FALSE(st["isRunning"]);
  EXPECT_EQ(st["prompt"]["text"], "Well done! tutorial complete!");
  EXPECT_NEAR(st["prompt"]["y"].get<double>(), 240, 1e-9);
  EXPECT_EQ(st["hole"]["maskX"], -568.0);
  EXPECT_EQ(st["hole"]["maskY"], -320.0);
  EXPECT_TRUE(st["hintGroupVisible"]);
  EXPECT_FALSE(st["hintArrow"]["visible"]);
  EXPECT_TRUE(st["backBtnVisible"]);
  EXPECT_TRUE(st["thumbupVisible"]);
  EXPECT_TRUE(st["sunbeam"]["visible"]);
  EXPECT_EQ(st["clock"], "00:00:00");
  {
    // Nothing shows through the back button: the clock's row is where it stands.
    const json back = object(d, "backBtn");
    ASSERT_FALSE(back.is_null());
    const auto& c = st["clockText"];
    const bool overlaps = c["x"].get<double>() < back["x"].get<double>() + back["width"].get<double>() &&
                          back["x"].get<double>() < c["x"].get<double>() + c["width"].get<double>() &&
                          c["y"].get<double>() < back["y"].get<double>() + back["height"].get<double>() &&
                          back["y"].get<double>() < c["y"].get<double>() + c["height"].get<double>();
    EXPECT_FALSE(c["visible"].get<bool>() && overlaps) << "the clock shows under the back button";
  }
  const double turned = st["sunbeam"]["rotation"];
  p.send("frames 10");
  EXPECT_NEAR(p.state()["sunbeam"]["rotation"].get<double>(), turned + 10, 1e-9);

  // After completion the pause button and the back key do nothing.
  p.press("pause");
  p.send("key back");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array());
  EXPECT_EQ(d["scene"], "tutorialScene");
  EXPECT_EQ(d["state"]["overlayState"], "completeScene");
  p.press("backBtn");
  p.wait(600);
  EXPECT_EQ(p.dump()["scene"], "menuScene");
  toTutorial(p);
  EXPECT_TRUE(p.state()["clockText"]["visible"]) << "a new visit shows the clock again";
  EXPECT_EQ(p.finish(), 0) << p.errors();
}

TEST(Tutorial, MissedLessonSevenShotThenAFoulInFreePlayWithAnEarlyReleaseAndABlockedSpot) {
  PoolSession p;
  toTutorial(p);
  // Aimed straight along the table at a gentle pace: it misses the red ball.
  json d = lessonsOneToSix(p, [&p] {
    const json st = p.state();
    const double cx = tut::cueBall(st)["x"], cy = tut::cueBall(st)["y"];
    p.drag(cx + 50, cy + 20, cx + 60, cy);
  });
  ASSERT_EQ(d["state"]["tutorialStep"], "powerSlider");
  bool redSunk = true;
  json st = strikeAndRest(p, 0.15, &redSunk);
  EXPECT_FALSE(redSunk);
  EXPECT_FALSE(st["isFindingPlace"]);
  EXPECT_FALSE(st["lesson8Pending"]);
  EXPECT_EQ(st["tutorialStep"], "allButtonEnable");
  EXPECT_EQ(st["prompt"]["text"], "Try to pocket the red ball now!");
  EXPECT_NEAR(st["hole"]["x"].get<double>(), tut::redBall(st)["x"].get<double>(), 1e-9);

  // Free play: the cue ball sent straight into the nearest bottom pocket.
  const auto& pk = st["layout"]["pockets"];
  const double cx = tut::cueBall(st)["x"];
  const auto& pocket = std::abs(pk[3][0].get<double>() - cx) < std::abs(pk[5][0].get<double>() - cx) ? pk[3] : pk[5];
  aimAt(p, pocket[0], pocket[1], 0);
  st = strikeAndRest(p, 0.5, nullptr);
  ASSERT_TRUE(st["isFindingPlace"]) << "the cue ball should have dropped";
  EXPECT_TRUE(st["lesson8Pending"]);
  EXPECT_EQ(st["tutorialStep"], "allButtonEnable");

  // Early release: in the 800 ms before lesson 8 the joystick neither moves
  // the ball nor counts, and nothing places the ball.
  const double x0 = tut::cueBall(st)["x"], y0 = tut::cueBall(st)["y"];
  const double jx = st["layout"]["joystick"]["x"].get<double>() + 32,
               jy = st["layout"]["joystick"]["y"].get<double>() + 32;
  p.touch("began", jx, jy);
  p.touch("moved", jx - 30, jy);
  p.send("frames 5");
  p.touch("ended", jx - 30, jy);
  p.press("confirm");
  p.press("moveLeft");
  st = p.state();
  EXPECT_FALSE(st["joystickLessonDone"]);
  EXPECT_TRUE(st["isFindingPlace"]);
  EXPECT_EQ(tut::cueBall(st)["x"].get<double>(), x0);
  EXPECT_EQ(tut::cueBall(st)["y"].get<double>(), y0);
  p.wait(900);
  st = p.state();
  ASSERT_EQ(st["tutorialStep"], "joystick");

  // The ball dragged onto the red ball, then the arrows and confirm: the
  // spot is taken, so the alert, and the placement goes on in free play.
  joystickTowards(p, tut::redBall(st)["x"], tut::redBall(st)["y"], 3);
  st = p.state();
  EXPECT_TRUE(st["joystickLessonDone"]);
  EXPECT_EQ(st["tutorialStep"], "moveLeft");
  EXPECT_FALSE(st["canPlace"]);
  p.press("moveLeft");
  p.press("moveRight");
  p.press("confirm");
  d = p.dump();
  st = d["state"];
  ASSERT_FALSE(d["alert"].is_null());
  EXPECT_EQ(d["alert"]["title"], "PLACE CUE BALL");
  EXPECT_EQ(d["alert"]["text"], "Cannot place white ball here");
  EXPECT_EQ(d["alert"]["buttons"], json::array({"OK"}));
  EXPECT_TRUE(st["isFindingPlace"]);
  EXPECT_EQ(st["tutorialStep"], "allButtonEnable");
  EXPECT_EQ(st["prompt"]["text"], "Try to pocket the red ball now!");
  p.send("alert OK");

  // Every placement control works now; off the red ball the spot is taken.
  const double yBefore = tut::cueBall(p.state())["y"];
  p.press("moveDown");
  EXPECT_GT(tut::cueBall(p.state())["y"].get<double>(), yBefore);
  joystickTowards(p, x0, y0, 3);
  EXPECT_EQ(p.state()["tutorialStep"], "allButtonEnable") << "no lesson once the joystick lesson is done";
  p.press("confirm");
  d = p.dump();
  EXPECT_TRUE(d["alert"].is_null());
  EXPECT_FALSE(d["state"]["isFindingPlace"]);
  EXPECT_EQ(d["state"]["showHint"], true);

  // A foul after the joystick lesson: the ball in hand with no lesson.
  st = d["state"];
  const auto& pk2 = st["layout"]["pockets"];
  const double cx2 = tut::cueBall(st)["x"];
  const auto& pocket2 =
      std::abs(pk2[3][0].get<double>() - cx2) < std::abs(pk2[5][0].get<double>() - cx2) ? pk2[3] : pk2[5];
  aimAt(p, pocket2[0], pocket2[1], 0);
  st = strikeAndRest(p, 0.5, nullptr);
  ASSERT_TRUE(st["isFindingPlace"]) << "the cue ball should have dropped";
  EXPECT_FALSE(st["lesson8Pending"]);
  p.wait(900);
  st = p.state();
  EXPECT_EQ(st["tutorialStep"], "allButtonEnable");
  EXPECT_EQ(st["prompt"]["text"], "Try to pocket the red ball now!");
  EXPECT_EQ(p.finish(), 0) << p.errors();
}

// Every default quick message, short or long, must read inside the bubble.
TEST(Tutorial, EveryQuickMessageStaysInsideTheChatBubble) {
  PoolSession p;
  json d = toTutorial(p);
  const auto msgs = d["savedData"]["defaultMsgs"];
  ASSERT_FALSE(msgs.empty());
  const auto& l = d["state"]["layout"]["messageList"];
  for (std::size_t i = 0; i < msgs.size() && i < 6; ++i) {  // the rows the list shows without scrolling
    SCOPED_TRACE(msgs[i].get<std::string>());
    p.press("messageBtn");  // lesson 1 only: the first row chosen ends it, so
    p.wait(400);            // each round starts the tutorial afresh below
    p.send("tap " + std::to_string(l["x"].get<double>() + 40) + " " +
           std::to_string(l["y"].get<double>() + 24 * i + 12));
    p.wait(400);
    const json st = p.state();
    ASSERT_EQ(st["chatBox"]["text"], msgs[i]);
    const auto& t = st["chatBox"]["textBounds"];
    const auto& b = st["chatBox"]["bubbleBounds"];
    EXPECT_GE(t["x"].get<double>(), b["x"].get<double>());
    EXPECT_LE(t["x"].get<double>() + t["width"].get<double>(), b["x"].get<double>() + b["width"].get<double>());
    p.press("pause");
    p.wait(400);
    p.press("backToMenu");
    p.wait(700);
    toTutorial(p);
  }
  EXPECT_EQ(p.finish(), 0) << p.errors();
}

// Lessons 1 to 5 done as asked, then the strike point chooser opened.
void upToTheChooser(PoolSession& p) {
  const json st = p.state();
  const auto& l = st["layout"]["messageList"];
  p.press("messageBtn");
  p.wait(400);
  p.send("tap " + std::to_string(l["x"].get<double>() + 40) + " " + std::to_string(l["y"].get<double>() + 12));
  p.press("hint");
  aimRedIntoTopLeft(p);
  p.press("leftRotate");
  p.press("rightRotate");
  p.press("contactPoint");
  p.wait(400);
}

// A pause replaces the chooser; back at the table the strike point lesson
// must be shown again, or the player is left with no prompt at all.
TEST(Tutorial, PausingOverTheStrikePointChooserBringsItsLessonBack) {
  for (const bool closeByBackKey : {true, false}) {
    SCOPED_TRACE(closeByBackKey ? "closed by the back key" : "closed by continue");
    PoolSession p;
    toTutorial(p);
    upToTheChooser(p);
    json d = p.dump();
    ASSERT_EQ(d["overlays"], json::array({"pointSelOverlay"}));
    ASSERT_FALSE(d["state"]["hintGroupVisible"]);
    p.send("key back");  // the chooser's shade keeps the pause button out of reach
    p.wait(400);
    ASSERT_EQ(p.dump()["overlays"], json::array({"pauseScene"}));
    if (closeByBackKey)
      p.send("key back");
    else
      p.press("continue");
    p.wait(400);
    d = p.dump();
    const json& st = d["state"];
    EXPECT_EQ(d["overlays"], json::array());
    EXPECT_EQ(st["tutorialStep"], "contactPoint");
    EXPECT_TRUE(st["hintGroupVisible"]);
    EXPECT_EQ(st["prompt"]["text"], "Tap this button to select striking point!");
    expectHoleOver(d, "contactPoint");
    // And the lesson still leads on.
    p.press("contactPoint");
    p.wait(400);
    p.press("whitepool");
    p.press("ok");
    p.wait(500);
    EXPECT_EQ(p.state()["tutorialStep"], "powerSlider");
    EXPECT_EQ(p.finish(), 0) << p.errors();
  }
}

TEST(Tutorial, PauseByButtonHidesReplayAndByBackKeyShowsIt) {
  PoolSession p;
  toTutorial(p);
  p.press("pause");
  p.wait(400);
  json d = p.dump();
  EXPECT_EQ(d["overlays"], json::array({"pauseScene"}));
  EXPECT_EQ(d["overlayState"]["replayShown"], false);
  EXPECT_EQ(d["state"]["overlayState"], "pauseScene");
  EXPECT_FALSE(d["state"]["isRunning"]);
  p.press("continue");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array());
  EXPECT_EQ(d["state"]["overlayState"], "normal");
  EXPECT_TRUE(d["state"]["isRunning"]);

  // The back key opens it with Replay and closes it again.
  p.send("key back");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array({"pauseScene"}));
  EXPECT_EQ(d["overlayState"]["replayShown"], true);
  EXPECT_EQ(d["state"]["overlayState"], "pauseScene");
  p.send("key back");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array());
  EXPECT_EQ(d["state"]["overlayState"], "normal");
  EXPECT_TRUE(d["state"]["isRunning"]);

  // The help picture pauses the table until it is tapped away.
  p.press("help");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array({"tutOverlay"}));
  EXPECT_FALSE(d["state"]["isRunning"]);
  p.press("tutImage");
  p.wait(400);
  d = p.dump();
  EXPECT_EQ(d["overlays"], json::array());
  EXPECT_TRUE(d["state"]["isRunning"]);
  EXPECT_EQ(d["state"]["overlayState"], "normal");

  // Replay starts the tutorial again at lesson 1.
  p.press("messageBtn");
  p.press("messageBtn");
  EXPECT_FALSE(p.state()["hintGroupVisible"]);
  p.send("key back");
  p.wait(400);
  p.press("replay");
  p.wait(1500);
  d = p.dump();
  EXPECT_EQ(d["scene"], "tutorialScene");
  EXPECT_EQ(d["overlays"], json::array());
  EXPECT_EQ(d["state"]["tutorialStep"], "messageBtn");
  EXPECT_TRUE(d["state"]["hintGroupVisible"]);
  EXPECT_TRUE(d["state"]["isRunning"]);
  EXPECT_EQ(d["state"]["overlayState"], "normal");
  EXPECT_EQ(p.finish(), 0) << p.errors();
}

}  // namespace
