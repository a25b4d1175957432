// The online frame between two devices, with no drawing and no servers: two
#include "game/table/sim/table.h"
// tables, two matches and two frames joined by a relay that hands each
#include "game/table/sim/table.h"
// message over when the test says so.
#include "game/table/sim/table.h"
#include <gtest/gtest.h>
#include "game/table/sim/table.h"

#include "game/table/sim/table.h"
#include <cmath>
#include "game/table/sim/table.h"
#include <deque>
#include "game/table/sim/table.h"
#include <limits>
#include "game/table/sim/table.h"
#include <string>
#include "game/table/sim/table.h"
#include <vector>
#include "game/table/sim/table.h"

#include "game/table/sim/table.h"
#include "game/modes/rules/table_adapter.h"
#include "game/table/sim/table.h"
#include "game/online/match/online_frame.h"
#include "game/shell/constants.h"

namespace {

using game::rules::Player;
using nlohmann::json;

constexpr int kW = 568, kH = 320;

// What one device's relay link carries to the other side.
struct FakeRelay final : game::PeerLink {
  std::deque<json> outbox;
  void publish(const json& m) override { outbox.push_back(m); }
  std::vector<int> states() const {
    std::vector<int> v;
    for (const json& m : outbox) v.push_back(m["state"].get<int>());
    return v;
  }
};

// One device: its table, match and frame, and the view's side as the scene
// plays it (the replay strikes at once, the end of a shot runs the rules).
struct Device final : game::OnlineFrameView {
  game::rules::SeededRandom rng{5};
  game::table::Table table{game::table::makeTableGeometry(kW, kH), game::table::TableOptions{.sinkOnPocket = false}};
  game::rules::Match match{game::rules::GameMode::EightBall, rng};
  FakeRelay relay;
  game::OnlineFrame frame{table, relay, *this, kW, kH};
  std::vector<std::string> logLines;
  int replays = 0, settles = 0, placed = 0, quits = 0, timeOuts = 0;
  std::vector<int> clocks;
  bool closed = false;

  explicit Device(Player breaker) {
    table.setUp(game::table::TableSetup::eightBall());
    match.setTurn(breaker);
    frame.reset(match, game::table::TableSetup::eightBall());
    frame.setMatched(true);
  }

  void replayShot(const game::PeerShot& shot) override {
    ++replays;
    ASSERT_TRUE(frame.strikeReplay(shot));
  }
  void settleShot(bool shiftOwn) override {
    ++settles;
    frame.rebuildWorld(shiftOwn);
    match.endOfShot();
    frame.handleDeferred();
  }
  void ballInPlayChanged(int, bool) override {}
  void trimIcons(Player, std::size_t) override {}
  void opponentPlaced() override { ++placed; }
  void chatReceived(const std::string&) override {}
  void opponentQuit() override { ++quits; }
  void opponentTimedOut() override { ++timeOuts; }
  void opponentClock(int remaining) override { clocks.push_back(remaining); }
  void profileReceived() override {}
  void republishProfile() override {}
  std::vector<int> boardIcons(Player) const override { return {}; }
  bool frameClosed() const override { return closed; }
  void log(const std::string& line) override { logLines.push_back(line); }

