#include "game/modes/opponent/opponent.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace game::opponent {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDeg = kPi / 180;

// Scores, roughly a frame's worth in thousandths: the frame itself, a foul
// (the opponent gets the ball in hand), keeping the table, and handing it over.
constexpr double kWin = 1000;
constexpr double kLose = -1000;
constexpr double kFoul = -400;
constexpr double kKeep = 100;
constexpr double kKeepLeave = 300;
constexpr double kExtraPot = 30;
constexpr double kHandOver = -50;
constexpr double kHandOverShot = 250;
// With only the deciding ball left (less, a ball or two before it): the extra
// a leave is worth, the factor on the opponent's shot, the extra a foul costs.
constexpr double kDecidingLeave = 300;
constexpr double kDecidingHandOver = 2.5;
constexpr double kFoulOnDeciding = 250;
// A candidate the search had no time to try off the line carries this much
// unknown risk against one that was tried.
constexpr double kUntested = 60;
// A pot a fan stroke happened on, against one aimed through the pocket's mouth.
constexpr double kFanPotDoubt = 40;

// The aim error the leave and the opponent's chances assume of whoever plays next.
constexpr double kNominalAimDeg = 0.6;
// Cuts beyond this are not tried.
constexpr double kMaxCutDeg = 80;

double segmentDistance(Vec p, Vec a, Vec b) {
  const Vec ab = b - a;
  const double len2 = dot(ab, ab);
  double t = len2 > 0 ? dot(p - a, ab) / len2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, a + t * ab);
}

Vec ghostOf(Vec ball, Vec towards, double radius) { return ball - (2 * radius) * unit(towards - ball); }

Vec rotate(Vec v, double deg) {
  const double c = std::cos(deg * kDeg), s = std::sin(deg * kDeg);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

bool insideBalls(const TableShape& s, Vec p, double slack) {
  return p.x >= s.left - slack && p.x <= s.right + slack && p.y >= s.top - slack && p.y <= s.bottom + slack;
}

}  // namespace

const char* levelName(Level l) {
  switch (l) {
    case Level::Easy:
      return "easy";
    case Level::Normal:
      return "normal";
    case Level::Hard:
      return "hard";
  }
  return "?";
}

bool parseLevel(const std::string& name, Level& out) {
  for (Level l : {Level::Easy, Level::Normal, Level::Hard}) {
    if (name == levelName(l)) {
      out = l;
      return true;
    }
  }
  return false;
}

LevelParams paramsFor(Level l, game::table::TableKind table) {
  LevelParams p;
  switch (l) {
    case Level::Easy:
      throw std::invalid_argument("opponent: Easy is the game's own bot, not a search level");
    case Level::Normal:
      p.aimErrorDeg = 0.35;
      p.powerError = 0.05;
      p.potCandidates = 4;
      p.arrivals = {40, 110};
      p.fanBalls = 3;
      p.fanOffsets = 5;
      p.fanPowers = {0.2, 0.4};
      p.mouthAims = {0};
      p.sides = {0};
      p.robustCandidates = 4;
      p.robustHands = {{-0.35, 0, 0.2}, {0.35, 0, 0.2}, {0, -0.05, 0.1}, {0, 0.05, 0.1}};
      p.robustShare = 0.2;
      p.simplicity = 1.0;
      p.combinations = false;
      p.kicks = true;
      p.searchBreak = false;
      p.searchPlacement = true;
      p.stepBudget = 50000;
      break;
    case Level::Hard:
      p.aimErrorDeg = 0.035;
      p.powerError = 0.015;
      p.potCandidates = 7;
      p.arrivals = {20, 50, 100, 180};
      p.sides = {0};
      p.follows = {0.45, -0.5};
      p.spinCandidates = 3;
      p.fanBalls = 4;
      p.fanOffsets = 9;
      p.fanPowers = {0.22, 0.45, 0.75};
      p.mouthAims = {0, -0.45, 0.45};
      p.robustCandidates = 6;
      // Wider than the hand's own spread (about two and three of its σ off the line,
      // under two off the strength), so a fragile shot shows.
      p.robustHands = {{-0.06, 0, 0.12},       {0.06, 0, 0.12},       {-0.12, 0, 0.07},
                       {0.12, 0, 0.07},        {0, -0.025, 0.08},     {0, 0.025, 0.08},
                       {0.09, 0.025, 0.04},    {-0.09, -0.025, 0.04}, {0.09, -0.025, 0.04},
                       {-0.09, 0.025, 0.04}};
      p.robustShare = 0.35;
      p.simplicity = 0;
      p.combinations = true;
      p.endgameWeight = 1;
      p.banks = true;
      p.kicks = true;
      p.searchBreak = true;
      if (table == game::table::TableKind::Classic) {
        p.breakCandidates = 36;
        p.breakScreenHands = 3;
        p.breakFinalists = 4;
        p.breakFinalHands = 6;
      } else {
        p.breakCandidates = 90;
        p.breakScreenHands = 3;
        p.breakFinalists = 8;
        p.breakFinalHands = 10;
      }
      p.breakStepBudget = 200000;
      p.searchPlacement = true;
      // The classic table's steps cost several of the Pro table's.
      p.stepBudget = table == game::table::TableKind::Classic ? 90000 : 130000;
      break;
  }
  return p;
}

