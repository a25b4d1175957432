// Online frames on a link that breaks: a device frozen in the background
// (SIGSTOP) while its opponent waits, and one frozen past the window.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "game_process.h"

using nlohmann::json;
using namespace onlinetest;

namespace {

bool inLobby(const json& d) {
  return d["scene"] == "gameScene4" && d["state"]["overlayState"] == "loadOverlay" && d["online"]["socketOpen"] == true;
}
bool introDone(const json& d) { return d["scene"] == "gameScene4" && d["state"]["intro"] == "done"; }

void pair(Game& a, Game& b, json& da, json& db) {
  openOnlineTable(a, "8ball");
  ASSERT_TRUE(runOne(a, da, [&] { return inLobby(da); })) << a.errors();
  openOnlineTable(b, "8ball");
  ASSERT_TRUE(runBoth(a, b, da, db, [&] { return introDone(da) && introDone(db); })) << b.errors();
  da = a.dumpAfter("frames 40\n");
  db = b.dumpAfter("frames 40\n");
}

// Runs `g` alone at about the pace of the wall clock for `ms`, so its
// virtual timers and the relay's real ones agree.
// Virtual time runs no faster than the wall clock here (slower on a busy
// machine); `until`, when given, ends the run early.
void runAloneInRealTime(Game& g, json& d, int ms, const std::function<bool()>& until = {}) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end && !(until && !d.is_null() && until())) {
    d = g.dumpAfter("frames 1\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
}

}  // namespace

TEST(OnlineResilience, AClientFrozenTwentySecondsComesBackToTheSameFrame) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  pair(a, b, da, db);
  const json hashBefore = da["state"]["stateHash"];
  ASSERT_EQ(hashBefore, db["state"]["stateHash"]);
  ASSERT_EQ(::kill(b.pid(), SIGSTOP), 0);
  runAloneInRealTime(a, da, 20000);
  // The relay cut the silent connection; the host counts its opponent down.
  EXPECT_EQ(da["state"]["link"]["opponentDrops"], 1) << da["state"]["link"].dump();
  EXPECT_GT(da["state"]["link"]["opponentWaitLeft"], 0);
  ASSERT_EQ(::kill(b.pid(), SIGCONT), 0);
  ASSERT_TRUE(runBoth(
      a, b, da, db,
      [&] {
        return db["state"]["link"]["drops"] == 1 && db["state"]["link"]["ownDown"] == false &&
               da["state"]["link"]["opponentWaitLeft"] == 0;
      },
      15000, 2))
      << da["state"]["link"].dump() << db["state"]["link"].dump() << b.errors().substr(0, 2000);
  for (const json* d : {&da, &db}) {
    EXPECT_FALSE((*d)["state"]["frameOver"]);
    EXPECT_TRUE((*d)["state"]["result"].is_null()) << (*d)["state"]["result"];
  }
  EXPECT_EQ(da["state"]["stateHash"], db["state"]["stateHash"]);
  EXPECT_EQ(da["state"]["balls"], db["state"]["balls"]);
  EXPECT_EQ(da["savedData"]["totalWin"], 0);
  EXPECT_EQ(db["savedData"]["totalLose"], 0);
}

TEST(OnlineResilience, AClientFrozenPastTheWindowLosesByQuitAndTheOtherWinsOnce) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  pair(a, b, da, db);
  ASSERT_EQ(::kill(b.pid(), SIGSTOP), 0);
  // Past the relay's 15 s, then the 60 s window, at the wall clock's pace
  // (the frozen side measures its absence on the wall clock).
  runAloneInRealTime(a, da, 17000);
  ASSERT_EQ(da["state"]["link"]["opponentDrops"], 1) << da["state"]["link"].dump();
  auto quitShown = [&] { return da["alert"].is_object() && da["alert"]["title"] == "PLAYER QUIT!"; };
  runAloneInRealTime(a, da, 100000, quitShown);
  ASSERT_TRUE(quitShown()) << da["state"]["link"].dump();
  EXPECT_EQ(da["state"]["result"], (json{{"won", true}, {"reason", "PLAYER QUIT!"}}));
  EXPECT_EQ(da["savedData"]["totalWin"], 1);
  da = a.dumpAfter("alert OK\nframes 60\n");
  ASSERT_EQ(::kill(b.pid(), SIGCONT), 0);
  // The frozen side wakes to a closed link that has been down longer than
  // the window: it gives the frame up, a loss.
  ASSERT_TRUE(runBoth(
      a, b, da, db, [&] { return db["alert"].is_object() && db["alert"]["title"] == "CONNECTION LOST"; }, 15000, 6))
      << db["alert"].dump() << b.errors().substr(0, 2000);
  EXPECT_EQ(db["state"]["result"]["won"], false);
  EXPECT_EQ(db["savedData"]["totalWin"], 0);
  EXPECT_EQ(db["savedData"]["totalLose"], 1);
  EXPECT_EQ(da["savedData"]["totalWin"], 1);
  EXPECT_EQ(da["savedData"]["totalLose"], 0);
}

