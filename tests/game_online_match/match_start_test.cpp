// The start of an online frame with two real game processes against the real
// servers on loopback: the search screen, the pairing with opposite roles,
// the versus intro and the first turn clock, and leaving during the search.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>

#include "game_process.h"

using nlohmann::json;
using namespace onlinetest;

bool inLobby(const json& d) {
  return d["scene"] == "gameScene4" && d["state"]["overlayState"] == "loadOverlay" && d["online"]["socketOpen"] == true;
}

TEST(OnlineMatchStart, TwoGamesPairWithOppositeRolesAndRunTheIntro) {
  onlinetest::RealServers servers;
  onlinetest::TempDir dir;
  Game a(servers, dir.path() / "a", 1), b(servers, dir.path() / "b", 2);
  openOnlineTable(a, "8ball");
  json da, db;
  ASSERT_TRUE(runOne(a, da, [&] { return inLobby(da); })) << da.dump().substr(0, 2000) << a.errors();
  EXPECT_EQ(da["state"]["balls"].size(), 16u);
  EXPECT_FALSE(da["state"]["isRunning"]);
  EXPECT_TRUE(da["state"]["closeVisible"]);
  // The close button stands wholly on the screen, in its top-left corner.
  int closes = 0;
  for (const json& o : da["objects"]) {
    if (o["id"] != "close") continue;
    ++closes;
    EXPECT_GE(o["x"].get<double>(), 0) << o;
    EXPECT_GE(o["y"].get<double>(), 0) << o;
    EXPECT_LE(o["x"].get<double>() + o["width"].get<double>(), 60) << o;
  }
  EXPECT_EQ(closes, 1);
  openOnlineTable(b, "8ball");

  std::set<std::string> stagesA, stagesB;
  long long matchFrame[2] = {-1, -1}, doneFrame[2] = {-1, -1};
  auto note = [](const json& d, std::set<std::string>& stages, long long& matched, long long& done) {
    const json& s = d["state"];
    if (d["scene"] != "gameScene4") return;
    stages.insert(s["intro"].get<std::string>());
    // The intro starts in the same frame as the search overlay's fade; the
    // role can be seen a little later, so it is no mark for the clock.
    if (matched < 0 && s["intro"] != "") matched = d["frame"].get<long long>();
    if (done < 0 && s["intro"] == "done") done = d["frame"].get<long long>();
  };
  ASSERT_TRUE(runBoth(a, b, da, db,
                      [&] {
                        note(da, stagesA, matchFrame[0], doneFrame[0]);
                        note(db, stagesB, matchFrame[1], doneFrame[1]);
                        return doneFrame[0] >= 0 && doneFrame[1] >= 0;
                      }))
      << da.dump().substr(0, 2000) << "\n"
      << db.dump().substr(0, 2000) << a.errors() << b.errors();

  // The waiter hosts and breaks; the joiner waits for the opponent's strike.
  const json &sa = da["state"], &sb = db["state"];
  EXPECT_EQ(sa["role"], "host");
  EXPECT_EQ(sb["role"], "guest");
  EXPECT_EQ(sa["currentPlayer"], "user");
  EXPECT_TRUE(sa["touchIsAvailable"]);
  EXPECT_EQ(sb["currentPlayer"], "bot");
  EXPECT_FALSE(sb["touchIsAvailable"]);
  // Each names the other, on the board and in its globals.
  EXPECT_EQ(sa["opponentName"], db["online"]["myMatchName"]);
  EXPECT_EQ(sb["opponentName"], da["online"]["myMatchName"]);
  EXPECT_EQ(da["online"]["matchPlayerName"], db["online"]["myMatchName"]);
  for (const auto* stages : {&stagesA, &stagesB}) {
    EXPECT_TRUE(stages->count("ready")) << "no ready";
    EXPECT_TRUE(stages->count("go")) << "no go";
  }
  for (const json* s : {&sa, &sb}) {
    EXPECT_EQ((*s)["overlayState"], "normal");
    EXPECT_TRUE((*s)["isRunning"]);
    EXPECT_FALSE((*s)["closeVisible"]);
  }
  // The clock starts 3300 ms (198 frames) after the search overlay begins to
  // fade. The frames are the game's own: the joiner's pairing may come while
  // it still runs the frames that open the table, long before any dump.
  for (const json* d : {&da, &db}) {
    const json& f = (*d)["state"]["introFrames"];
    const long long took = f["done"].get<long long>() - f["start"].get<long long>();
    EXPECT_GE(took, 198) << f;
    EXPECT_LE(took, 198 + 2) << f;
  }
  // What the dumps saw lies within it.
  for (int i = 0; i < 2; ++i) {
    const json& f = (i == 0 ? da : db)["state"]["introFrames"];
    EXPECT_GE(matchFrame[i], f["start"].get<long long>()) << i;
    EXPECT_GE(doneFrame[i], f["done"].get<long long>()) << i;
  }
  // Each published its profile once paired.
  const json profiles[] = {sa["opponentProfile"], sb["opponentProfile"]};
  for (const json& p : profiles) {
    ASSERT_TRUE(p.is_object()) << sa["opponentProfile"].dump() << " / " << sb["opponentProfile"].dump();
    EXPECT_EQ(p["state"], 12);
    EXPECT_EQ(p["data"]["stickIndex"], 1);
    EXPECT_EQ(p["data"]["winsLoses"], "0/0");
  }
  // The host strikes with the power slider; the guest replays the same shot.
  auto cueBall = [](const json& d) {
    for (const json& b : d["state"]["balls"])
      if (b["index"] == 0) return std::pair{b["x"].get<double>(), b["y"].get<double>()};
    return std::pair{0.0, 0.0};
  };
  const auto startA = cueBall(da), startB = cueBall(db);
  // Once the intro dimmer has gone (500 ms).
  a.send("frames 60\ntouch began 45 300\ntouch moved 140 300\ntouch ended 140 300\n");
  long long struckFrame = -1, replayFrame = -1;
  ASSERT_TRUE(runBoth(a, b, da, db,
                      [&] {
                        if (struckFrame < 0 && cueBall(da) != startA) struckFrame = db["frame"].get<long long>();
                        if (db["state"]["shotsReplayed"] == 1 && replayFrame < 0)
                          replayFrame = db["frame"].get<long long>();
                        // The guest's cue ball stays put until the replayed stick has pushed.
                        if (replayFrame < 0) {
                          EXPECT_EQ(cueBall(db), startB);
                        }
                        return struckFrame >= 0 && replayFrame >= 0 && cueBall(db) != startB;
                      }))
      << "struck " << struckFrame << " replayed " << replayFrame << " shots " << da["state"]["userShots"];
  // The replay's stick turns, draws back and pushes: 2100 ms after arrival.
  EXPECT_GE(replayFrame - struckFrame, 126 - 12);
  // Both cue balls left the same spot in the same direction.
  EXPECT_EQ(startA, startB);
  const auto nowA = cueBall(da), nowB = cueBall(db);
  EXPECT_GT((nowA.first - startA.first) * (nowB.first - startB.first) +
                (nowA.second - startA.second) * (nowB.second - startB.second),
            0);

  // Leaving the table clears the opponent but keeps the relay link.
  da = a.dumpAfter("goto menuScene\nframes 60\n");
  EXPECT_EQ(da["scene"], "menuScene");
  EXPECT_EQ(da["online"]["matchPlayerName"], "");
  EXPECT_TRUE(da["online"]["socketOpen"]);
}

