#pragma once
// The app's one globals object: the set-up globals, the screen-dependent
// constants and the values taken from settings, under the names the game's
// modules use. Later modules add their own members here.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/shell/content_area.h"
#include "game/shell/progression.h"
#include "game/shell/saved_data.h"
#include "game/shell/settings.h"

namespace game {

struct AssetCatalogue;  // asset_catalogue.h; needs the engine

struct Globals {
  // Content area (_W and _H; a leading underscore and capital is reserved in C++).
  ContentArea content;
  int W = 0;
  int H = 0;
  double CUEBALL_X = 0;  // W x 2/3 + 8
  double CUEBALL_Y = 0;  // H / 2

  // Relay server address, from settings.
  std::string IP;
  std::string PORT;  // text, as the relay's line protocol wants it

  Settings settings;

  // Set-up globals, in set-up order.
  double xOffsetPercent = 0;                // strike point offset, -1..1 of the selector radius
  double yOffsetPercent = 0;                // the same upwards (follow > 0, draw < 0); the Pro table only
  bool strikePointBothAxes = false;         // the table in play takes both offsets (Pro)
  std::vector<std::string> fakePlayerName;  // eleven names shown before the opponent's is known
  std::string facebookAPPID;                // empty when not set
  std::string socialShareMessage;
  std::string myDeviceID;
  std::optional<std::string> battleId;
  std::optional<std::string> matchPlayerName;
  nlohmann::json levelData;                // the arcade level table, filled by the arcade module
  int defaultPracticeMode = 15;            // balls in a practice rack: 15 or 9
  int defaultOLMode = 15;                  // same for online play
  int onlineAutoplay = 0;                  // 1: the bot's logic plays the local side online (tests, soaks)
  int achievementIndex = 1;                // 1 new stick, 2 path upgrade, 3 power upgrade; not saved
  std::optional<std::string> clientState;  // CLIENT_DEVICE_REGISTERED once registered
  std::vector<std::string> defaultMsgs;    // copied into a new record
  std::string providerForFullscreenAds = "admob";
  std::string providerForBannerAds = "admob";
  ShopData shopData;
  // Image sheets, sequence tables and sounds, loaded once at set-up.
  std::shared_ptr<const AssetCatalogue> catalogue;

  // Set at start-up.
  std::string customFont;
  SavedData existData;
  bool canConnect = false;

  // Arcade selection, set by the stage and level screens.
  int currStage = 1;
  int currLevel = 1;

  // The player's profile from the game server, or the guest stand-in.
  nlohmann::json myInfo = nlohmann::json::object();
};

// Fills the globals that start-up sets before any scene exists: the content
// area and what depends on it, the values taken from settings, the set-up
// globals and the custom font for `platformName`. existData is left to the
// saved-data load.
void setUpGlobals(Globals& g, const Settings& settings, const ContentArea& area, std::string deviceId,
                  std::string_view platformName);

// The eleven stand-in opponent names.
std::vector<std::string> fakePlayerNames();

}  // namespace game