double potChance(const TableShape& shape, Vec cue, Vec ball, int pocket, double aimErrorDeg) {
  if (pocket < 1 || pocket > 6) return 0;
  const Vec p = shape.pockets[static_cast<std::size_t>(pocket - 1)];
  const double r = shape.ballRadius;
  const Vec toPocket = unit(p - ball);
  const Vec ghost = ball - (2 * r) * toPocket;
  const Vec aim = ghost - cue;
  const double dCue = length(aim);
  const double cosCut = dCue > 1e-9 ? dot(unit(aim), toPocket) : 1.0;
  if (cosCut < std::cos(kMaxCutDeg * kDeg)) return 0;

  // How wide the pocket opens to a ball coming along this line.
  double width = shape.pocketRadius + 0.4 * r;
  if (shape.isSidePocket(pocket)) {
    const double facing = std::abs(toPocket.y);
    if (facing < 0.5) return 0;
    width *= 0.3 + 0.7 * facing;
  } else {
    const Vec mouth = unit(p - shape.centre);
    width *= 0.55 + 0.45 * std::clamp(dot(toPocket, mouth) / 0.7071, 0.0, 1.0);
  }
  return lineChance(dCue, cosCut, std::max(distance(ball, p) - shape.pocketRadius, r), width, r, aimErrorDeg);
}

double lineChance(double toGhost, double cosCut, double travel, double width, double radius, double aimErrorDeg) {
  const double allowed = std::atan2(width, std::max(travel, radius));
  // An aim error at the cue ball turns the object ball by about
  // (distance to the ghost) / (2 r cos cut) times as much.
  const double gain = std::max(1.0, toGhost / (2 * radius * std::max(cosCut, 0.2)));
  const double sigma = std::max(aimErrorDeg, 0.01) * kDeg * gain;
  return std::erf(allowed / (sigma * std::sqrt(2.0)));
}

bool pathClear(const Layout& layout, Vec from, Vec to, double radius, int ignore1, int ignore2, bool ignoreCue) {
  const double clearance = 2 * radius - 0.05;
  for (const BallAt& b : layout.balls) {
    if (b.number == ignore1 || b.number == ignore2) continue;
    if (segmentDistance(b.pos, from, to) < clearance) return false;
  }
  if (!ignoreCue && segmentDistance(layout.cue, from, to) < clearance) return false;
  return true;
}

// One decision's search state: the layout, the rules, the budget and the
// candidates tried so far.
struct Opponent::Search {
  struct Candidate {
    Strike strike;
    std::string kind;
    int ball = 0;
    int pocket = 0;
    double chance = 0;    // the geometry's chance (pots), for the simplicity weight
    double value = 0;     // the simulated result's score
    double score = 0;     // value after robustness and preference
    bool tested = false;  // tried off the line too
    double doubt = 0;     // taken off the score: risk the samples do not show
  };

  Opponent& op;
  const Layout& layout;
  const RulesView& view;
  const TableShape& shape;
  std::vector<int> targets;
  std::vector<Candidate> tried;
  long steps = 0;
  int sims = 0;
  bool outOfBudget = false;
  bool outOfTime = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  // The steps the search may spend before the robustness test (which may spend them all).
  long limit = 0;
  // All it may spend.
  long total = 0;

  Search(Opponent& o, const Layout& l, const RulesView& v)
      : op(o),
        layout(l),
        view(v),
        shape(o.sim_.shape()),
        targets(targetBalls(v, l)),
        limit(static_cast<long>(o.params_.stepBudget * (1 - o.params_.robustShare))),
        total(o.params_.stepBudget) {}

  bool budgetLeft() {
    if (outOfBudget) return false;
    if (steps >= limit) {
      if (limit < total) return false;  // the share of this stage is spent
      outOfBudget = true;
    }
    if (op.params_.wallLimitMs > 0) {
      const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
      if (ms >= op.params_.wallLimitMs) outOfBudget = outOfTime = true;
    }
    return !outOfBudget;
  }

  bool isTarget(int ball) const { return std::find(targets.begin(), targets.end(), ball) != targets.end(); }

  Outcome run(const Layout& from, const Strike& s, Until until) {
    const RulesView& v = view;
    const bool blackMayWin = v.game == Game::EightBall && v.group != Group::None && v.ownDown >= 7;
    const bool contactMatters = !anyFirstContactLegal(v);
    auto decided = [&](const Outcome& o) {
      if (o.cuePocketed && !blackMayWin) return true;
      if (contactMatters && o.firstHit != 0 && !isTarget(o.firstHit)) return true;
      const Verdict d = judge(v, from, o);
      return d.wins || d.loses;
    };
    Outcome o = op.sim_.simulate(from, sanitized(s), until, decided);
    steps += o.steps;
    ++sims;
    return o;
  }

  // The best chances the side to play has from `at` (its view `v`), best first.
  std::vector<double> chances(const Layout& at, const RulesView& v, double aimDeg) const {
    std::vector<double> best;
    const double r = shape.ballRadius;
    for (int n : targetBalls(v, at)) {
      const BallAt* b = at.find(n);
      if (b == nullptr) continue;
      double top = 0;
      for (int p = 1; p <= 6; ++p) {
        const Vec pk = shape.pockets[static_cast<std::size_t>(p - 1)];
        const Vec g = ghostOf(b->pos, pk, r);
        if (!pathClear(at, at.cue, g, r, n, 0, true)) continue;
        if (!pathClear(at, b->pos, pk, r, n, 0, true)) continue;
        top = std::max(top, potChance(shape, at.cue, b->pos, p, aimDeg));
      }
      best.push_back(top);
    }
    std::sort(best.rbegin(), best.rend());
    return best;
  }

