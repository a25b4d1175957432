/*
 * Exercises the nine-ball rules as free functions on a NineBallState. During a shot, onStrike,
 * onCueBallHit, onBallPocketed and onCueBallPocketed update the state, and endOfShot then judges
 * it, picks the next shooter and returns the closing events. Two targets matter throughout:
 * targetBall moves on as balls drop, while shotTarget keeps the ball that was due when the shot
 * began. Potting the nine decides the frame at once, after which further calls change nothing.
 * Many tests set up the state directly and skip onStrike, so their strike counts are fixed by
 * hand.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/modes/rules/nine_ball.h"
#include "support.h"

namespace game::rules {
namespace {

using testing::kinds;
using testing::ScriptedRandom;
using K = EventKind;
using testing::isFrameOver;

// After the break: balls below `target` are down, potted by the user.
NineBallState afterBreak(int target, Player shooter) {
  // afterBreak(4, ...) marks 1 to 3 as sunk and credits all three to the user, with 5 strikes; the
  // accuracy texts below depend on these numbers.
  NineBallState s = startNineBallFrame();
  for (int b = 1; b < target; ++b) s.sunk[b] = true;
  s.userPotted = target - 1;
  s.targetBall = target;
  s.shotTarget = target;
  s.userShots = 5;
  s.shot.currentPlayer = shooter;
  return s;
}

// ---- the nine ball -------------------------------------------------------

struct NineCase {
  const char* name;
  int target;  // 0: the break
  Player shooter;
  bool userWins;
  // Compared as text, so the padding counts: " 0.00" has a leading space to fill five characters.
  const char* accuracy;
};

void PrintTo(const NineCase& c, std::ostream* os) { *os << c.name; }

class NineDown : public ::testing::TestWithParam<NineCase> {};

TEST_P(NineDown, DecidesTheFrameAndCountsAfterTheAccuracy) {
  const NineCase& c = GetParam();
  NineBallState s = c.target == 0 ? startNineBallFrame() : afterBreak(c.target, c.shooter);
  s.shot.currentPlayer = c.shooter;
  // No strike is played here, so the count is set by hand. It must not be zero for the percentages
  // in the table: 1 of 1 gives 100.00, 0 of 2 gives 0.00.
  if (c.target == 0) s.userShots = c.shooter == Player::User ? 1 : 2;
  const int shots = s.userShots;
  ScriptedRandom rng;  // the deciding pot draws nothing
  const GameEvents out = onBallPocketed(s, 9, 3, 50, rng);
  // Exactly three events in this order: the deciding pot brings no praise or cheer, and the
  // frame's end comes before the BallPotted.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], GameEvent(BallSunk{9, true}));
  EXPECT_TRUE(isFrameOver(out[1], c.userWins, c.accuracy, shots));
  EXPECT_EQ(out[2], GameEvent(BallPotted{c.shooter, 9}));
  EXPECT_TRUE(s.frameOver);
  EXPECT_EQ(s.userWon, c.userWins);
}

// The texts fit the balls potted before the nine, plus one if the user wins, over the strikes and
// at most 100. With target 4 that is 3 of 5 = 60.00 for a loss and 4 of 5 = 80.00 for a win, even
// though the bot sank the nine. With target 9 it is 8 or 9 over 5, shown as 100.00.
INSTANTIATE_TEST_SUITE_P(Cases, NineDown,
                         ::testing::Values(NineCase{"user on the break wins", 0, Player::User, true, "100.00"},
                                           NineCase{"bot on the break: user loses", 0, Player::Bot, false, " 0.00"},
                                           NineCase{"user as the target wins", 9, Player::User, true, "100.00"},
                                           NineCase{"bot as the target: user loses", 9, Player::Bot, false, "100.00"},
                                           NineCase{"user early with 4 left loses", 4, Player::User, false, "60.00"},
                                           NineCase{"bot early: user wins", 4, Player::Bot, true, "80.00"}));

TEST(NineDown, LaterEventsOfTheShotChangeNothing) {
  NineBallState s = afterBreak(4, Player::User);
  ScriptedRandom rng;
  onBallPocketed(s, 9, 1, 5, rng);
  // Read after the nine has dropped, so that only changes made by the later events would show.
  const int potted = s.userPotted;
  EXPECT_TRUE(onBallPocketed(s, 4, 1, 5, rng).empty());
  onCueBallPocketed(s);
  EXPECT_TRUE(endOfShot(s).empty());
  EXPECT_EQ(s.userPotted, potted);
  EXPECT_FALSE(s.sunk[4]);
  EXPECT_FALSE(s.shot.isFoul);
}

// ---- the pocket rule -----------------------------------------------------

TEST(NinePocket, BallsOnTheBreakAreNoFoulAndTheShooterContinues) {
  NineBallState s = startNineBallFrame();
  onStrike(s);
  onCueBallHit(s, 9);  // the apex is ball 9; any first contact on the break
  ScriptedRandom rng;
  // The random source is empty, so a praise or cheer for a pot on the break would throw here.
  EXPECT_EQ(onBallPocketed(s, 1, 1, 30, rng), (GameEvents{BallSunk{1, true}, BallPotted{Player::User, 1}}));
  onBallPocketed(s, 3, 2, 30, rng);
  EXPECT_FALSE(s.shot.isFoul);
  EXPECT_FALSE(s.shot.turnPasses);
  EXPECT_TRUE(s.breakPot);
  EXPECT_EQ(s.userPotted, 2);

  // No target is followed during the break; endOfShot picks the lowest ball left. With 1 and 3
  // down that is 2. It also clears breakPot, which would otherwise excuse the next first hit.
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(s.targetBall, 2);
  EXPECT_EQ(s.shotTarget, 2);
  EXPECT_FALSE(s.breakPot);
  EXPECT_EQ(s.shot.currentPlayer, Player::User);
  EXPECT_EQ(kinds(out), (std::vector<K>{K::ShotOver, K::TurnKept, K::TargetBall}));
  EXPECT_EQ(out.back(), GameEvent(TargetBall{2}));
}

TEST(NinePocket, TargetThenHigherBallIsLegal) {
  NineBallState s = afterBreak(2, Player::User);
  ScriptedRandom rng({0, 0, 1, 1});
  onCueBallHit(s, 2);
  // 19 is just above the flash limit of 18, so PocketFlash appears.
  const GameEvents first = onBallPocketed(s, 2, 4, 19, rng);
  EXPECT_EQ(kinds(first),
            (std::vector<K>{K::BallSunk, K::Praise, K::Cheer, K::Applause, K::PocketFlash, K::BallPotted}));
  EXPECT_EQ(s.targetBall, 3);
  // The target moves within the shot, from 2 to 3 at the first pot, which is what makes this
  // second pot legal.
  onBallPocketed(s, 3, 5, 5, rng);  // now the target as well
  EXPECT_EQ(s.targetBall, 4);
  EXPECT_FALSE(s.shot.isFoul);
  endOfShot(s);
  EXPECT_EQ(s.shot.currentPlayer, Player::User);
  EXPECT_EQ(s.shotTarget, 4);
}

TEST(NinePocket, HigherBallBeforeTheTargetIsAFoulAndTheTargetMovesPastBoth) {
  NineBallState s = afterBreak(2, Player::User);
  ScriptedRandom rng({0, 0});
  onCueBallHit(s, 2);
  EXPECT_EQ(onBallPocketed(s, 3, 4, 30, rng), (GameEvents{BallSunk{3, true}, BallPotted{Player::User, 3}}));
  EXPECT_TRUE(s.shot.isFoul);
  EXPECT_EQ(s.targetBall, 2);
  // The target skips balls already down: 3 went first, so potting 2 moves it straight to 4.
  onBallPocketed(s, 2, 4, 5, rng);
  EXPECT_EQ(s.targetBall, 4);

  const GameEvents out = endOfShot(s);
  EXPECT_EQ(s.shot.currentPlayer, Player::Bot);
  EXPECT_EQ(out[1], GameEvent(Foul{Player::User, FoulKind::WrongBall}));
  // BallInHand comes just before the closing event and lists the balls the bot may play, here only
  // the target.
  EXPECT_EQ(out[out.size() - 2], GameEvent(BallInHand{Player::Bot, {4}}));
  EXPECT_EQ(out.back(), GameEvent(BotToShoot{{4}}));
  // One ball from afterBreak(2) plus both pots of this shot: the foul does not take the 3 away
  // from the count.
  EXPECT_EQ(s.userPotted, 1 + 2);
}

TEST(NinePocket, FlashNeedsAbove18ForEveryone) {
  for (Player p : {Player::User, Player::Bot}) {
    NineBallState s = afterBreak(5, p);
    ScriptedRandom rng({0, 0, 0});
    const std::vector<K> ks = kinds(onBallPocketed(s, 5, 1, 16, rng));
    // Only the flash is counted, because the rest of the list differs by player: the user's legal
    // pot brings praise and applause, the bot's just a cheer.
    EXPECT_EQ(std::count(ks.begin(), ks.end(), K::PocketFlash), 0);
  }
}

TEST(NinePocket, BotCountsItsOwnPotsLegalOrNot) {
  NineBallState s = afterBreak(3, Player::Bot);
  ScriptedRandom rng({1});
  EXPECT_EQ(onBallPocketed(s, 3, 2, 5, rng),
            (GameEvents{BallSunk{3, true}, Cheer{Player::Bot, 2, 400}, BallPotted{Player::Bot, 3}}));
  // The target is 4 by now, so the 7 is a foul, but it still counts for the bot.
  onBallPocketed(s, 7, 2, 5, rng);
  EXPECT_EQ(s.botPotted, 2);
  EXPECT_TRUE(s.shot.isFoul);
  // The ball is already marked as sunk, so a repeated report returns nothing and cannot count it
  // twice.
  EXPECT_TRUE(onBallPocketed(s, 7, 2, 5, rng).empty());  // second sensor touch
  EXPECT_EQ(s.botPotted, 2);
}

// ---- wrong first hit -----------------------------------------------------

struct NineHitCase {
  const char* name;
  int userPotted, botPotted;
  bool breakPot;
  int shotTarget;
  std::vector<int> hits;
  bool wrong;
};

void PrintTo(const NineHitCase& c, std::ostream* os) { *os << c.name; }

class NineFirstHit : public ::testing::TestWithParam<NineHitCase> {};

TEST_P(NineFirstHit, JudgesAgainstTheTargetAtTheStart) {
  const NineHitCase& c = GetParam();
  NineBallState s = startNineBallFrame();
  s.userPotted = c.userPotted;
  s.botPotted = c.botPotted;
  s.breakPot = c.breakPot;
  s.shotTarget = c.shotTarget;
  s.targetBall = c.shotTarget + 1;  // moved on during the shot: shotTarget counts
  s.shot.currentPlayer = Player::Bot;
  s.shot.botHits = c.hits;
  s.shot.userHits = {c.shotTarget};  // the other list is never read
  EXPECT_EQ(isWrongFirstHit(s), c.wrong);
}

// Only the first contact matters: {2, 6} is fine for target 2 and {6, 2} is wrong. Judging starts
// once either player has potted a ball, and from then on an empty list is wrong too. A pot on the
// break excuses any contact.
INSTANTIATE_TEST_SUITE_P(Cases, NineFirstHit,
                         ::testing::Values(NineHitCase{"nothing down yet: any contact", 0, 0, false, 1, {5}, false},
                                           NineHitCase{"nothing down yet: no contact", 0, 0, false, 1, {}, false},
                                           NineHitCase{"target first", 1, 0, false, 2, {2, 6}, false},
                                           NineHitCase{"other ball first", 0, 1, false, 2, {6, 2}, true},
                                           NineHitCase{"no contact once a ball is down", 1, 1, false, 3, {}, true},
                                           NineHitCase{"a pot on the break excuses it", 2, 0, true, 1, {7}, false}));

TEST(NineEndOfShot, FirstShotAfterAnEmptyBreakIsNotJudged) {
  NineBallState s = startNineBallFrame();
  onCueBallHit(s, 9);
  endOfShot(s);  // the break: nothing down, the bot takes over
  ASSERT_EQ(s.shot.currentPlayer, Player::Bot);
  EXPECT_EQ(s.targetBall, 1);
  onCueBallHit(s, 4);  // not the target, but no ball has gone down yet
  const GameEvents out = endOfShot(s);
  // Index 1 follows ShotOver, the place where a Foul would stand.
  EXPECT_EQ(kinds(out)[1], K::TurnPasses);  // no foul
  EXPECT_EQ(s.shot.currentPlayer, Player::User);
  EXPECT_EQ(out.back(), GameEvent(TargetBall{1}));
}

TEST(NineEndOfShot, ScratchOnTheBreakLetsTheBotPlaceForAnyBall) {
  NineBallState s = startNineBallFrame();
  ScriptedRandom rng;
  onCueBallHit(s, 9);
  onBallPocketed(s, 1, 1, 5, rng);
  onCueBallPocketed(s);
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(kinds(out), (std::vector<K>{K::ShotOver, K::Foul, K::TurnPasses, K::BallInHand, K::BotToShoot}));
  EXPECT_EQ(out[1], GameEvent(Foul{Player::User, FoulKind::CueBallPocketed}));
  // After a scratch on the break every ball left is open to the bot, not just the target; 1 is
  // missing because it went down. BotToShoot still names the lowest ball, 2.
  EXPECT_EQ(out[3], GameEvent(BallInHand{Player::Bot, {2, 3, 4, 5, 6, 7, 8, 9}}));
  EXPECT_EQ(out[4], GameEvent(BotToShoot{{2}}));
  EXPECT_EQ(s.targetBall, 2);
  EXPECT_EQ(s.shotTarget, 2);
}

TEST(NineEndOfShot, TurnBackToTheUserShowsTheArrow) {
  NineBallState s = afterBreak(6, Player::Bot);
  onCueBallHit(s, 2);  // not on the table any more: wrong
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(out[1], GameEvent(Foul{Player::Bot, FoulKind::WrongFirstHit}));
  // A turn that goes to the user closes with TargetBall, where the bot would get BotToShoot.
  EXPECT_EQ(kinds(out), (std::vector<K>{K::ShotOver, K::Foul, K::TurnPasses, K::BallInHand, K::TargetBall}));
  EXPECT_EQ(out.back(), GameEvent(TargetBall{6}));
}

// One frame, user against bot, from the break to the nine as the target.
TEST(WholeNineFrame, UserAgainstBotEndsWithTheWin) {
  // A seeded source serves here because a whole frame draws many values; the checks below do not
  // depend on which praise or cheer comes out.
  SeededRandom rng(99);
  NineBallState s = startNineBallFrame();
  GameEvents all;
  std::vector<GameEvent> lastOfEachShot;
  // Plays one full shot for whoever is at the table. The pocket number 1 + ball % 6 stays within 1
  // to 6, and 10 is too low for a flash.
  auto shot = [&](int firstHit, std::vector<int> pots) {
    onStrike(s);
    onCueBallHit(s, firstHit);
    for (int ball : pots) {
      const GameEvents e = onBallPocketed(s, ball, 1 + ball % 6, 10, rng);
      all.insert(all.end(), e.begin(), e.end());
    }
    const GameEvents end = endOfShot(s);
    all.insert(all.end(), end.begin(), end.end());
    // endOfShot returns nothing once the nine is down, so eleven shots leave ten entries.
    if (!end.empty()) lastOfEachShot.push_back(end.back());
  };
  shot(9, {2});  // the break pots 2: the user continues, aiming at 1
  // With 2 gone on the break, potting 1 moves the target to 3.
  shot(1, {1});
  shot(5, {});   // 5 before the target 3: foul, the bot has the ball in hand
  shot(3, {3});  // bot
  shot(4, {});   // bot misses: back to the user
  for (int ball = 4; ball <= 8; ++ball) shot(ball, {ball});
  shot(9, {9});

  const std::vector<GameEvent> expectedLast = {TargetBall{1}, TargetBall{3}, BotToShoot{{3}}, BotToShoot{{4}},
                                               TargetBall{4}, TargetBall{5}, TargetBall{6},   TargetBall{7},
                                               TargetBall{8}, TargetBall{9}};
  EXPECT_EQ(lastOfEachShot, expectedLast);
  ASSERT_GE(all.size(), 2u);
  // The last endOfShot adds nothing, so the nine's own events close the list. The user struck 3 +
  // 5 + 1 = 9 times and potted 1, 2, 4 to 8 and 9, which makes 8; the bot's two strikes are left
  // out.
  EXPECT_TRUE(isFrameOver(all[all.size() - 2], true, "88.89", 9));  // 8 × 100 / 9 user strikes
  EXPECT_EQ(all.back(), GameEvent(BallPotted{Player::User, 9}));
  EXPECT_TRUE(s.frameOver);
  EXPECT_TRUE(s.userWon);
  EXPECT_EQ(s.userPotted, 8);
  EXPECT_EQ(s.botPotted, 1);
}

}  // namespace
}  // namespace game::rules