TEST(OnlineResilience, AShotInTheLastSecondOfTheClockIsPlayedOnBothSides) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  pair(a, b, da, db);
  ASSERT_EQ(da["state"]["role"], "host");
  // The watcher's clock runs out first (its clock started earlier, or runs
  // fast); the striker still has most of a second when it strikes.
  db = b.dumpAfter("frames 2760\n");
  da = a.dumpAfter("frames 2630\n");
  ASSERT_EQ(da["state"]["userShots"], 0);
  ASSERT_EQ(da["state"]["timeoutCount"], 0);
  da = a.dumpAfter("touch began 45 300\ntouch moved 140 300\ntouch ended 140 300\nframes 2\n");
  ASSERT_EQ(da["state"]["userShots"], 1) << da["state"]["clockTicks"];
  ASSERT_TRUE(runBoth(
      a, b, da, db,
      [&] {
        return da["state"]["endOfShots"] == 1 && db["state"]["endOfShots"] == 1 &&
               da["state"]["waitingSync"] == false && db["state"]["waitingSync"] == false &&
               da["state"]["restWatch"]["running"] == false;
      },
      30000, 6))
      << db["state"].dump().substr(0, 1500);
  EXPECT_EQ(db["state"]["shotsReplayed"], 1);
  EXPECT_EQ(db["state"]["ignoredMessages"], 0);
  EXPECT_EQ(db["state"]["timeoutCount"], 0);
  EXPECT_NE(b.errors().find("online: the opponent's clock is out; waiting for its shot or its time-out"),
            std::string::npos);
  EXPECT_EQ(b.errors().find("shot out of turn"), std::string::npos);
  da = a.dumpAfter("frames 60\n");
  db = b.dumpAfter("frames 60\n");
  EXPECT_EQ(da["state"]["stateHash"], db["state"]["stateHash"]);
  EXPECT_EQ(da["state"]["balls"], db["state"]["balls"]);
}

TEST(OnlineResilience, ARelayRestartMidFrameIsSurvivedByBothAndTheFrameGoesOn) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  pair(a, b, da, db);
  ASSERT_EQ(da["state"]["role"], "host");
  servers.restartRelay(1500);
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(runBoth(
      a, b, da, db,
      [&] {
        for (const json* d : {&da, &db})
          if ((*d)["state"]["link"]["drops"] != 1 || (*d)["state"]["link"]["ownDown"] != false) return false;
        return true;
      },
      15000, 2))
      << da["state"]["link"].dump() << db["state"]["link"].dump() << a.errors().substr(0, 3000);
  EXPECT_LE(std::chrono::steady_clock::now() - back, std::chrono::seconds(15));
  // The same frame goes on: the host's shot is replayed on the guest's table.
  da = a.dumpAfter("touch began 45 300\ntouch moved 140 300\ntouch ended 140 300\nframes 2\n");
  ASSERT_EQ(da["state"]["userShots"], 1);
  ASSERT_TRUE(runBoth(
      a, b, da, db,
      [&] {
        return da["state"]["endOfShots"] == 1 && db["state"]["endOfShots"] == 1 &&
               da["state"]["waitingSync"] == false && db["state"]["waitingSync"] == false &&
               da["state"]["restWatch"]["running"] == false;
      },
      30000, 6))
      << db["state"].dump().substr(0, 1500);
  EXPECT_EQ(db["state"]["shotsReplayed"], 1);
  da = a.dumpAfter("frames 60\n");
  db = b.dumpAfter("frames 60\n");
  EXPECT_EQ(da["state"]["stateHash"], db["state"]["stateHash"]);
  EXPECT_EQ(da["state"]["balls"], db["state"]["balls"]);
  for (const json* d : {&da, &db}) EXPECT_TRUE((*d)["state"]["result"].is_null());
}

