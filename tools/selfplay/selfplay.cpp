/*
 * Plays one seeded frame between two sides and returns its counts. The mode picks the starting
 * rules state and the rack, then a single loop serves both modes. Each turn places the cue ball if
 * it is in hand, chooses a stroke by search, script or the bot driver, and steps the table until
 * the shot is over. Table events go to the rules, and the effects they return go back to the
 * table, so the rules state and the table advance together. A ball in hand is carried over to the
 * next turn instead.
 */
#include "tools/selfplay/selfplay.h"

#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <variant>
#include <vector>

#include "game/modes/bot_driver/bot_turn.h"
#include "game/modes/opponent/classic_simulator.h"
#include "game/modes/opponent/from_rules.h"
#include "game/modes/opponent/model_simulator.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"
#include "game/modes/rules/table_adapter.h"
#include "game/table/sim/pro/make_table_model.h"

namespace selfplay {
namespace {

using game::rules::Player;

// Overloads on the rules state let the play template make the same call for both modes.
std::vector<int> candidates(const game::rules::EightBallState& s, Player p) { return game::rules::candidatesFor(s, p); }
std::vector<int> candidates(const game::rules::NineBallState& s, Player) { return game::rules::botCandidates(s); }
std::vector<int> placeCandidates(const game::rules::EightBallState& s, Player p) {
  return game::rules::candidatesFor(s, p);
}
// Nine-ball asks the rules for a separate list when placing the cue ball; eight-ball uses one list
// for placing and shooting.
std::vector<int> placeCandidates(const game::rules::NineBallState& s, Player) {
  return game::rules::botPlaceCandidates(s);
}

// A ball still in the world beyond the cushions' inner faces by more than a
// ball: the physics let it through.
int countOffTable(const game::table::TableModel& t) {
  const game::table::TableGeometry& g = t.geometry();
  const double margin = 34 * g.tableScale;
  const double maxX = g.tableWidth / 2 + margin, maxY = g.tableHeight / 2 + margin;
  int n = 0;
  for (const game::table::BallState& b : t.balls()) {
    // A sunk ball lies in its pocket (the deciding ball is still fading when the frame ends).
    if (!b.active || b.hasTouched) continue;
    if (std::abs(b.position.x - g.W / 2) > maxX || std::abs(b.position.y - g.H / 2) > maxY) {
      ++n;
    }
  }
  return n;
}

// The index into the per-side arrays, here and in the totals that main adds up.
int sideOf(Player p) { return p == Player::User ? 0 : 1; }

double msSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

template <class State>
FrameResult play(const Options& o, std::uint32_t seed, State st, game::table::TableSetup setup) {
  FrameResult r;
  // gen feeds the scripted strokes and rng the rules. They are separate, so a stroke that draws
  // more numbers does not shift what the rules draw.
  std::mt19937 gen(seed);
  game::rules::SeededRandom rng(seed ^ 0x9e3779b9u);
  const game::table::TableGeometry geometry = game::table::makeTableGeometry(o.screenW, o.screenH);
  const bool classic = o.table == game::table::TableKind::Classic;
  const std::unique_ptr<game::table::TableModel> model =
      game::table::makeTableModel(o.table, geometry, {.sinkOnPocket = false});
  game::table::TableModel& t = *model;
  setup.rackSeed = seed;  // the Pro racks are shuffled by it; the classic ones are fixed
  t.setUp(setup);

  // The search levels: one simulator, and each side its own seeded source
  // (the rules' source stays as it was, so the Easy frames are unchanged).
  // The classic frames keep the classic simulator (and its stroke), so they stay as they were.
  std::unique_ptr<game::opponent::ShotSimulator> sim;
  if (classic)
    sim = std::make_unique<game::opponent::ClassicSimulator>(geometry, setup);
  else
    sim = std::make_unique<game::opponent::ModelSimulator>(o.table, geometry, setup);
  // The stroke has to match the simulator chosen above, or the search would plan for a different
  // strike. The cast relies on the Classic kind being built as a Table.
  auto strikeSearch = [&](const game::opponent::Strike& s) {
    return classic ? game::opponent::strikeClassic(static_cast<game::table::Table&>(t), s)
                   : game::opponent::strikeModel(t, s);
  };
  // Different offsets keep two sides of the same level from drawing the same numbers: seed 0 gives
  // 1 and 2. The product wraps at 32 bits.
  game::rules::SeededRandom sideRandom[2] = {game::rules::SeededRandom(seed * 2654435761u + 1),
                                             game::rules::SeededRandom(seed * 2654435761u + 2)};
  // An empty slot marks a side that does not search: an Easy one, or the random user whatever its
  // level. Declared after sim, so it is destroyed first.
  std::unique_ptr<game::opponent::Opponent> search[2];
  const game::opponent::Level level[2] = {o.userLevel, o.botLevel};
  for (int s = 0; s < 2; ++s)
    if (level[s] != game::opponent::Level::Easy && !(s == 0 && o.user == UserSide::Random))
      search[s] = std::make_unique<game::opponent::Opponent>(level[s], *sim, sideRandom[s], o.table);

  // Frames use consecutive seeds, so the seed's parity alternates the break: seeds 10, 11 and 12
  // give user, bot, user.
  const Player breaker = o.breaks == Breaks::Alternate && (seed & 1u) ? Player::Bot : Player::User;
  st.shot.currentPlayer = breaker;
  r.side[sideOf(breaker)].broke = true;

  bool inHand = false;
  // Reaching the shot cap leaves the frame neither finished nor stalled, which main counts as
  // stuck.
  while (!st.frameOver && r.shots < o.shotCap) {
    const Player shooter = st.shot.currentPlayer;
    const int side = sideOf(shooter);
    const bool isBreak = r.shots == 0;
    // A searcher takes all of its side's shots, the break included. An Easy side breaks by script
    // and then plays through planBotTurn.
    game::opponent::Opponent* searcher = search[side].get();
    // The random striker's shots, and an Easy side's break: the old scripted strokes.
    const bool scripted = searcher == nullptr && ((shooter == Player::User && o.user == UserSide::Random) || isBreak);
    // Started before the placement, so a ball in hand adds its placing time to the shot's thinking
    // time.
    const auto thinkStart = std::chrono::steady_clock::now();

    if (inHand) {
      if (searcher != nullptr) {
        t.startBallInHand();
        const game::opponent::Vec at =
            searcher->choosePlacement(game::opponent::layoutOf(t), game::opponent::viewOf(st, shooter));
        t.releaseCueBallAt({at.x, at.y});
        if (shooter == Player::Bot) ++r.ballsInHandBot;
      } else if (scripted) {
        // The random striker takes the spot it was given, or the bot's when that is taken.
        t.startBallInHand();
        // Here the shooter is the random user: the other scripted stroke is a break, and inHand is
        // still false then.
        if (!t.confirmPlacement()) modes::placeBotCueBall(t, placeCandidates(st, shooter));
      } else {
        modes::placeBotCueBall(t, placeCandidates(st, shooter));
        if (shooter == Player::Bot) ++r.ballsInHandBot;
      }
      inHand = false;
    }

    // Comes after the placement and before the stroke, so the rules know of the shot before its
    // first table event reaches them.
    game::rules::onStrike(st);
    bool struck = false;
    if (searcher != nullptr) {
      const game::opponent::Layout layout = game::opponent::layoutOf(t);
      const game::opponent::RulesView view = game::opponent::viewOf(st, shooter);
      const game::opponent::Decision d =
          isBreak ? searcher->chooseBreak(layout, view) : searcher->chooseShot(layout, view);
      r.side[side].thinkMs.push_back(msSince(thinkStart));
      // Running out of time is just counted; the decision's strike is still played.
      if (d.outOfTime) ++r.side[side].outOfTime;
      struck = strikeSearch(d.strike);
    } else if (scripted) {
      double angle, power;
      if (isBreak) {
        // The break: at the nearest ball of the rack, a little off and not quite full.
        const game::rules::BotView v = game::table::botView(t);
        game::rules::Point nearest = v.balls.front().pos;
        for (const auto& b : v.balls)
          if (game::rules::getDistance(v.cue, b.pos) < game::rules::getDistance(v.cue, nearest)) nearest = b.pos;
        // The angle is drawn before the power, and swapping the draws would change the frames a
        // seed gives. If getAngle returns 90, the stroke lies between -91.5 and -88.5.
        angle = game::rules::getAngle(v.cue, nearest) - 180 + std::uniform_real_distribution<double>(-1.5, 1.5)(gen);
        power = std::uniform_real_distribution<double>(0.75, 1.0)(gen);
      } else {
        angle = std::uniform_real_distribution<double>(0, 360)(gen);
        power = std::uniform_real_distribution<double>(0.2, 1.0)(gen);
      }
      if (!(shooter == Player::User && o.user == UserSide::Random)) r.side[side].thinkMs.push_back(msSince(thinkStart));
      struck = t.strikeCue({.cueAngle = angle, .power = power, .offsetX = 0, .offsetY = 0}).struck;
    } else {
      const modes::BotTurnPlan plan = modes::planBotTurn(t, candidates(st, shooter));
      r.side[side].thinkMs.push_back(msSince(thinkStart));
      struck = modes::strikeBotShot(t, plan.shot);
    }
    // Counted before the check below, so a stroke the table refuses still counts as a shot.
    ++r.shots;
    ++r.side[side].shots;
    if (shooter == Player::User) ++r.userShots;
    if (!struck) {
      r.stalled = true;
      break;
    }

    // Flags, not counts: several wrong balls in one shot make one entry, though a shot can be
    // entered under both kinds.
    bool cuePocketed = false, wrongBall = false;
    int steps = 0;
    while (!t.shotOver() && !st.frameOver) {
      if (++steps > o.stepCapPerShot) break;
      t.step();
      for (const game::table::TableEvent& e : t.events()) {
        if (e.kind == game::table::TableEventKind::CueBallPocketed) cuePocketed = true;
        // Taken before feedRules so that a foul which appears during this event can be put down to
        // it.
        const bool foulBefore = st.shot.isFoul;
        // Asked before feedRules gets the event, as that call may change st. A shot that is
        // already a foul gets no further kind here.
        if (e.kind == game::table::TableEventKind::AtRest && !st.shot.isFoul && game::rules::isWrongFirstHit(st)) {
          ++r.foulsByKind[st.shot.hitsOf(shooter).empty() ? "noContact" : "wrongFirstHit"];
        }
        const game::rules::GameEvents fx = game::table::feedRules(st, e, rng);
        if (e.kind == game::table::TableEventKind::BallPocketed && !foulBefore && st.shot.isFoul) wrongBall = true;
        game::rules::GameEvents physical;
        for (const game::rules::GameEvent& f : fx) {
          if (std::holds_alternative<game::rules::Cheer>(f)) {
            ++r.legalPots;
            ++r.side[side].legalPots;
          }
          if (std::holds_alternative<game::rules::Foul>(f)) {
            ++r.fouls;
            ++r.side[side].fouls;
          }
          // Both sides of the comparison are false when the bot shoots and wins, so the pot is
          // credited to the bot. A shooter who loses the frame gets none.
          if (const auto* end = std::get_if<game::rules::FrameOver>(&f)) {
            // The deciding ball is legal when its shooter won.
            if (end->userWon == (shooter == Player::User)) {
              ++r.legalPots;
              ++r.side[side].legalPots;
            }
          }
          // The user's ball in hand is played here, not through the table's placing.
          if (std::holds_alternative<game::rules::BallInHand>(f))
            inHand = true;
          else
            physical.push_back(f);
        }
        // Carried out event by event, so the table has acted on one event's effects before the
        // rules see the next.
        game::table::performTableEvents(t, physical);
        if (st.frameOver) break;
      }
    }
    r.steps += steps;
    if (cuePocketed) ++r.foulsByKind["cueBall"];
    if (wrongBall) ++r.foulsByKind["wrongBall"];
    // Runs after each shot, so a ball that stays outside is counted again every time; main just
    // tests the total for zero.
    r.ballsOffTable += countOffTable(t);
    // Balls still moving here mean the step cap ended the shot, so the frame is given up.
    if (!st.frameOver && !t.shotOver()) {
      r.stalled = true;
      break;
    }
  }
  r.finished = st.frameOver;
  r.userWon = st.userWon;
  const int b = sideOf(breaker);
  // A run-out is a frame the breaker won while the other side had no shot. For a bot breaker,
  // userWon == false matches and side[0].shots must be 0.
  r.side[b].ranOut = r.finished && r.userWon == (breaker == Player::User) && r.side[1 - b].shots == 0;
  return r;
}

}  // namespace

FrameResult playFrame(const Options& o, std::uint32_t seed) {
  if (o.mode == Mode::EightBall)
    return play(o, seed, game::rules::startEightBallFrame(), game::table::TableSetup::eightBall());
  return play(o, seed, game::rules::startNineBallFrame(), game::table::TableSetup::nineBall());
}

}  // namespace selfplay
