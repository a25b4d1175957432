// Whole online frames between two real game processes on the real servers:
// the rest and synchronisation handshake, the turn flow, ball in hand, the
// shot clock and leaving. Every time both tables are at rest after the same
// number of shots, the two worlds must be the same to the last bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "game_process.h"

using nlohmann::json;
using namespace onlinetest;

namespace {

const std::vector<std::string> kAutoplay{"--set", "onlineAutoplay=1"};

bool inLobby(const json& d) {
  return d["scene"] == "gameScene4" && d["state"]["overlayState"] == "loadOverlay" && d["online"]["socketOpen"] == true;
}

bool introDone(const json& d) { return d["scene"] == "gameScene4" && d["state"]["intro"] == "done"; }

// Both tables wait between shots after the same history: same number of
// ends of shot, every placement sent has arrived, nothing moving. With
// `placing` the player to play may hold the ball in hand.
bool restingAlike(const json& a, const json& b, bool placing = false) {
  const json &sa = a["state"], &sb = b["state"];
  for (const json* s : {&sa, &sb})
    if ((*s)["restWatch"]["running"] == true || (*s)["frameOver"] == true || (*s)["waitingSync"] == true ||
        ((*s)["isFindingPlace"] == true && !placing) || (*s)["spinner"] == true)
      return false;
  // A rebuilt world settles for a few frames before its bodies sleep.
  for (const json* s : {&sa, &sb})
    for (const json& ball : (*s)["balls"])
      if (ball["awake"] == true && (*s)["isFindingPlace"] != true) return false;
  return sa["endOfShots"] == sb["endOfShots"] && sa["endOfShots"].get<int>() > 0 &&
         sa["placements"]["sent"] == sb["placements"]["received"] &&
         sb["placements"]["sent"] == sa["placements"]["received"] && sa["currentPlayer"] != sb["currentPlayer"] &&
         sa["shotsReplayed"].get<int>() + sa["userShots"].get<int>() ==
             sb["shotsReplayed"].get<int>() + sb["userShots"].get<int>();
}

// Pairs a (host) with b (guest) and runs both to the end of the intro.
const json& ballOf(const json& d, int index) {
  for (const json& b : d["state"]["balls"])
    if (b["index"] == index) return b;
  throw std::runtime_error("no ball " + std::to_string(index));
}

// A player's strike as a person makes it: a touch on the table beyond the
// cue ball from the nearest ball on the table turns the cue, then the power
// slider is drawn to two thirds.
std::string strikeTowardsNearest(const json& d) {
  const json& cb = ballOf(d, 0);
  const double cx = cb["x"], cy = cb["y"];
  double best = 1e9, tx = 0, ty = 0;
  for (const json& b : d["state"]["balls"]) {
    if (b["index"] == 0 || b["active"] != true) continue;
    const double dist = std::hypot(b["x"].get<double>() - cx, b["y"].get<double>() - cy);
    if (dist < best) best = dist, tx = b["x"], ty = b["y"];
  }
  const double ux = (cx - tx) / best, uy = (cy - ty) / best;
  const double px = std::clamp(cx + 40 * ux, 20.0, 548.0), py = std::clamp(cy + 40 * uy, 50.0, 270.0);
  const std::string at = std::to_string(px) + " " + std::to_string(py);
  return "touch began " + at + "\ntouch ended " + at + "\nframes 2\n" +
         "touch began 45 300\ntouch moved 110 300\ntouch ended 110 300\n";
}

void pair(Game& a, Game& b, json& da, json& db, const char* balls = "8ball") {
  openOnlineTable(a, balls);
  ASSERT_TRUE(runOne(a, da, [&] { return inLobby(da); })) << a.errors();
  openOnlineTable(b, balls);
  ASSERT_TRUE(runBoth(a, b, da, db, [&] { return introDone(da) && introDone(db); }))
      << da["state"].dump().substr(0, 1000) << b.errors();
  ASSERT_EQ(da["state"]["role"], "host");
  ASSERT_EQ(db["state"]["role"], "guest");
}

// The table left behind counts a win once, however many quit records follow
// (the game topic's, then the relay's notice of the closed connection).
void expectOneCountedWin(Game& stayer, json& dk, const std::string& leaverName) {
  ASSERT_TRUE(runOne(stayer, dk, [&] { return dk["alert"].is_object() && dk["alert"]["title"] == "PLAYER QUIT!"; }))
      << dk["alert"].dump();
  EXPECT_EQ(dk["alert"]["text"], leaverName + " leave table, you win!");
  EXPECT_EQ(dk["alert"]["buttons"], json{"OK"});
  EXPECT_EQ(dk["state"]["result"], (json{{"won", true}, {"reason", "PLAYER QUIT!"}}));
  EXPECT_EQ(dk["state"]["overlayState"], "gameoverScene");
  EXPECT_EQ(dk["savedData"]["totalWin"], 1);
  dk = stayer.dumpAfter("alert OK\nframes 300\n");
  EXPECT_TRUE(dk["alert"].is_null()) << dk["alert"].dump();
  EXPECT_EQ(dk["savedData"]["totalWin"], 1);
  EXPECT_EQ(dk["savedData"]["totalLose"], 0);
}

}  // namespace

