/*
 * Builds the game server's settings by laying the values of a JSON text over the defaults of
 * GameServerConfig. Reading the file and parsing its text are separate steps, so the parser also
 * works on text from elsewhere. Numbers go through a range-checked helper, while strings use the
 * JSON library's own lookup. Whatever fails inside the parser leaves it as a runtime_error that
 * starts with the path.
 */
#include "game_config.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/config.h"
#include "common/process.h"

namespace server::game {

void parseHostPort(const std::string& text, std::string& host, uint16_t& port) {
  // Parsed into a local first, so host and port keep their old values when this throws.
  auto a = server::parseListenAddress(text);
  host = a.host;
  port = a.port;
}

std::string defaultDataFolder() { return server::installedOr("data", POOL_SERVER_DATA_DIR); }

namespace {

// A number setting of `section`, checked to fit its type (json::value would
// convert 1e300 to an int unchecked). A section that is not an object is
// refused as json::value refuses it.
template <class T>
T number(const nlohmann::json& section, const char* key, T fallback) {
  // Needed because contains is simply false for a non-object: "limits": 5 would otherwise leave
  // the defaults in place without an error.
  if (!section.is_object()) throw std::runtime_error(std::string("no object holding \"") + key + "\"");
  if (!section.contains(key)) return fallback;
  // configValue takes null as absent and would return the fallback, so null has to be refused
  // before that call.
  if (section[key].is_null()) throw std::runtime_error(std::string("setting \"") + key + "\" has the wrong type: null");
  return server::configValue(section, key, fallback);
}

}  // namespace

GameServerConfig loadGameConfig(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read config " + path);
  std::stringstream text;
  text << in.rdbuf();
  return parseGameConfig(text.str(), path);
}

GameServerConfig parseGameConfig(std::string_view text, const std::string& path) {
  nlohmann::json j;
  try {
    j = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(path + ": " + e.what());
  }
  GameServerConfig c;
  try {
    // The ConfigError a bad address throws is a runtime_error, so the catch below adds the path to
    // it too.
    if (j.contains("listen")) parseHostPort(j["listen"].get<std::string>(), c.listenHost, c.listenPort);
    if (j.contains("relay")) parseHostPort(j["relay"].get<std::string>(), c.relayHost, c.relayPort);
    // Passing the current value as fallback is what keeps the default for a missing key. This call
    // also refuses a file whose top level is an array, since the contains tests above are just
    // false for one.
    c.threads = number(j, "threads", c.threads);
    // Only a missing key gives the default here; a value of another type, null included, throws.
    c.dataDir = j.value("dataDir", c.dataDir);
    c.relaySecret = j.value("relaySecret", c.relaySecret);
    c.publicUrl = j.value("publicUrl", c.publicUrl);
    c.wallFile = j.value("wallFile", c.wallFile);
    c.webRoot = j.value("webRoot", c.webRoot);
    c.onlineWindowSeconds = number(j, "onlineWindowSeconds", c.onlineWindowSeconds);
    c.topMax = number(j, "topMax", c.topMax);
    if (j.contains("limits")) {
      auto& l = j["limits"];
      c.limits.maxHeaderBytes = number(l, "maxHeaderBytes", c.limits.maxHeaderBytes);
      c.limits.maxBodyBytes = number(l, "maxBodyBytes", c.limits.maxBodyBytes);
      c.limits.maxUrlBytes = number(l, "maxUrlBytes", c.limits.maxUrlBytes);
      c.limits.readTimeoutMs = number(l, "readTimeoutMs", c.limits.readTimeoutMs);
      c.limits.idleTimeoutMs = number(l, "idleTimeoutMs", c.limits.idleTimeoutMs);
    }
    if (j.contains("pairing")) {
      auto& p = j["pairing"];
      c.pairing.waiterTtlSeconds = number(p, "waiterTtlSeconds", c.pairing.waiterTtlSeconds);
      c.pairing.lobbyGraceMs = number(p, "lobbyGraceMs", c.pairing.lobbyGraceMs);
      c.pairing.pairingKeepSeconds = number(p, "pairingKeepSeconds", c.pairing.pairingKeepSeconds);
      if (p.contains("oneDevicePerName")) {
        // Tested by hand so that the message names the setting, which the library's own type error
        // would not.
        if (!p["oneDevicePerName"].is_boolean()) throw std::runtime_error("pairing.oneDevicePerName must be true or false");
        c.pairing.oneDevicePerName = p["oneDevicePerName"].get<bool>();
      }
    }
    if (j.contains("storage")) {
      auto& st = j["storage"];
      // A storage section without a backend selects SQLite, while an unknown name is refused
      // rather than replaced by the default.
      auto backend = st.value("backend", std::string("sqlite"));
      if (backend == "sqlite")
        c.storage.backend = StorageConfig::Backend::Sqlite;
      else if (backend == "postgresql")
        c.storage.backend = StorageConfig::Backend::Postgresql;
      else
        throw std::runtime_error("storage.backend must be \"sqlite\" or \"postgresql\"");
      c.storage.conninfo = st.value("conninfo", c.storage.conninfo);
      c.storage.poolSize = number(st, "poolSize", c.storage.poolSize);
      // Zero and negative numbers fit an int and so pass the range check in number. This applies
      // to either backend once the section is present.
      if (c.storage.poolSize < 1) throw std::runtime_error("storage.poolSize must be at least 1");
    }
  } catch (const std::exception& e) {
    // Catches library errors, ConfigError and the throws above alike, giving for example:
    // game.json: setting "threads" is out of range: 1e+300.
    throw std::runtime_error(path + ": " + e.what());
  }
  return c;
}

}  // namespace server::game