  // How good the table is for the shooter who keeps it: the best next shot
  // and, at half weight, a second one on another ball.
  double leave(const Layout& at, const RulesView& next) const {
    const std::vector<double> c = chances(at, next, kNominalAimDeg);
    if (c.empty()) return 0.5;
    const double second = c.size() > 1 ? c[1] : 0.0;
    return 1 - (1 - c[0]) * (1 - 0.5 * second);
  }

  // The opponent's best shot after we hand over; less than nothing when no
  // ball of theirs can be hit straight.
  double opponentShot(const Layout& at, const RulesView& theirs) const {
    const std::vector<double> c = chances(at, theirs, kNominalAimDeg);
    const double r = shape.ballRadius;
    bool inSight = false;
    for (int n : targetBalls(theirs, at)) {
      const BallAt* b = at.find(n);
      if (b != nullptr && pathClear(at, at.cue, b->pos, r, n, 0, true)) inSight = true;
    }
    const double best = c.empty() ? 0.0 : c[0];
    return inSight || anyFirstContactLegal(theirs) ? best : best - 0.15;
  }

  // How near the side of `v` is to the frame, 0 to 1: 1 with only the
  // deciding ball (the black, the nine) left to play, less with a ball or two
  // before it; 0 earlier in the frame.
  static double stakes(const Layout& at, const RulesView& v) {
    int left = 0;
    if (v.game == Game::NineBall) {
      left = static_cast<int>(at.balls.size()) - 1;  // the balls before the nine
    } else {
      if (v.group == Group::None) return 0;
      left = 7 - v.ownDown;
    }
    static constexpr double kByBallsLeft[] = {1.0, 0.6, 0.3};
    return left >= 0 && left < 3 ? kByBallsLeft[left] : 0.0;
  }

  double value(const Layout& from, const Outcome& o) const {
    const Verdict v = judge(view, from, o);
    if (v.loses) return kLose;
    if (v.wins) return kWin;
    // Whoever is near the deciding ball (the black, the nine) plays for the
    // frame: a leave, a hand-over or a foul then weighs that much more.
    const double k = op.params_.endgameWeight;
    if (v.foul) return kFoul - k * kFoulOnDeciding * stakes(o.after, v.next.forOpponent());
    if (v.keepsTurn) {
      const double l = leave(o.after, v.next);
      return kKeep + kExtraPot * (v.goodPots - 1) + (kKeepLeave + k * kDecidingLeave * stakes(o.after, v.next)) * l;
    }
    const RulesView theirs = v.next.forOpponent();
    return kHandOver -
           kHandOverShot * (1 + k * (kDecidingHandOver - 1) * stakes(o.after, theirs)) * opponentShot(o.after, theirs);
  }

  void add(Candidate c) { tried.push_back(std::move(c)); }

  // Turns the aim until the first ball leaves along `wanted` (degrees),
  // as the model plays it: a few short simulations up to the first
  // contact. False when the ball is not what the cue ball meets first.
  bool correctAim(Strike& s, int ball, double wanted, double gainGuess) {
    double a = s.direction;
    double prevA = 0, prevErr = 0;
    bool havePrev = false;
    for (int i = 0; i < 3; ++i) {
      if (!budgetLeft()) return i > 0;
      Strike t = s;
      t.direction = a;
      const Outcome o = run(layout, t, Until::FirstContact);
      if (o.firstHit != ball || !o.firstHitKnown) return false;
      const double err = angleDiff(o.firstHitDeparture, wanted);
      s.direction = a;
      if (std::abs(err) < 0.03) return true;
      double slope = -gainGuess;
      if (havePrev && std::abs(a - prevA) > 1e-9) {
        const double measured = (err - prevErr) / angleDiff(a, prevA);
        if (std::isfinite(measured) && std::abs(measured) > 0.2) slope = measured;
      }
      prevA = a;
      prevErr = err;
      havePrev = true;
      const double stepDeg = std::clamp(-err / slope, -3.0, 3.0);
      a += stepDeg;
    }
    return true;
  }

  struct PotIdea {
    int ball = 0;  // the ball the cue ball meets
    int pocket = 0;
    int second = 0;     // combinations: the ball that falls
    Vec ghost;          // where the cue ball's centre meets `ball`
    double wanted = 0;  // the direction `ball` must leave in
    double chance = 0;
    double gain = 1;    // object-ball turn per degree of aim
    bool bank = false;  // off a cushion at `via`
    Vec via{};
  };

