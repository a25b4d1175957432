// The shipped settings examples load and select the shared back ends.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "common/config.h"
#include "game_config.h"
#include "relay/relay_server.h"

namespace {

const std::string kDir = std::string(POOL_SOURCE_DIR) + "/server/config/examples/";

TEST(SettingsExamples, TwoRelayNodesShareOneRedisOnDifferentPorts) {
  auto a = relay::RelayConfig::fromJson(server::loadConfigFile(kDir + "relay-a.json"));
  auto b = relay::RelayConfig::fromJson(server::loadConfigFile(kDir + "relay-b.json"));
  EXPECT_FALSE(a.redisHost.empty());
  EXPECT_EQ(a.redisHost, b.redisHost);
  EXPECT_EQ(a.redisPort, b.redisPort);
  EXPECT_NE(a.port, b.port);
  EXPECT_EQ(a.serverSecret, b.serverSecret);
}

TEST(SettingsExamples, TwoGameServersShareOnePostgresqlDatabase) {
  auto a = game::loadGameConfig(kDir + "game-a.json");
  auto b = game::loadGameConfig(kDir + "game-b.json");
  EXPECT_EQ(a.storage.backend, game::StorageConfig::Backend::Postgresql);
  EXPECT_EQ(b.storage.backend, game::StorageConfig::Backend::Postgresql);
  EXPECT_EQ(a.storage.conninfo, b.storage.conninfo);
  EXPECT_NE(a.listenPort, b.listenPort);
  auto relayA = relay::RelayConfig::fromJson(server::loadConfigFile(kDir + "relay-a.json"));
  EXPECT_EQ(a.relaySecret, relayA.serverSecret);
}

TEST(SettingsExamples, AnUnknownStorageBackendIsRefused) {
  auto path = std::filesystem::temp_directory_path() / "scaleout-bad-backend.json";
  std::ofstream(path) << R"({"storage": {"backend": "mysql"}})";
  EXPECT_THROW(game::loadGameConfig(path.string()), std::runtime_error);
  std::filesystem::remove(path);
}

}  // namespace