struct FrameKind {
  const char* balls;  // "8ball" or "9ball"
  const char* table;  // the players' table model
  friend std::ostream& operator<<(std::ostream& os, const FrameKind& k) { return os << k.balls << " " << k.table; }
};

class OnlineAutoplayFrame : public ::testing::TestWithParam<FrameKind> {};

TEST_P(OnlineAutoplayFrame, TwoAutoplayingClientsFinishAFrameWithOppositeResultsAndIdenticalTables) {
  RealServers servers;
  TempDir dir;
  std::vector<std::string> args = kAutoplay;
  args.insert(args.end(), {"--set", std::string("tablePhysics=") + GetParam().table});
  Game a(servers, dir.path() / "a", 1, 0, args), b(servers, dir.path() / "b", 2, 0, args);
  json da, db;
  pair(a, b, da, db, GetParam().balls);
  const std::size_t balls = std::string(GetParam().balls) == "9ball" ? 10 : 16;
  ASSERT_EQ(da["state"]["balls"].size(), balls);
  EXPECT_EQ(da["state"]["tablePhysics"], GetParam().table);
  EXPECT_EQ(db["state"]["tablePhysics"], GetParam().table);
  int compared = 0, arrowsSeen = 0;
  std::string lastCompared;
  // Nine-ball: at the start of a turn the arrow stands over the ball to hit
  // first (10 units to its right); eight-ball has none.
  auto arrowCheck = [&](const json& d) {
    const json& s = d["state"];
    if (!s.contains("targetArrowSprite") || !s["targetArrowSprite"]["visible"].get<bool>()) return;
    ++arrowsSeen;
    for (const json& ball : s["balls"])
      if (ball["awake"].get<bool>()) return;  // struck since: the target has moved
    for (const json& ball : s["balls"]) {
      if (ball["index"] == s["targetArrow"]) {
        EXPECT_DOUBLE_EQ(s["targetArrowSprite"]["x"].get<double>(), ball["x"].get<double>() + 10);
      }
    }
  };
  const bool finished = runBoth(
      a, b, da, db,
      [&] {
        arrowCheck(da);
        arrowCheck(db);
        if (restingAlike(da, db)) {
          const std::string key = da["state"]["endOfShots"].dump() + "/" + da["state"]["placements"].dump();
          if (key != lastCompared) {
            lastCompared = key;
            ++compared;
            EXPECT_EQ(da["state"]["stateHash"], db["state"]["stateHash"]) << "after " << key;
            EXPECT_EQ(da["state"]["balls"], db["state"]["balls"]) << "after " << key;
          }
        }
        return da["state"]["result"].is_object() && db["state"]["result"].is_object();
      },
      60000, 30);
  ASSERT_TRUE(finished) << da["state"].dump().substr(0, 3000) << "\n" << db["state"].dump().substr(0, 3000);
  // Not vacuous: the tables were compared between shots.
  EXPECT_GE(compared, 2);
  // Both saw the same deciding shot: one won, the other lost.
  const json &sa = da["state"], &sb = db["state"];
  ASSERT_NE(sa["result"]["won"], sb["result"]["won"]);
  const json& winner = sa["result"]["won"] == true ? da : db;
  const json& loser = sa["result"]["won"] == true ? db : da;
  EXPECT_EQ(winner["savedData"]["totalWin"], 1);
  EXPECT_EQ(winner["savedData"]["totalLose"], 0);
  EXPECT_EQ(loser["savedData"]["totalWin"], 0);
  EXPECT_EQ(loser["savedData"]["totalLose"], 1);
  for (const json* s : {&sa, &sb}) {
    EXPECT_EQ((*s)["result"]["reason"], "");
    EXPECT_EQ((*s)["overlayState"], "gameoverScene");
    EXPECT_FALSE((*s)["isRunning"]);
    EXPECT_EQ((*s)["ignoredMessages"], 0);
    // Adopted positions were exactly where our own run had put the balls.
    // The Pro table keeps them in full doubles, which the corner shift of an
    // adoption rounds in the last bits (on both sides alike: the tables
    // compared above are equal); the classic table's are floats, which it
    // leaves as they are.
    EXPECT_EQ((*s)["sync"]["desyncs"], 0);
    if (std::string(GetParam().table) == "pro") {
      EXPECT_LT((*s)["sync"]["lastDiff"].get<double>(), 1e-9);
    } else {
      EXPECT_EQ((*s)["sync"]["lastDiff"], 0.0);
    }
    EXPECT_GT((*s)["sync"]["applied"], 0);
    // Two to four synchronisations for every own shot.
    const int shots = (*s)["userShots"], sent = (*s)["sync"]["sent"];
    EXPECT_GE(sent, 2 * shots);
    EXPECT_LE(sent, 4 * shots);
    EXPECT_EQ((*s)["autoStrikes"], shots);
  }
  EXPECT_EQ(sa["userShots"], sb["shotsReplayed"]);
  EXPECT_EQ(sb["userShots"], sa["shotsReplayed"]);
  if (balls == 10)
    EXPECT_GT(arrowsSeen, 0);
  else
    EXPECT_EQ(arrowsSeen, 0);
}

