// The promotion wall end to end in the game binary against the real game
// server: the first start downloads the list and its icons, the menu's
// more-games button opens the popup with them and its close takes it away;
// the next start finds the same list (no download) and a touch begun on the
// first icon and released off it opens the list's first link.
#include <gtest/gtest.h>

#include <sstream>

#include "../support/temp_dir.h"
#include "game_pipe.h"
#include "support.h"

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

using promo_test::Game;
using promo_test::openedUrls;

const json* object(const json& dump, const std::string& id) {
  for (const json& o : dump["objects"])
    if (o["id"] == id) return &o;
  return nullptr;
}

}  // namespace

TEST(PromoRun, IconsFromTheServerShowInThePopupAndTheirLinkOpensOnRelease) {
  onlinetest::RealServers servers;
  test_support::TempDir dir("pool-promo-run");
  const fs::path config = dir.write("config.json", servers.gameSettings().dump());
  const fs::path docs = dir.path / "data";
  auto iconsInPlace = [&](const json&) { return fs::exists(docs / "icon1.png") && fs::exists(docs / "icon2.png"); };
  const std::string openPopup = "press setting\nwait 600\npress shop\nwait 700\n";
  json links;
  double ix = 0, iy = 0;
  {
    Game one(dir.path, config);
    json d;
    ASSERT_TRUE(one.waitFor(d, iconsInPlace)) << one.errors();
    d = one.dumpAfter("wait 1500\n" + openPopup);
    EXPECT_EQ(d["overlays"], json{"adsOverlay"});
    EXPECT_EQ(d["overlayState"]["icons"], (json{"icon1.png", "icon2.png"}));
    links = d["savedData"]["appUrl"];
    ASSERT_GE(links.size(), 2u);
    EXPECT_EQ(d["overlayState"]["links"], (json{links[0], links[1]}));
    EXPECT_TRUE(openedUrls(d).empty()) << "the popup opened, not the store search";
    const json* icon = object(d, "adsIcon1");
    ASSERT_NE(icon, nullptr);
    ix = icon->at("x").get<double>() + icon->at("width").get<double>() / 2;
    iy = icon->at("y").get<double>() + icon->at("height").get<double>() / 2;

    d = one.dumpAfter("press close\nwait 600\n");
    EXPECT_TRUE(d["overlays"].empty());
    EXPECT_EQ(d["state"]["dimLayer"]["visible"], false) << "hideTutorial took the dimmer away";
    EXPECT_NE(one.errors().find("Icons update, reload them"), std::string::npos);
  }
  {
    Game two(dir.path, config);
    json d;
    ASSERT_TRUE(two.waitFor(d, [&](const json&) {
      return two.errors().find("these data load before, load local data") != std::string::npos;
    })) << two.errors();
    EXPECT_EQ(two.errors().find("download icon1.png began"), std::string::npos) << "the same list costs no download";
    d = two.dumpAfter("wait 1500\n" + openPopup);
    EXPECT_EQ(d["overlayState"]["icons"], (json{"icon1.png", "icon2.png"}));
    // Begun on the first icon, released above the panel.
    std::ostringstream touches;
    touches << "touch began " << ix << " " << iy << "\ntouch moved " << ix << " " << iy - 100 << "\ntouch ended " << ix
            << " " << iy - 100 << "\n";
    d = two.dumpAfter(touches.str());
    const auto opened = openedUrls(d);
    ASSERT_EQ(opened.size(), 1u) << d["calls"].dump();
    EXPECT_EQ(opened[0]["url"], links[0]);
    EXPECT_EQ(opened[0]["opened"], true);
    EXPECT_EQ(d["overlays"], json{"adsOverlay"});
  }
}
