/*
 * Puts the shared Globals object into its start-up state from the settings, the content area, the
 * device id and the platform name, and supplies the placeholder opponent names stored there.
 */
#include "game/shell/globals.h"

#include "game/shell/fonts.h"

namespace game {

std::vector<std::string> fakePlayerNames() {
  return {"Tom", "Anna", "Leo", "Mia", "Sam", "Eva", "Max", "Lily", "Ben", "Zoe", "Jack"};
}

void setUpGlobals(Globals& g, const Settings& settings, const ContentArea& area, std::string deviceId,
                  std::string_view platformName) {
  g.content = area;
  g.W = area.width;
  g.H = area.height;
  // With W = 960 and H = 640 the spot is x = 648, y = 320; the floating-point factors keep both
  // divisions from truncating.
  g.CUEBALL_X = g.W * 2.0 / 3.0 + 8;
  g.CUEBALL_Y = g.H / 2.0;

  g.settings = settings;
  g.IP = settings.relayHost;
  g.PORT = settings.relayPort;

  g.xOffsetPercent = 0;
  g.fakePlayerName = fakePlayerNames();
  g.facebookAPPID = settings.facebookAppId;
  g.socialShareMessage = settings.socialShareMessage;
  g.myDeviceID = std::move(deviceId);
  g.battleId.reset();
  g.matchPlayerName.reset();
  g.defaultPracticeMode = 15;
  g.defaultOLMode = 15;
  g.achievementIndex = 1;
  g.clientState.reset();
  g.defaultMsgs = defaultQuickMessages();
  g.providerForFullscreenAds = "admob";
  g.providerForBannerAds = "admob";
  g.shopData = makeShopData();

  g.customFont = chooseCustomFont(platformName);
  g.canConnect = false;
}

}  // namespace game