  std::vector<PotIdea> potIdeas() const {
    std::vector<PotIdea> ideas;
    const double r = shape.ballRadius;
    const double aimDeg = std::max(op.params_.aimErrorDeg * 2, kNominalAimDeg);
    auto gainOf = [&](Vec cue, Vec ghost, Vec dir) {
      const double d = distance(cue, ghost);
      const double c = std::max(dot(unit(ghost - cue), dir), 0.2);
      return std::max(1.0, d / (2 * r * c));
    };
    for (int n : targets) {
      const BallAt* b = layout.find(n);
      if (b == nullptr) continue;
      for (int p = 1; p <= 6; ++p) {
        const Vec pk = shape.pockets[static_cast<std::size_t>(p - 1)];
        const Vec g = ghostOf(b->pos, pk, r);
        if (!insideBalls(shape, g, 1.0)) continue;
        if (!pathClear(layout, layout.cue, g, r, n, 0, true)) continue;
        if (!pathClear(layout, b->pos, pk, r, n, 0, true)) continue;
        const double c = potChance(shape, layout.cue, b->pos, p, aimDeg);
        if (c < 0.02) continue;
        ideas.push_back({.ball = n,
                         .pocket = p,
                         .ghost = g,
                         .wanted = angleOf(pk - b->pos),
                         .chance = c,
                         .gain = gainOf(layout.cue, g, unit(pk - b->pos))});
      }
    }
    if (op.params_.combinations && view.game == Game::EightBall) {
      for (int n1 : targets) {
        const BallAt* b1 = layout.find(n1);
        if (b1 == nullptr) continue;
        for (int n2 : targets) {
          const BallAt* b2 = layout.find(n2);
          if (b2 == nullptr || n2 == n1 || n2 == 8) continue;
          if (distance(b1->pos, b2->pos) > 12 * r) continue;
          for (int p = 1; p <= 6; ++p) {
            const Vec pk = shape.pockets[static_cast<std::size_t>(p - 1)];
            const Vec g2 = ghostOf(b2->pos, pk, r);
            const Vec g1 = ghostOf(b1->pos, g2, r);
            const Vec leg1 = unit(g2 - b1->pos);
            if (dot(unit(g1 - layout.cue), leg1) < std::cos(55 * kDeg)) continue;
            if (dot(leg1, unit(pk - b2->pos)) < std::cos(45 * kDeg)) continue;
            if (!insideBalls(shape, g1, 1.0)) continue;
            if (!pathClear(layout, layout.cue, g1, r, n1, 0, true)) continue;
            if (!pathClear(layout, b1->pos, g2, r, n1, n2, true)) continue;
            if (!pathClear(layout, b2->pos, pk, r, n2, 0, true)) continue;
            const double g = gainOf(layout.cue, g1, leg1);
            const double c = 0.7 * potChance(shape, b1->pos, b2->pos, p, aimDeg * g);
            if (c < 0.05) continue;
            ideas.push_back({.ball = n1,
                             .pocket = p,
                             .second = n2,
                             .ghost = g1,
                             .wanted = angleOf(g2 - b1->pos),
                             .chance = c,
                             .gain = g});
          }
        }
      }
    }
    if (op.params_.banks) addBanks(ideas, aimDeg);
    std::stable_sort(ideas.begin(), ideas.end(),
                     [](const PotIdea& a, const PotIdea& b) { return a.chance > b.chance; });
    if (ideas.size() > static_cast<std::size_t>(op.params_.potCandidates))
      ideas.resize(static_cast<std::size_t>(op.params_.potCandidates));
    return ideas;
  }

  // The stroke that sends the cue ball `toGhost` to the contact and the
  // object ball on `legs` (each its length and the cosine of the cut that
  // starts it) to arrive at `arrive` units a second.
  double powerFor(double toGhost, const std::vector<std::pair<double, double>>& legs, double arrive) const {
    double v = arrive;
    for (auto it = legs.rbegin(); it != legs.rend(); ++it) {
      v += shape.slowingPerUnit * it->first;
      v /= shape.fullHitShare * std::max(it->second, 0.25);
    }
    v += shape.slowingPerUnit * toGhost;
    return shape.fullStrokeSpeed > 0 ? std::clamp(v / shape.fullStrokeSpeed, 0.08, 1.0) : 0.5;
  }

  // Object ball off one cushion into a pocket. The cushion hands back
  // only part of the speed across it, so the ball comes off flatter than
  // a mirror would send it: the contact point allows for that.
  void addBanks(std::vector<PotIdea>& ideas, double aimDeg) const {
    const double r = shape.ballRadius;
    const double e = shape.cushionBounce > 0 ? shape.cushionBounce : 1.0;
    struct Rail {
      bool vertical;  // a cushion along y (the ends)
      double at;      // its line for a ball's centre
      double inward;  // +1 when the table lies towards larger coordinates
    };
    const Rail rails[] = {
        {true, shape.left, 1}, {true, shape.right, -1}, {false, shape.top, 1}, {false, shape.bottom, -1}};
    for (int n : targets) {
      const BallAt* b = layout.find(n);
      if (b == nullptr) continue;
      for (int p = 1; p <= 6; ++p) {
        const Vec pk = shape.pockets[static_cast<std::size_t>(p - 1)];
        for (const Rail& rail : rails) {
          const double ballAcross = rail.vertical ? b->pos.x : b->pos.y;
          const double pocketAcross = rail.vertical ? pk.x : pk.y;
          const double a = (ballAcross - rail.at) * rail.inward;
          const double d = (pocketAcross - rail.at) * rail.inward;
          if (a < r || d < 6 * r) continue;
          const double ballAlong = rail.vertical ? b->pos.y : b->pos.x;
          const double pocketAlong = rail.vertical ? pk.y : pk.x;
          const double along = ballAlong + (pocketAlong - ballAlong) * a / (a + d / e);
          const Vec via = rail.vertical ? Vec{rail.at, along} : Vec{along, rail.at};
          const Vec g = ghostOf(b->pos, via, r);
          const Vec out = unit(via - b->pos);
          const double cosCut = dot(unit(g - layout.cue), out);
          if (cosCut < std::cos(60 * kDeg)) continue;
          if (shape.isSidePocket(p) && std::abs(unit(pk - via).y) < 0.6) continue;
          if (!insideBalls(shape, g, 1.0)) continue;
          if (!pathClear(layout, layout.cue, g, r, n, 0, true)) continue;
          if (!pathClear(layout, b->pos, via, r, n, 0, true)) continue;
          if (!pathClear(layout, via, pk, r, n, 0, true)) continue;
          const double travel = distance(b->pos, via) + distance(via, pk) - shape.pocketRadius;
          const double c = 0.4 * lineChance(distance(layout.cue, g), cosCut, travel, shape.pocketRadius, r, aimDeg);
          if (c < 0.03) continue;
          ideas.push_back({.ball = n,
                           .pocket = p,
                           .ghost = g,
                           .wanted = angleOf(out),
                           .chance = c,
                           .gain = std::max(1.0, distance(layout.cue, g) / (2 * r * cosCut)),
                           .bank = true,
                           .via = via});
        }
      }
    }
  }

