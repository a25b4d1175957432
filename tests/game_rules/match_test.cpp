/*
 * Drives a Match the way a table would: strike, contacts and pots, then endOfShot, which returns
 * the events of the judged shot and hands over the turn. The tests read both those events and the
 * state left behind. Random draws come from a ScriptedRandom, which throws once its values run
 * out, so an empty one also shows that the shot draws nothing.
 */
#include <gtest/gtest.h>

#include <variant>

#include "game/modes/rules/match.h"
#include "support.h"

namespace game::rules {
namespace {

using testing::ScriptedRandom;

TEST(Match, BallInHandGoesToTheFoulersOpponentAndOnlyTheyPlace) {
  ScriptedRandom rng;
  Match m(GameMode::EightBall, rng);
  m.strike();
  m.cueBallHit(1);
  m.cueBallPocketed();
  const GameEvents out = m.endOfShot();
  // firstOf gives a null pointer when the event is absent, so the ASSERT must stop the test before
  // the next line dereferences it.
  ASSERT_NE(firstOf<Foul>(out), nullptr);
  EXPECT_EQ(firstOf<Foul>(out)->kind, FoulKind::CueBallPocketed);
  EXPECT_EQ(m.turn(), Player::Bot);
  ASSERT_EQ(m.ballInHand(), Player::Bot);
  // The refused call comes first on purpose: it must leave the ball in hand for the bot, whose own
  // call then uses it up.
  EXPECT_FALSE(m.place(Player::User)) << "the fouler may not place";
  EXPECT_TRUE(m.place(Player::Bot));
  EXPECT_FALSE(m.place(Player::Bot)) << "placed once";
  EXPECT_EQ(m.ballInHand(), std::nullopt);
}

TEST(Match, FoulKindIsTheFirstCauseOfTheShot) {
  struct Case {
    const char* name;
    bool hit, wrongPot, scratch, timeOut;
    FoulKind kind;
  } cases[] = {
      {"no contact", false, false, false, false, FoulKind::NoContact},
      {"the opponent's ball first", true, false, false, false, FoulKind::WrongFirstHit},
      {"the opponent's ball down, then a scratch", true, true, true, false, FoulKind::WrongBall},
      {"a scratch before the wrong first hit is judged", true, false, true, false, FoulKind::CueBallPocketed},
      {"the clock ran out", false, false, false, true, FoulKind::TimeOut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRandom rng;
    // The groups are set before the rules move into the Match, because the local pointer is empty
    // afterwards. With the user on solids, 10 and 11 are the opponent's balls.
    auto rules = std::make_unique<EightBallRules>(startEightBallFrame());
    rules->state().userGroup = Group::Solid;
    rules->state().botGroup = Group::Stripe;
    Match m(std::move(rules), rng);
    if (c.timeOut) {
      m.timeOut();
    } else {
      m.strike();
      if (c.hit) m.cueBallHit(10);
      if (c.wrongPot) m.ballPocketed(11, 2, 5);
      // A wrong pot is recorded as it happens and so beats a later scratch. The first hit is
      // judged only at the end of the shot, so there the scratch comes first.
      if (c.scratch) m.cueBallPocketed();
    }
    const GameEvents out = m.endOfShot();
    ASSERT_NE(firstOf<Foul>(out), nullptr);
    EXPECT_EQ(firstOf<Foul>(out)->kind, c.kind);
    EXPECT_EQ(m.turn(), Player::Bot);
    EXPECT_EQ(m.ballInHand(), Player::Bot);
    EXPECT_EQ(m.shot().foulKind, FoulKind::None) << "cleared for the next shot";
  }
}

TEST(Match, ConcedingEndsTheFrameForTheOtherSideOnce) {
  ScriptedRandom rng({0, 0});
  Match m(GameMode::NineBall, rng);
  m.strike();
  m.cueBallHit(1);
  m.ballPocketed(1, 3, 5);
  m.endOfShot();
  // This shot never reaches endOfShot, yet its strike counts: the result below shows 2 strikes and
  // 1 potted ball.
  m.strike();
  const GameEvents out = m.concede(Player::Bot);
  ASSERT_EQ(out.size(), 1u);
  const FrameOver& end = std::get<FrameOver>(out[0]);
  EXPECT_TRUE(end.userWon);
  EXPECT_EQ(end.how, FrameEnd::Conceded);
  EXPECT_EQ(end.userPotted, 1);
  EXPECT_EQ(end.userShots, 2);
  EXPECT_TRUE(m.frameOver());
  // A second concession returns nothing and must not turn the result round; the user is still the
  // winner at the end of the test.
  EXPECT_TRUE(m.concede(Player::User).empty());
  EXPECT_TRUE(m.ballPocketed(2, 1, 5).empty());
  EXPECT_TRUE(m.endOfShot().empty());
  EXPECT_TRUE(m.rules().userWon());
}

TEST(Match, AReportedFoulPassesTheTurnAndAClearedOneDoesNot) {
  for (bool foul : {true, false}) {
    SCOPED_TRACE(foul);
    ScriptedRandom rng({0, 0, 0});
    Match m(GameMode::EightBall, rng);
    m.strike();
    m.cueBallHit(3);
    m.ballPocketed(3, 1, 5);  // the groups given out: the user continues
    m.cueBallPocketed();      // ... but for the scratch
    // Set before endOfShot, which judges by it. With false the scratch is dropped and the legal
    // pot of 3 keeps the user at the table.
    m.setReportedFoul(foul);  // the striker's record overrides ours
    const GameEvents out = m.endOfShot();
    EXPECT_EQ(firstOf<Foul>(out) != nullptr, foul);
    EXPECT_EQ(m.turn(), foul ? Player::Bot : Player::User);
  }
}

}  // namespace
}  // namespace game::rules
