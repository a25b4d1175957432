// The drawn table through the practice scene, driven by touches the way a
// player drives it: slider, rotate buttons, path hint, ball in hand, rest
// watch, pause and replay.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/display/sprite.h"
#include "fixture.h"
#include "game/shell/constants.h"
#include "game/table/sim/rack.h"
#include "game/table/sim/table.h"
#include "game/table/view/game_objects.h"

namespace {

// Practice runs on the classic table unless the record chooses Pro.
game::table::Table& classicTable(game::PracticeScene& p) { return dynamic_cast<game::table::Table&>(p.table()); }

using engine::TouchPhase;
using tv::Game;

// Speed of the cue ball one frame after a slider release at x.
double speedAfterRelease(double x, bool* struck = nullptr, bool* burst = nullptr) {
  Game g;
  auto& p = g.practice();
  const std::size_t particles = g.app->effectsLayer().numChildren();
  g.slide(x);
  if (struck) *struck = p.userShots == 1;
  if (burst) *burst = g.app->effectsLayer().numChildren() > static_cast<int>(particles);
  const auto cb = p.table().ball(0);
  return std::hypot(cb->velocity.x, cb->velocity.y);
}

TEST(PowerSlider, ReleasePointDecidesPowerBurstAndCancel) {
  Game g;
  const double L = g.practice().sliderLeft(), W = g.practice().sliderWidth();
  bool struck = false, burst = false;

  // At 5% or less, or left of the slider, nothing is struck.
  for (double x : {L + 0.048 * W, L, L - 30}) {
    EXPECT_EQ(speedAfterRelease(x, &struck, &burst), 0) << x;
    EXPECT_FALSE(struck) << x;
    EXPECT_FALSE(burst) << x;
  }

  const double full = speedAfterRelease(L + W, &struck, &burst);
  EXPECT_TRUE(struck);
  EXPECT_TRUE(burst) << "power exactly 1 plays the burst";

  const double over = speedAfterRelease(L + 1.1 * W, &struck, &burst);
  EXPECT_TRUE(struck);
  EXPECT_FALSE(burst);
  EXPECT_NEAR(over / full, 1.1, 1e-6) << "force 1.1 x MAX_FORCE";
}

TEST(PowerSlider, CancelledReleaseKeepsControlsAndRestsTheStick) {
  Game g;
  auto& p = g.practice();
  const double L = p.sliderLeft(), W = p.sliderWidth(), y = p.powerSlider()->y();
  g.touch(TouchPhase::Began, L + 0.5 * W, y);
  EXPECT_DOUBLE_EQ(p.cueStick()->x(), 6 + game::CUE_MOVE_DIST * 0.5);
  g.touch(TouchPhase::Moved, L + 0.04 * W, y);
  g.touch(TouchPhase::Ended, L + 0.04 * W, y);
  EXPECT_EQ(p.userShots, 0);
  EXPECT_TRUE(p.controlGroup()->isVisible());
  EXPECT_TRUE(p.touchIsAvailable);
  EXPECT_DOUBLE_EQ(p.cueStick()->x(), 6);
  // A move off the slider keeps the last fill; the release there still counts.
  g.touch(TouchPhase::Began, L + 0.3 * W, y);
  g.touch(TouchPhase::Moved, L + 0.8 * W, y - 100);
  EXPECT_DOUBLE_EQ(p.cueStick()->x(), 6 + game::CUE_MOVE_DIST * 0.3);
  g.touch(TouchPhase::Ended, L + 0.8 * W, y - 100);
  EXPECT_EQ(p.userShots, 1);
  EXPECT_FALSE(p.controlGroup()->isVisible());
}

engine::DisplayObject* byId(engine::Group& g, const std::string& id) {
  for (const auto& c : g.children()) {
    if (c->id == id && c->isEffectivelyVisible()) return c.get();
    if (c->isGroup())
      if (auto* f = byId(static_cast<engine::Group&>(*c), id)) return f;
  }
  return nullptr;
}

TEST(RotateButtons, OneSecondTurnsFiveDegreesAndTheTimerResumes) {
  Game g;
  auto& p = g.practice();
  auto* left = byId(*p.view(), "leftRotate");
  ASSERT_NE(left, nullptr);
  const auto b = left->contentBounds();
  const double x = b.x + b.width / 2, y = b.y + b.height / 2;
  g.touch(TouchPhase::Began, x, y);
  g.frames(60);  // one second since the touch
  EXPECT_DOUBLE_EQ(p.cueAngle, -5);
  EXPECT_TRUE(p.isRotating);
  g.touch(TouchPhase::Ended, x, y);
  EXPECT_FALSE(p.isRotating);
  g.frames(60);
  EXPECT_DOUBLE_EQ(p.cueAngle, -5) << "a released button turns nothing";
  g.touch(TouchPhase::Began, x, y);
  g.frames(29);
  g.touch(TouchPhase::Ended, x, y);
  // The same timer resumed: it keeps the 84 ms it had left, so half a
  // second of holding gives five more steps.
  EXPECT_DOUBLE_EQ(p.cueAngle, -7.5);
  EXPECT_DOUBLE_EQ(p.cueGroup()->rotation(), p.cueAngle);
  EXPECT_DOUBLE_EQ(p.strikePointGroup()->rotation(), p.cueAngle);
}

TEST(DragAim, StickPointsAtTheFingerOnlyWhileAiming) {
  Game g;
  auto& p = g.practice();
  const auto cb = p.table().ball(0)->position;
  g.touch(TouchPhase::Began, cb.x, cb.y - 80);
  EXPECT_EQ(p.cueAngle, 0) << "the first contact alone does not turn the cue";
  g.touch(TouchPhase::Moved, cb.x, cb.y - 80);
  EXPECT_DOUBLE_EQ(p.cueAngle, 270);
  g.touch(TouchPhase::Ended, cb.x, cb.y - 80);
  g.slide(p.sliderLeft() + 0.3 * p.sliderWidth());
  ASSERT_FALSE(p.touchIsAvailable);
  g.touch(TouchPhase::Began, cb.x + 50, cb.y + 50);
  g.touch(TouchPhase::Moved, cb.x + 60, cb.y + 60);
  g.touch(TouchPhase::Ended, cb.x + 60, cb.y + 60);
  EXPECT_DOUBLE_EQ(p.cueAngle, 270) << "a drag while the balls roll changes nothing";
}

int pathChildren(Game& g, const std::string& id) {
  int n = 0;
  for (const auto& c : g.practice().pathGroup()->children()) n += c->id == id || c->describe() == id;
  return n;
}

TEST(PathHint, NothingWithinReachPocketWithoutBounceGhostBesideTheBall) {
  Game g;
  auto& p = g.practice();
  const auto& geo = p.geometry();
  // Aimed at the apex ball from the start spot: the ghost ball stands where
  // the cue ball touches it, 34 x s from its centre, never on it.
  g.frames(1);
  ASSERT_EQ(pathChildren(g, "pathLine"), 1);
  ASSERT_EQ(pathChildren(g, "brokenLineBall"), 1);
  EXPECT_EQ(pathChildren(g, "bounceLine"), 1);
  engine::DisplayObject* ghost = nullptr;
  for (const auto& c : p.pathGroup()->children())
    if (c->describe() == "brokenLineBall") ghost = c.get();
  const auto apex = p.table().ball(15)->position;
  EXPECT_NEAR(std::hypot(ghost->x() - apex.x, ghost->y() - apex.y), 34 * geo.tableScale, 1e-3);

  // Straight up at the top middle pocket: line and ghost, no bounce line.
  p.table().placeCueBall({geo.centre.x, geo.centre.y - 60});
  p.resetCue();
  p.setCueAngle(90);  // the stick below the ball, the shot upwards
  g.frames(1);
  EXPECT_EQ(pathChildren(g, "pathLine"), 1);
  EXPECT_EQ(pathChildren(g, "brokenLineBall"), 1);
  EXPECT_EQ(pathChildren(g, "bounceLine"), 0);

  // More than 500 units from everything in the aim direction: nothing drawn.
  p.table().placeCueBall({-700, geo.centre.y});
  p.setCueAngle(0);  // shot towards -x, away from the table
  g.frames(1);
  EXPECT_EQ(p.pathGroup()->numChildren(), 0);

  // The hint button switches it off at the next frame.
  p.table().placeCueBall(geo.cueStart);
  g.frames(1);
  EXPECT_GT(p.pathGroup()->numChildren(), 0);
  g.press(*byId(*p.view(), "hint"));
  EXPECT_FALSE(p.showHint);
  EXPECT_EQ(p.pathGroup()->numChildren(), 0);
}

// The store's upgrades as purchasesData: stick, path level, power level.
void buyUpgrades(Game& g, int pathLevel, int powerLevel) {
  g.app->g().existData.purchasesData = {1, pathLevel, powerLevel};
}

TEST(Upgrades, PathLevelDecidesHowFarTheHintReaches) {
  // The cue ball off the table's left, shooting right: the first thing the
  // ray meets is `reach` units away.
  struct Case {
    int level;
    double reach;
    bool drawn;
  };
  const Case cases[] = {{1, 490, true}, {1, 700, false},  {2, 700, true}, {2, 900, false},
                        {3, 900, true}, {3, 1100, false}, {9, 700, false}};  // an unknown level counts as level 1
  for (const Case& c : cases) {
    Game g;
    auto& p = g.practice();
    const auto& geo = p.geometry();
    const double y = geo.centre.y;
    p.table().placeCueBall({-2000, y});
    const auto far = p.table().aimPath(180, 10000);
    ASSERT_TRUE(far.hit);
    p.table().placeCueBall({far.to.x - c.reach, y});
    buyUpgrades(g, c.level, 1);
    p.setCueAngle(180);
    g.frames(1);
    EXPECT_EQ(pathChildren(g, "pathLine"), c.drawn ? 1 : 0) << "level " << c.level << " reach " << c.reach;
  }
}

TEST(Upgrades, PowerLevelScalesTheStrikeAndFullPowerStillBursts) {
  const double levels[] = {1, 1.2, 1.5};
  double base = 0;
  for (int level = 1; level <= 3; ++level) {
    Game g;
    auto& p = g.practice();
    buyUpgrades(g, 1, level);
    const std::size_t particles = g.app->effectsLayer().numChildren();
    g.slide(p.sliderLeft() + p.sliderWidth());
    ASSERT_EQ(p.userShots, 1);
    EXPECT_GT(g.app->effectsLayer().numChildren(), static_cast<int>(particles)) << "level " << level;
    const auto cb = p.table().ball(0);
    const double speed = std::hypot(cb->velocity.x, cb->velocity.y);
    if (level == 1) base = speed;
    EXPECT_NEAR(speed / base, levels[level - 1], 1e-6) << "level " << level;
  }
}

// Ball in hand as after a scratch.
void inHand(Game& g) {
  auto& p = g.practice();
  p.isFoul = true;
  p.startBallInHand();
  g.frames(1);
  ASSERT_TRUE(p.table().isFindingPlace());
}

TEST(BallInHand, JoystickMovesTwoUnitsAFrameAndStopsOneInsideTheLimit) {
  Game g;
  auto& p = g.practice();
  inHand(g);
  EXPECT_FALSE(p.showHint);
  EXPECT_FALSE(p.controlGroup()->isVisible());
  EXPECT_TRUE(p.placeGroup()->isVisible());
  auto* knob = p.joystick()->joystickTouch;
  const auto k = knob->contentBounds();
  const double kx = k.x + k.width / 2, ky = k.y + k.height / 2;
  g.touch(TouchPhase::Began, kx, ky);
  g.touch(TouchPhase::Moved, kx + 40, ky);  // beyond the knob's travel: full deflection right
  EXPECT_DOUBLE_EQ(*p.joystick()->joyX, 1);
  EXPECT_NEAR(*p.joystick()->joyY, 0, 1e-12);
  double last = p.table().ball(0)->position.x;
  for (int i = 0; i < 5; ++i) {
    g.frames(1);
    const double x = p.table().ball(0)->position.x;
    EXPECT_NEAR(x - last, 2, 1e-4);  // bodies hold single precision
    last = x;
  }
  g.frames(300);
  const double right = p.geometry().placement.right;
  EXPECT_NEAR(p.table().ball(0)->position.x, right - 1, 1e-4);
  EXPECT_NEAR(p.freeBallMarker()->x(), right - 1, 1e-4);
  g.touch(TouchPhase::Ended, kx + 40, ky);
  EXPECT_FALSE(p.joystick()->joyX.has_value());
}

TEST(BallInHand, FingerDragsTheCueBallWithinTheLimitsAndShowsTheForbiddenMarker) {
  Game g;
  auto& p = g.practice();
  inHand(g);
  const auto start = p.table().ball(0)->position;
  // A touch beside the ball (within a ball span) picks it up; it keeps its
  // distance from the finger.
  const double fx = start.x + 5, fy = start.y - 4;
  g.touch(TouchPhase::Began, fx, fy);
  g.touch(TouchPhase::Moved, fx - 30, fy + 20);
  auto at = p.table().ball(0)->position;
  EXPECT_NEAR(at.x, start.x - 30, 1.01);
  EXPECT_NEAR(at.y, start.y + 20, 1.01);
  EXPECT_NEAR(p.freeBallMarker()->x(), at.x, 1e-4);
  EXPECT_TRUE(p.table().isFindingPlace()) << "dragging does not put the ball down";

  // Onto an object ball: refused spot, marker shown there.
  const auto other = p.table().ball(15)->position;
  g.touch(TouchPhase::Moved, other.x + 5, other.y - 4);
  EXPECT_FALSE(p.table().canPlace());
  g.frames(1);
  EXPECT_TRUE(p.forbiddenMarker()->isVisible());
  EXPECT_FALSE(p.confirmPlacement());

  // Far past the cloth: held one unit inside the limits.
  const auto& l = p.geometry().placement;
  g.touch(TouchPhase::Moved, l.left - 400, l.top - 400);
  at = p.table().ball(0)->position;
  EXPECT_NEAR(at.x, l.left + 1, 1e-4);
  EXPECT_NEAR(at.y, l.top + 1, 1e-4);
  g.touch(TouchPhase::Ended, l.left - 400, l.top - 400);
  EXPECT_TRUE(p.confirmPlacement());

  // A touch away from the ball moves nothing.
  p.isFoul = true;
  p.startBallInHand();
  g.frames(1);
  const auto put = p.table().ball(0)->position;
  g.touch(TouchPhase::Began, put.x + 200, put.y + 100);
  g.touch(TouchPhase::Moved, put.x + 260, put.y + 120);
  g.touch(TouchPhase::Ended, put.x + 260, put.y + 120);
  EXPECT_EQ(p.table().ball(0)->position.x, put.x);
  EXPECT_EQ(p.table().ball(0)->position.y, put.y);
}

TEST(BallInHand, TakenSpotRefusesConfirmDiagonalByBoxes) {
  Game g;
  auto& p = g.practice();
  inHand(g);
  const double s = p.geometry().tableScale;
  // A spot diagonally beside ball 15 whose circle does not touch it, but
  // whose box overlaps the ball's bounding box.
  const auto apex = p.table().ball(15)->position;
  const double d = 10;
  ASSERT_GT(std::hypot(d, d), 34 * s);
  p.table().placeCueBall({apex.x + d, apex.y + d});
  p.moveCueBall(std::nullopt, std::nullopt);
  g.frames(1);
  EXPECT_FALSE(p.table().canPlace());
  EXPECT_TRUE(p.forbiddenMarker()->isVisible());
  g.press(*byId(*p.view(), "confirm"));
  EXPECT_TRUE(p.table().isFindingPlace()) << "OK on a taken spot changes nothing";
  // Arrow buttons move one unit each; free again far enough away.
  p.table().placeCueBall(p.geometry().cueStart);
  p.moveCueBall(std::nullopt, std::nullopt);
  const double x0 = p.table().ball(0)->position.x;
  g.press(*byId(*p.view(), "moveRight"));
  EXPECT_NEAR(p.table().ball(0)->position.x, std::floor(x0 + 1), 1e-4);
  g.frames(1);
  EXPECT_FALSE(p.forbiddenMarker()->isVisible());
  p.setCueAngle(123);
  g.press(*byId(*p.view(), "confirm"));
  EXPECT_FALSE(p.table().isFindingPlace());
  EXPECT_TRUE(p.showHint);
  EXPECT_EQ(p.cueAngle, 0) << "after confirm the cue points along +x";
  EXPECT_FALSE(p.placeGroup()->isVisible());
  EXPECT_TRUE(p.controlGroup()->isVisible());
}

TEST(RestWatch, NeverBeforeOneSecondAndPauseHoldsEverything) {
  Game g;
  auto& p = g.practice();
  // A shot whose table is asleep at once still waits for the check at 1000 ms.
  g.slide(p.sliderLeft() + 0.06 * p.sliderWidth());
  ASSERT_EQ(p.userShots, 1);
  g.frames(1);
  for (auto* b : classicTable(p).world().bodies()) {
    b->setLinearVelocity({0, 0});
    b->setAwake(false);
  }
  ASSERT_TRUE(p.table().allAsleep());
  g.frames(56);  // 58 frames since the strike's
  EXPECT_FALSE(p.touchIsAvailable);
  EXPECT_EQ(p.getRemainingCue(), 0);
  const int more = g.untilRest();
  EXPECT_EQ(p.getRemainingCue(), 1) << "the counter shows completed shots";
  // The watch runs from the strike's own frame: its check at 1000 ms comes
  // with the 60th frame, not one earlier.
  EXPECT_EQ(1 + 57 + more, 60);

  // A hard shot, then pause while the balls roll.
  g.slide(p.sliderLeft() + p.sliderWidth());
  g.frames(20);
  g.press(*byId(*p.view(), "pause"));
  const auto before = p.table().stateHash();
  const double watched = classicTable(p).restWatch().elapsedMs();
  EXPECT_EQ(p.overlayState, game::OverlayState::PauseScene);
  EXPECT_EQ(g.engine.scenes().overlayName(), "pauseScene");
  g.frames(300);
  EXPECT_EQ(p.table().stateHash(), before);
  EXPECT_EQ(classicTable(p).restWatch().elapsedMs(), watched);
  EXPECT_FALSE(p.touchIsAvailable);
  const std::string shown = p.clock()->text().text();
  g.frames(120);
  EXPECT_EQ(p.clock()->text().text(), shown);
  g.frames(20);  // the overlay's fade-in
  auto* cont = byId(g.engine.stage().root(), "continue");
  ASSERT_NE(cont, nullptr);
  g.press(*cont);
  EXPECT_EQ(p.overlayState, game::OverlayState::Normal);
  g.frames(2);
  EXPECT_NE(p.table().stateHash(), before);
  g.untilRest();
  EXPECT_TRUE(p.touchIsAvailable);
}

TEST(Replay, PauseReplayStartsAFreshRackWithTheSameBallCount) {
  Game g(9);
  auto& p = g.practice();
  EXPECT_EQ(p.ballCount(), 9);
  EXPECT_EQ(p.table().balls().size(), 10u);
  g.slide(p.sliderLeft() + p.sliderWidth());
  g.untilRest();
  g.frames(70);
  ASSERT_EQ(p.getRemainingCue(), 1);
  ASSERT_NE(p.clock()->text().text(), "00:00:00");
  g.press(*byId(*p.view(), "pause"));
  g.frames(20);
  g.press(*byId(g.engine.stage().root(), "replay"));
  g.frames(60);
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "practiceScene");
  EXPECT_EQ(p.ballCount(), 9);
  EXPECT_EQ(p.score(), 0);
  EXPECT_EQ(p.getRemainingCue(), 0);
  EXPECT_EQ(p.userShots, 0);
  EXPECT_EQ(p.overlayState, game::OverlayState::Normal);
  EXPECT_TRUE(p.isRunning);
  EXPECT_EQ(p.table().balls().size(), 10u);
  for (const auto& b : p.table().balls()) EXPECT_TRUE(b.active) << b.index;
  EXPECT_LE(p.clock()->getTicks(), 1) << "the clock counts from 0 again";
  // The replayed table is, step for step, a table never played on.
  Game other(9);
  auto& q = other.practice();
  while (q.table().frame() < p.table().frame()) other.frames(1);
  ASSERT_EQ(q.table().frame(), p.table().frame());
  EXPECT_EQ(q.table().stateHash(), p.table().stateHash());
}

