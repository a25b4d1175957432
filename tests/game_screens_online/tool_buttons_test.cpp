// The tool column's online buttons: profile editing through the "EDIT INFO"
// question, and more games (the promotion popup over the dimmer when both
// icons are in the documents directory, the publisher's store page when not).
#include "menu_online_fixture.h"

namespace {

using namespace menu_online_test;

void openToolColumn(Game& g) {
  g.run("press setting");
  g.run("wait 400");
}

struct RenameCase {
  const char* button;
  const char* overlay;  // "" when nothing opens
};

class RenameQuestion : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameQuestion, EachAnswerOpensItsOverlay) {
  const RenameCase c = GetParam();
  Game g({.standIns = {"nameInputOverlay", "msgEditOverlay"}});
  openToolColumn(g);
  g.run("press rename");
  const json alert = g.dump()["alert"];
  ASSERT_FALSE(alert.is_null());
  EXPECT_EQ(alert["title"], "EDIT INFO");
  EXPECT_EQ(alert["text"], "Do you want to edit your NICK NAME or MESSAGES?");
  EXPECT_EQ(alert["buttons"], json::array({"Edit Name", "Edit Messages", "Cancel"}));
  g.run(std::string("alert ") + c.button);
  g.run("wait 300");
  EXPECT_TRUE(g.dump()["alert"].is_null());
  EXPECT_EQ(g.overlay(), c.overlay);
  for (const char* name : {"nameInputOverlay", "msgEditOverlay"}) {
    const bool opened = std::string(c.overlay) == name;
    ASSERT_EQ(g.shown[name].size(), opened ? 1u : 0u) << name;
    // Opened from here the nickname overlay is not on the way to a game.
    if (opened) {
      EXPECT_NE(g.shown[name][0].value("selBall", false), true) << name;
    }
  }
  EXPECT_EQ(g.state()["menuState"], "normal");
}

INSTANTIATE_TEST_SUITE_P(Answers, RenameQuestion,
                         ::testing::Values(RenameCase{"Edit Name", "nameInputOverlay"},
                                           RenameCase{"Edit Messages", "msgEditOverlay"}, RenameCase{"Cancel", ""}),
                         [](const auto& info) {
                           std::string n = info.param.button;
                           n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
                           return n;
                         });

struct ShopCase {
  const char* name;
  std::vector<std::string> icons;
  bool popup;
};

class MoreGames : public ::testing::TestWithParam<ShopCase> {};

TEST_P(MoreGames, PopupOnlyWhenBothIconsAreThere) {
  const ShopCase c = GetParam();
  GameSetup setup{.standIns = {"adsOverlay"}};
  for (const auto& icon : c.icons) setup.documents[icon] = "png";
  Game g(setup);
  openToolColumn(g);
  g.dump();
  g.run("press shop");
  g.run("wait 500");
  const json d = g.dump();
  const json opened = Game::callsOf(d, "system", "openURL");
  if (!c.popup) {
    ASSERT_EQ(opened.size(), 1u) << d["calls"].dump();
    EXPECT_EQ(opened[0]["url"], g.app->g().settings.publisherSearchUrl);
    EXPECT_EQ(g.overlay(), "");
    EXPECT_EQ(d["state"]["dimLayer"]["visible"], false);
    return;
  }
  EXPECT_TRUE(opened.empty()) << d["calls"].dump();
  EXPECT_EQ(g.overlay(), "adsOverlay");
  EXPECT_NEAR(d["state"]["dimLayer"]["alpha"].get<double>(), 0.8, 1e-9);

  // The popup's close says "hideTutorial": the dimmer fades out, and only
  // that first time is heard.
  g.engine.scenes().hideOverlay(engine::Effect::Fade, 500);
  g.engine.events().dispatch("hideTutorial");
  g.run("wait 150");
  const double mid = g.state()["dimLayer"]["alpha"].get<double>();
  EXPECT_GT(mid, 0);
  EXPECT_LT(mid, 0.8);
  g.run("wait 200");
  EXPECT_DOUBLE_EQ(g.state()["dimLayer"]["alpha"].get<double>(), 0);
  EXPECT_EQ(g.state()["dimLayer"]["visible"], false);
  EXPECT_EQ(g.engine.events().listenerCount("hideTutorial"), 0);

  // Again: the dimmer comes back and goes with the next close.
  g.run("press shop");
  g.run("wait 500");
  EXPECT_EQ(g.overlay(), "adsOverlay");
  EXPECT_NEAR(g.state()["dimLayer"]["alpha"].get<double>(), 0.8, 1e-9);
  g.engine.scenes().hideOverlay(engine::Effect::Fade, 500);
  g.engine.events().dispatch("hideTutorial");
  g.run("wait 400");
  EXPECT_EQ(g.state()["dimLayer"]["visible"], false);
}

INSTANTIATE_TEST_SUITE_P(Icons, MoreGames,
                         ::testing::Values(ShopCase{"Both", {"icon1.png", "icon2.png"}, true},
                                           ShopCase{"OnlyTheFirst", {"icon1.png"}, false},
                                           ShopCase{"OnlyTheSecond", {"icon2.png"}, false},
                                           ShopCase{"None", {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