  void searchPots() {
    const double r = shape.ballRadius;
    const std::vector<std::pair<double, double>> plain{{0.0, 0.0}};
    // Spin (side, follow) for the leave: follow and draw where the model plays them.
    std::vector<std::pair<double, double>> spun;
    for (double side : op.params_.sides) spun.push_back({side, 0.0});
    if (shape.playsFollow)
      for (double follow : op.params_.follows)
        if (follow != 0) spun.push_back({0.0, follow});
    int rank = 0;
    for (const PotIdea& idea : potIdeas()) {
      // Spin only on the likeliest pots, through the middle of the pocket: it is for the leave, not the pot.
      const bool spinning = rank++ < op.params_.spinCandidates;
      const Vec pk = shape.pockets[static_cast<std::size_t>(idea.pocket - 1)];
      const bool combination = idea.second != 0;
      const std::vector<double> direct{0.0};
      for (double mouth : combination || idea.bank ? direct : op.params_.mouthAims) {
        // The object ball's line: to a point across the pocket's mouth.
        const Vec ball = layout.find(idea.ball)->pos;
        Vec ghost = idea.ghost;
        double wanted = idea.wanted;
        std::vector<std::pair<double, double>> legs;
        if (idea.bank) {
          legs.push_back({distance(ball, idea.via), dot(unit(ghost - layout.cue), unit(idea.via - ball))});
          // The cushion keeps about 80 % of the speed.
          legs.push_back({std::max(distance(idea.via, pk) - shape.pocketRadius, 0.0), 0.8 / shape.fullHitShare});
        } else if (combination) {
          const Vec second = layout.find(idea.second)->pos;
          const Vec g2 = ghostOf(second, pk, r);
          legs.push_back({distance(ball, g2), dot(unit(ghost - layout.cue), unit(g2 - ball))});
          legs.push_back(
              {std::max(distance(second, pk) - shape.pocketRadius, 0.0), dot(unit(g2 - ball), unit(pk - second))});
        } else {
          const Vec across = unit(pk - ball);
          const Vec aimAt = pk + (mouth * shape.pocketRadius) * Vec{-across.y, across.x};
          ghost = ghostOf(ball, aimAt, r);
          wanted = angleOf(aimAt - ball);
          legs.push_back({std::max(distance(ball, pk) - shape.pocketRadius, 0.0),
                          dot(unit(ghost - layout.cue), unit(aimAt - ball))});
        }
        Strike base;
        base.direction = angleOf(ghost - layout.cue);
        for (double arrive : op.params_.arrivals) {
          for (const auto& [side, follow] : spinning && mouth == 0 ? spun : plain) {
            if (!budgetLeft()) return;
            Strike s = base;
            s.power = powerFor(distance(layout.cue, ghost), legs, arrive);
            s.side = side;
            s.follow = follow;
            if (!correctAim(s, idea.ball, wanted, idea.gain)) continue;
            if (!budgetLeft()) return;
            if (side == 0 && follow == 0) base.direction = s.direction;  // a warm start for the next stroke
            const Outcome o = run(layout, s, Until::AtRest);
            Candidate c{s,
                        combination ? "combination"
                        : idea.bank ? "bank"
                                    : "pot",
                        idea.ball, idea.pocket, idea.chance};
            c.value = value(layout, o);
            add(std::move(c));
          }
        }
      }
    }
  }

