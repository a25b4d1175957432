// Push notices in the game binary, sent by its script with `push JSON`
// through the same push layer a real service would use: once the device is
// registered with the real game server, a token reaches the server, a
// "message" notice shows its alert and a "browser" notice opens only web
// addresses. A line that is not a usable event stops the run naming it.
#include <gtest/gtest.h>

#include <fstream>

#include "../support/temp_dir.h"
#include "game_db.h"
#include "game_pipe.h"
#include "pool_run.h"
#include "support.h"

using nlohmann::json;
namespace fs = std::filesystem;

TEST(PushScript, NoticesFromTheScriptShowTheirAlertAndOpenOnlyWebAddresses) {
  onlinetest::RealServers servers;
  test_support::TempDir dir("pool-push-run");
  const fs::path config = dir.write("config.json", servers.gameSettings().dump());
  promo_test::Game game(dir.path, config);
  json d;
  // The notice module loads, and registers with the push service, once the
  // game server has answered the device registration.
  ASSERT_TRUE(game.waitFor(d, [](const json& dump) {
    return !promo_test::dumpCalls(dump, "push", "register").empty();
  })) << game.errors();

  d = game.dumpAfter("push {\"type\": \"remoteRegistration\", \"token\": \"script-token-1\"}\n");
  ASSERT_FALSE(d.is_null()) << game.errors();
  std::optional<test_support::DbRow> stored;
  ASSERT_TRUE(game.waitFor(d, [&](const json&) {
    return (stored = test_support::firstRow(servers.dataDir(), "SELECT reg_id FROM push_tokens")).has_value();
  })) << game.errors();
  EXPECT_EQ((*stored)[0].value_or(""), "script-token-1");
  EXPECT_NE(game.errors().find("### --- Registration Event ---"), std::string::npos);

  d = game.dumpAfter(
      "push {\"alert\": \"Table news\", \"custom\": {\"type\": \"message\", \"content\": \"Nine-ball night at "
      "eight\"}}\n");
  EXPECT_EQ(d["alert"], (json{{"title", "Table news"}, {"text", "Nine-ball night at eight"}, {"buttons", {"OK"}}}));
  const auto delivered = promo_test::dumpCalls(d, "push", "deliverNotice");
  ASSERT_EQ(delivered.size(), 1u) << "it came through the push layer";
  EXPECT_EQ(delivered[0]["custom"]["type"], "message");

  d = game.dumpAfter(
      "alert OK\n"
      "push {\"alert\": \"x\", \"custom\": {\"type\": \"browser\", \"content\": \"file:///etc/passwd\"}}\n"
      "push {\"alert\": \"x\", \"custom\": {\"type\": \"browser\", \"content\": \"https://example.org/news\"}}\n");
  EXPECT_TRUE(d["alert"].is_null());
  const auto opened = promo_test::openedUrls(d);
  ASSERT_EQ(opened.size(), 1u) << d["calls"].dump();
  EXPECT_EQ(opened[0]["url"], "https://example.org/news");
  EXPECT_NE(game.errors().find("notice: refused to open \"file:///etc/passwd\""), std::string::npos) << game.errors();
}

TEST(PushScript, ALineThatIsNotAPushEventStopsTheRunNamingIt) {
  struct Case {
    std::string line;
    std::string says;
  };
  const Case cases[] = {
      {"push {\"alert\": \"x\", \"custom\": {\"type\": \"message\"}", "push: not JSON"},
      {"push", "usage: push JSON"},
      {"push [\"alert\", \"x\"]", "push: a push event is a JSON object"},
      {"push {\"type\": \"remoteRegistration\"}", "push: a registration needs a \"token\" text"},
      {"push {\"alert\": 3}", "push: \"alert\" is not text"},
      {"push {\"alert\": \"x\", \"custom\": \"message\"}", "push: \"custom\" is not an object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    test_support::TempDir dir("pool-push-bad");
    // Nothing answers: the run stops before it would matter.
    const fs::path config = dir.write("config.json", json{{"gameServerUrl", "http://127.0.0.1:1"},
                                                          {"appWallUrl", "http://127.0.0.1:1"},
                                                          {"relayPort", "1"},
                                                          {"connectivityProbeUrl", "http://127.0.0.1:1/"},
                                                          {"connectivityProbeTimeoutMs", 200}}
                                                         .dump());
    const fs::path script = dir.write("script.txt", "dump\n" + c.line + "\ndump\n");
    const test_support::PoolRun r = test_support::runPool(
        dir.path, script, "--data-dir \"" + (dir.path / "data").string() + "\" --config \"" + config.string() + "\"");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.dumps.size(), 1u) << "the lines before it ran, none after";
    EXPECT_NE(r.err.find("script.txt:2: " + c.says), std::string::npos) << r.err;
  }
}