TEST(OnlineMatchStart, SearchScreenDotsAndNineBallRack) {
  onlinetest::RealServers servers;
  onlinetest::TempDir dir;
  Game a(servers, dir.path() / "a");
  openOnlineTable(a, "9ball");
  json d;
  ASSERT_TRUE(runOne(a, d, [&] { return inLobby(d); })) << a.errors();
  EXPECT_EQ(d["state"]["defaultOLMode"], 9);
  EXPECT_EQ(d["state"]["balls"].size(), 10u);
  // One more dot each second up to six, then empty for a second.
  std::vector<std::size_t> lengths;
  std::vector<int> ticks;
  for (int s = 0; s < 9; ++s) {
    d = a.dumpAfter("frames 60\n");
    lengths.push_back(d["state"]["dots"].get<std::string>().size());
    ticks.push_back(d["state"]["searchTicks"].get<int>());
  }
  for (std::size_t i = 1; i < lengths.size(); ++i) {
    EXPECT_EQ(ticks[i], ticks[i - 1] + 1);
    EXPECT_EQ(lengths[i], static_cast<std::size_t>(ticks[i] % 7)) << "second " << i;
  }
  // No opponent: still searching, table still untouchable.
  EXPECT_EQ(d["state"]["overlayState"], "loadOverlay");
  EXPECT_FALSE(d["state"]["isRunning"]);
  EXPECT_EQ(d["state"]["intro"], "");
}