  // A fan of strokes across each ball in sight, played out: the safeties,
  // and whatever the geometry did not offer (kisses, banks, caroms).
  void searchFan() {
    const double r = shape.ballRadius;
    std::vector<std::pair<double, int>> near;
    for (int n : targets) {
      const BallAt* b = layout.find(n);
      if (b == nullptr || !pathClear(layout, layout.cue, b->pos, r, n, 0, true)) continue;
      near.push_back({distance(layout.cue, b->pos), n});
    }
    std::sort(near.begin(), near.end());
    if (near.size() > static_cast<std::size_t>(op.params_.fanBalls))
      near.resize(static_cast<std::size_t>(op.params_.fanBalls));
    // Offsets across the ball from the middle outwards, in ball diameters.
    std::vector<double> offsets{0.0};
    const int half = op.params_.fanOffsets / 2;
    for (int i = 1; i <= half; ++i) {
      const double f = 0.92 * i / half;
      offsets.push_back(-f);
      offsets.push_back(f);
    }
    for (const auto& [d, n] : near) {
      const Vec b = layout.find(n)->pos;
      const Vec along = unit(b - layout.cue);
      const Vec across{-along.y, along.x};
      for (double f : offsets) {
        const Vec aimAt = b + (f * 2 * r) * across;
        for (double power : op.params_.fanPowers) {
          if (!budgetLeft()) return;
          Strike s;
          s.direction = angleOf(aimAt - layout.cue);
          s.power = power;
          const Outcome o = run(layout, s, Until::AtRest);
          const Verdict v = judge(view, layout, o);
          const bool pots = v.keepsTurn || v.wins;
          Candidate c{s, pots ? "pot" : "safety", n, 0, pots ? 0.5 : 0.0};
          c.value = value(layout, o);
          // A pot the fan came upon was not aimed at the pocket: it lies anywhere
          // in the pot's window, often at its edge, where the samples of the
          // hand say too little.
          if (pots) c.doubt = kFanPotDoubt;
          add(std::move(c));
        }
      }
    }
  }

  // No target in sight: a sweep of directions for a first contact off the
  // cushions, then the legal ones played out.
  void searchKicks() {
    const double stepDeg = op.params_.kicks ? 1.5 : 3.0;
    std::vector<Strike> legal;
    // Coarse to fine, so a budget that runs out has still swept the whole circle.
    bool swept = false;
    for (double step = 12; step >= stepDeg - 1e-9 && !swept; step /= 2) {
      for (double a = 0; a < 360; a += step) {
        if (step < 12 && std::fmod(a, 2 * step) < 1e-9) continue;  // done on a coarser pass
        if (!budgetLeft()) {
          swept = true;
          break;
        }
        Strike s;
        s.direction = a;
        s.power = 0.75;
        const Outcome o = run(layout, s, Until::FirstContact);
        if (o.cuePocketed || o.firstHit == 0) continue;
        if (anyFirstContactLegal(view) || isTarget(o.firstHit)) legal.push_back(s);
      }
    }
    std::stable_sort(legal.begin(), legal.end(),
                     [](const Strike& a, const Strike& b) { return a.direction < b.direction; });
    // Played out: an even spread of the legal directions.
    const std::size_t keep = 10;
    const std::size_t every = std::max<std::size_t>(1, (legal.size() + keep - 1) / keep);
    for (std::size_t i = 0; i < legal.size(); i += every) {
      if (!budgetLeft()) return;
      const Outcome o = run(layout, legal[i], Until::AtRest);
      Candidate c{legal[i], "kick", o.firstHit, 0, 0};
      c.value = value(layout, o);
      add(std::move(c));
    }
  }

  // The best few again, a little off the line each way: the chance of a miss or a foul.
  void testRobustness() {
    for (Candidate& c : tried) {
      c.score = c.value - c.doubt - op.params_.simplicity * 100 * (1 - c.chance) *
                              (c.kind == "pot" || c.kind == "combination" || c.kind == "bank");
      if (c.kind == "combination" || c.kind == "bank") c.score -= op.params_.simplicity * 80;
    }
    std::vector<std::size_t> order(tried.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return tried[a].score > tried[b].score; });
    // The rest of the budget goes here: the pots above stop short of it.
    limit = total;
    int tested = 0;
    const std::vector<LevelParams::Hand>& hands = op.params_.robustHands;
    for (std::size_t i : order) {
      if (tested >= op.params_.robustCandidates || hands.empty()) break;
      Candidate& c = tried[i];
      if (c.value <= kFoul) break;
      // The stroke as the hand may play it: off the line and off the
      // strength, weighted like the error's spread.
      double sum = 0, weights = 0;
      bool done = true;
      for (const LevelParams::Hand& h : hands) {
        if (!budgetLeft()) {
          done = false;
          break;
        }
        Strike s = c.strike;
        s.direction += h.aimDeg;
        s.power *= 1 + h.power;
        sum += h.weight * value(layout, run(layout, s, Until::AtRest));
        weights += h.weight;
      }
      if (!done) break;
      const double centre = std::max(0.0, 1 - weights);
      c.score = c.score - c.value + centre * c.value + sum;
      c.tested = true;
      ++tested;
    }
    for (Candidate& c : tried)
      if (!c.tested && tested > 0) c.score -= kUntested;
  }

  const Candidate* best() const {
    const Candidate* b = nullptr;
    for (const Candidate& c : tried)
      if (b == nullptr || c.score > b->score) b = &c;
    return b;
  }

  // Nothing tried at all: straight at the nearest ball that may be hit.
  Strike fallback() const {
    const BallAt* pick = nullptr;
    for (const BallAt& b : layout.balls) {
      if (!targets.empty() && !isTarget(b.number)) continue;
      if (pick == nullptr || distance(layout.cue, b.pos) < distance(layout.cue, pick->pos)) pick = &b;
    }
    Strike s;
    s.power = 0.5;
    if (pick != nullptr) s.direction = angleOf(pick->pos - layout.cue);
    return s;
  }
};

Opponent::Opponent(Level level, ShotSimulator& sim, game::rules::Random& random, game::table::TableKind table)
    : Opponent(paramsFor(level, table), sim, random) {}

