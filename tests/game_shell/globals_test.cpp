/*
 * Calls setUpGlobals on a Globals that already holds old values, then compares it with the
 * settings, content area, device id and platform name passed in. The shop table is checked on its
 * own.
 */
#include "game/shell/globals.h"

#include <gtest/gtest.h>

namespace game {
namespace {

TEST(Globals, SetUpFillsScreenSettingsAndSetUpValues) {
  Settings settings;
  settings.relayHost = "relay.local";
  settings.relayPort = "7001";
  settings.facebookAppId = "123456789012345";
  settings.socialShareMessage = "Won totalPoints! http://x";
  Globals g;
  // Set-up has to reset fields as well as fill them: 3 must become 1, and the old battle id must
  // become empty.
  g.achievementIndex = 3;  // left over from an earlier run must not survive set-up
  g.battleId = "old";
  setUpGlobals(g, settings, chooseContentArea({1136, 640, "iPhone"}), "device-1", "Android");

  EXPECT_EQ(g.W, 568);
  EXPECT_EQ(g.H, 320);
  // For a width of 568 this is 386.67, two thirds across plus 8; the y value is half of the height
  // 320.
  EXPECT_DOUBLE_EQ(g.CUEBALL_X, 568 * 2.0 / 3.0 + 8);
  EXPECT_DOUBLE_EQ(g.CUEBALL_Y, 160);
  EXPECT_EQ(g.IP, "relay.local");
  EXPECT_EQ(g.PORT, "7001");
  EXPECT_EQ(g.facebookAPPID, "123456789012345");
  EXPECT_EQ(g.socialShareMessage, "Won totalPoints! http://x");
  EXPECT_EQ(g.myDeviceID, "device-1");
  EXPECT_EQ(g.customFont, "Gorlock  Bold");
  EXPECT_EQ(g.achievementIndex, 1);
  EXPECT_FALSE(g.battleId.has_value());
  EXPECT_EQ(g.fakePlayerName.size(), 11u);
  EXPECT_EQ(g.defaultMsgs, defaultQuickMessages());
  EXPECT_EQ(g.defaultMsgs.size(), 11u);
  EXPECT_EQ(g.defaultMsgs.back(), "I'm female, and you?");
  EXPECT_EQ(g.shopData.size(), 3u);
  EXPECT_FALSE(g.canConnect);
}

TEST(Globals, ShopTableHoldsTheUnlockCosts) {
  const ShopData shop = makeShopData();
  ASSERT_EQ(shop.size(), 3u);
  EXPECT_TRUE(shop[0].hasArrows);
  EXPECT_TRUE(shop[0].levelsData.empty());
  EXPECT_EQ(shop[1].levelsData[2].description, "(Path Length x2)");
  EXPECT_EQ(shop[2].levelsData[1].description, "(Power x1.2)");
  // Ids are text and count from 1, so entry 0 has the id "1".
  for (std::size_t i = 0; i < shop.size(); ++i) EXPECT_EQ(shop[i].id, std::to_string(i + 1));
}

}  // namespace
}  // namespace game
