// Settings files: the game's own (the input as the user's file over the
// repository's defaults) and the two servers' (relay.json, game.json). The
// game reports a bad value and keeps the default; the servers refuse a bad
// file with their configuration error. Nothing else may escape, and no
// value may come out of range.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "../support/temp_dir.h"
#include "common/config.h"
#include "fuzz_support.h"
#include "game/shell/settings.h"
#include "game_config.h"
#include "relay/relay_server.h"

namespace {

void gameSettings(const test_support::TempDir& dir, const std::string& text) {
  const auto file = dir.write("settings.json", text);
  const game::SettingsLoad l = game::loadSettings(game::bundledDefaultSettingsFile(), file, std::nullopt);
  const game::Settings& s = l.settings;
  fuzz::check(s.connectivityProbeTimeoutMs >= 1 && s.connectivityProbeTimeoutMs <= 3000, "probe time-out out of range",
              std::to_string(s.connectivityProbeTimeoutMs));
  const std::string& port = s.relayPort;
  fuzz::check(!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                  std::stoi(port) >= 1 && std::stoi(port) <= 65535,
              "relay port out of range", port);
  s.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void relaySettings(const std::string& text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return;  // loadConfigFile refuses it before this
  try {
    server::relay::RelayConfig::fromJson(j);
  } catch (const server::ConfigError&) {}
}

void gameServerSettings(const test_support::TempDir& dir, const std::string& text) {
  const auto file = dir.write("game.json", text);
  try {
    server::game::loadGameConfig(file.string());
  } catch (const std::runtime_error& e) {
    fuzz::check(std::string(e.what()).rfind(file.string(), 0) == 0, "error does not name the file", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const test_support::TempDir dir("pool-fuzz-settings");
  const std::string text(reinterpret_cast<const char*>(data), size);
  gameSettings(dir, text);
  relaySettings(text);
  gameServerSettings(dir, text);
  return 0;
}
