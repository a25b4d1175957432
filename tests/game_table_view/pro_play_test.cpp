// Play on the Pro table: the aim hint's lines after contact, the script's
// `place` and `strike` with their refusals, and a scripted practice shot.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/automation/driver.h"
#include "fixture.h"
#include "game/table/view/aim_hint.h"
#include "pool_run.h"

namespace {

using game::table::Point;

// Degrees from +x, positive towards +y. The range is -180 to 180, so a line straight back along -x
// reads 180.
double angleOf(Point from, Point to) { return std::atan2(to.y - from.y, to.x - from.x) * 180 / M_PI; }

// Each case puts the object ball two radii (14 units) from the ghost, so the line between the
// centres fixes the cut. The object ball must leave along that line whatever the tip does; only
// the cue ball's line depends on the spin.
TEST(AimHintAfterContact, ObjectAlongTheCentresCueByItsSpin) {
  // The cue ball travels +x to a ghost at (100, 0).
  struct Case {
    const char* what;
    Point object;
    // Height of the hit as a fraction of the ball's radius: positive above centre (follow),
    // negative below (draw), 0 for stun.
    double tip;
    bool cueLine;
    double cueAngle;  // degrees of the cue ball's line, when it has one
  };
  const double R = 7;
  // In the last case the object ball is at about (107, 12.1), which is 60 degrees from the line of
  // travel. On stun the cue ball leaves at a right angle to it: 60 - 90 = -30.
  const Case cases[] = {
      {"full stun stops dead", {100 + 2 * R, 0}, 0, false, 0},
      {"full follow runs on", {100 + 2 * R, 0}, 0.4, true, 0},
      {"full draw comes back", {100 + 2 * R, 0}, -0.4, true, 180},
      {"a 60 degree cut on stun leaves square", {100 + R, std::sqrt(3.0) * R}, 0, true, -30},
  };
  for (const Case& c : cases) {
    // 500 is the reach of the whole hint and 90 the longest line after contact. The run to the
    // ghost uses 100, leaving 400, so the object ball's line gets its full 90.
    const auto a = game::afterContact({0, 0}, {100, 0}, c.object, c.tip, 500, 90);
    ASSERT_TRUE(a) << c.what;
    EXPECT_NEAR(angleOf(a->objectBall.from, a->objectBall.to), angleOf({100, 0}, c.object), 1e-9) << c.what;
    EXPECT_NEAR(std::hypot(a->objectBall.to.x - c.object.x, a->objectBall.to.y - c.object.y), 90, 1e-9) << c.what;
    // Fatal on a mismatch, because the next line dereferences cueBall whenever a line is expected.
    ASSERT_EQ(a->cueBall.has_value(), c.cueLine) << c.what;
    if (c.cueLine) EXPECT_NEAR(angleOf(a->cueBall->from, a->cueBall->to), c.cueAngle, 1e-6) << c.what;
  }
  // A natural roll (tip 0.4 R above centre) bends off its line by the
  // textbook tan t = sin c cos c / (sin^2 c + 2/5) for a cut c: 33.7 degrees
  // at a half-ball hit (the 30 degree rule), 20.6 at 60 degrees.
  for (double cut : {30.0, 45.0, 60.0}) {
    const double c = cut * M_PI / 180;
    const auto roll =
        game::afterContact({0, 0}, {100, 0}, {100 + 2 * R * std::cos(c), 2 * R * std::sin(c)}, 0.4, 500, 90);
    ASSERT_TRUE(roll && roll->cueBall) << cut;
    // Negative because the object ball goes to +y and pushes the cue ball to the other side. For a
    // cut of 45 degrees: 0.5 / (0.5 + 0.4) = 0.556, an angle of about 29.1 degrees.
    const double expected = -std::atan(std::sin(c) * std::cos(c) / (std::sin(c) * std::sin(c) + 0.4)) * 180 / M_PI;
    EXPECT_NEAR(angleOf(roll->cueBall->from, roll->cueBall->to), expected, 1e-6) << cut;
  }
}

TEST(AimHintAfterContact, LinesEndWithinTheHintsLength) {
  // The ghost at 460 leaves 500 - 460 = 40, less than the 90 allowed, so the cue ball's line ends
  // at x = 500 and not at 550.
  const auto near = game::afterContact({0, 0}, {460, 0}, {474, 0}, 0.4, 500, 90);
  ASSERT_TRUE(near);
  EXPECT_NEAR(near->cueBall->to.x, 500, 1e-9) << "40 units were left of the hint";
  EXPECT_FALSE(game::afterContact({0, 0}, {500, 0}, {514, 0}, 0.4, 500, 90)) << "nothing left to draw";
  EXPECT_FALSE(game::afterContact({0, 0}, {100, 0}, {100, 0}, 0.4, 500, 90)) << "centres on one spot";
}

// The practice scene on the Pro table, with the driver's own commands.
struct ProPractice : tv::Game {
  std::ostringstream out, err;
  // Declared after out and err because members are built in order of declaration and the driver is
  // handed both streams.
  engine::Driver driver{engine, out, err};
  ProPractice() {
    // Set before the practice scene is entered again: the fixture already has one open, so the
    // constructor leaves for modeScene and comes back to get a table built with the new setting.
    app->g().existData.tablePhysics = "pro";
    engine.scenes().gotoScene("modeScene");
    frames(60);
    engine.scenes().gotoScene("practiceScene");
    frames(60);
  }
  // Returns the error text of a refused command, or an empty string when it ran. A command wrongly
  // accepted therefore fails the caller's search for its message. Exceptions of other types pass
  // through to the test.
  std::string refusal(const std::string& line) {
    try {
      driver.execute(line);
    } catch (const engine::CommandError& e) {
      return e.what();
    }
    return "";
  }
};

TEST(ProPracticeScript, BadPlacesAndStrikesAreRefusedWithTheTableUnchanged) {
  ProPractice g;
  auto& p = g.practice();
  ASSERT_EQ(p.table().kind(), game::table::TableKind::Pro);
  g.driver.execute("place 1 300 100");
  g.driver.execute("place 0 380 100");
  const auto ball1 = p.table().ball(1)->position;
  EXPECT_EQ(ball1.x, 300);
  EXPECT_EQ(ball1.y, 100);
  // Taken once, after the two good placements. Every refusal below is held against this same
  // state, so even a small change to the table shows up.
  const std::uint64_t hash = p.table().stateHash();
  struct Bad {
    const char* line;
    const char* says;
  };
  // The nan lines matter because nan compares false with every bound, so a plain "below 0 or above
  // 1" check would let it through. A power of 0.03 is within range but still refused, just as a
  // slider released at 5% or less strikes nothing. Ball 2 at (300, 100) would land exactly on ball
  // 1.
  const Bad bad[] = {
      {"strike 0 nan", "not a finite number"},
      {"strike inf 0.5", "not a finite number"},
      {"strike 0 1.5", "within 0 and 1"},
      {"strike 0 -0.2", "within 0 and 1"},
      {"strike 0 0.03", "cancels the shot"},
      {"strike 0 0.5 2 0", "within -1 and 1"},
      {"strike 0 0.5 0 nan", "not a finite number"},
      {"strike 0", "usage: strike"},
      {"strike 0 x", "not a number"},
      {"place 2 300 100", "overlaps ball 1"},
      {"place 2 -50 100", "off the cloth"},
      {"place 2 nan 100", "not a finite point"},
      {"place 16 300 200", "ball number"},
      {"place 1 300", "usage: place"},
  };
  for (const Bad& b : bad) {
    const std::string said = g.refusal(b.line);
    EXPECT_NE(said.find(b.says), std::string::npos) << b.line << " said: " << said;
    EXPECT_EQ(p.table().stateHash(), hash) << b.line << " changed the table";
    EXPECT_EQ(p.userShots, 0) << b.line;
  }
  // A good strike; while the balls run no other strike nor place is taken.
  g.driver.execute("strike 0 0.4 0 0.6");
  EXPECT_EQ(p.userShots, 1);
  g.frames(2);
  // This line and the next are well formed, so the refusals come from the balls still rolling and
  // not from the arguments.
  EXPECT_NE(g.refusal("strike 0 0.4").find("not the player's shot"), std::string::npos);
  EXPECT_NE(g.refusal("place 3 200 200").find("moving"), std::string::npos);
}

TEST(ProPracticeScript, PlaceIsForPracticeOnly) {
  tv::Game g;
  std::ostringstream out, err;
  engine::Driver d(g.engine, out, err);
  g.engine.scenes().gotoScene("gameScene");
  g.frames(60);
  // FAIL records the error and returns from the test without throwing a CommandError, so the
  // handler below sees only the driver's own refusal.
  try {
    d.execute("place 1 300 100");
    FAIL() << "place ran in a frame against the bot";
  } catch (const engine::CommandError& e) {
    EXPECT_NE(std::string(e.what()).find("only the practice table"), std::string::npos) << e.what();
  }
}

TEST(ProPracticeScript, ScriptedShotShowsMotionAndSpinThenRests) {
  tv::TempDir d;
  // These settings make the game start with its no-network alert, which the script's first command
  // dismisses.
  const auto cfg = d.write("config.json", tv::offlineSettings());
  // Angle 0 is the stick's side, so the shot runs towards -x, from the cue ball at 380 to ball 1
  // at 300. Both tip offsets are non-zero to give the ball roll and side spin together. The first
  // dump catches the balls moving, the second after they have come to rest.
  const auto script = d.write("shot.txt",
                              "alert OK\n"
                              "goto practiceScene\n"
                              "frames 10\n"
                              "place 1 300 100\n"
                              "place 0 380 100\n"
                              "strike 0 0.4 0.3 0.6\n"
                              "frames 12\n"
                              "dump\n"
                              "wait 12000\n"
                              "dump\n");
  const auto r = test_support::runPool(
      d.path, script,
      "--set tablePhysics=pro --data-dir \"" + (d.path / "data").string() + "\" --config \"" + cfg.string() + "\"");
  ASSERT_EQ(r.exitCode, 0) << r.command << "\n" << r.err;
  ASSERT_EQ(r.dumps.size(), 2u);
  const auto& moving = r.dumps[0]["state"];
  EXPECT_EQ(moving["tablePhysics"], "pro");
  EXPECT_EQ(moving["restWatch"]["running"], true);
  const auto& cue = moving["balls"][0];
  EXPECT_EQ(cue["index"], 0);
  EXPECT_LT(cue["vx"].get<double>(), -10) << "the cue ball runs towards ball 1";
  EXPECT_NE(cue["motion"], "stationary");
  // Follow: a forward roll about the content y axis; side: a turn about the vertical.
  EXPECT_GT(cue["spin"][1].get<double>(), 1);
  // Only the presence of side spin is checked, not which way it turns.
  EXPECT_NE(cue["spin"][2].get<double>(), 0);

  const auto& rest = r.dumps[1]["state"];
  EXPECT_EQ(rest["restWatch"]["running"], false);
  EXPECT_EQ(rest["touchIsAvailable"], true);
  EXPECT_EQ(rest["userShots"], 1);
  // Compared with exactly zero: a ball at rest must have no leftover creep, however small.
  for (const auto& b : rest["balls"]) {
    EXPECT_EQ(b["vx"], 0.0) << b;
    EXPECT_EQ(b["vy"], 0.0) << b;
  }
  EXPECT_NE(rest["balls"][1]["x"].get<double>(), 300) << "ball 1 was hit";
}

}  // namespace