  // Steps the table until the rest watch fires, feeding the rules as the scene does.
  void runToRest() {
    for (int f = 0; f < 60 * 60; ++f) {
      table.step();
      for (const game::table::TableEvent& e : table.events()) {
        if (e.kind == game::table::TableEventKind::AtRest) return;
        game::table::performTableEvents(table, game::table::feedMatch(match, e));
      }
    }
    FAIL() << "the table never came to rest";
  }
};

// Hands every message `from` has published to `to`, in order.
void deliver(Device& from, Device& to) {
  while (!from.relay.outbox.empty()) {
    const json m = from.relay.outbox.front();
    from.relay.outbox.pop_front();
    to.frame.handleMessage(m);
  }
}

json shotMessage(double xForce) {
  return {{"state", game::STATE_PLAYER_SHOT},
          {"data", {{"r", 0}, {"xForce", xForce}, {"yForce", 0}, {"ctX", 0}, {"ctY", 0}}}};
}

TEST(OnlineFrame, MalformedMessagesAreDroppedAndCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const json ballsPos = json::array({json::array({1, 2})});  // far fewer than the rack
  const struct {
    const char* what;
    json message;
  } cases[] = {
      {"not JSON", json("{oops")},
      {"no numeric state", json{{"state", "3"}}},
      {"unknown state", json{{"state", 42}, {"data", json::object()}}},
      {"data is no object", json{{"state", game::STATE_CHAT}, {"data", json::array()}}},
      {"shot without a force", json{{"state", game::STATE_PLAYER_SHOT}, {"data", {{"r", 1}}}}},
      {"shot force not finite", shotMessage(nan)},
      {"shot far beyond full power", shotMessage(5 * game::MAX_FORCE)},
      {"placement off the table", json{{"state", game::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", -500}, {"cbY", 10}}}}},
      {"placement not a number", json{{"state", game::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", "1"}, {"cbY", 10}}}}},
      {"sync with too few positions",
       json{{"state", game::STATE_SYNCHRONOUS}, {"data", {{"ballsPos", ballsPos}, {"tableX", 0}, {"tableY", 0}}}}},
      {"sync with a negative count", json{{"state", game::STATE_SYNCHRONOUS}, {"data", {{"myBalls", -1}}}}},
      {"chat too long", json{{"state", game::STATE_CHAT}, {"data", {{"contents", std::string(201, 'x')}}}}},
      {"turn clock past the limit", json{{"state", game::STATE_TURN_CLOCK}, {"data", {{"remaining", 46}}}}},
      {"turn clock not whole", json{{"state", game::STATE_TURN_CLOCK}, {"data", {{"remaining", 2.5}}}}},
      {"time-out without data", json{{"state", game::STATE_TURN_TIME_OUT}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Device d(Player::Bot);  // the opponent's turn: a good shot would be replayed
    const std::uint64_t before = d.table.stateHash();
    d.frame.handleMessage(c.message);
    EXPECT_EQ(d.frame.ignoredMessages(), 1);
    EXPECT_EQ(d.replays + d.placed + d.timeOuts, 0);
    EXPECT_TRUE(d.clocks.empty());
    EXPECT_TRUE(d.relay.outbox.empty());
    EXPECT_FALSE(d.frame.replayPending());
    EXPECT_EQ(d.table.stateHash(), before);
    ASSERT_FALSE(d.logLines.empty());
    EXPECT_EQ(d.logLines.back().rfind("online: message ignored: ", 0), 0u) << d.logLines.back();
  }
}

TEST(OnlineFrame, NothingIsHeardBeforeThePairing) {
  Device d(Player::Bot);
  d.frame.setMatched(false);
  d.frame.handleMessage(shotMessage(10));
  EXPECT_EQ(d.replays, 0);
  EXPECT_EQ(d.frame.ignoredMessages(), 1);
  EXPECT_EQ(d.logLines.back(), "online: message ignored: no match yet");
}

TEST(OnlineFrame, AShotOutOfTurnIsRefusedAndTheOpponentsIsReplayedOnce) {
  Device d(Player::User);  // our turn
  d.frame.handleMessage(shotMessage(10));
  EXPECT_EQ(d.replays, 0);
  EXPECT_EQ(d.logLines.back(), "online: message ignored: shot out of turn");
  EXPECT_TRUE(d.table.shotOver()) << "no second shot on our table";

  d.match.setTurn(Player::Bot);
  d.frame.handleMessage(shotMessage(10));
  EXPECT_EQ(d.replays, 1);
  EXPECT_FALSE(d.table.shotOver()) << "the replay is running";
  // A second strike while the first runs is held back, never played on top.
  d.frame.handleMessage(shotMessage(10));
  EXPECT_EQ(d.replays, 1);
  EXPECT_EQ(d.frame.ignoredMessages(), 1);
}

TEST(OnlineFrame, TheWatcherAdoptsTheStrikersRestAndBothTablesMatchBitForBit) {
  Device a(Player::User), b(Player::Bot);  // a breaks
  // The watcher's rack lies a little off, so its replay ends elsewhere.
  const game::table::Point p15 = b.table.ball(15)->position;
  b.table.setBallPosition(15, {p15.x + 0.5, p15.y});
  const game::table::StrikePlan plan = a.table.strike(0, 1, 0);
  ASSERT_TRUE(plan.strikes);
  a.match.strike();
  a.frame.publishShot(0, plan);
  deliver(a, b);
  ASSERT_EQ(b.replays, 1);

  a.runToRest();
  b.runToRest();
  ASSERT_NE(a.table.stateHash(), b.table.stateHash());
  // The watcher is at rest before any positions came: it waits.
  b.frame.watchForSync();
  EXPECT_TRUE(b.frame.waitingSync());
  EXPECT_EQ(b.settles, 0);

  EXPECT_FALSE(a.frame.restTick()) << "no acknowledgement yet";
  ASSERT_EQ(a.relay.states(), std::vector<int>{game::STATE_SYNCHRONOUS});
  deliver(a, b);
  EXPECT_EQ(b.settles, 1);
  EXPECT_FALSE(b.frame.waitingSync());
  ASSERT_EQ(b.relay.states(), std::vector<int>{game::STATE_ALL_BALL_SLEEP});
  deliver(b, a);
  EXPECT_TRUE(a.frame.remoteRested());
  ASSERT_TRUE(a.frame.restTick());
  a.settleShot(true);

  EXPECT_EQ(a.table.stateHash(), b.table.stateHash());
  EXPECT_EQ(a.match.potted(Player::User), b.match.potted(Player::Bot));
  EXPECT_EQ(a.match.potted(Player::Bot), b.match.potted(Player::User));
  EXPECT_EQ(a.match.turn() == Player::User, b.match.turn() == Player::Bot) << "one turn on both devices";
}

TEST(OnlineFrame, AStrikerWithoutAnAnswerGoesOnAfterThreeTicks) {
  Device a(Player::User);
  a.frame.publishShot(0, a.table.strike(0, 1, 0));
  a.runToRest();
  int ticks = 1;
  while (!a.frame.restTick()) ++ticks;
  EXPECT_EQ(ticks, 4);
  // The shot, then one synchronisation a tick.
  EXPECT_EQ(a.relay.states(),
            (std::vector<int>{game::STATE_PLAYER_SHOT, game::STATE_SYNCHRONOUS, game::STATE_SYNCHRONOUS,
                              game::STATE_SYNCHRONOUS, game::STATE_SYNCHRONOUS}));
}

TEST(OnlineFrame, APlacementIsTakenOnlyInTheOpponentsTurnAtRest) {
  Device d(Player::User);
  const game::table::Point spot = d.table.geometry().cueStart;
  const json placement{{"state", game::STATE_PLACE_CUE_BALL}, {"data", {{"cbX", spot.x - 20}, {"cbY", spot.y}}}};
  d.frame.handleMessage(placement);
  EXPECT_EQ(d.placed, 0);
  EXPECT_EQ(d.frame.ignoredMessages(), 1);

  d.match.setTurn(Player::Bot);
  d.frame.handleMessage(placement);
  EXPECT_EQ(d.placed, 1);
  EXPECT_NEAR(d.table.ball(game::table::kCueBall)->position.x, spot.x - 20, 1e-3);
  EXPECT_TRUE(d.table.allAsleep()) << "the world is rebuilt and settled around the placement";
}

}  // namespace

TEST(OnlineFrame, OnlyTheStrikersOwnTimeOutAndClockAreTakenAndOnlyInItsTurn) {
  Device striker(Player::User), watcher(Player::Bot);
  striker.frame.publishTurnClock(45);
  striker.frame.publishTimeOut();
  deliver(striker, watcher);
  EXPECT_EQ(watcher.clocks, std::vector<int>{45});
  EXPECT_EQ(watcher.timeOuts, 1);
  EXPECT_EQ(watcher.frame.ignoredMessages(), 0);
  // Our own turn: the opponent has no clock to run out, nor to set ours.
  striker.frame.publishTurnClock(30);
  striker.frame.publishTimeOut();
  deliver(striker, striker);
  EXPECT_TRUE(striker.clocks.empty());
  EXPECT_EQ(striker.timeOuts, 0);
  EXPECT_EQ(striker.frame.ignoredMessages(), 2);
  // While the watcher's own shot is still open, the time-out waits for its end.
  watcher.table.strikeAt({10, 0}, {0, 0});
  striker.frame.publishTimeOut();
  deliver(striker, watcher);
  EXPECT_EQ(watcher.timeOuts, 1);
  watcher.runToRest();
  watcher.frame.handleDeferred();
  EXPECT_EQ(watcher.timeOuts, 2);
}

TEST(OnlineFrame, AWatcherWhoseTableEndsUnlikeTheStrikersIsRepairedWholeAndCounted) {
  Device a(Player::User), b(Player::Bot);
  const game::table::StrikePlan plan = a.table.strike(0, 1, 0);
  a.match.strike();
  a.frame.publishShot(0, plan);
  deliver(a, b);
  a.runToRest();
  b.runToRest();
  b.frame.watchForSync();
  EXPECT_FALSE(a.frame.restTick());
  deliver(a, b);
  ASSERT_EQ(b.settles, 1);
  // The acknowledgement carries the watcher's hash; in step, no repair.
  ASSERT_TRUE(b.relay.outbox.back()["data"]["hash"].is_string());
  deliver(b, a);
  ASSERT_TRUE(a.frame.restTick());
  a.settleShot(true);
  a.relay.outbox.clear();
  a.frame.checkRest();
  EXPECT_TRUE(a.relay.outbox.empty());

  // Next shot: the watcher's table drifts after its adoption (a fault of
  // its own), and its acknowledgement says so.
  a.match.setTurn(Player::User);
  b.match.setTurn(Player::Bot);
  const game::table::StrikePlan second = a.table.strike(0, 0.3, 0);
  ASSERT_TRUE(second.strikes);
  a.frame.publishShot(0, second);
  a.match.strike();
  deliver(a, b);
  a.runToRest();
  b.runToRest();
  b.frame.watchForSync();
  EXPECT_FALSE(a.frame.restTick());
  deliver(a, b);
  const game::table::Point cue = b.table.ball(game::table::kCueBall)->position;
  b.table.setBallPosition(game::table::kCueBall, {cue.x + 3, cue.y});
  b.frame.rebuildWorld(false);
  b.relay.outbox.back()["data"]["hash"] = std::to_string(b.table.stateHash());
  deliver(b, a);
  ASSERT_TRUE(a.frame.restTick());
  a.settleShot(true);
  a.relay.outbox.clear();
  a.frame.checkRest();
  ASSERT_EQ(a.relay.states(), std::vector<int>{game::STATE_SYNCHRONOUS});
  EXPECT_EQ(a.relay.outbox.front()["data"]["repair"], true);
  json dump;
  a.frame.dump(dump);
  EXPECT_EQ(dump["repairs"]["sent"], 1);
  ASSERT_NE(a.table.stateHash(), b.table.stateHash());
  const json repair = a.relay.outbox.front();
  deliver(a, b);
  EXPECT_EQ(a.table.stateHash(), b.table.stateHash());
  b.frame.dump(dump);
  EXPECT_EQ(dump["repairs"]["applied"], 1);
  EXPECT_EQ(b.frame.ignoredMessages(), 0);
  // One repair per mismatch; and one that comes while the watcher's own
  // shot runs is not applied.
  a.frame.checkRest();
  EXPECT_TRUE(a.relay.outbox.empty());
  ASSERT_TRUE(b.table.strikeAt({10, 0}, {0, 0}));
  const std::uint64_t moving = b.table.stateHash();
  b.frame.handleMessage(repair);
  EXPECT_EQ(b.frame.ignoredMessages(), 1);
  EXPECT_EQ(b.table.stateHash(), moving);
}
