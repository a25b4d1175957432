/*
 * Builds the settings by overlaying JSON files in order, each later one replacing just the valid
 * values it carries. loadSettings takes the default file and then at most one override; each text
 * is decoded to a JSON object, which applySettings checks key by key. A single table ties key
 * names to string members and drives reading, the search for missing defaults and the output. A
 * bad file or value adds a line to the shared problem list and loading goes on.
 */
#include "game/shell/settings.h"

#include <fstream>
#include <sstream>

namespace game {

namespace {

struct StringKey {
  const char* name;
  std::string Settings::*member;
};

// A string setting needs a row here to be loaded; without one its key is reported as unknown and
// toJson leaves it out.
constexpr StringKey kStringKeys[] = {
    {"gameServerUrl", &Settings::gameServerUrl},
    {"relayHost", &Settings::relayHost},
    {"relayPort", &Settings::relayPort},
    {"appWallUrl", &Settings::appWallUrl},
    {"appWallCode", &Settings::appWallCode},
    {"pushSenderId", &Settings::pushSenderId},
    {"pushAppName", &Settings::pushAppName},
    {"analyticsKey", &Settings::analyticsKey},
    {"facebookAppId", &Settings::facebookAppId},
    {"socialShareMessage", &Settings::socialShareMessage},
    {"adUnitBanner", &Settings::adUnitBanner},
    {"adUnitFullscreen", &Settings::adUnitFullscreen},
    {"storePackageId", &Settings::storePackageId},
    {"appWebStoreUrl", &Settings::appWebStoreUrl},
    {"publisherSearchUrl", &Settings::publisherSearchUrl},
    {"connectivityProbeUrl", &Settings::connectivityProbeUrl},
    {"debuggerAddress", &Settings::debuggerAddress},
};

// The one integer setting, so it is handled apart from the table wherever the table is walked.
constexpr const char* kProbeTimeoutKey = "connectivityProbeTimeoutMs";
// The probe blocks start-up, so it may never wait longer than this.
constexpr int kMaxProbeTimeoutMs = 3000;

bool isPortText(const std::string& text) {
  // At most five digits keeps stoi within int. Leading zeros pass, so "00080" counts as 80, while
  // "65536" fails the range check.
  if (text.empty() || text.size() > 5) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  const int port = std::stoi(text);
  return port >= 1 && port <= 65535;
}

// Reads and decodes one settings file; a problem is reported when it cannot.
std::optional<nlohmann::json> readObject(const std::filesystem::path& file, std::vector<std::string>& problems) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    problems.push_back("settings file " + file.string() + ": cannot be read");
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return decodeSettingsText(text.str(), file.string(), problems);
}

}  // namespace

std::optional<nlohmann::json> decodeSettingsText(std::string_view text, const std::string& source,
                                                 std::vector<std::string>& problems) {
  // The false argument turns parse exceptions off; bad text comes back as a discarded value
  // instead.
  nlohmann::json decoded = nlohmann::json::parse(text, nullptr, false);
  if (decoded.is_discarded()) {
    problems.push_back("settings file " + source + ": not valid JSON, ignored");
    return std::nullopt;
  }
  if (!decoded.is_object()) {
    problems.push_back("settings file " + source + ": not a JSON object, ignored");
    return std::nullopt;
  }
  return decoded;
}

std::string Settings::appStoreLink() const { return "market://details?id=" + storePackageId; }

nlohmann::json Settings::toJson() const {
  nlohmann::json out = nlohmann::json::object();
  for (const auto& key : kStringKeys) out[key.name] = this->*key.member;
  out[kProbeTimeoutKey] = connectivityProbeTimeoutMs;
  // Derived, for output only: applySettings knows no such key and would report it as unknown if
  // this object were read back.
  out["appStoreLink"] = appStoreLink();
  return out;
}

std::filesystem::path bundledDefaultSettingsFile() { return POOL_DEFAULT_SETTINGS_FILE; }

std::filesystem::path userSettingsFile(const std::filesystem::path& dataDir) { return dataDir / "settings.json"; }

void applySettings(Settings& settings, const nlohmann::json& object, const std::string& source,
                   std::vector<std::string>& problems) {
  for (const auto& [name, value] : object.items()) {
    const std::string where = source + ": setting \"" + name + "\"";
    if (name == kProbeTimeoutKey) {
      // A number written as 1500.0 is stored as floating point and is refused here, though its
      // value is whole.
      if (!value.is_number_integer()) {
        problems.push_back(where + " must be a whole number, ignored");
      } else if (value.get<long long>() < 1 || value.get<long long>() > kMaxProbeTimeoutMs) {
        problems.push_back(where + " must be from 1 to " + std::to_string(kMaxProbeTimeoutMs) + ", ignored");
      } else {
        // The range was tested as long long first, so a huge number cannot be narrowed into an
        // acceptable int.
        settings.connectivityProbeTimeoutMs = value.get<int>();
      }
      continue;
    }
    const StringKey* key = nullptr;
    for (const auto& candidate : kStringKeys) {
      if (name == candidate.name) key = &candidate;
    }
    if (key == nullptr) {
      problems.push_back(source + ": unknown setting \"" + name + "\", ignored");
      continue;
    }
    if (!value.is_string()) {
      problems.push_back(where + " must be a string, ignored");
      continue;
    }
    const std::string text = value.get<std::string>();
    // The port stays text in Settings, yet it must read as a number; other strings are taken as
    // they are, empty ones included.
    if (key->member == &Settings::relayPort && !isPortText(text)) {
      problems.push_back(where + " must be a port number from 1 to 65535, ignored");
      continue;
    }
    // Reached after every check has passed, so a rejected value leaves the one from an earlier
    // file in place.
    settings.*(key->member) = text;
  }
}

SettingsLoad loadSettings(const std::filesystem::path& defaultsFile, const std::filesystem::path& userFile,
                          const std::optional<std::filesystem::path>& configFile) {
  SettingsLoad result;
  // When the default file cannot be used, the members keep their initial empty strings and 0, and
  // the override is still applied on top.
  if (auto defaults = readObject(defaultsFile, result.problems)) {
    applySettings(result.settings, *defaults, defaultsFile.string(), result.problems);
    // Every value must have a default; code holds none of its own.
    for (const auto& key : kStringKeys) {
      // Tests presence alone; a key that is there with an unusable value has already been reported
      // by applySettings.
      if (!defaults->contains(key.name)) {
        result.problems.push_back(defaultsFile.string() + ": setting \"" + key.name + "\" is missing");
      }
    }
    if (!defaults->contains(kProbeTimeoutKey)) {
      result.problems.push_back(defaultsFile.string() + ": setting \"" + kProbeTimeoutKey + "\" is missing");
    }
  }
  // A named file takes the user file's place entirely: even when it cannot be read, the user file
  // is not tried.
  if (configFile) {
    if (auto chosen = readObject(*configFile, result.problems)) {
      applySettings(result.settings, *chosen, configFile->string(), result.problems);
    }
  } else {
    std::error_code ec;
    // The user file is optional, so its absence adds no problem. With the error code passed in, a
    // failed lookup yields false instead of throwing.
    if (std::filesystem::exists(userFile, ec)) {
      if (auto user = readObject(userFile, result.problems)) {
        applySettings(result.settings, *user, userFile.string(), result.problems);
      }
    }
  }
  return result;
}

}  // namespace game