INSTANTIATE_TEST_SUITE_P(BothModes, OnlineAutoplayFrame,
                         ::testing::Values(FrameKind{"8ball", "classic"}, FrameKind{"9ball", "classic"},
                                           FrameKind{"8ball", "pro"}, FrameKind{"9ball", "pro"}),
                         [](const auto& info) {
                           return std::string(info.param.balls[0] == '8' ? "EightBall" : "NineBall") +
                                  (std::string(info.param.table) == "pro" ? "Pro" : "");
                         });

TEST(OnlineFrame, ScriptedPlayersChatAlternateWithATimeOutFoulAndBallInHandThenOneLeaves) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  pair(a, b, da, db);
  // The intro's dimmer goes in 500 ms.
  da = a.dumpAfter("frames 40\n");
  db = b.dumpAfter("frames 40\n");
  // A quick message each way: the second row from a, the third from b.
  auto chat = [&](Game& from, int row) {
    const json d = from.dumpAfter("press message\nwait 400\n");
    const json list = d["state"]["hud"]["msgList"];
    const double x = list["x"].get<double>() + 30,
                 y = list["y"].get<double>() + (row - 0.5) * list["rowHeight"].get<double>();
    from.send("tap " + std::to_string(x) + " " + std::to_string(y) + "\n");
  };
  chat(a, 2);
  ASSERT_TRUE(runBoth(
      a, b, da, db, [&] { return db["state"]["chatReceived"].size() == 1; }, 10000));
  EXPECT_EQ(db["state"]["chatReceived"], json{"Nice shot!!!"});
  EXPECT_EQ(db["state"]["hud"]["chat"]["text"], "Nice shot!!!");
  EXPECT_EQ(db["state"]["hud"]["chat"]["who"], "opponent");
  EXPECT_EQ(da["state"]["hud"]["chat"]["who"], "me");
  chat(b, 3);
  ASSERT_TRUE(runBoth(
      a, b, da, db, [&] { return da["state"]["chatReceived"].size() == 1; }, 10000));
  EXPECT_EQ(da["state"]["chatReceived"], json{"Amazing game!"});
  EXPECT_EQ(da["state"]["hud"]["chat"]["text"], "Amazing game!");
  EXPECT_EQ(da["state"]["hud"]["chat"]["who"], "opponent");
  EXPECT_EQ(db["state"]["chatReceived"].size(), 1u);
  int strikes[2] = {0, 0}, compared = 0;
  bool timedOut = false, placed = false;
  auto compare = [&](const std::string& when) {
    ++compared;
    EXPECT_EQ(da["state"]["stateHash"], db["state"]["stateHash"]) << when;
    EXPECT_EQ(da["state"]["balls"], db["state"]["balls"]) << when;
  };
  while (strikes[0] + strikes[1] < 7 || !timedOut || !placed) {
    ASSERT_LT(strikes[0] + strikes[1], 20) << "no time-out and placement in 20 shots";
    const bool atStart = da["state"]["endOfShots"] == 0 && strikes[0] + strikes[1] == 0;
    if (!atStart) {
      ASSERT_TRUE(runBoth(
          a, b, da, db, [&] { return restingAlike(da, db, true); }, 60000, 10))
          << da["state"].dump().substr(0, 2000) << "\n"
          << db["state"].dump().substr(0, 2000);
    }
    const bool aPlays = da["state"]["currentPlayer"] == "user";
    Game& striker = aPlays ? a : b;
    json& ds = aPlays ? da : db;
    json& dw = aPlays ? db : da;
    ASSERT_EQ(dw["state"]["currentPlayer"], "bot");
    ASSERT_TRUE(ds["state"]["touchIsAvailable"] || ds["state"]["isFindingPlace"]);
    ASSERT_FALSE(dw["state"]["touchIsAvailable"]);
    if (ds["state"]["isFindingPlace"] == true) {
      // Ball in hand after the foul: the placement reaches the other table.
      ASSERT_TRUE(ds["state"]["canPlace"]);
      const int sent = ds["state"]["placements"]["sent"];
      ds = striker.dumpAfter("press confirm\nframes 2\n");
      EXPECT_FALSE(ds["state"]["isFindingPlace"]);
      EXPECT_EQ(ds["state"]["placements"]["sent"], sent + 1);
      ASSERT_TRUE(runBoth(
          a, b, da, db, [&] { return restingAlike(da, db); }, 20000, 10));
      EXPECT_EQ(dw["state"]["placements"]["received"], sent + 1);
      EXPECT_EQ(ballOf(da, 0), ballOf(db, 0));
      compare("after the placement");
      placed = placed || timedOut;
    } else if (!atStart) {
      compare("after " + std::to_string(strikes[0] + strikes[1]) + " shots");
    }
    if (strikes[0] + strikes[1] == 3 && !timedOut) {
      // The player to play lets the clock run out: a foul, and the other
      // player gets ball in hand on both tables.
      Game& watcher = aPlays ? b : a;
      const std::string wName = (aPlays ? db : da)["online"]["myMatchName"];
      ASSERT_TRUE(runBoth(
          a, b, da, db,
          [&] {
            return ds["state"]["currentPlayer"] == "bot" && dw["state"]["currentPlayer"] == "user" &&
                   dw["state"]["isFindingPlace"] == true;
          },
          30000, 60));
      (void)watcher;
      EXPECT_EQ(ds["state"]["timeoutCount"], 1);
      EXPECT_EQ(dw["state"]["timeoutCount"], 0);
      EXPECT_EQ(ds["state"]["notices"].back(), "Now, wait for " + wName + " action");
      EXPECT_NE(std::find(ds["state"]["notices"].begin(), ds["state"]["notices"].end(), "Oops! You fouled!"),
                ds["state"]["notices"].end());
      EXPECT_GE(ds["state"]["clockAlert"]["count"], 1);
      // The fouler's cue ball waits on its spot for the placement.
      EXPECT_FALSE(ds["state"]["isFindingPlace"]);
      timedOut = true;
      continue;
    }
    const int before = ds["state"]["userShots"];
    striker.send(strikeTowardsNearest(ds));
    ASSERT_TRUE(runBoth(
        a, b, da, db, [&] { return ds["state"]["userShots"] == before + 1; }, 10000, 2))
        << ds["state"].dump().substr(0, 1500);
    ++strikes[aPlays ? 0 : 1];
    // The watcher replays the same shot and the striker sends two to four
    // synchronisations before its end of the shot.
    ASSERT_TRUE(runBoth(
        a, b, da, db, [&] { return restingAlike(da, db, true); }, 60000, 10));
    EXPECT_EQ(dw["state"]["shotsReplayed"], strikes[aPlays ? 0 : 1]);
    EXPECT_GE(ds["state"]["sync"]["sentThisShot"], 2);
    EXPECT_LE(ds["state"]["sync"]["sentThisShot"], 4);
  }
  EXPECT_GE(strikes[0], 2);
  EXPECT_GE(strikes[1], 2);
  EXPECT_GE(compared, 7);
  for (const json* d : {&da, &db}) {
    EXPECT_EQ((*d)["state"]["sync"]["desyncs"], 0);
    EXPECT_EQ((*d)["state"]["ignoredMessages"], 0);
  }

  // One player leaves from the pause group; the game runs on behind it.
  Game& leaver = b;
  Game& stayer = a;
  json& dl = db;
  json& dk = da;
  const std::string leaverName = dl["online"]["myMatchName"];
  dl = leaver.dumpAfter("press pause\nwait 400\n");
  ASSERT_EQ(dl["state"]["overlayState"], "pauseScene");
  EXPECT_TRUE(dl["state"]["isRunning"]);
  dl = leaver.dumpAfter("press backToMenu\n");
  ASSERT_TRUE(dl["alert"].is_object());
  EXPECT_EQ(dl["alert"]["title"], "LEAVE TABLE");
  dl = leaver.dumpAfter("alert YES\nframes 60\n");
  EXPECT_EQ(dl["scene"], "menuScene");
  EXPECT_FALSE(dl["online"]["socketOpen"]);
  // Leaving counts no loss on the leaver's side.
  EXPECT_EQ(dl["savedData"]["totalLose"], 0);
  EXPECT_EQ(dl["savedData"]["totalWin"], 0);

  expectOneCountedWin(stayer, dk, leaverName);
}

