// The shipped settings examples load and select the shared back ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "game_config.h"
#include "relay/relay_server.h"

namespace {

// Runs the relay and game-server settings loaders over JSON and checks the structs they return.
// The example files, found under POOL_SOURCE_DIR, come in pairs that must agree on what the nodes
// share and differ in the port they listen on. The other tests feed the loaders settings they have
// to refuse, and a few they have to accept.
const std::string kDir = std::string(POOL_SOURCE_DIR) + "/server/config/examples/";

TEST(SettingsExamples, TwoRelayNodesShareOneRedisOnDifferentPorts) {
  auto a = server::relay::RelayConfig::fromJson(server::loadConfigFile(kDir + "relay-a.json"));
  auto b = server::relay::RelayConfig::fromJson(server::loadConfigFile(kDir + "relay-b.json"));
  // Checked first because two empty hosts would also compare equal below.
  EXPECT_FALSE(a.redisHost.empty());
  EXPECT_EQ(a.redisHost, b.redisHost);
  EXPECT_EQ(a.redisPort, b.redisPort);
  EXPECT_NE(a.port, b.port);
  EXPECT_EQ(a.serverSecret, b.serverSecret);
}

TEST(SettingsExamples, TwoGameServersShareOnePostgresqlDatabase) {
  auto a = server::game::loadGameConfig(kDir + "game-a.json");
  auto b = server::game::loadGameConfig(kDir + "game-b.json");
  EXPECT_EQ(a.storage.backend, server::game::StorageConfig::Backend::Postgresql);
  EXPECT_EQ(b.storage.backend, server::game::StorageConfig::Backend::Postgresql);
  EXPECT_EQ(a.storage.conninfo, b.storage.conninfo);
  EXPECT_NE(a.listenPort, b.listenPort);
  auto relayA = server::relay::RelayConfig::fromJson(server::loadConfigFile(kDir + "relay-a.json"));
  // Name tokens are made from this secret and checked against the relay's serverSecret, so the two
  // settings have to match.
  EXPECT_EQ(a.relaySecret, relayA.serverSecret);
}

TEST(SettingsExamples, AnUnknownStorageBackendIsRefused) {
  auto path = std::filesystem::temp_directory_path() / "scaleout-bad-backend.json";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the loader opens it.
  std::ofstream(path) << R"({"storage": {"backend": "mysql"}})";
  EXPECT_THROW(server::game::loadGameConfig(path.string()), std::runtime_error);
  std::filesystem::remove(path);
}

// Found by fuzzing: a number that does not fit its setting was converted
// unchecked (undefined for 1e300; -1 threads read as four billion).
TEST(SettingsExamples, NumbersThatDoNotFitTheirSettingAreRefused) {
  // Each number misses its range in its own way: 2147483648 is one past the largest signed 32-bit
  // value, and 1e19 is above the signed 64-bit maximum of about 9.22e18.
  const char* gameFiles[] = {
      R"({"threads": 1e300})",
      R"({"threads": 2147483648})",
      R"({"limits": {"maxBodyBytes": -1}})",
      R"({"pairing": {"lobbyGraceMs": -1e30}})",
      R"({"storage": {"poolSize": 1e19}})",
  };
  auto path = std::filesystem::temp_directory_path() / "scaleout-bad-number.json";
  for (const char* text : gameFiles) {
    std::ofstream(path) << text;
    try {
      server::game::loadGameConfig(path.string());
      ADD_FAILURE() << "accepted " << text;
    } catch (const std::runtime_error& e) {
      // rfind with position 0 can match only at the start, so a result of 0 means the message
      // begins with the path of the offending file.
      EXPECT_EQ(std::string(e.what()).rfind(path.string(), 0), 0u) << e.what();
    }
  }
  // A whole number written as 3.0 is accepted: the value decides, not how it is spelled.
  std::ofstream(path) << R"({"threads": 3.0, "limits": {"maxBodyBytes": 100}})";
  auto ok = server::game::loadGameConfig(path.string());
  EXPECT_EQ(ok.threads, 3);
  EXPECT_EQ(ok.limits.maxBodyBytes, 100u);
  std::filesystem::remove(path);

  // 4294967296 is 2^32, one past the largest unsigned 32-bit value.
  const char* relayFiles[] = {R"({"threads": -1})", R"({"keepAliveCount": 1e300})", R"({"maxLineBytes": -5})",
                              R"({"sendBufferBytes": 4294967296})"};
  for (const char* text : relayFiles)
    EXPECT_THROW(server::relay::RelayConfig::fromJson(nlohmann::json::parse(text)), server::ConfigError) << text;
  EXPECT_EQ(server::relay::RelayConfig::fromJson(nlohmann::json::parse(R"({"threads": 4})")).threads, 4u);
}

}  // namespace
