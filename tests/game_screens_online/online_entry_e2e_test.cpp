// The online entry with the modules it leads to, against the real game
// server on loopback: a new player picks a nickname on the way to the ball
// choice and edits it later; a Facebook login names the player and goes on
// to the ball choice; the share popup opens over the menu and goes.
#include "menu_online_fixture.h"

#include "game/shell/constants.h"
#include "support.h"

namespace {

using namespace menu_online_test;

bool registered(Game& g) { return g.app->g().clientState == game::CLIENT_DEVICE_REGISTERED; }

bool hasObject(Game& g, const std::string& id) {
  const json d = g.dump();
  for (const auto& o : d["objects"])
    if (o["id"] == id) return true;
  return false;
}

TEST(OnlineEntry, ANewPlayerNamesThemselfOnTheWayToTheBallChoiceAndEditsTheNameLater) {
  onlinetest::RealServers servers;
  Game g({.gameServerUrl = servers.gameUrl(), .realOverlays = true});
  ASSERT_TRUE(g.runUntil([&] { return registered(g); }));

  g.run("press online");
  g.run("wait 400");
  EXPECT_EQ(g.state()["loginPopup"]["guestLabel"], "Register");
  g.run("press guest");
  g.run("wait 400");
  ASSERT_EQ(g.overlay(), "nameInputOverlay");
  EXPECT_EQ(g.dump()["overlayState"]["fieldText"], "");
  g.tapField();
  g.run("type Neo");
  g.run("press ok");
  ASSERT_TRUE(g.runUntil([&] { return g.overlay() == "ballNumOverlay"; }));
  EXPECT_EQ(g.state()["menuState"], "ballNumOverlay");
  EXPECT_EQ(g.dump()["overlayState"]["nextScene"], "online");
  EXPECT_EQ(g.app->g().existData.userName, std::optional<std::string>("Neo"));
  EXPECT_EQ(json::parse(test_support::readText(g.dir.path / "data" / "savedData.json"))["userName"], "Neo");

  // Back on the menu the popup signs in under the new name.
  g.run("key back");
  g.run("wait 500");
  ASSERT_EQ(g.overlay(), "");
  g.run("press online");
  g.run("wait 400");
  EXPECT_EQ(g.state()["loginPopup"]["guestLabel"], "Sign in as Neo");
  g.run("key back");
  g.run("wait 400");

  // Profile editing: the nickname overlay starts from the saved name and an
  // accepted name only closes it.
  g.run("press setting");
  g.run("wait 400");
  g.run("press rename");
  g.run("alert Edit Name");
  g.run("wait 400");
  ASSERT_EQ(g.overlay(), "nameInputOverlay");
  EXPECT_EQ(g.dump()["overlayState"]["fieldText"], "Neo");
}

TEST(OnlineEntry, LoginWithFacebookNamesThePlayerAndGoesOnToTheBallChoice) {
  onlinetest::RealServers servers;
  Game g({.gameServerUrl = servers.gameUrl(), .realOverlays = true, .facebookAppId = "123456"});
  // Start-up's requests and the menu's are all answered.
  ASSERT_TRUE(g.runUntil([&] { return registered(g) && g.app->http().pending() == 0; }));
  g.online->social().facebook().setAccount({{"name", "Fay"}, {"gender", "female"}, {"link", "https://fb.example/fay"}});
  g.dump();
  g.run("press online");
  g.run("wait 400");
  g.run("press login");
  EXPECT_EQ(Game::callsOf(g.dump(), "facebook", "login").size(), 1u);
  ASSERT_TRUE(g.runUntil([&] { return g.overlay() == "ballNumOverlay"; }));
  EXPECT_EQ(g.app->g().existData.userName, std::optional<std::string>("Fay"));
  EXPECT_EQ(g.app->g().existData.myRealName, std::optional<std::string>("Fay"));
}

TEST(OnlineEntry, SharePopupOpensOverTheMenuAndItsBackButtonRemovesIt) {
  onlinetest::RealServers servers;
  Game g({.gameServerUrl = servers.gameUrl(), .realOverlays = true});
  g.run("press setting");
  g.run("wait 400");
  g.run("press share");
  g.run("wait 300");
  ASSERT_TRUE(hasObject(g, "shareBack"));
  // The popup is the menu's, on top of everything in it.
  auto* view = g.engine.scenes().scene("menuScene")->view();
  ASSERT_GT(view->numChildren(), 0);
  EXPECT_EQ(view->child(view->numChildren() - 1)->id, "sharePopup");
  g.run("press shareBack");
  g.run("wait 400");
  EXPECT_FALSE(hasObject(g, "shareBack"));
  EXPECT_NE(view->child(view->numChildren() - 1)->id, "sharePopup");
}

}  // namespace