TEST(OnlineMatchStart, PlayersMeetOnlyOnTheTableTheyChose) {
  onlinetest::RealServers servers;
  onlinetest::TempDir dir;
  const std::vector<std::string> pro{"--set", "tablePhysics=pro"};
  Game classic(servers, dir.path() / "classic", 1), proA(servers, dir.path() / "proA", 2, 0, pro),
      proB(servers, dir.path() / "proB", 3);
  json dc, da, db;
  openOnlineTable(classic, "8ball");
  ASSERT_TRUE(runOne(classic, dc, [&] { return inLobby(dc); })) << classic.errors();
  EXPECT_EQ(dc["state"]["searchTable"], "") << "a record that never chose a table";
  EXPECT_EQ(dc["state"]["tablePhysics"], "classic");
  openOnlineTable(proA, "8ball");
  ASSERT_TRUE(runOne(proA, da, [&] { return inLobby(da); })) << proA.errors();
  EXPECT_EQ(da["state"]["searchTable"], "PRO TABLE");
  EXPECT_EQ(da["state"]["tablePhysics"], "pro");
  // Well past the lobby's grace (300 ms of the servers' time) and five
  // seconds of the games': the two still search.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int i = 0; i < 5; ++i) {
    dc = classic.dumpAfter("frames 60\n");
    da = proA.dumpAfter("frames 60\n");
  }
  EXPECT_EQ(dc["state"]["overlayState"], "loadOverlay");
  EXPECT_EQ(da["state"]["overlayState"], "loadOverlay");
  // A second player picks the Pro table on the way in and meets the first;
  // the classic player goes on waiting.
  proB.send("frames 300\npress online\nframes 30\npress login\nframes 45\npress tablePro\npress 8ball\nframes 40\n");
  ASSERT_TRUE(
      runBoth(proA, proB, da, db, [&] { return da["state"]["intro"] == "done" && db["state"]["intro"] == "done"; }))
      << da["state"].dump().substr(0, 1000) << proB.errors();
  EXPECT_EQ(da["state"]["opponentName"], db["online"]["myMatchName"]);
  EXPECT_EQ(db["state"]["opponentName"], da["online"]["myMatchName"]);
  EXPECT_EQ(db["state"]["tablePhysics"], "pro");
  EXPECT_EQ(db["savedData"]["tablePhysics"], "pro") << "the choice is kept";
  dc = classic.dumpAfter("frames 60\n");
  EXPECT_EQ(dc["state"]["overlayState"], "loadOverlay");
  EXPECT_EQ(dc["state"]["intro"], "");
}

TEST(OnlineMatchStart, CloseButtonAsksThenDisconnectsAndReturnsToTheMenu) {
  onlinetest::RealServers servers;
  onlinetest::TempDir dir;
  Game a(servers, dir.path() / "a");
  openOnlineTable(a, "8ball");
  json d;
  ASSERT_TRUE(runOne(a, d, [&] { return inLobby(d); })) << a.errors();
  d = a.dumpAfter("press close\n");
  ASSERT_TRUE(d["alert"].is_object()) << d["alert"];
  EXPECT_EQ(d["alert"]["title"], "LEAVE TABLE");
  EXPECT_EQ(d["alert"]["text"], "Are you sure to stop finding player?");
  EXPECT_EQ(d["alert"]["buttons"], (json{"Yes", "No"}));
  // "No" keeps the search going.
  d = a.dumpAfter("alert No\nframes 60\n");
  EXPECT_EQ(d["scene"], "gameScene4");
  EXPECT_EQ(d["state"]["overlayState"], "loadOverlay");
  EXPECT_TRUE(d["online"]["socketOpen"]);
  d = a.dumpAfter("press close\nalert Yes\nframes 60\n");
  EXPECT_EQ(d["scene"], "menuScene");
  EXPECT_FALSE(d["online"]["socketOpen"]);
}

TEST(OnlineMatchStart, UnreachableRelayEndsTheSearchWithTheNetworkErrorAlert) {
  onlinetest::RealServers servers;
  onlinetest::TempDir dir;
  Game a(servers, dir.path() / "a", 1, onlinetest::closedPort());
  openOnlineTable(a, "8ball");
  json d;
  ASSERT_TRUE(runOne(a, d, [&] { return d["alert"].is_object(); })) << a.errors();
  EXPECT_EQ(d["alert"]["title"], "Network Error");
  EXPECT_EQ(d["alert"]["text"], "Network errors occur. Please check your network.");
  EXPECT_EQ(d["alert"]["buttons"], (json{"Back to menu"}));
  // The dots stop while the alert is up; the overlay stays until the button.
  const int ticks = d["state"]["searchTicks"];
  d = a.dumpAfter("frames 180\n");
  EXPECT_EQ(d["state"]["searchTicks"], ticks);
  EXPECT_EQ(d["state"]["overlayState"], "loadOverlay");
  d = a.dumpAfter("alert Back to menu\nframes 60\n");
  EXPECT_EQ(d["scene"], "menuScene");
}