Opponent::Opponent(const LevelParams& params, ShotSimulator& sim, game::rules::Random& random)
    : params_(params), sim_(sim), random_(random) {}

double Opponent::gaussian() {
  // Box–Muller from two draws of the frame's source; 2^24 steps are plenty.
  constexpr int kSteps = 1 << 24;
  const double u1 = (random_.below(kSteps) + 0.5) / kSteps;
  const double u2 = (random_.below(kSteps) + 0.5) / kSteps;
  return std::sqrt(-2 * std::log(u1)) * std::cos(2 * kPi * u2);
}

Decision Opponent::finish(Decision d) {
  d.intended = sanitized(d.intended);
  Strike s = d.intended;
  // Always both draws, so every decision takes the same share of the source.
  const double aim = gaussian(), power = gaussian();
  s.direction += params_.aimErrorDeg * std::clamp(aim, -3.0, 3.0);
  s.power *= 1 + params_.powerError * std::clamp(power, -3.0, 3.0);
  d.strike = sanitized(s);
  return d;
}

Decision Opponent::chooseShot(const Layout& layout, const RulesView& view) {
  Search search(*this, layout, view);
  search.searchPots();
  const auto* top = search.best();
  // Safeties when no pot promises the table; kicks when nothing legal came up.
  if (top == nullptr || top->value < kKeep + 0.5 * kKeepLeave) search.searchFan();
  bool anyLegal = false;
  for (const auto& c : search.tried) anyLegal = anyLegal || c.value > kFoul;
  if (!anyLegal) {
    // Nothing legal yet: a legal first contact is worth more than testing a foul.
    search.limit = params_.stepBudget;
    search.searchKicks();
  }
  search.testRobustness();

  Decision d;
  if (const auto* b = search.best()) {
    d.intended = b->strike;
    d.kind = b->kind;
    d.ball = b->ball;
    d.pocket = b->pocket;
    d.value = b->score;
  } else {
    d.intended = search.fallback();
    d.kind = "fallback";
  }
  d.simulations = search.sims;
  d.steps = search.steps;
  d.outOfBudget = search.outOfBudget;
  d.outOfTime = search.outOfTime;
  return finish(d);
}

Decision Opponent::chooseBreak(const Layout& layout, const RulesView& view) {
  Search search(*this, layout, view);
  const BallAt* apex = nullptr;
  for (const BallAt& b : layout.balls)
    if (apex == nullptr || distance(layout.cue, b.pos) < distance(layout.cue, apex->pos)) apex = &b;
  Decision d;
  d.kind = "break";
  if (apex == nullptr) {
    d.intended = search.fallback();
    return finish(d);
  }
  search.limit = params_.stepBudget;
  const double straight = angleOf(apex->pos - layout.cue);
  d.ball = apex->number;
  d.intended = {straight, 1.0, 0, 0};
  if (params_.searchBreak && params_.breakCandidates > 0) {
    // The break scatters the rack chaotically: a stroke and its neighbours
    // a hand's error away end quite differently, so each stroke is judged
    // by its average over draws of the level's own hand. Many strokes are
    // screened with a few draws, then the best few get more, so the pick
    // is not just the luckiest of its draws.
    search.total = params_.breakStepBudget;
    struct Try {
      Strike s;
      double sum = 0;
      int n = 0;
      double mean() const { return n > 0 ? sum / n : -std::numeric_limits<double>::infinity(); }
    };
    std::vector<Try> tries;
    // A model that plays draw tries stun-and-draw too: the cue ball stays
    // near the middle instead of following the rack towards a pocket.
    const std::vector<double> follows =
        search.shape.playsFollow ? std::vector<double>{0.0, -0.4} : std::vector<double>{0.0};
    for (int k = 0; k <= 6; ++k)
      for (double sign : {1.0, -1.0}) {
        if (k == 0 && sign < 0) continue;
        for (double power : {1.0, 0.85, 0.7})
          for (double follow : follows)
            for (double side : {0.0, -0.5, 0.5}) tries.push_back({{straight + sign * 0.3 * k, power, side, follow}});
      }
    // A fixed shuffle (the straight full stroke first), so a short budget
    // still screens strokes of every kind; the same on every platform.
    std::uint32_t mix = 0x2545f491u;
    auto next = [&mix] {
      mix ^= mix << 13;
      mix ^= mix >> 17;
      mix ^= mix << 5;
      return mix;
    };
    for (std::size_t i = tries.size() - 1; i > 1; --i) std::swap(tries[i], tries[1 + next() % i]);
    if (tries.size() > static_cast<std::size_t>(params_.breakCandidates))
      tries.resize(static_cast<std::size_t>(params_.breakCandidates));
    // The hand's draws: seeded here, not from the frame's source, which
    // every decision draws from the same number of times.
    const double aimSigma = std::max(params_.aimErrorDeg, 0.03), powerSigma = std::max(params_.powerError, 0.01);
    auto hand = [&] {
      const double u1 = (next() % (1u << 24) + 0.5) / (1u << 24), u2 = (next() % (1u << 24) + 0.5) / (1u << 24);
      const double m = std::sqrt(-2 * std::log(u1));
      return std::pair<double, double>{m * std::cos(2 * kPi * u2), m * std::sin(2 * kPi * u2)};
    };
    auto play = [&](Try& t, int hands) {
      for (int h = 0; h < hands; ++h) {
        if (!search.budgetLeft()) return false;
        const auto [da, dp] = hand();
        Strike s = t.s;
        s.direction += aimSigma * std::clamp(da, -3.0, 3.0);
        s.power = std::min(1.0, s.power * (1 + powerSigma * std::clamp(dp, -3.0, 3.0)));
        t.sum += search.value(layout, search.run(layout, s, Until::AtRest));
        ++t.n;
      }
      return true;
    };
    // The screen keeps a share of the budget back for the finalists.
    search.limit = static_cast<long>(params_.breakStepBudget * 0.6);
    for (Try& t : tries)
      if (!play(t, params_.breakScreenHands)) break;
    std::stable_sort(tries.begin(), tries.end(), [](const Try& a, const Try& b) { return a.mean() > b.mean(); });
    search.limit = params_.breakStepBudget;
    const std::size_t finalists = std::min(tries.size(), static_cast<std::size_t>(std::max(params_.breakFinalists, 1)));
    for (std::size_t i = 0; i < finalists; ++i)
      if (!play(tries[i], params_.breakFinalHands)) break;
    const auto pick = std::max_element(tries.begin(), tries.begin() + static_cast<std::ptrdiff_t>(finalists),
                                       [](const Try& a, const Try& b) { return a.mean() < b.mean(); });
    if (pick->n > 0) {
      d.intended = pick->s;
      d.value = pick->mean();
    }
  }
  d.simulations = search.sims;
  d.steps = search.steps;
  d.outOfBudget = search.outOfBudget;
  d.outOfTime = search.outOfTime;
  return finish(d);
}

