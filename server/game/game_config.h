// Settings of the game server, read from game.json (see server/config/game.json).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace server::game {

struct HttpLimits {
  std::size_t maxHeaderBytes = 16 * 1024;  // request line plus headers
  std::size_t maxBodyBytes = 64 * 1024;
  std::size_t maxUrlBytes = 4096;  // request target, path and query
  int readTimeoutMs = 15000;       // one whole request, first byte to last
  int idleTimeoutMs = 60000;       // keep-alive wait for the next request
};

struct PairingPolicy {
  // A waiter that has not searched again for this long is taken as gone and
  // is never paired; a live app refreshes its place by searching again.
  int waiterTtlSeconds = 60;
  // The waiter's app subscribes to the lobby only after it has read its
  // "res 0" answer; a pairing is not announced before the waiter has had
  // this long to do so.
  int lobbyGraceMs = 2000;
  // A pairing the waiter may have missed is handed to it by its next search
  // within this time.
  int pairingKeepSeconds = 20;
  // A match name is searched under by one device at a time: another device
  // searching under a name some device used within waiterTtlSeconds is
  // refused (the same nickname on two phones), so it is never paired.
  bool oneDevicePerName = true;
};

// Where the state lives. SQLite (one server, the data directory) by default;
// PostgreSQL lets several game servers share one database.
struct StorageConfig {
  enum class Backend { Sqlite, Postgresql } backend = Backend::Sqlite;
  std::string conninfo;  // libpq connection string; the password, if any, in PGPASSWORD or ~/.pgpass
  int poolSize = 16;     // connections per server process, and so searches at once
};

struct GameServerConfig {
  std::string listenHost = "127.0.0.1";
  uint16_t listenPort = 8080;
  int threads = 0;               // 0: one event loop per core
  std::string dataDir = "data";  // SQLite database lives here
  std::string relayHost = "127.0.0.1";
  uint16_t relayPort = 7000;  // 0: no relay (pairings are not announced)
  std::string relaySecret;    // never logged
  std::string publicUrl;      // base of icon addresses; empty: http://<listen address>
  std::string wallFile;       // promo wall list; empty: the built-in data folder
  std::string webRoot;        // folder of the browser build, served under /play/; empty: not served
  int onlineWindowSeconds = 300;
  int topMax = 100;
  HttpLimits limits;
  PairingPolicy pairing;
  StorageConfig storage;
};

// Reads a game.json file; unknown keys are ignored, missing ones keep their
// defaults. Throws std::runtime_error naming the file on a bad file.
GameServerConfig loadGameConfig(const std::string& path);
// The same from the file's text; `path` names the file in the errors.
GameServerConfig parseGameConfig(std::string_view text, const std::string& path);

// "HOST:PORT" or "[V6]:PORT" -> host, port. Throws server::ConfigError.
void parseHostPort(const std::string& text, std::string& host, uint16_t& port);

// Folder of the promo wall data: share/pool-server/data of an installed
// server, else the committed server/data baked in at build time.
std::string defaultDataFolder();

}  // namespace server::game
