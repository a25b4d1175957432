#pragma once
// Build settings: every value that identifies the app to an outside service
// (server addresses, ids, keys, store links). The values live in settings
// files, never in code: the repository's default file, then either the user's
// file in the data directory or a file named with --config on top of it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace game {

struct Settings {
  std::string gameServerUrl;           // scheme and host of the game server
  std::string relayHost;               // IP: relay server host
  std::string relayPort;               // PORT: relay server port, as text
  std::string appWallUrl;              // scheme and host of the cross-promotion server
  std::string appWallCode;             // the app's six-digit code there ("cid")
  std::string pushSenderId;            // push service sender id; empty when not set
  std::string pushAppName;             // app name sent with the push token
  std::string analyticsKey;            // started with the analytics service
  std::string facebookAppId;           // empty when not set
  std::string socialShareMessage;      // contains the word totalPoints, then a link
  std::string adUnitBanner;            // empty when not set
  std::string adUnitFullscreen;        // empty when not set
  std::string storePackageId;          // forms appStoreLink
  std::string appWebStoreUrl;          // link attached to social posts
  std::string publisherSearchUrl;      // more-games fallback
  std::string connectivityProbeUrl;    // fetched by ping
  int connectivityProbeTimeoutMs = 0;  // ping gives up after this; 1 to 3000
  std::string debuggerAddress;         // host:port of the development debugger

  // "market://details?id=" followed by storePackageId.
  std::string appStoreLink() const;

  nlohmann::json toJson() const;
};

struct SettingsLoad {
  Settings settings;
  // One line per problem, naming the file and the key; the value concerned
  // keeps what the files before it gave.
  std::vector<std::string> problems;
};

// The repository's default settings file as seen from the build tree.
std::filesystem::path bundledDefaultSettingsFile();

// The user's own settings file inside the data directory.
std::filesystem::path userSettingsFile(const std::filesystem::path& dataDir);

// Reads the default file, then overlays `configFile` when given (--config),
// otherwise the user file when it exists. Unknown keys and values of the
// wrong type or out of range are reported by name and ignored.
SettingsLoad loadSettings(const std::filesystem::path& defaultsFile, const std::filesystem::path& userFile,
                          const std::optional<std::filesystem::path>& configFile);

// A settings file's text as the object it must hold; nullopt, with the
// problem reported under `source`, when it holds none.
std::optional<nlohmann::json> decodeSettingsText(std::string_view text, const std::string& source,
                                                 std::vector<std::string>& problems);

// Overlays one decoded settings object onto `settings`; `source` names it in
// the problems reported.
void applySettings(Settings& settings, const nlohmann::json& object, const std::string& source,
                   std::vector<std::string>& problems);

}  // namespace game
