/*
 * Rules on a finished shot from three things: the shooter's view, the layout before it and the
 * outcome. Pots are walked in the order listed, because each can change what the next one means.
 * The verdict carries the shooter's updated view, which forOpponent turns round when the table
 * changes hands. Nothing is stored between calls.
 */
#include "game/modes/opponent/referee.h"

#include <algorithm>

namespace game::opponent {

namespace {

constexpr int kBlack = 8;
constexpr int kNine = 9;
constexpr int kGroupSize = 7;

bool onTable(const Layout& l, int n) { return l.find(n) != nullptr; }

// Balls above nine are skipped; 0 means none is left.
int lowestOf(const Layout& l, const std::vector<int>& gone) {
  int best = 0;
  for (const BallAt& b : l.balls) {
    if (b.number > kNine || std::find(gone.begin(), gone.end(), b.number) != gone.end()) continue;
    if (best == 0 || b.number < best) best = b.number;
  }
  return best;
}

Verdict judgeEight(const RulesView& v, const Outcome& o) {
  Verdict r;
  Group own = v.group;
  int ownDown = v.ownDown, otherDown = v.otherDown;
  bool groupJustSet = false;
  for (int ball : o.potted) {
    if (ball == kBlack) {
      // Decides the frame whatever else happened in the shot.
      Verdict end;
      (ownDown == kGroupSize ? end.wins : end.loses) = true;
      return end;
    }
    const Group g = groupOf(ball);
    // On an open table the first ball listed fixes the group, so a later one from the other group
    // is a foul.
    if (own == Group::None) {
      own = g;
      groupJustSet = true;
      r.keepsTurn = true;
    }
    if (g == own) {
      ++ownDown;
      ++r.goodPots;
      r.keepsTurn = true;
    } else {
      ++otherDown;
      r.foul = true;
    }
  }
  if (o.cuePocketed) r.foul = true;
  // ownDown already includes this shot's pots, so the contact test is skipped once it reaches
  // seven, as it is when this shot set the group.
  if (!groupJustSet && own != Group::None && ownDown != kGroupSize && (o.firstHit == 0 || groupOf(o.firstHit) != own)) {
    r.foul = true;
  }
  // Must follow every foul test, since the loop grants the turn on a good pot before the shot is
  // known to be clean.
  if (r.foul) r.keepsTurn = false;
  r.next = v;
  r.next.group = own;
  r.next.ownDown = ownDown;
  r.next.otherDown = otherDown;
  return r;
}

Verdict judgeNine(const RulesView& v, const Layout& before, const Outcome& o) {
  Verdict r;
  int target = v.target;
  const int shotTarget = v.target != 0 ? v.target : 0;
  bool breakPot = false;
  std::vector<int> gone;
  for (int ball : o.potted) {
    gone.push_back(ball);
    if (ball == kNine) {
      Verdict end;
      (target == 0 || target == kNine ? end.wins : end.loses) = true;
      return end;
    }
    if (target == 0) {
      r.keepsTurn = true;
      breakPot = true;
    }
    if (ball == target) {
      ++r.goodPots;
      r.keepsTurn = true;
      // The target advances within the shot: with 3, 4 and 5 up and 3 the target, potting 3 then 4
      // is good, but 3 then 5 is a foul because 4 is due.
      target = lowestOf(before, gone);
    } else if (!breakPot) {
      r.foul = true;
    }
  }
  if (o.cuePocketed) r.foul = true;
  const bool anyDown = v.anyDown || !o.potted.empty();
  // Compared with the target at the start of the shot, as the loop may have moved target on.
  if (anyDown && !breakPot && (o.firstHit == 0 || o.firstHit != shotTarget)) r.foul = true;
  if (breakPot) r.goodPots = static_cast<int>(o.potted.size());
  if (r.foul) r.keepsTurn = false;
  r.next = v;
  r.next.anyDown = anyDown;
  r.next.target = lowestOf(before, gone);
  return r;
}

}  // namespace

Group groupOf(int ball) {
  if (ball >= 1 && ball <= 7) return Group::Solid;
  if (ball >= 9 && ball <= 15) return Group::Stripe;
  return Group::None;
}

RulesView RulesView::forOpponent() const {
  RulesView o = *this;
  o.group = group == Group::Solid ? Group::Stripe : group == Group::Stripe ? Group::Solid : Group::None;
  o.ownDown = otherDown;
  o.otherDown = ownDown;
  return o;
}

bool anyFirstContactLegal(const RulesView& v) {
  if (v.game == Game::NineBall) return !v.anyDown;
  return v.group == Group::None || v.ownDown >= kGroupSize;
}

std::vector<int> targetBalls(const RulesView& v, const Layout& layout) {
  std::vector<int> out;
  if (v.game == Game::NineBall) {
    // A target no longer in the layout falls back to the lowest ball.
    const int t = v.target != 0 && onTable(layout, v.target) ? v.target : lowestOf(layout, {});
    if (t != 0) out.push_back(t);
    return out;
  }
  if (v.group != Group::None && v.ownDown >= kGroupSize) {
    if (onTable(layout, kBlack)) out.push_back(kBlack);
    return out;
  }
  for (const BallAt& b : layout.balls) {
    const Group g = groupOf(b.number);
    if (g == Group::None) continue;
    if (v.group == Group::None || g == v.group) out.push_back(b.number);
  }
  // Sorted so the result does not depend on the layout's order.
  std::sort(out.begin(), out.end());
  return out;
}

Verdict judge(const RulesView& v, const Layout& before, const Outcome& o) {
  return v.game == Game::EightBall ? judgeEight(v, o) : judgeNine(v, before, o);
}

}  // namespace game::opponent
