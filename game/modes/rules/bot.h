#pragma once

#include <array>
#include <functional>
#include <vector>

#include "game/modes/rules/geometry.h"
#include "game/shell/constants.h"

// The bot's decisions as pure functions: which ball into which pocket, where
// to aim and how hard, and where to put the cue ball in hand. The bot draws no
// random numbers and adds no aim error.
//
// The scene answers ray queries through RayCast (its physics world, with the
// aim sensors on the table) and passes the positions of the balls still on the
// table. The candidate lists come from the mode: botCandidates in eight_ball.h
// or nine_ball.h, or the candidates carried by the BotToShoot and BallInHand events.
//
// The bot's turn, as the scene runs it on BotShoots:
//   touchIsAvailable = false, hide the shot controls;
//   target = botChooseTarget(candidates, view, layout, ray);
//   shot = botStrike(target, view, layout);
//   turn cueGroup to shot.cueRotation (kBotTurnMs), draw back to CUE_MOVE_DIST
//   (kBotDrawBackMs), push to x = 0 (kBotPushMs), each step kept in botCueTween;
//   then hide the aim sensors, apply (shot.forceX, shot.forceY) at the cue ball's
//   centre, hide cueGroup, start the rest watch, particle burst, cue shot sound.
// On BallInHand for the bot, before that: take the cue ball out of the world,
// p = botPlaceCueBall(candidates, view, layout, ray), put it at p.pos, back
// into the world, cueGroup onto it.

namespace game::rules {

// What a ray met first, as the rules need to tell it apart.
enum class BodyKind {
  Nothing,
  Cushion,     // name "bumper"
  Pocket,      // name "pocket", index 1–6
  CueBall,     // name "cueBall"
  ObjectBall,  // id "spriteBall", index 1–15
  AimSensor,   // the aim circle around a resting ball: no name, no index
};

struct RayHit {
  BodyKind kind = BodyKind::Nothing;
  int index = 0;  // pocket or ball number; 0 for bodies without one
};

// First body met on the segment from -> to, sensors included; a body whose
// shape contains `from` is not reported.
using RayCast = std::function<RayHit(Point from, Point to)>;

struct TableLayout {
  std::array<Point, 6> pockets{};  // centres, pocket 1 at [0]
  double ballSpan = 0;             // 40 · s²
  double powerSpan = 0;            // distance that stands for a full-power shot
  double screenWidth = 0;          // _W
  double screenHeight = 0;         // _H
  double tableWidth = 0;
  double tableHeight = 0;
  Point cueStart;                     // (CUEBALL_X, CUEBALL_Y)
  double maxForce = game::MAX_FORCE;  // newtons at full power
};

// The standard layout for a screen of w × h at table scale s; the sizes that
// come from the art (tableWidth, tableHeight, powerSpan) are passed in.
TableLayout makeTableLayout(double w, double h, double s, double tableWidth, double tableHeight, double powerSpan);

struct BallOnTable {
  int number = 0;
  Point pos;
};

struct BotView {
  Point cue;                       // the cue ball's centre
  std::vector<BallOnTable> balls;  // object balls still on the table
};

struct BotTarget {
  int ball = 0;     // 0 only when no candidate is on the table
  int pocket = 0;   // 0: no clear pocket, drive straight at the ball
  double beta = 0;  // cut angle at the ball in degrees, 180 = straight; 0 without a pocket
};

struct BotShot {
  double cueRotation = 0;  // cueGroup's target rotation: getAngle(C, B) − 180
  Point aim;               // G with a pocket, the ball's centre without
  double direction = 0;    // degrees, from the cue ball towards `aim`
  double force = 0;        // newtons
  double forceX = 0;       // force · (cos direction, sin direction)
  double forceY = 0;
};

struct Placement {
  Point pos;           // where the cue ball goes
  bool found = false;  // false: no valid spot, pos is the start spot
  int ball = 0;        // the pair the spot was chosen for
  int pocket = 0;
};

// Cue animation of the bot's turn, in milliseconds: 2.1 s to the strike.
inline constexpr int kBotTurnMs = 1000;
inline constexpr int kBotDrawBackMs = 1000;
inline constexpr int kBotPushMs = 100;

// Whether a ray from a ball towards pocket `pocket` is clear of other balls.
bool isPocketPathClear(const RayHit& hit, int pocket);

// Picks the pair with the largest cut angle whose path is clear; ties go to
// the pair found first (candidate order, pockets 1 to 6). Without one, the
// candidate nearest the cue ball and no pocket (equal distance: higher number).
BotTarget botChooseTarget(const std::vector<int>& candidates, const BotView& view, const TableLayout& layout,
                          const RayCast& ray);

// Aim point, direction and force for the chosen target.
BotShot botStrike(const BotTarget& target, const BotView& view, const TableLayout& layout);

// Ball in hand: 3.5 ballSpan behind a candidate on its line to a pocket, away
// from other balls, inside the placement area, with the ball reachable from the
// pocket; the spot whose ball is nearest its pocket, else the start spot.
Placement botPlaceCueBall(const std::vector<int>& candidates, const BotView& view, const TableLayout& layout,
                          const RayCast& ray);

}  // namespace game::rules
