// The game binary driven by a script, as a tester would: from launch by
// touch alone through the menu, mode selection, the ball-number overlay and
// the store, checking the saved record on disk.
#include <gtest/gtest.h>

#include "pool_run.h"
#include "screens_fixture.h"

namespace {

using namespace screens_test;

using test_support::PoolRun;

PoolRun runPool(const TempDir& d, const std::string& script) {
  const fs::path scriptFile = d.write("script.txt", script);
  // The probe goes to a loopback port nobody listens on: the no-network alert
  // comes up at once, as on a device without network.
  const fs::path cfg =
      d.write("config.json", R"({"connectivityProbeUrl": "http://127.0.0.1:9/", "connectivityProbeTimeoutMs": 500})");
  return test_support::runPool(d.path, scriptFile,
                               "--data-dir \"" + (d.path / "data").string() + "\" --config \"" + cfg.string() + "\"");
}

TEST(RouteRun, MenuStoreEquipBackThenOfflinePracticeChoice) {
  TempDir d;
  d.write("data/savedData.json", R"({"isSoundOn": true, "totalWin": 3, "purchasesData": [1, 1, 1]})");
  const PoolRun r = runPool(d, R"(alert OK
wait 1500
press howto
wait 400
press next
press select
dump
key back
wait 400
dump
key back
dump
alert CANCEL
dump
press offline
press offline
wait 1500
dump
press practice
wait 400
dump
press 9ball
wait 1200
dump
press pause
wait 400
press backToMenu
wait 700
dump
)");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(r.dumps.size(), 8u) << r.err;
  EXPECT_EQ(r.dumps[0]["scene"], "storeScene");
  EXPECT_EQ(r.dumps[0]["state"]["okVisible"], true);
  EXPECT_EQ(r.dumps[0]["savedData"]["purchasesData"], json::array({2, 1, 1}));
  EXPECT_EQ(r.dumps[1]["scene"], "menuScene");
  EXPECT_EQ(r.dumps[2]["alert"]["title"], "Exit Game");
  EXPECT_TRUE(r.dumps[3]["alert"].is_null());
  const json onDisk = readJson(d.path / "data" / "savedData.json");
  EXPECT_EQ(onDisk["purchasesData"], json::array({2, 1, 1}));
  EXPECT_EQ(onDisk["totalWin"], 3);

  EXPECT_EQ(r.dumps[4]["scene"], "modeScene");
  EXPECT_EQ(r.dumps[5]["overlays"], json::array({"ballNumOverlay"}));
  EXPECT_EQ(r.dumps[5]["overlayState"]["title"], "PRACTICE MODE");
  // The practice rack is chosen, the overlay gone and the nine-ball table up.
  const json& practice = r.dumps[6];
  EXPECT_EQ(practice["scene"], "practiceScene");
  EXPECT_EQ(practice["state"]["ballCount"], 9);
  EXPECT_EQ(practice["menus"]["defaultPracticeMode"], 9);
  EXPECT_EQ(practice["menus"]["defaultOLMode"], 15);
  EXPECT_EQ(practice["overlays"], json::array());
  // Back to the menu through the table's pause overlay.
  EXPECT_EQ(r.dumps[7]["scene"], "menuScene");
  EXPECT_EQ(r.dumps[7]["overlays"], json::array());
}

}  // namespace
