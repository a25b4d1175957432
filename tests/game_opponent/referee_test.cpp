// The opponent's own model of the rules against the modes' rules: the same
// shot must get the same call from both, or the search would aim for a shot
// the referee punishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "game/modes/opponent/from_rules.h"
#include "game/modes/opponent/referee.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"

namespace {

using game::opponent::Outcome;
using game::rules::Player;

// What both sides are compared on. The flags start false, so a shot whose events hold no foul and
// no frame end leaves the first three unset.
struct Call {
  bool foul = false;
  bool wins = false;
  bool loses = false;
  bool keepsTurn = false;
};

// Plays the shot's events through the real rules for the user and reads the call.
template <class State>
Call realCall(State s, const Outcome& o) {
  // Only Foul and FrameOver are read from the events below, so the praise or cheer this seed
  // happens to draw has no bearing on the call.
  game::rules::SeededRandom rng(1);
  Call c;
  // The calls follow the order of a real shot: strike, first contact, pots, scratch, end. They
  // work on a copy of the state, so the caller's s still describes the table before the shot.
  game::rules::onStrike(s);
  // A first hit of 0 stands for no contact. It must not be reported as a ball, because the rules
  // tell a miss by the absence of any hit.
  if (o.firstHit != 0) game::rules::onCueBallHit(s, o.firstHit);
  // Events of the pots and of the shot's end are joined before reading: potting the black ends the
  // frame at once, while a foul is announced by endOfShot.
  game::rules::GameEvents fx;
  for (int b : o.potted) {
    const game::rules::GameEvents e = game::rules::onBallPocketed(s, b, 1, 0, rng);
    fx.insert(fx.end(), e.begin(), e.end());
  }
  // The scratch comes after the pots. With seven solids down, potting the 8 has already won the
  // frame when the cue ball drops, so the win stands.
  if (o.cuePocketed) game::rules::onCueBallPocketed(s);
  const game::rules::GameEvents end = game::rules::endOfShot(s);
  fx.insert(fx.end(), end.begin(), end.end());
  for (const game::rules::GameEvent& e : fx) {
    if (std::holds_alternative<game::rules::Foul>(e)) c.foul = true;
    // The conditional picks which of the two fields to set. The user is the shooter in these
    // cases, so userWon is the shooter's win and its opposite the shooter's loss.
    if (const auto* over = std::get_if<game::rules::FrameOver>(&e)) (over->userWon ? c.wins : c.loses) = true;
  }
  // Read after endOfShot, which has settled who shoots next. A finished frame has no next turn, so
  // it gives false whoever the current player is.
  c.keepsTurn = !s.frameOver && s.shot.currentPlayer == Player::User;
  return c;
}

// Puts ball n at (10n, 10), so ball 3 lies at (30, 10) and no two balls share a spot.
game::opponent::Layout layoutWith(const std::vector<int>& onTable) {
  game::opponent::Layout l;
  for (int n : onTable) l.balls.push_back({n, {10.0 * n, 10}});
  return l;
}

struct EightCase {
  const char* name;
  game::rules::Group group;  // the user's
  // How many of each group are down before the shot, from 0 to 7; 7 means the group is cleared and
  // the black is on.
  int ownDown, otherDown;
  int firstHit;
  // In the order the balls fall, which can decide the frame: with six solids down, {7, 8} clears
  // the group and then wins, while 8 before 7 would lose.
  std::vector<int> potted;
  bool cuePocketed;
};

class EightBallCall : public ::testing::TestWithParam<EightCase> {};

TEST_P(EightBallCall, MatchesTheRules) {
  const EightCase& c = GetParam();
  game::rules::EightBallState s = game::rules::startEightBallFrame();
  s.userGroup = c.group;
  // The bot takes the opposite group. The third branch keeps an open table open for both; without
  // it the bot would own a group while the user had none.
  s.botGroup = c.group == game::rules::Group::Solid    ? game::rules::Group::Stripe
               : c.group == game::rules::Group::Stripe ? game::rules::Group::Solid
                                                       : game::rules::Group::None;
  // The counts are set along with the sunk flags because the rules use both: the count tells
  // whether the black is on, the flags which balls are left.
  s.userPotted = c.ownDown;
  s.botPotted = c.otherDown;
  // The balls already down: the first of each group.
  std::vector<int> onTable;
  // An open table falls to the solid numbering, which does no harm as both its counts are 0 in
  // these cases.
  const int ownFirst = c.group == game::rules::Group::Stripe ? 9 : 1, otherFirst = ownFirst == 1 ? 9 : 1;
  for (int b = 1; b <= 15; ++b) {
    // Half-open ranges. Stripes with 2 own and 1 other down remove 9, 10 and 1. With at most seven
    // per group neither range reaches the 8, so the black stays on the table.
    const bool gone = (b >= ownFirst && b < ownFirst + c.ownDown) || (b >= otherFirst && b < otherFirst + c.otherDown);
    s.sunk[static_cast<std::size_t>(b)] = gone;
    if (!gone) onTable.push_back(b);
  }
  Outcome o;
  o.firstHit = c.firstHit;
  o.potted = c.potted;
  o.cuePocketed = c.cuePocketed;

  // The rules play the shot on their own copy, so viewOf below still sees the position before it,
  // as the opponent would when choosing a shot.
  const Call want = realCall(s, o);
  const game::opponent::Verdict got =
      game::opponent::judge(game::opponent::viewOf(s, Player::User), layoutWith(onTable), o);
  EXPECT_EQ(got.foul, want.foul);
  EXPECT_EQ(got.wins, want.wins);
  EXPECT_EQ(got.loses, want.loses);
  EXPECT_EQ(got.keepsTurn, want.keepsTurn);
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. The cases pair an open table, groups in play and a cleared group with pots, misses,
// wrong contacts and scratches.
INSTANTIATE_TEST_SUITE_P(
    Shots, EightBallCall,
    ::testing::Values(EightCase{"OpenTablePot", game::rules::Group::None, 0, 0, 3, {3}, false},
                      EightCase{"OpenTableBothGroups", game::rules::Group::None, 0, 0, 3, {3, 12}, false},
                      EightCase{"OpenTableNoContact", game::rules::Group::None, 0, 0, 0, {}, false},
                      EightCase{"OpenTableBlackFirst", game::rules::Group::None, 0, 0, 8, {}, false},
                      EightCase{"OwnPot", game::rules::Group::Solid, 2, 1, 4, {4}, false},
                      EightCase{"WrongFirstHitThenOwnPot", game::rules::Group::Solid, 2, 1, 12, {4}, false},
                      EightCase{"NoContact", game::rules::Group::Stripe, 2, 1, 0, {}, false},
                      EightCase{"OpponentBallDown", game::rules::Group::Solid, 2, 1, 4, {12}, false},
                      EightCase{"ScratchAfterPot", game::rules::Group::Solid, 2, 1, 4, {4}, true},
                      EightCase{"BlackWhenCleared", game::rules::Group::Solid, 7, 3, 8, {8}, false},
                      EightCase{"BlackAndScratchWhenCleared", game::rules::Group::Solid, 7, 3, 8, {8}, true},
                      EightCase{"AnyFirstHitWhenCleared", game::rules::Group::Solid, 7, 3, 12, {}, false},
                      EightCase{"BlackEarly", game::rules::Group::Stripe, 3, 3, 8, {8}, false},
                      EightCase{"LastOwnThenBlack", game::rules::Group::Solid, 6, 2, 7, {7, 8}, false}),
    [](const auto& i) { return std::string(i.param.name); });

struct NineCase {
  const char* name;
  std::vector<int> down;  // before the shot
  // False leaves the target as the new frame has it, for a break shot; true sets it to the lowest
  // ball left.
  bool afterBreak;        // the target is set
  int firstHit;
  std::vector<int> potted;
  bool cuePocketed;
};

class NineBallCall : public ::testing::TestWithParam<NineCase> {};

TEST_P(NineBallCall, MatchesTheRules) {
  const NineCase& c = GetParam();
  game::rules::NineBallState s = game::rules::startNineBallFrame();
  std::vector<int> onTable;
  for (int b : c.down) s.sunk[static_cast<std::size_t>(b)] = true;
  // The balls already down are all credited to the bot, so the user's count stays as the new frame
  // set it.
  s.botPotted = static_cast<int>(c.down.size());
  for (int b = 1; b <= 9; ++b)
    if (!s.sunk[static_cast<std::size_t>(b)]) onTable.push_back(b);
  // Must follow the loop that marks the sunk balls, since the lowest ball is worked out from them:
  // with 1 down the target is 2, with 1 to 8 down it is 9.
  if (c.afterBreak) s.targetBall = s.shotTarget = s.lowestOnTable();
  Outcome o;
  o.firstHit = c.firstHit;
  o.potted = c.potted;
  o.cuePocketed = c.cuePocketed;

  const Call want = realCall(s, o);
  const game::opponent::Verdict got =
      game::opponent::judge(game::opponent::viewOf(s, Player::User), layoutWith(onTable), o);
  EXPECT_EQ(got.foul, want.foul);
  EXPECT_EQ(got.wins, want.wins);
  EXPECT_EQ(got.loses, want.loses);
  EXPECT_EQ(got.keepsTurn, want.keepsTurn);
}

// Most cases after the break have only ball 1 down, so 2 is the target and the contact or pots
// vary around it. NineAsTarget clears 1 to 8 to make the nine itself the target.
INSTANTIATE_TEST_SUITE_P(Shots, NineBallCall,
                         ::testing::Values(NineCase{"BreakPot", {}, false, 1, {3}, false},
                                           NineCase{"BreakNine", {}, false, 1, {9}, false},
                                           NineCase{"BreakScratch", {}, false, 1, {}, true},
                                           NineCase{"NothingDownYetAnyContact", {}, true, 5, {}, false},
                                           NineCase{"TargetPot", {1}, true, 2, {2}, false},
                                           NineCase{"TargetThenNext", {1}, true, 2, {2, 3}, false},
                                           NineCase{"TargetThenOther", {1}, true, 2, {2, 5}, false},
                                           NineCase{"OtherBallDown", {1}, true, 2, {5}, false},
                                           NineCase{"WrongFirstHit", {1}, true, 4, {}, false},
                                           NineCase{"NoContact", {1}, true, 0, {}, false},
                                           NineCase{"NineEarly", {1}, true, 2, {9}, false},
                                           NineCase{"NineAsTarget", {1, 2, 3, 4, 5, 6, 7, 8}, true, 9, {9}, false},
                                           NineCase{"TargetPotAndScratch", {1}, true, 2, {2}, true}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(RulesView, OpponentSeesTheOtherGroupAndTargetsFollowTheRules) {
  game::rules::EightBallState s = game::rules::startEightBallFrame();
  s.userGroup = game::rules::Group::Solid;
  s.botGroup = game::rules::Group::Stripe;
  s.userPotted = 7;
  s.botPotted = 2;
  // Leaves the black and two stripes on the table, so the user has only the black to play and the
  // bot still has balls of its own.
  for (int b = 1; b <= 15; ++b) s.sunk[static_cast<std::size_t>(b)] = b != 8 && b != 11 && b != 14;
  const game::opponent::RulesView user = game::opponent::viewOf(s, Player::User);
  const game::opponent::RulesView bot = game::opponent::viewOf(s, Player::Bot);
  // Turning the user's view round must give the bot's own view, at least in the group and in the
  // number of its balls down.
  EXPECT_EQ(user.forOpponent().group, bot.group);
  EXPECT_EQ(user.forOpponent().ownDown, bot.ownDown);

  const game::opponent::Layout l = layoutWith({8, 11, 14});
  // With seven down the user's one target is the black. The bot's list holds its stripes and
  // leaves the black out.
  EXPECT_EQ(game::opponent::targetBalls(user, l), std::vector<int>{8});
  EXPECT_EQ(game::opponent::targetBalls(bot, l), (std::vector<int>{11, 14}));
  // The same views are then held against the rules' own candidates. The group tells whose view it
  // is, as the user has solids here; the vectors must agree in order too.
  for (const game::opponent::RulesView& v : {user, bot})
    EXPECT_EQ(game::opponent::targetBalls(v, l),
              game::rules::candidatesFor(s, v.group == game::opponent::Group::Solid ? Player::User : Player::Bot));
}

}  // namespace