namespace {

// `extra`: both games' launch arguments (the table model).
void shotStruckWhileTheOpponentIsAway(const std::vector<std::string>& extra) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1, 0, extra), b(servers, dir.path() / "b", 2, 0, extra);
  json da, db;
  pair(a, b, da, db);
  ASSERT_EQ(da["state"]["role"], "host");
  ASSERT_EQ(::kill(b.pid(), SIGSTOP), 0);
  // The relay cuts the frozen guest; only then does the host break, so the
  // guest never hears the shot nor its rest.
  runAloneInRealTime(a, da, 25000, [&] { return da["state"]["link"]["opponentDrops"] == 1; });
  ASSERT_EQ(da["state"]["link"]["opponentDrops"], 1) << da["state"]["link"].dump();
  da = a.dumpAfter("touch began 45 300\ntouch moved 140 300\ntouch ended 140 300\nframes 2\n");
  ASSERT_EQ(da["state"]["userShots"], 1);
  runAloneInRealTime(a, da, 20000, [&] { return da["state"]["endOfShots"] == 1; });
  ASSERT_EQ(da["state"]["endOfShots"], 1) << da["state"].dump().substr(0, 1500);
  ASSERT_GT(da["state"]["link"]["opponentWaitLeft"], 0);
  ASSERT_EQ(::kill(b.pid(), SIGCONT), 0);
  ASSERT_TRUE(runBoth(
      a, b, da, db,
      [&] { return db["state"]["resumes"]["applied"] == 1 && da["state"]["link"]["opponentWaitLeft"] == 0; }, 30000,
      2))
      << da["state"]["resumes"].dump() << db["state"]["link"].dump() << b.errors().substr(0, 3000);
  da = a.dumpAfter("frames 30\n");
  db = b.dumpAfter("frames 30\n");
  EXPECT_EQ(da["state"]["resumes"]["sent"], 1);
  // The shot was kept until acknowledged and reaches the guest after all;
  // the resume that follows finds the guest's table like the host's.
  EXPECT_EQ(db["state"]["shotsReplayed"], 1);
  EXPECT_EQ(da["state"]["stateHash"], db["state"]["stateHash"]);
  EXPECT_EQ(da["state"]["balls"], db["state"]["balls"]);
  EXPECT_NE(da["state"]["currentPlayer"], db["state"]["currentPlayer"]) << "one turn on both devices";
  EXPECT_EQ(da["state"]["userIcons"], db["state"]["botIcons"]);
  EXPECT_EQ(da["state"]["botIcons"], db["state"]["userIcons"]);
  EXPECT_NE(b.errors().find("online: the frame resumes from the opponent's table"), std::string::npos);
  for (const json* d : {&da, &db}) EXPECT_TRUE((*d)["state"]["result"].is_null()) << (*d)["state"]["result"];
  for (const json* d : {&da, &db}) {
    EXPECT_EQ((*d)["state"]["ignoredMessages"], 0);
    EXPECT_EQ((*d)["state"]["tablePhysics"], extra.empty() ? "classic" : "pro");
  }
}

}  // namespace

TEST(OnlineResilience, AShotStruckWhileTheOpponentIsAwayReachesItWhenItComesBackAndTheResumeAgrees) {
  shotStruckWhileTheOpponentIsAway({});
}

TEST(OnlineResilience, OnTheProTableTooTheShotTheOpponentMissedReachesItAndTheResumeAgrees) {
  shotStruckWhileTheOpponentIsAway({"--set", "tablePhysics=pro"});
}

TEST(OnlineResilience, TheSameNameOnASecondDeviceIsToldAndNeverPaired) {
  RealServers servers;
  TempDir dir;
  // Two devices of one player, with the same nickname; a third player.
  for (const char* d : {"a", "b"}) {
    std::filesystem::create_directories(dir.path() / d / "data");
    std::ofstream(dir.path() / d / "data" / "savedData.json") << json{{"userName", "Twin"}}.dump();
  }
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2), c(servers, dir.path() / "c", 3);
  json da, db, dc;
  openOnlineTable(a, "8ball");
  ASSERT_TRUE(runOne(a, da, [&] { return inLobby(da); })) << a.errors();
  openOnlineTable(b, "8ball");
  openOnlineTable(c, "8ball");
  auto told = [&] { return db["alert"].is_object() && db["alert"]["title"] == "NAME IN USE"; };
  ASSERT_TRUE(runBoth(
      a, c, da, dc, [&] { return introDone(da) && introDone(dc); }, 30000))
      << a.errors().substr(0, 2000) << c.errors().substr(0, 2000);
  runOne(b, db, told, 15000);
  EXPECT_TRUE(told()) << db.dump().substr(0, 1500) << b.errors().substr(0, 3000);
  EXPECT_EQ(db["state"]["role"], "") << "the second device is never paired";
  EXPECT_EQ(da["online"]["matchPlayerName"], dc["online"]["myMatchName"]);
  EXPECT_EQ(dc["online"]["matchPlayerName"], "Twin");
}

TEST(OnlineResilience, AWaiterWhoseLobbyLinkDropsSearchesAgainAndIsPairedWithTheNextPlayer) {
  RealServers servers;
  TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  json da, db;
  openOnlineTable(a, "8ball");
  ASSERT_TRUE(runOne(a, da, [&] { return inLobby(da); })) << a.errors();
  servers.restartRelay(1500);
  // The waiter notices, searches again once the relay is back, and waits
  // in the lobby as before; the screen never left the search.
  ASSERT_TRUE(runOne(
      a, da, [&] { return a.errors().find("searching again") != std::string::npos && inLobby(da); }, 20000))
      << a.errors().substr(0, 3000);
  EXPECT_EQ(da["state"]["overlayState"], "loadOverlay");
  openOnlineTable(b, "8ball");
  ASSERT_TRUE(runBoth(a, b, da, db, [&] { return introDone(da) && introDone(db); }))
      << da["state"].dump().substr(0, 800) << b.errors().substr(0, 2000);
  EXPECT_EQ(da["online"]["matchPlayerName"], db["online"]["myMatchName"]);
  EXPECT_EQ(db["online"]["matchPlayerName"], da["online"]["myMatchName"]);
  EXPECT_NE(da["state"]["role"], db["state"]["role"]);
}
