// Settings files, from memory: the game's own (the input as the user's file
// over the repository's defaults) and the two servers' (relay.json,
// game.json). The game reports a bad value and keeps the default; the
// servers refuse a bad file with their configuration error. Nothing else
// may escape, and no value may come out of range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/config.h"
#include "fuzz_support.h"
#include "game/shell/settings.h"
#include "game_config.h"
#include "relay/relay_server.h"

namespace {

constexpr const char* kUserFile = "settings.json";
constexpr const char* kServerFile = "game.json";

void gameSettings(std::string_view text) {
  // The defaults are read once; every input overlays a fresh copy, as the
  // game overlays the user's file on the defaults it has just read.
  static const game::Settings defaults = [] {
    const game::SettingsLoad l = game::loadSettings(game::bundledDefaultSettingsFile(), "", std::nullopt);
    if (!l.problems.empty()) fuzz::fail("the bundled defaults have problems", l.problems.front());
    return l.settings;
  }();
  game::Settings s = defaults;
  std::vector<std::string> problems;
  if (auto user = game::decodeSettingsText(text, kUserFile, problems))
    game::applySettings(s, *user, kUserFile, problems);
  for (const std::string& p : problems)
    fuzz::check(p.find(kUserFile) != std::string::npos, "a problem that does not name the file", p);
  fuzz::check(s.connectivityProbeTimeoutMs >= 1 && s.connectivityProbeTimeoutMs <= 3000, "probe time-out out of range",
              std::to_string(s.connectivityProbeTimeoutMs));
  const std::string& port = s.relayPort;
  fuzz::check(!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos &&
                  std::stoi(port) >= 1 && std::stoi(port) <= 65535,
              "relay port out of range", port);
  s.toJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void relaySettings(std::string_view text) {
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (!j.is_object()) return;  // loadConfigFile refuses it before this
  try {
    server::relay::RelayConfig::fromJson(j);
  } catch (const server::ConfigError&) {}
}

void gameServerSettings(std::string_view text) {
  try {
    server::game::parseGameConfig(text, kServerFile);
  } catch (const std::runtime_error& e) {
    fuzz::check(std::string(e.what()).rfind(kServerFile, 0) == 0, "error does not name the file", e.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  gameSettings(text);
  relaySettings(text);
  gameServerSettings(text);
  return 0;
}
