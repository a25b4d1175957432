// The online frame between two devices, with no drawing and no servers: two
// tables, two matches and two frames joined by a relay that hands each
// message over when the test says so.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "game/modes/rules/table_adapter.h"
#include "game/online/match/online_frame.h"
#include "game/shell/constants.h"
#include "game/table/sim/pro/pro_table.h"
#include "game/table/sim/table.h"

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
template <class TableT>
struct DeviceOn final : game::OnlineFrameView {
  game::rules::SeededRandom rng{5};
  TableT table{game::table::makeTableGeometry(kW, kH), game::table::TableOptions{.sinkOnPocket = false}};
  game::rules::GameMode mode;
  game::rules::Match match{mode, rng};
  FakeRelay relay;
  game::OnlineFrame frame{table, relay, *this, kW, kH};
  std::string me, them;  // the two names of the match
  std::vector<std::string> logLines;
  int replays = 0, settles = 0, placed = 0, quits = 0, timeOuts = 0;
  std::vector<int> clocks, resumedClocks;
  std::vector<int> icons[2];  // by Player::User, Player::Bot
  bool closed = false;

  explicit DeviceOn(Player breaker, game::rules::GameMode m = game::rules::GameMode::EightBall, std::string own = "ann",
                    std::string opponent = "bob")
      : mode(m), me(std::move(own)), them(std::move(opponent)) {
    const auto setup = m == game::rules::GameMode::NineBall ? game::table::TableSetup::nineBall()
                                                            : game::table::TableSetup::eightBall();
    table.setUp(setup);
    match.setTurn(breaker);
    frame.reset(match, setup);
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
  void setIcons(Player p, const std::vector<int>& balls) override { icons[p == Player::User ? 0 : 1] = balls; }
  void resumed(int remaining) override { resumedClocks.push_back(remaining); }
  std::string ownMatchName() const override { return me; }
  std::string opponentMatchName() const override { return them; }
  void opponentPlaced() override { ++placed; }
  void chatReceived(const std::string&) override {}
  void opponentQuit() override { ++quits; }
  void opponentTimedOut() override { ++timeOuts; }
  void opponentClock(int remaining) override { clocks.push_back(remaining); }
  void profileReceived() override {}
  void republishProfile() override {}
  std::vector<int> boardIcons(Player p) const override { return icons[p == Player::User ? 0 : 1]; }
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

using Device = DeviceOn<game::table::Table>;
using ProDevice = DeviceOn<game::table::ProTable>;

// Hands every message `from` has published to `to`, in order.
template <class D>
void deliver(D& from, D& to) {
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
      {"sync with one group for both",
       json{{"state", game::STATE_SYNCHRONOUS}, {"data", {{"myGroup", "solid"}, {"playerGroup", "solid"}}}}},
      {"sync with a group for one side only",
       json{{"state", game::STATE_SYNCHRONOUS}, {"data", {{"myGroup", "stripe"}, {"playerGroup", "none"}}}}},
      {"sync with a target past the rack", json{{"state", game::STATE_SYNCHRONOUS}, {"data", {{"targetBall", 16}}}}},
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
  Device other(Player::User), self(Player::User);
  other.frame.publishTurnClock(30);
  other.frame.publishTimeOut();
  deliver(other, self);
  EXPECT_TRUE(self.clocks.empty());
  EXPECT_EQ(self.timeOuts, 0);
  EXPECT_EQ(self.frame.ignoredMessages(), 2);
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
  deliver(a, b);  // the rest's last repeat, dropped by the next shot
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
  deliver(a, b);  // the rest's last repeat, dropped by the next shot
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
  json again = repair;
  again.erase("seq");  // not a repeat of one taken: a repair as such
  b.frame.handleMessage(again);
  EXPECT_EQ(b.frame.ignoredMessages(), 1);
  EXPECT_EQ(b.table.stateHash(), moving);
}

namespace {

// The stayer breaks while the returner's link is down: the returner never
// hears the shot, and its table and rules are still at the rack.
struct DropDuringBreak {
  Device stayer, returner;
  explicit DropDuringBreak(game::rules::GameMode mode)
      : stayer(Player::User, mode, "ann", "bob"), returner(Player::Bot, mode, "bob", "ann") {
    const game::table::StrikePlan plan = stayer.table.strike(0, 1, 0);
    EXPECT_TRUE(plan.strikes);
    stayer.match.strike();
    stayer.frame.publishShot(0, plan);
    stayer.runToRest();
    while (!stayer.frame.restTick()) {
    }
    stayer.settleShot(true);
    stayer.relay.outbox.clear();  // lost with the link
  }
};

json resumeFrom(Device& d, int clock) {
  d.relay.outbox.clear();
  d.frame.offerResume(clock);
  EXPECT_EQ(d.relay.states(), std::vector<int>{game::STATE_RESUME});
  return d.relay.outbox.empty() ? json() : d.relay.outbox.front();
}

}  // namespace

TEST(OnlineFrameResume, TheReturningSideAdoptsTheStayersTableTurnGroupsBallInHandAndClock) {
  DropDuringBreak f(game::rules::GameMode::EightBall);
  Device& s = f.stayer;
  Device& r = f.returner;
  // What the stayer's frame has come to since: groups given out, the
  // returner's foul and so its ball in hand, balls on the boards.
  auto& st = s.match.state<game::rules::EightBallState>();
  st.userGroup = game::rules::Group::Stripe;
  st.botGroup = game::rules::Group::Solid;
  s.match.setTurn(Player::Bot);
  s.match.setBallInHand(Player::Bot);
  s.icons[0] = {9, 12};
  s.icons[1] = {3};
  ASSERT_NE(s.table.stateHash(), r.table.stateHash());

  const json resume = resumeFrom(s, 17);
  deliver(s, r);
  EXPECT_EQ(r.frame.ignoredMessages(), 0);
  EXPECT_EQ(r.table.stateHash(), s.table.stateHash()) << "the same world on both";
  const auto& rt = r.match.state<game::rules::EightBallState>();
  EXPECT_EQ(rt.userGroup, game::rules::Group::Solid);
  EXPECT_EQ(rt.botGroup, game::rules::Group::Stripe);
  EXPECT_EQ(r.match.turn(), Player::User);
  EXPECT_EQ(r.match.ballInHand(), std::optional<Player>(Player::User));
  EXPECT_EQ(r.icons[0], std::vector<int>{3});
  EXPECT_EQ(r.icons[1], (std::vector<int>{9, 12}));
  for (int b = 1; b <= 15; ++b) EXPECT_EQ(r.match.rules().sunk(b), s.match.rules().sunk(b)) << "ball " << b;
  EXPECT_EQ(r.resumedClocks, std::vector<int>{17});
  EXPECT_TRUE(r.relay.outbox.empty()) << "a resume is adopted without an answer";

  // A returner whose table still runs (the replay of a shot it heard late)
  // holds the resume until it rests, then takes it over its own result.
  Device late(Player::Bot, game::rules::GameMode::EightBall, "bob", "ann");
  late.frame.handleMessage(shotMessage(20));
  ASSERT_EQ(late.replays, 1);
  late.frame.handleMessage(resume);
  EXPECT_TRUE(late.resumedClocks.empty());
  late.runToRest();
  EXPECT_TRUE(late.frame.adoptHeldResume());
  EXPECT_FALSE(late.frame.waitingSync());
  EXPECT_EQ(late.table.stateHash(), s.table.stateHash());
  EXPECT_EQ(late.match.turn(), Player::User);
  EXPECT_FALSE(late.frame.adoptHeldResume()) << "taken once";
}

TEST(OnlineFrameResume, NineBallCarriesTheBallToHitFirstAndTheStayerSendsOnlyAtRest) {
  DropDuringBreak f(game::rules::GameMode::NineBall);
  Device& s = f.stayer;
  Device& r = f.returner;
  const int target = s.match.rules().targetBall();
  ASSERT_NE(target, 0) << "the break is over on the stayer's table";
  ASSERT_EQ(r.match.rules().targetBall(), 0);

  // The opponent comes back while the stayer's next shot runs: the state
  // goes once that shot is settled, not half-way.
  s.match.setTurn(Player::User);
  ASSERT_TRUE(s.table.strikeAt({15, 2}, {0, 0}));
  s.frame.offerResume(30);
  EXPECT_TRUE(s.relay.outbox.empty());
  EXPECT_TRUE(s.frame.resumeOffered());
  s.runToRest();
  s.settleShot(true);
  EXPECT_TRUE(s.frame.sendOfferedResume(30));
  EXPECT_FALSE(s.frame.resumeOffered());
  deliver(s, r);
  EXPECT_EQ(r.match.rules().targetBall(), s.match.rules().targetBall());
  EXPECT_EQ(r.match.state<game::rules::NineBallState>().shotTarget, s.match.rules().targetBall());
  EXPECT_EQ(r.table.stateHash(), s.table.stateHash());
  EXPECT_EQ(r.match.turn() == Player::User, s.match.turn() == Player::Bot);
}

TEST(OnlineFrameResume, AResumeThatDoesNotDecodeNamesAnotherMatchOrLeavesTheClothIsIgnored) {
  DropDuringBreak f(game::rules::GameMode::EightBall);
  const json good = resumeFrom(f.stayer, 20);
  ASSERT_TRUE(good.is_object());
  auto with = [&](const char* key, const json& v) {
    json m = good;
    m["data"][key] = v;
    return m;
  };
  json offCloth = good;
  offCloth["data"]["ballsPos"][3] = {-400, 10};
  json noTurn = good;
  noTurn["data"].erase("turn");
  const struct {
    const char* what;
    json message;
  } cases[] = {
      {"not JSON", json(good.dump().substr(0, 40))},
      {"data no object", json{{"state", game::STATE_RESUME}, {"data", "x"}}},
      {"no turn", noTurn},
      {"another match's names", with("match", {{"from", "ann"}, {"to", "carl"}})},
      {"from another opponent", with("match", {{"from", "dora"}, {"to", "bob"}})},
      {"no match names", with("match", "ann-bob")},
      {"a position off the cloth", offCloth},
      {"a position not a number", with("tableX", "0")},
      {"a clock past the limit", with("clock", 46)},
      {"a ball in hand for nobody we know", with("ballInHand", "both")},
      {"a board ball that is not on the rack", with("myBallIcons", {3, 99})},
      {"no positions", [&] {
         json m = good;
         m["data"].erase("ballsPos");
         return m;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Device r(Player::Bot, game::rules::GameMode::EightBall, "bob", "ann");
    const std::uint64_t before = r.table.stateHash();
    r.frame.handleMessage(c.message);
    EXPECT_EQ(r.frame.ignoredMessages(), 1);
    EXPECT_TRUE(r.resumedClocks.empty());
    EXPECT_EQ(r.table.stateHash(), before);
    EXPECT_EQ(r.match.turn(), Player::Bot);
    EXPECT_FALSE(r.frame.adoptHeldResume());
    ASSERT_FALSE(r.logLines.empty());
    EXPECT_EQ(r.logLines.back().rfind("online: message ignored: ", 0), 0u) << r.logLines.back();
  }
  // The same message, well formed and ours, is taken.
  Device r(Player::Bot, game::rules::GameMode::EightBall, "bob", "ann");
  r.frame.handleMessage(good);
  EXPECT_EQ(r.frame.ignoredMessages(), 0);
  EXPECT_EQ(r.resumedClocks, std::vector<int>{20});
}

TEST(OnlineFrameResume, TheWatcherTakesGroupsFromTheSynchronisationAndARepairSetsTheTarget) {
  // Eight-ball: the striker's groups come with its rest positions.
  Device a(Player::User), b(Player::Bot);
  const game::table::StrikePlan plan = a.table.strike(0, 1, 0);
  a.match.strike();
  a.frame.publishShot(0, plan);
  deliver(a, b);
  a.runToRest();
  b.runToRest();
  auto& ag = a.match.state<game::rules::EightBallState>();
  ag.userGroup = game::rules::Group::Solid;  // as if the break gave them out on the striker's table only
  ag.botGroup = game::rules::Group::Stripe;
  b.frame.watchForSync();
  EXPECT_FALSE(a.frame.restTick());
  ASSERT_EQ(a.relay.outbox.back()["data"]["myGroup"], "solid");
  deliver(a, b);
  ASSERT_EQ(b.settles, 1);
  EXPECT_EQ(b.match.state<game::rules::EightBallState>().userGroup, game::rules::Group::Stripe);
  EXPECT_EQ(b.match.state<game::rules::EightBallState>().botGroup, game::rules::Group::Solid);

  // Nine-ball: a repair between shots sets the ball to hit first, but one
  // that still says "the break" does not undo a target already chosen.
  Device n(Player::Bot, game::rules::GameMode::NineBall);
  json repair{{"state", game::STATE_SYNCHRONOUS}, {"data", {{"repair", true}, {"targetBall", 4}}}};
  n.frame.handleMessage(repair);
  EXPECT_EQ(n.match.rules().targetBall(), 4);
  EXPECT_EQ(n.match.state<game::rules::NineBallState>().shotTarget, 4);
  repair["data"]["targetBall"] = 0;
  n.frame.handleMessage(repair);
  EXPECT_EQ(n.match.rules().targetBall(), 4);
  EXPECT_EQ(n.frame.ignoredMessages(), 0);
}

TEST(OnlineFrameResume, ResumesThatCrossAfterBothLinksDroppedLeaveOneTableOnBoth) {
  // Both sides saw the other's link drop and come back: each sends its
  // table. Taking both would swap them; the smaller name's stands.
  DropDuringBreak f(game::rules::GameMode::EightBall);
  Device& ann = f.stayer;
  Device& bob = f.returner;
  ann.frame.offerResume(25);
  bob.frame.offerResume(40);
  ASSERT_EQ(bob.relay.states(), std::vector<int>{game::STATE_RESUME});
  deliver(ann, bob);
  deliver(bob, ann);
  EXPECT_EQ(ann.resumedClocks, std::vector<int>{});
  EXPECT_EQ(ann.frame.ignoredMessages(), 1);
  EXPECT_EQ(bob.resumedClocks, std::vector<int>{25});
  EXPECT_EQ(ann.table.stateHash(), bob.table.stateHash());
  EXPECT_EQ(ann.match.turn() == Player::User, bob.match.turn() == Player::Bot) << "one turn on both devices";
  // Once play has been heard from the opponent, a later resume of its own is taken again.
  bob.frame.publishTurnClock(30);
  deliver(bob, ann);
  bob.frame.offerResume(30);
  deliver(bob, ann);
  EXPECT_EQ(ann.resumedClocks, std::vector<int>{30});
}

TEST(OnlineFrameStream, RestsLostWithTheStrikersLinkGoAgainUntilTheWatcherHasEndedTheShot) {
  Device a(Player::User), b(Player::Bot);
  const game::table::StrikePlan plan = a.table.strike(0, 1, 0);
  a.match.strike();
  a.frame.publishShot(0, plan);
  deliver(a, b);
  a.runToRest();
  b.runToRest();
  b.frame.watchForSync();
  // Every rest of the striker is lost with its link; it goes on alone.
  while (!a.frame.restTick()) {
  }
  a.settleShot(true);
  a.relay.outbox.clear();
  ASSERT_TRUE(b.frame.waitingSync());
  // Back on its link: the shot (a repeat for the watcher) and the rests go again.
  a.frame.resendUnacknowledged();
  ASSERT_EQ(a.relay.states().front(), game::STATE_PLAYER_SHOT);
  deliver(a, b);
  EXPECT_EQ(b.replays, 1) << "the shot is not replayed twice";
  EXPECT_EQ(b.settles, 1);
  EXPECT_FALSE(b.frame.waitingSync());
  EXPECT_EQ(a.table.stateHash(), b.table.stateHash());
  EXPECT_EQ(b.frame.ignoredMessages(), 0);
  // The watcher's acknowledgement releases them: nothing goes again.
  b.frame.streamTick();
  deliver(b, a);
  EXPECT_EQ(a.frame.unacknowledged(), 0u);
  a.frame.resendUnacknowledged();
  for (int i = 0; i < 2 * game::PeerStream::resendTicks; ++i) a.frame.streamTick();
  for (const json& m : a.relay.outbox) EXPECT_EQ(m["state"], game::STATE_ACK) << m.dump();
}

TEST(OnlineFrameStream, AShotStruckWhileTheOpponentWasAwayComesBeforeTheResumeAndBothEndAlike) {
  DropDuringBreak f(game::rules::GameMode::EightBall);
  Device& s = f.stayer;
  Device& r = f.returner;
  // The opponent is back: what it missed goes again, then the whole table,
  // then the stayer's next turn starts.
  s.match.setTurn(Player::User);
  s.frame.resendUnacknowledged();
  s.frame.offerResume(30);
  s.frame.publishTurnClock(30);
  deliver(s, r);
  EXPECT_EQ(r.replays, 1) << "the break reaches the returner after all";
  r.runToRest();
  EXPECT_TRUE(r.frame.adoptHeldResume());
  EXPECT_EQ(r.table.stateHash(), s.table.stateHash());
  EXPECT_EQ(r.match.turn(), Player::Bot) << "the stayer's turn on both devices";
  // The clock that came behind the resume is not lost with the shot it undid.
  EXPECT_EQ(r.clocks, std::vector<int>{30});
  EXPECT_EQ(r.frame.ignoredMessages(), 0);
}

TEST(OnlineFrameStream, ARestBehindAHeldBackShotBelongsToThatShot) {
  // The watcher ends the first shot (a break that pots nothing) and plays its own before the striker
  // has heard its acknowledgement: the striker gets the acknowledgement, the
  // new shot and that shot's rest while its own shot is still open.
  Device a(Player::User), b(Player::Bot);
  a.match.strike();
  a.frame.publishShot(0, a.table.strike(0, 0.6, 0));
  deliver(a, b);
  a.runToRest();
  b.runToRest();
  b.frame.watchForSync();
  EXPECT_FALSE(a.frame.restTick());
  deliver(a, b);
  ASSERT_EQ(b.settles, 1);
  ASSERT_EQ(b.match.turn(), Player::User) << "the break passes the turn";
  const game::table::StrikePlan plan = b.table.strike(180, 0.5, 0);
  ASSERT_TRUE(plan.strikes);
  b.match.strike();
  b.frame.publishShot(180, plan);
  b.runToRest();
  while (!b.frame.restTick()) {
  }
  b.settleShot(true);
  deliver(b, a);
  // The striker's own end of the shot, then the held shot's replay: it
  // adopts that shot's rest instead of waiting for one.
  ASSERT_TRUE(a.frame.restTick());
  a.settleShot(true);
  ASSERT_EQ(a.replays, 1);
  a.runToRest();
  a.frame.watchForSync();
  EXPECT_FALSE(a.frame.waitingSync());
  EXPECT_EQ(a.settles, 2);
  EXPECT_EQ(a.table.stateHash(), b.table.stateHash());
  EXPECT_EQ(a.frame.ignoredMessages(), 0);
}

TEST(OnlineFrameStream, AResumeOlderThanTheReturnersOwnPlayIsNotTakenAndThatPlayReachesTheStayer) {
  // The returner struck just as its link dropped: the stayer never had the
  // shot when it sent its table, so that table is older than the shot.
  Device stayer(Player::Bot, game::rules::GameMode::EightBall, "ann", "bob");
  Device returner(Player::User, game::rules::GameMode::EightBall, "bob", "ann");
  const game::table::StrikePlan plan = returner.table.strike(0, 1, 0);
  returner.match.strike();
  returner.frame.publishShot(0, plan);
  const auto lost = returner.relay.outbox;
  returner.relay.outbox.clear();
  stayer.frame.offerResume(40);
  deliver(stayer, returner);
  EXPECT_TRUE(returner.resumedClocks.empty());
  EXPECT_EQ(returner.frame.ignoredMessages(), 1);
  EXPECT_FALSE(returner.frame.adoptHeldResume()) << "not held either";
  // Its shot goes again and is replayed where it was missed.
  returner.frame.resendUnacknowledged();
  ASSERT_EQ(returner.relay.outbox.size(), lost.size());
  deliver(returner, stayer);
  EXPECT_EQ(stayer.replays, 1);
}

TEST(OnlineFrameStream, WhenBothEndsOfAShotDisagreeOnTheTurnTheStrikersEndDecides) {
  Device s(Player::User), w(Player::Bot);
  s.match.strike();
  s.frame.publishShot(0, s.table.strike(0, 1, 0));
  deliver(s, w);
  s.runToRest();
  w.runToRest();
  w.frame.watchForSync();
  while (!s.frame.restTick()) {
  }
  deliver(s, w);
  s.settleShot(true);
  ASSERT_EQ(w.settles, 1);
  // The striker's end kept the turn (a ball that dropped on its table
  // only); the watcher's gave it away.
  s.match.setTurn(Player::User);
  w.match.setTurn(Player::User);
  w.match.setBallInHand(Player::User);
  s.frame.publishTurnClock(40);
  deliver(s, w);
  EXPECT_EQ(w.match.turn(), Player::Bot);
  EXPECT_EQ(w.match.ballInHand(), std::nullopt);
  EXPECT_EQ(w.clocks, std::vector<int>{40});
  EXPECT_EQ(w.frame.ignoredMessages(), 0);
  // After a shot of its own the watcher's end decides: the same claim is refused.
  Device a(Player::User), b(Player::User);
  a.match.strike();
  a.frame.publishShot(0, a.table.strike(0, 1, 0));
  a.runToRest();
  while (!a.frame.restTick()) {
  }
  a.settleShot(true);
  a.match.setTurn(Player::User);
  b.frame.publishTurnClock(30);
  deliver(b, a);
  EXPECT_EQ(a.match.turn(), Player::User);
  EXPECT_TRUE(a.clocks.empty());
  EXPECT_EQ(a.frame.ignoredMessages(), 1);
}

TEST(OnlineFrame, APocketedBallMayRestJustBeyondTheTableTopButABallInPlayMayNot) {
  Device d(Player::Bot);
  const game::TableBox box = d.frame.box();
  const std::size_t n = d.table.balls().size() - 1;
  // Ball 1 a few units above the table top (where a sinking ball drifts to),
  // in play or pocketed; far away it is no position of ours either way.
  const struct {
    const char* what;
    double y;
    bool active;
    bool usable;
  } cases[] = {
      {"pocketed, just beyond the top", box.y - 5, false, true},
      {"in play, just beyond the top", box.y - 5, true, false},
      {"pocketed, far off the table", box.y - 5000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    json pos = json::array(), active = json::array();
    for (std::size_t i = 0; i <= n; ++i) pos.push_back({box.x + box.width / 2, box.y + box.height / 2});
    for (std::size_t i = 0; i < n; ++i) active.push_back(i != 0 || c.active);
    pos[0] = {box.x + 40, c.y};
    const json data{{"ballsPos", pos}, {"ballActive", active}, {"tableX", box.x}, {"tableY", box.y}};
    EXPECT_EQ(game::checkSyncData(data, n, box).empty(), c.usable) << game::checkSyncData(data, n, box);
  }
}

namespace {

// Steps the striker's rest handshake with `watcher` until both have ended the shot.
template <class D>
void handshake(D& striker, D& watcher) {
  watcher.frame.watchForSync();
  while (!striker.frame.restTick()) deliver(striker, watcher), deliver(watcher, striker);
  striker.settleShot(true);
  deliver(striker, watcher);
}

}  // namespace

TEST(OnlineFrameProTable, TheWatcherPlaysTheStrikersOwnStrikeSoBothTablesRestAlike) {
  ProDevice a(Player::User), b(Player::Bot);
  ASSERT_EQ(a.table.stateHash(), b.table.stateHash());
  // Draw and side: nothing a force through a point on the ball carries.
  const game::table::CueStrike strike{.cueAngle = 3, .power = 0.8, .offsetX = 0.3, .offsetY = -0.5, .forceScale = 1.2};
  // The watcher's table has run on for a while before the shot comes.
  for (int f = 0; f < 137; ++f) b.table.step();
  a.frame.beforeStrike();
  const game::table::StrikeOutcome out = a.table.strikeCue(strike);
  ASSERT_TRUE(out.struck) << out.error;
  a.match.strike();
  a.frame.publishShot(strike.cueAngle, out.plan, strike);
  const json shot = a.relay.outbox.front();
  deliver(a, b);
  ASSERT_EQ(b.replays, 1);
  a.runToRest();
  b.runToRest();
  EXPECT_EQ(a.table.stateHash(), b.table.stateHash()) << "the replay ended elsewhere before any synchronisation";

  // The same shot as a force at a point, as the classic table sends it.
  ProDevice c(Player::Bot);
  const json& d = shot["data"];
  ASSERT_TRUE(c.table.strikeAt({d["xForce"].get<double>(), d["yForce"].get<double>()},
                               {d["ctX"].get<double>(), d["ctY"].get<double>()}));
  c.runToRest();
  EXPECT_NE(c.table.stateHash(), a.table.stateHash()) << "this shot does not tell the strike from its force";

  handshake(a, b);
  EXPECT_EQ(a.table.stateHash(), b.table.stateHash());
  json dump;
  b.frame.dump(dump);
  EXPECT_EQ(dump["sync"]["desyncs"], 0);
  EXPECT_EQ(a.match.turn() == Player::User, b.match.turn() == Player::Bot);
  EXPECT_EQ(b.frame.ignoredMessages(), 0);
}

TEST(OnlineFrameProTable, AMessageOfTheOtherTableModelIsIgnoredAndLogged) {
  // The start, the shot, the rest and the resume of a Pro frame, as sent.
  ProDevice pro(Player::User, game::rules::GameMode::EightBall, "ann", "bob");
  std::vector<json> sent;
  pro.frame.publishProfile({{"stickIndex", 3}});
  const game::table::CueStrike strike{.cueAngle = 0, .power = 0.6};
  pro.frame.publishShot(0, pro.table.strikeCue(strike).plan, strike);
  pro.runToRest();
  pro.frame.restTick();
  for (const json& m : pro.relay.outbox) sent.push_back(m);
  ProDevice stayer(Player::User, game::rules::GameMode::EightBall, "ann", "bob");
  stayer.frame.offerResume(30);
  ASSERT_EQ(stayer.relay.states(), std::vector<int>{game::STATE_RESUME});
  sent.push_back(stayer.relay.outbox.front());
  ASSERT_EQ(sent.size(), 4u);
  for (const json& m : sent) EXPECT_EQ(m["data"]["model"], "pro") << m["state"];

  // Classic frames send no model at all: their bytes are what older apps send.
  Device classic(Player::User);
  classic.frame.publishProfile({{"stickIndex", 3}});
  classic.frame.publishShot(0, classic.table.strike(0, 0.6, 0));
  classic.runToRest();
  classic.frame.restTick();
  for (const json& m : classic.relay.outbox) EXPECT_FALSE(m["data"].contains("model")) << m["state"];

  struct Case {
    const char* model;  // nullptr: no model member
    bool takenOnClassic, takenOnPro;
  } cases[] = {{"pro", false, true}, {nullptr, true, false}, {"classic", true, false}, {"wood", false, false}};
  for (const Case& c : cases) {
    for (const json& original : sent) {
      // Each message on its own, unnumbered, so no fresh device waits for the
      // ones numbered before it.
      json m = original;
      for (const char* k : {"seq", "b", "ack"}) m.erase(k);
      if (c.model)
        m["data"]["model"] = c.model;
      else
        m["data"].erase("model");
      SCOPED_TRACE(testing::Message() << "state " << m["state"] << ", model " << (c.model ? c.model : "none"));
      Device onClassic(Player::Bot, game::rules::GameMode::EightBall, "bob", "ann");
      ProDevice onPro(Player::Bot, game::rules::GameMode::EightBall, "bob", "ann");
      onClassic.frame.handleMessage(m);
      onPro.frame.handleMessage(m);
      EXPECT_EQ(onClassic.frame.ignoredMessages(), c.takenOnClassic ? 0 : 1);
      EXPECT_EQ(onPro.frame.ignoredMessages(), c.takenOnPro ? 0 : 1);
      for (auto* lines : {&onClassic.logLines, &onPro.logLines}) {
        const bool ignoredHere = lines == &onClassic.logLines ? !c.takenOnClassic : !c.takenOnPro;
        if (!ignoredHere) continue;
        ASSERT_FALSE(lines->empty());
        EXPECT_EQ(lines->back().rfind("online: message ignored: ", 0), 0u) << lines->back();
      }
      // What was ignored changed nothing: no replay, no adoption.
      if (!c.takenOnPro) {
        EXPECT_EQ(onPro.replays + onPro.frame.waitingSync() + int(onPro.resumedClocks.size()), 0);
      }
    }
  }
}
