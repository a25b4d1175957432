/*
 * Feeds the eight-ball rules the events of a shot one by one and checks both the effects they
 * return and the state they leave behind. A pot is scored, and a black decides the frame, at the
 * moment the ball drops; fouls and the change of turn are announced when endOfShot closes the shot
 * and resets its flags for the next. Tables of cases test pots, the black and the first contact
 * alone, then later tests join the calls into shots and a whole frame. Scripted random numbers
 * make the expected praise and cheers exact.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/modes/rules/accuracy.h"
#include "game/modes/rules/eight_ball.h"
#include "support.h"

namespace game::rules {
namespace {

using testing::kinds;
using testing::ScriptedRandom;
using K = EventKind;
using testing::isFrameOver;

// A mid-frame table: groups given out, `up` and `bp` balls of each group down.
EightBallState withGroups(Group user, int up, int bp, Player shooter) {
  EightBallState s = startEightBallFrame();
  s.userGroup = user;
  // Expects a real group: None would wrongly give the bot solids while the user had no group.
  s.botGroup = user == Group::Solid ? Group::Stripe : Group::Solid;
  const int userFirst = user == Group::Solid ? 1 : 9;
  const int botFirst = user == Group::Solid ? 9 : 1;
  // Balls go down from the lowest of the group: solids with up 2 and bp 1 sink 1, 2 and 9. Keep
  // both counts at 7 or less, or the solids run into the black.
  for (int i = 0; i < up; ++i) s.sunk[userFirst + i] = true;
  for (int i = 0; i < bp; ++i) s.sunk[botFirst + i] = true;
  // The counts are written directly, with no pot events, so they must be kept in step with the
  // sunk flags by hand.
  s.userPotted = up;
  s.botPotted = bp;
  s.shot.currentPlayer = shooter;
  // Some strikes already made. A test that checks the accuracy, such as the black ball cases, puts
  // in its own number.
  s.userShots = 4;
  return s;
}

// ---- pocket rule for solids and stripes ----------------------------------

struct PotCase {
  const char* name;
  // A group here starts the case with two balls of each group already down, so its ball must not
  // be 1, 2, 9 or 10: a sunk ball is ignored.
  Group userGroup;  // None: open table
  Player shooter;
  int ball;
  double speed;
  // expected afterwards
  Group userGroupAfter;
  // Changes made by this one pot, not totals: a third solid going down is 1 here, not 3.
  int userPotted, botPotted;
  bool foul, turnPasses, groupJustSet;
  // Kinds only, in order. The values inside the effects are checked separately in
  // CarriesTheRandomChoicesAndThePocket.
  std::vector<K> effects;
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure message instead
// of the raw bytes of the struct.
void PrintTo(const PotCase& c, std::ostream* os) { *os << c.name; }

class PocketRule : public ::testing::TestWithParam<PotCase> {};

TEST_P(PocketRule, ScoresOrFoulsAtOnce) {
  const PotCase& c = GetParam();
  EightBallState s = c.userGroup == Group::None ? startEightBallFrame() : withGroups(c.userGroup, 2, 2, c.shooter);
  // The new frame takes no shooter, so the open table cases need it set here.
  s.shot.currentPlayer = c.shooter;
  const int up0 = s.userPotted, bp0 = s.botPotted;
  ScriptedRandom rng({1, 2, 0});  // praise, then the cheer (bot: cheer only)
  const GameEvents out = onBallPocketed(s, c.ball, 4, c.speed, rng);

  EXPECT_EQ(kinds(out), c.effects);
  EXPECT_EQ(s.userGroup, c.userGroupAfter);
  // One pot on an open table must settle both groups, whoever made it: the bot potting 12 takes
  // stripes and leaves the user solids.
  EXPECT_NE(s.botGroup, Group::None);
  EXPECT_NE(s.botGroup, s.userGroup);
  // A ball counts for the owner of its group, not for the shooter. The user potting 14 while on
  // solids raises the bot's count.
  EXPECT_EQ(s.userPotted - up0, c.userPotted);
  EXPECT_EQ(s.botPotted - bp0, c.botPotted);
  // The foul is already recorded in the state here, though its Foul event appears only once
  // endOfShot runs.
  EXPECT_EQ(s.shot.isFoul, c.foul);
  // The turn passes unless a legal pot clears this flag, so potting the opponent's ball leaves it
  // set.
  EXPECT_EQ(s.shot.turnPasses, c.turnPasses);
  EXPECT_EQ(s.groupJustSet, c.groupJustSet);
  EXPECT_TRUE(s.sunk[c.ball]);
  // Stops the test before out[0] is read from an empty list.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0], GameEvent(BallSunk{c.ball, true}));
}

// A legal pot by the user brings praise and applause as well as the cheer; the bot's brings just
// the cheer. The flash, when there is one, comes last. An opponent's ball is only reported as
// sunk, without BallPotted.
const std::vector<K> kUserLegal = {K::BallSunk, K::BallPotted, K::Praise, K::Cheer, K::Applause};
const std::vector<K> kUserLegalFlash = {K::BallSunk, K::BallPotted, K::Praise, K::Cheer, K::Applause, K::PocketFlash};
const std::vector<K> kBotLegal = {K::BallSunk, K::BallPotted, K::Cheer};
const std::vector<K> kBotLegalFlash = {K::BallSunk, K::BallPotted, K::Cheer, K::PocketFlash};
const std::vector<K> kOpponents = {K::BallSunk};

// The speeds straddle the flash limits. A solid at 18 gives none and at 18.5 does, so the limit
// itself is excluded. At 16 the user's own stripe flashes but the bot's does not, and an
// opponent's ball gives no flash even at 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, PocketRule,
    ::testing::Values(PotCase{"open table, user solid gives solids", Group::None, Player::User, 3, 5, Group::Solid, 1,
                              0, false, false, true, kUserLegal},
                      PotCase{"open table, user stripe gives stripes", Group::None, Player::User, 11, 5, Group::Stripe,
                              1, 0, false, false, true, kUserLegal},
                      PotCase{"open table, bot stripe gives user solids", Group::None, Player::Bot, 12, 20,
                              Group::Solid, 0, 1, false, false, true, kBotLegalFlash},
                      PotCase{"own solid at 18 has no flash", Group::Solid, Player::User, 5, 18, Group::Solid, 1, 0,
                              false, false, false, kUserLegal},
                      PotCase{"own solid at 18.5 flashes", Group::Solid, Player::User, 5, 18.5, Group::Solid, 1, 0,
                              false, false, false, kUserLegalFlash},
                      PotCase{"user's own stripe flashes above 15", Group::Stripe, Player::User, 13, 16, Group::Stripe,
                              1, 0, false, false, false, kUserLegalFlash},
                      PotCase{"bot's own stripe needs above 18", Group::Solid, Player::Bot, 13, 16, Group::Solid, 0, 1,
                              false, false, false, kBotLegal},
                      PotCase{"user pots a bot ball: counted for the bot, foul", Group::Solid, Player::User, 14, 30,
                              Group::Solid, 0, 1, true, true, false, kOpponents},
                      PotCase{"bot pots a user ball: counted for the user, foul", Group::Solid, Player::Bot, 6, 30,
                              Group::Solid, 1, 0, true, true, false, kOpponents}));

TEST(PocketRule, CarriesTheRandomChoicesAndThePocket) {
  EightBallState s = withGroups(Group::Solid, 0, 0, Player::User);
  // The first draw is the praise word as it is; the second plus one is the cheer index, so 4 gives
  // 5.
  ScriptedRandom rng({3, 4});
  const GameEvents out = onBallPocketed(s, 2, 5, 40, rng);
  const GameEvents expected = {BallSunk{2, true}, BallPotted{Player::User, 2},
                               Praise{3},         Cheer{Player::User, 5, 400},
                               Applause{800},     PocketFlash{5}};
  EXPECT_EQ(out, expected);

  s.shot.currentPlayer = Player::Bot;
  // The bot gets no praise, so its pot draws once: 2 gives cheer 3. A slow ball also leaves out
  // the flash.
  ScriptedRandom botRng({2});
  EXPECT_EQ(onBallPocketed(s, 9, 1, 1, botRng),
            (GameEvents{BallSunk{9, true}, BallPotted{Player::Bot, 9}, Cheer{Player::Bot, 3, 400}}));
  // Proves the cheer really used its draw; a fixed cheer index would pass the comparison above but
  // leave the script unread.
  EXPECT_TRUE(botRng.exhausted());
}

TEST(PocketRule, BothGroupsOnTheBreakGiveTheFirstAndFoulTheSecond) {
  EightBallState s = startEightBallFrame();
  // Both draws belong to the first pot. The second ball is the opponent's by then and draws
  // nothing.
  ScriptedRandom rng({0, 0});
  onBallPocketed(s, 10, 2, 5, rng);  // stripe first
  const GameEvents second = onBallPocketed(s, 4, 3, 5, rng);
  EXPECT_EQ(s.userGroup, Group::Stripe);
  EXPECT_EQ(s.botGroup, Group::Solid);
  EXPECT_EQ(s.userPotted, 1);
  EXPECT_EQ(s.botPotted, 1);
  // The stripe has fixed the groups within the same shot, so the solid after it is already a foul,
  // yet it still counts for the bot.
  EXPECT_TRUE(s.shot.isFoul);
  EXPECT_EQ(second, (GameEvents{BallSunk{4, true}}));
}

TEST(PocketRule, ASunkBallTouchingThePocketAgainIsIgnored) {
  EightBallState s = withGroups(Group::Solid, 0, 0, Player::User);
  ScriptedRandom rng({0, 0});
  onBallPocketed(s, 3, 1, 5, rng);
  // A copy taken after the first contact, to show that the repeat changes neither the score nor
  // the turn flag.
  const EightBallState before = s;
  EXPECT_TRUE(onBallPocketed(s, 3, 1, 5, rng).empty());
  EXPECT_EQ(s.userPotted, before.userPotted);
  EXPECT_EQ(s.shot.turnPasses, before.shot.turnPasses);
}

// ---- the black ball ------------------------------------------------------

struct BlackCase {
  const char* name;
  Player shooter;
  int userPotted, botPotted, userShots;
  bool scratchFirst;
  bool userWins;
  // Compared as text, so the padding matters: zero has a leading space to make it five wide.
  const char* accuracy;
};

void PrintTo(const BlackCase& c, std::ostream* os) { *os << c.name; }

class BlackBall : public ::testing::TestWithParam<BlackCase> {};

TEST_P(BlackBall, DecidesTheFrame) {
  const BlackCase& c = GetParam();
  // Two zero counts mean the break, with no groups given. A case cannot ask for groups with
  // nothing down; otherwise the user has stripes.
  EightBallState s = c.userPotted == 0 && c.botPotted == 0
                         ? startEightBallFrame()
                         : withGroups(Group::Stripe, c.userPotted, c.botPotted, c.shooter);
  s.shot.currentPlayer = c.shooter;
  s.userShots = c.userShots;
  // The scratch comes before the black here, to show that it does not turn a cleared group's win
  // into a loss.
  if (c.scratchFirst) onCueBallPocketed(s);
  ScriptedRandom rng;  // the black ball draws nothing
  // Speed 99 is far above the flash limits, but the black returns only its sinking and the end of
  // the frame, so there must be exactly two effects.
  const GameEvents out = onBallPocketed(s, 8, 6, 99, rng);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0], GameEvent(BallSunk{8, false}));
  EXPECT_TRUE(isFrameOver(out[1], c.userWins, c.accuracy, c.userShots));
  EXPECT_TRUE(s.frameOver);
  EXPECT_EQ(s.userWon, c.userWins);
}

// Accuracy is the user's pots over the user's strikes, with one pot added for a win: seven and a
// win in 9 strikes is 8 of 9, or 88.89, and a loss with six is 6 of 9, or 66.67. The added pot
// also counts when the bot's early black gives the win, so 1 down in 5 strikes gives 40.00.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlackBall,
    ::testing::Values(
        BlackCase{"user on the break loses with 0.00", Player::User, 0, 0, 1, false, false, " 0.00"},
        BlackCase{"user with seven down wins", Player::User, 7, 3, 9, false, true, "88.89"},
        BlackCase{"user with six down loses", Player::User, 6, 3, 9, false, false, "66.67"},
        BlackCase{"user with seven down and a scratch still wins", Player::User, 7, 0, 8, true, true, "100.00"},
        BlackCase{"bot before its seven: user wins", Player::Bot, 2, 6, 3, false, true, "100.00"},
        BlackCase{"bot before its seven, accuracy counts the win", Player::Bot, 1, 6, 5, false, true, "40.00"},
        BlackCase{"bot with seven down: user loses", Player::Bot, 4, 7, 10, false, false, "40.00"}));

TEST(BlackBall, TheFrameEndsOnceAndLaterEventsChangeNothing) {
  EightBallState s = withGroups(Group::Solid, 7, 2, Player::User);
  // An empty script: neither the black nor any pot after the end may draw a number.
  ScriptedRandom rng;
  ASSERT_EQ(kinds(onBallPocketed(s, 8, 1, 5, rng)), (std::vector<K>{K::BallSunk, K::FrameOver}));
  const EightBallState ended = s;

  // The same step may report a second black contact, a scratch and more pots.
  EXPECT_TRUE(onBallPocketed(s, 8, 1, 5, rng).empty());
  // Ball 12 must be neither counted nor marked as sunk once the frame is over.
  EXPECT_TRUE(onBallPocketed(s, 12, 3, 5, rng).empty());
  onCueBallPocketed(s);
  onCueBallHit(s, 12);
  onStrike(s);
  // Even ShotOver is missing: a finished frame gives no effects at all from here on.
  EXPECT_TRUE(endOfShot(s).empty());
  // Shows that the late scratch was dropped. The checks below do the same for the late contact,
  // the extra strike and the extra pot.
  EXPECT_FALSE(s.shot.isFoul);
  EXPECT_TRUE(s.shot.userHits.empty());
  EXPECT_EQ(s.userShots, ended.userShots);
  EXPECT_EQ(s.botPotted, ended.botPotted);
  EXPECT_FALSE(s.sunk[12]);
  EXPECT_TRUE(s.userWon);
}

// The arguments are whether the user won, the pots and the strikes. A win adds one pot before
// dividing, so 0 pots in 3 strikes reads 33.33, and 9 in 4 would be 250 but for the cap.
TEST(Accuracy, FormatsFiveWideWithTwoDecimals) {
  EXPECT_EQ(frameAccuracy(false, 0, 1), " 0.00");
  EXPECT_EQ(frameAccuracy(true, 0, 3), "33.33");
  EXPECT_EQ(frameAccuracy(true, 9, 4), "100.00");  // capped
  EXPECT_EQ(frameAccuracy(false, 2, 3), "66.67");
  EXPECT_EQ(frameAccuracy(true, 0, 0), "100.00");  // no strike counted: not inf
  EXPECT_EQ(frameAccuracy(false, 0, 0), " 0.00");  // nor nan
}

// ---- wrong first hit -----------------------------------------------------

struct FirstHitCase {
  const char* name;
  Group userGroup;
  // Goes to the count of whichever player is shooting; the other player's count stays 0.
  int shooterPotted;
  bool groupJustSet;
  Player shooter;
  // Balls touched, in order. Only the first entry of the shooter's own list is judged, and an
  // empty list means no contact.
  std::vector<int> userHits, botHits;
  bool wrong;
};

void PrintTo(const FirstHitCase& c, std::ostream* os) { *os << c.name; }

class FirstHit : public ::testing::TestWithParam<FirstHitCase> {};

TEST_P(FirstHit, JudgesTheShootersFirstContact) {
  const FirstHitCase& c = GetParam();
  // No balls are marked as sunk here, even for the case with seven down, so the verdict is shown
  // to rest on the count alone.
  EightBallState s = c.userGroup == Group::None ? startEightBallFrame() : withGroups(c.userGroup, 0, 0, c.shooter);
  s.shot.currentPlayer = c.shooter;
  if (c.shooter == Player::User)
    s.userPotted = c.shooterPotted;
  else
    s.botPotted = c.shooterPotted;
  s.groupJustSet = c.groupJustSet;
  // The lists are filled directly instead of through onCueBallHit, so a case can give both players
  // contacts at once.
  s.shot.userHits = c.userHits;
  s.shot.botHits = c.botHits;
  EXPECT_EQ(isWrongFirstHit(s), c.wrong);
}

// Being on seven makes the difference: with six down, the black first is wrong, while with seven
// even no contact is accepted. The two bot cases swap the same lists, so reading the user's list
// by mistake would fail both.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstHit,
    ::testing::Values(
        FirstHitCase{"open table accepts any ball", Group::None, 0, false, Player::User, {8}, {}, false},
        FirstHitCase{"open table accepts no contact", Group::None, 0, false, Player::User, {}, {}, false},
        FirstHitCase{
            "group-giving shot accepts the other group", Group::Solid, 1, true, Player::User, {12, 3}, {}, false},
        FirstHitCase{"own ball first", Group::Solid, 3, false, Player::User, {2, 9}, {}, false},
        FirstHitCase{"opponent's ball first", Group::Solid, 3, false, Player::User, {9, 2}, {}, true},
        FirstHitCase{"black first with balls left", Group::Solid, 6, false, Player::User, {8}, {}, true},
        FirstHitCase{"no contact", Group::Solid, 3, false, Player::User, {}, {}, true},
        FirstHitCase{"seven down accepts anything", Group::Solid, 7, false, Player::User, {}, {}, false},
        FirstHitCase{"bot is judged on its own list", Group::Solid, 2, false, Player::Bot, {1}, {10}, false},
        FirstHitCase{"bot's wrong ball", Group::Solid, 2, false, Player::Bot, {10}, {1}, true}));

// ---- end of a shot -------------------------------------------------------

TEST(EndOfShot, UserScratchPassesToTheBotWithBallInHand) {
  // One stripe down means ball 9, so 10 to 15 are the bot's. Ball 3 is a legal first contact,
  // which leaves the scratch as the only foul.
  EightBallState s = withGroups(Group::Solid, 2, 1, Player::User);
  onCueBallHit(s, 3);
  onCueBallPocketed(s);
  const GameEvents out = endOfShot(s);
  const std::vector<int> botBalls = {10, 11, 12, 13, 14, 15};
  // The order is part of the contract: the foul is named before the turn passes, and the bot gets
  // the ball in hand, with the balls it may play, before it is told to shoot.
  const GameEvents expected = {ShotOver{}, Foul{Player::User, FoulKind::CueBallPocketed}, TurnPasses{Player::Bot},
                               BallInHand{Player::Bot, botBalls}, BotToShoot{botBalls}};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(s.shot.currentPlayer, Player::Bot);
  // endOfShot has cleared the shot for the next player: no foul, no contacts, and a turn that
  // passes unless a pot keeps it.
  EXPECT_FALSE(s.shot.isFoul);
  EXPECT_TRUE(s.shot.turnPasses);
  EXPECT_TRUE(s.shot.userHits.empty());
}

TEST(EndOfShot, UserWithALegalPotContinues) {
  EightBallState s = withGroups(Group::Stripe, 0, 0, Player::User);
  ScriptedRandom rng({0, 0});
  onCueBallHit(s, 9);
  onBallPocketed(s, 9, 2, 5, rng);
  const GameEvents out = endOfShot(s);
  const GameEvents expected = {ShotOver{}, TurnKept{Player::User}, Halos{{10, 11, 12, 13, 14, 15}}};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(s.shot.currentPlayer, Player::User);
  // The turn was kept, yet the flag is set again, so the user must pot once more to stay at the
  // table.
  EXPECT_TRUE(s.shot.turnPasses);
}

TEST(EndOfShot, BotMissPassesToTheUserWithHalos) {
  EightBallState s = withGroups(Group::Solid, 1, 0, Player::Bot);
  onCueBallHit(s, 9);
  const GameEvents out = endOfShot(s);
  // The user has one solid down, so the halos start at 2. A legal contact with no pot gives no
  // Foul and no ball in hand.
  const GameEvents expected = {ShotOver{}, TurnPasses{Player::User}, Halos{{2, 3, 4, 5, 6, 7}}};
  EXPECT_EQ(out, expected);
  EXPECT_EQ(s.shot.currentPlayer, Player::User);
}

TEST(EndOfShot, BotWrongFirstHitGivesTheUserBallInHand) {
  EightBallState s = withGroups(Group::Solid, 0, 0, Player::Bot);
  onCueBallHit(s, 1);  // one of the user's
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(kinds(out), (std::vector<K>{K::ShotOver, K::Foul, K::TurnPasses, K::Halos, K::BallInHand}));
  EXPECT_EQ(out[1], GameEvent(Foul{Player::Bot, FoulKind::WrongFirstHit}));
  // The user's ball in hand carries no ball list, unlike the bot's, and comes after the halos.
  EXPECT_EQ(out.back(), GameEvent(BallInHand{Player::User, {}}));
}

TEST(EndOfShot, BotWithALegalPotShootsAgain) {
  // Five down are 9 to 13; potting 14 leaves 15 as the bot's only candidate.
  EightBallState s = withGroups(Group::Solid, 0, 5, Player::Bot);
  ScriptedRandom rng({0});
  onCueBallHit(s, 14);
  onBallPocketed(s, 14, 3, 5, rng);
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(out.back(), GameEvent(BotToShoot{{15}}));
  EXPECT_EQ(kinds(out), (std::vector<K>{K::ShotOver, K::TurnKept, K::BotToShoot}));
  EXPECT_EQ(s.shot.currentPlayer, Player::Bot);
}

TEST(EndOfShot, OwnBallAndScratchIsAFoulButTheBallStaysCounted) {
  EightBallState s = withGroups(Group::Solid, 2, 2, Player::User);
  ScriptedRandom rng({0, 0});
  onCueBallHit(s, 3);
  onBallPocketed(s, 3, 4, 5, rng);
  onCueBallPocketed(s);
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(s.userPotted, 3);
  EXPECT_EQ(s.shot.currentPlayer, Player::Bot);
  EXPECT_EQ(out[1], GameEvent(Foul{Player::User, FoulKind::CueBallPocketed}));
  // The bot's prompt to shoot is last, so the ball in hand is next to last. Its kind is asserted
  // first because std::get throws when the variant holds something else.
  ASSERT_EQ(kinds(out)[out.size() - 2], K::BallInHand);
  EXPECT_EQ(std::get<BallInHand>(out[out.size() - 2]).player, Player::Bot);
}

TEST(EndOfShot, TheGroupGivingShotIsNeverAFirstHitFoul) {
  EightBallState s = startEightBallFrame();
  ScriptedRandom rng({0, 0});
  onCueBallHit(s, 12);              // a stripe first ...
  onBallPocketed(s, 5, 1, 5, rng);  // ... but a solid goes down
  endOfShot(s);
  EXPECT_EQ(s.userGroup, Group::Solid);
  EXPECT_EQ(s.shot.currentPlayer, Player::User);
  // The exemption lasts one shot. Were the flag left set, the stripe hit below would go
  // unpunished.
  EXPECT_FALSE(s.groupJustSet);

  // The next shot is judged: a stripe first is now a foul.
  onCueBallHit(s, 12);
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(out[1], GameEvent(Foul{Player::User, FoulKind::WrongFirstHit}));
  EXPECT_EQ(s.shot.currentPlayer, Player::Bot);
}

TEST(EndOfShot, AnOpenTableMissPassesWithoutFoul) {
  EightBallState s = startEightBallFrame();
  onCueBallHit(s, 8);
  const GameEvents out = endOfShot(s);
  // All but the black, which is not a candidate for the bot on an open table even though touching
  // it first is no foul.
  const std::vector<int> all = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(kinds(out), (std::vector<K>{K::ShotOver, K::TurnPasses, K::BotToShoot}));
  EXPECT_EQ(out.back(), GameEvent(BotToShoot{all}));
}

TEST(Halos, FollowTheUsersGroupThenTheBlack) {
  // With no group given there is nothing to mark, so no halos show on an open table.
  EXPECT_TRUE(haloBalls(startEightBallFrame()).empty());
  EXPECT_EQ(haloBalls(withGroups(Group::Stripe, 5, 0, Player::User)), (std::vector<int>{14, 15}));
  EXPECT_EQ(haloBalls(withGroups(Group::Solid, 7, 0, Player::User)), (std::vector<int>{8}));

  // Seven down after the bot's miss: the user's turn shows the halo on the black.
  EightBallState s = withGroups(Group::Solid, 7, 3, Player::Bot);
  // A legal stripe for the bot without a pot, so the turn passes and no ball in hand follows the
  // halos.
  onCueBallHit(s, 12);
  const GameEvents out = endOfShot(s);
  EXPECT_EQ(out.back(), GameEvent(Halos{{8}}));
}

TEST(BotCandidates, FollowTheBotsGroupAndCount) {
  EightBallState open = startEightBallFrame();
  // Only the flags are set and the table stays open, so both groups are offered less these two
  // balls, and without the black.
  open.sunk[2] = open.sunk[9] = true;
  EXPECT_EQ(botCandidates(open), (std::vector<int>{1, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15}));
  // The user has stripes, so the bot's four are solids 1 to 4. At seven the list changes to the
  // black alone.
  EXPECT_EQ(botCandidates(withGroups(Group::Stripe, 0, 4, Player::Bot)), (std::vector<int>{5, 6, 7}));
  EXPECT_EQ(botCandidates(withGroups(Group::Stripe, 0, 7, Player::Bot)), (std::vector<int>{8}));
  // The user's side by the user's group and count.
  EXPECT_EQ(candidatesFor(withGroups(Group::Stripe, 4, 0, Player::User), Player::User), (std::vector<int>{13, 14, 15}));
  EXPECT_EQ(candidatesFor(withGroups(Group::Stripe, 7, 2, Player::User), Player::User), (std::vector<int>{8}));
}

// One frame, user against bot, from the break to the black: the same seed
// gives the same effects, and the frame ends with the win.
struct FrameRun {
  GameEvents all;
  // The closing effect tells who shoots next and at which balls. A shot that ends the frame adds
  // no entry.
  std::vector<GameEvent> lastOfEachShot;
  EightBallState state;
};

FrameRun playFrame(std::uint32_t seed) {
  SeededRandom rng(seed);
  FrameRun run;
  // A reference into the result, so the returned run holds the final state without copying it
  // back.
  EightBallState& s = run.state;
  s = startEightBallFrame();
  auto add = [&](const GameEvents& e) { run.all.insert(run.all.end(), e.begin(), e.end()); };
  auto shot = [&](int firstHit, std::vector<int> pots) {
    onStrike(s);
    onCueBallHit(s, firstHit);
    // Pockets stay within 1 to 6: ball 5 goes to 6, ball 6 to 1. The speed grows with the number,
    // 16 for ball 4 and 20 for ball 5, so both slow and flashing pots occur.
    for (int ball : pots) add(onBallPocketed(s, ball, 1 + ball % 6, 4.0 * ball, rng));
    const GameEvents end = endOfShot(s);
    add(end);
    // endOfShot returns nothing once the black is down, and back() on an empty list would be
    // undefined. Eleven shots therefore give ten entries.
    if (!end.empty()) run.lastOfEachShot.push_back(end.back());
  };
  shot(1, {1});  // the break gives the user solids
  shot(2, {2});
  shot(12, {});  // a stripe first: foul, the bot has the ball in hand
  shot(9, {9});  // bot
  shot(10, {});  // bot misses: back to the user
  // The user clears the remaining solids in order and keeps the turn each time, which brings the
  // count to seven before the black.
  for (int ball = 3; ball <= 7; ++ball) shot(ball, {ball});
  shot(8, {8});  // the black after all seven
  return run;
}

TEST(WholeFrame, UserAgainstBotEndsWithTheWin) {
  const FrameRun run = playFrame(2024);
  // One line per shot before the black. After the foul on 12 the bot is offered all the stripes,
  // and after its miss the user's halos are back at 3 to 7.
  const std::vector<GameEvent> expectedLast = {Halos{{2, 3, 4, 5, 6, 7}},
                                               Halos{{3, 4, 5, 6, 7}},
                                               BotToShoot{{9, 10, 11, 12, 13, 14, 15}},
                                               BotToShoot{{10, 11, 12, 13, 14, 15}},
                                               Halos{{3, 4, 5, 6, 7}},
                                               Halos{{4, 5, 6, 7}},
                                               Halos{{5, 6, 7}},
                                               Halos{{6, 7}},
                                               Halos{{7}},
                                               Halos{{8}}};
  EXPECT_EQ(run.lastOfEachShot, expectedLast);
  ASSERT_FALSE(run.all.empty());
  // The last effect is the FrameOver from potting the black itself. The bot's two strikes are left
  // out of the nine.
  EXPECT_TRUE(isFrameOver(run.all.back(), true, "88.89", 9));  // 8 × 100 / 9 user strikes
  EXPECT_TRUE(run.state.frameOver);
  EXPECT_TRUE(run.state.userWon);
  EXPECT_EQ(run.state.botPotted, 1);
}

TEST(WholeFrame, SameSeedSameEffects) {
  // Two separate runs from one seed must agree in full, including the words and cheers drawn.
  const GameEvents a = playFrame(7).all;
  EXPECT_EQ(a, playFrame(7).all);
  int praises = 0;
  for (const GameEvent& e : a) {
    if (const auto* p = std::get_if<Praise>(&e)) {
      ++praises;
      EXPECT_GE(p->word, 0);
      // Words count from 0 and cheers from 1. The cheer range depends on the player: up to 5 for
      // the user, up to 3 for the bot.
      EXPECT_LT(p->word, kPraiseWords);
    }
    if (const auto* c = std::get_if<Cheer>(&e)) {
      EXPECT_GE(c->index, 1);
      EXPECT_LE(c->index, c->player == Player::User ? 5 : 3);
    }
  }
  EXPECT_EQ(praises, 7);  // the user's seven pots; the black and the bot's pot get none
}

}  // namespace
}  // namespace game::rules