Vec Opponent::choosePlacement(const Layout& layout, const RulesView& view) {
  const TableShape& shape = sim_.shape();
  const double r = shape.ballRadius;
  auto free = [&](Vec q) {
    if (!(q.x >= shape.placeLeft && q.x <= shape.placeRight && q.y >= shape.placeTop && q.y <= shape.placeBottom))
      return false;
    for (const BallAt& b : layout.balls)
      if (distance(b.pos, q) < 2 * r + 1.5) return false;
    return true;
  };

  struct Spot {
    Vec at;
    int ball, pocket;
    double score;
  };
  std::vector<Spot> spots;
  for (int n : targetBalls(view, layout)) {
    const BallAt* b = layout.find(n);
    if (b == nullptr) continue;
    for (int p = 1; p <= 6; ++p) {
      const Vec pk = shape.pockets[static_cast<std::size_t>(p - 1)];
      if (!pathClear(layout, b->pos, pk, r, n, 0, true)) continue;
      const Vec g = ghostOf(b->pos, pk, r);
      const Vec back = unit(b->pos - pk);
      for (double dist : {4 * r, 7 * r, 11 * r}) {
        for (double turn : {0.0, -18.0, 18.0, -35.0, 35.0}) {
          const Vec q = g + dist * rotate(back, turn);
          if (!free(q) || !pathClear(layout, q, g, r, n, 0, true)) continue;
          Layout from = layout;
          from.cue = q;
          // A little angle lets the cue ball go somewhere after the pot.
          const double score = potChance(shape, q, b->pos, p, kNominalAimDeg) + (turn != 0 ? 0.02 : 0.0);
          spots.push_back({q, n, p, score});
        }
      }
    }
  }
  std::stable_sort(spots.begin(), spots.end(), [](const Spot& a, const Spot& b) { return a.score > b.score; });

  if (!spots.empty() && params_.searchPlacement) {
    // The best few spots, each played out with its pot at two strengths.
    const Spot* pick = &spots.front();
    double pickValue = -std::numeric_limits<double>::infinity();
    long steps = 0;
    for (std::size_t i = 0; i < spots.size() && i < 5; ++i) {
      Layout from = layout;
      from.cue = spots[i].at;
      Search search(*this, from, view);
      search.steps = steps;
      const Vec pk = shape.pockets[static_cast<std::size_t>(spots[i].pocket - 1)];
      const Vec ball = layout.find(spots[i].ball)->pos;
      const Vec g = ghostOf(ball, pk, r);
      const double gain = std::max(1.0, distance(from.cue, g) / (2 * r));
      double best = -std::numeric_limits<double>::infinity();
      for (double power : {0.35, 0.6}) {
        Strike s{angleOf(g - from.cue), power, 0, 0};
        if (!search.budgetLeft() || !search.correctAim(s, spots[i].ball, angleOf(pk - ball), gain)) continue;
        if (!search.budgetLeft()) break;
        best = std::max(best, search.value(from, search.run(from, s, Until::AtRest)));
      }
      steps = search.steps;
      if (best > pickValue) {
        pickValue = best;
        pick = &spots[i];
      }
      if (steps > params_.stepBudget / 2) break;
    }
    return pick->at;
  }
  if (!spots.empty()) return spots.front().at;

  // No pot to set up: the start spot, or the free spot nearest it.
  if (free(shape.cueStart)) return shape.cueStart;
  Vec best = shape.cueStart;
  double bestDist = std::numeric_limits<double>::infinity();
  for (double x = shape.placeLeft; x <= shape.placeRight; x += r) {
    for (double y = shape.placeTop; y <= shape.placeBottom; y += r) {
      const Vec q{x, y};
      if (free(q) && distance(q, shape.cueStart) < bestDist) {
        best = q;
        bestDist = distance(q, shape.cueStart);
      }
    }
  }
  return best;
}

}  // namespace game::opponent