TEST(GameObjects, EveryKindAndTheErrorForAnUnknownOne) {
  Game g;
  auto& p = g.practice();
  game::GameObjects f(g.engine, g.app->catalogue(), g.app->g().W, g.app->g().H);
  engine::Group& parent = *p.view()->make<engine::Group>();
  struct Case {
    const char* kind;
    const char* describe;
    const char* name;
    bool visible;
  } cases[] = {{"cue", "cue1", "", true},
               {"freeBall", "freeball", "", false},
               {"forbidden", "forbidden", "", false},
               {"cueBall", "ballWhite", "cueBall", true},
               {"ball", "spriteBall", "eightBall", true},
               {"tableTop", "IMG/table1.png", "", true},
               {"fillBkg", "IMG/fill_bkg.png", "", true},
               {"bumper", "IMG/bumperSide.png", "bumper", true}};
  for (const auto& c : cases) {
    game::GameObjectOptions o = game::GameObjectOptions::scaled(0.5);
    o.index = 8;
    o.type = "Side";
    auto* obj = f.create(c.kind, parent, o);
    EXPECT_EQ(obj->describe(), c.describe) << c.kind;
    EXPECT_EQ(obj->name, c.name) << c.kind;
    EXPECT_EQ(obj->isVisible(), c.visible) << c.kind;
  }
  try {
    f.create("table", parent);
    FAIL() << "unknown kind accepted";
  } catch (const game::UnknownObjectKind& e) {
    EXPECT_STREQ(e.what(), "ERROE: object type not found");
  }
  struct Type {
    int index;
    const char* name;
  } types[] = {{1, "solid"}, {7, "solid"}, {8, "eightBall"}, {9, "stripe"}, {15, "stripe"}};
  for (const auto& t : types) EXPECT_EQ(game::ballTypeName(t.index), t.name);
}

TEST(PracticeAccuracy, CappedAtHundredWithTwoDecimals) {
  struct Case {
    int balls, strikes;
    const char* text;
  } cases[] = {{15, 20, "75.00"}, {15, 12, "100.00"}, {9, 9, "100.00"}, {9, 27, "33.33"}, {9, 0, "100.00"}};
  for (const auto& c : cases) EXPECT_EQ(game::PracticeScene::accuracyText(c.balls, c.strikes), c.text);
}

}  // namespace

namespace {

TEST(Determinism, TheSameShotFromTheSameStateEndsBitIdentical) {
  std::uint64_t hashes[2];
  for (auto& h : hashes) {
    Game g;
    auto& p = g.practice();
    const auto cb = p.table().ball(0)->position;
    g.touch(TouchPhase::Began, cb.x + 40, cb.y + 7);
    g.touch(TouchPhase::Moved, cb.x + 40, cb.y + 7);
    g.touch(TouchPhase::Ended, cb.x + 40, cb.y + 7);
    g.slide(p.sliderLeft() + p.sliderWidth());
    g.untilRest();
    ASSERT_TRUE(p.touchIsAvailable);
    h = p.table().stateHash();
  }
  EXPECT_EQ(hashes[0], hashes[1]);
}

}  // namespace
