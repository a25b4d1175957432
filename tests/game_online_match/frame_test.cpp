// Whole online frames between two real game processes on the real servers:
// the rest and synchronisation handshake, the turn flow, ball in hand, the
// shot clock and leaving. Every time both tables are at rest after the same
// number of shots, the two worlds must be the same to the last bit.
#include <gtest/gtest.h>

#include <cmath>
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
// ends of shot, every placement sent has arrived, nothing moving.
bool restingAlike(const json& a, const json& b) {
  const json &sa = a["state"], &sb = b["state"];
  for (const json* s : {&sa, &sb})
    if ((*s)["restWatch"]["running"] == true || (*s)["frameOver"] == true || (*s)["waitingSync"] == true ||
        (*s)["isFindingPlace"] == true)
      return false;
  // A rebuilt world settles for a few frames before its bodies sleep.
  for (const json* s : {&sa, &sb})
    for (const json& ball : (*s)["balls"])
      if (ball["awake"] == true) return false;
  return sa["endOfShots"] == sb["endOfShots"] && sa["endOfShots"].get<int>() > 0 &&
         sa["placements"]["sent"] == sb["placements"]["received"] &&
         sb["placements"]["sent"] == sa["placements"]["received"] && sa["currentPlayer"] != sb["currentPlayer"] &&
         sa["shotsReplayed"].get<int>() + sa["userShots"].get<int>() ==
             sb["shotsReplayed"].get<int>() + sb["userShots"].get<int>();
}

// Pairs a (host) with b (guest) and runs both to the end of the intro.
void pair(Game& a, Game& b, json& da, json& db, const char* balls = "8ball") {
  openOnlineTable(a, balls);
  ASSERT_TRUE(runOne(a, da, [&] { return inLobby(da); })) << a.errors();
  openOnlineTable(b, balls);
  ASSERT_TRUE(runBoth(a, b, da, db, [&] { return introDone(da) && introDone(db); }))
      << da["state"].dump().substr(0, 1000) << b.errors();
  ASSERT_EQ(da["state"]["role"], "host");
  ASSERT_EQ(db["state"]["role"], "guest");
}

}  // namespace

TEST(OnlineFrame, TwoAutoplayingClientsFinishAFrameWithOppositeResultsAndIdenticalTables) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1, 0, kAutoplay), b(servers, dir.path() / "b", 2, 0, kAutoplay);
  json da, db;
  pair(a, b, da, db);
  int compared = 0;
  std::string lastCompared;
  const bool finished = runBoth(
      a, b, da, db,
      [&] {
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
  EXPECT_GE(compared, 5);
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
    EXPECT_EQ((*s)["sync"]["desyncs"], 0);
    EXPECT_EQ((*s)["sync"]["lastDiff"], 0.0);
    EXPECT_GT((*s)["sync"]["applied"], 0);
    // Two to four synchronisations for every own shot.
    const int shots = (*s)["userShots"], sent = (*s)["sync"]["sent"];
    EXPECT_GE(sent, 2 * shots);
    EXPECT_LE(sent, 4 * shots);
    EXPECT_EQ((*s)["autoStrikes"], shots);
  }
  EXPECT_EQ(sa["userShots"], sb["shotsReplayed"]);
  EXPECT_EQ(sb["userShots"], sa["shotsReplayed"]);
}
