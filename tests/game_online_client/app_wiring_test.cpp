// The game binary's start-up with the real servers: the device registration
// loads the push-notice module (which registers with the push service) and
// the promotion list with its icons lands in the documents directory.
#include <gtest/gtest.h>

#include <fstream>

#include "pool_run.h"
#include "support.h"

using nlohmann::json;
namespace fs = std::filesystem;

TEST(AppWiring, StartUpRegistersTheDeviceAndFetchesThePromotionList) {
  onlinetest::RealServers servers;
  onlinetest::TempDir d;
  const fs::path config = d.path() / "config.json";
  std::ofstream(config) << servers.gameSettings().dump();
  std::string script;
  for (int i = 0; i < 10; ++i) script += "frames 3000\ndump\n";
  std::ofstream(d.path() / "script.txt") << script;
  const fs::path data = d.path() / "data";
  const test_support::PoolRun r = test_support::runPool(
      d.path(), d.path() / "script.txt", "--data-dir \"" + data.string() + "\" --config \"" + config.string() + "\"");
  ASSERT_TRUE(r.exitCode == 0) << r.err;

  const std::vector<json>& dumps = r.dumps;
  ASSERT_EQ(dumps.size(), 10u);
  int pushRegistrations = 0;
  for (const json& dump : dumps)
    for (const json& call : dump["calls"])
      if (call["service"] == "push" && call["call"] == "register") ++pushRegistrations;
  EXPECT_EQ(pushRegistrations, 1);

  const json& saved = dumps.back()["savedData"];
  EXPECT_EQ(saved["apps"], (json{"icon1.png", "icon2.png", "icon3.png"}));
  EXPECT_TRUE(saved["contentMD5"].is_string());
  for (const char* icon : {"icon1.png", "icon2.png", "icon3.png"}) EXPECT_TRUE(fs::exists(data / icon)) << icon;
}