TEST(OnlineFrame, TheSecondOwnTimeOutLosesWithYouLoseAndItsOkLeaves) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  pair(a, b, da, db);
  auto bothFlipTo = [&](const char* aPlayer) {
    return runBoth(
        a, b, da, db,
        [&] { return da["state"]["currentPlayer"] == aPlayer && db["state"]["currentPlayer"] != aPlayer; }, 30000, 60);
  };
  // The host lets its clock run out: the guest gets ball in hand.
  ASSERT_TRUE(bothFlipTo("bot"));
  EXPECT_EQ(da["state"]["timeoutCount"], 1);
  ASSERT_TRUE(runBoth(
      a, b, da, db, [&] { return db["state"]["isFindingPlace"] == true; }, 5000));
  // The guest runs out of time too, placing: the placement is called off and
  // the host gets ball in hand; the guest's count is its own.
  ASSERT_TRUE(bothFlipTo("user"));
  EXPECT_EQ(db["state"]["timeoutCount"], 1);
  EXPECT_FALSE(db["state"]["isFindingPlace"]);
  EXPECT_EQ(da["state"]["timeoutCount"], 1);
  EXPECT_TRUE(da["alert"].is_null());
  // The host's second time-out, many seconds after the first: "YOU LOSE".
  Game& leaver = a;
  Game& stayer = b;
  json& dl = da;
  json& dk = db;
  const std::string leaverName = dl["online"]["myMatchName"];
  ASSERT_TRUE(runBoth(
      a, b, da, db, [&] { return dl["alert"].is_object(); }, 30000, 60));
  EXPECT_EQ(dl["alert"]["title"], "YOU LOSE");
  EXPECT_EQ(dl["alert"]["text"], "You didn't strike within 45 seconds!");
  EXPECT_EQ(dl["alert"]["buttons"], json{"OK"});
  EXPECT_EQ(dl["state"]["timeoutCount"], 2);
  EXPECT_FALSE(dl["state"]["isRunning"]);
  dl = leaver.dumpAfter("alert OK\nframes 60\n");
  EXPECT_EQ(dl["scene"], "menuScene");
  EXPECT_FALSE(dl["online"]["socketOpen"]);
  // Leaving counts no loss on the leaver's side.
  EXPECT_EQ(dl["savedData"]["totalLose"], 0);
  EXPECT_EQ(dl["savedData"]["totalWin"], 0);

  expectOneCountedWin(stayer, dk, leaverName);
}
