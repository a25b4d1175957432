// The login popup of the main menu in process: the lower button's label from
// the saved name, "guest" and "login" on the way to the ball choice (400 ms
// later, or by way of the nickname overlay and "signInEvent"), the open and
// close tweens with the dimmer, and menuState with the back key.
#include "menu_online_fixture.h"

#include "engine/display/display_object.h"

namespace {

using namespace menu_online_test;

const std::string kAnnRecord = R"({"userName": "Ann", "totalWin": 5, "totalLose": 3})";

// Centre of the object with this id in the dump.
std::pair<double, double> centreOf(const json& dump, const std::string& id) {
  for (const auto& o : dump["objects"])
    if (o["id"] == id)
      return {o["x"].get<double>() + o["width"].get<double>() / 2,
              o["y"].get<double>() + o["height"].get<double>() / 2};
  ADD_FAILURE() << "no object " << id;
  return {0, 0};
}

void expectClosedOnTheOnlineButton(Game& g) {
  const json d = g.dump();
  const json& p = d["state"]["loginPopup"];
  EXPECT_EQ(p["open"], false);
  EXPECT_EQ(p["visible"], false);
  EXPECT_DOUBLE_EQ(p["alpha"].get<double>(), 0);
  EXPECT_NEAR(p["scale"].get<double>(), 0.1, 1e-9);
  const auto [x, y] = centreOf(d, "online");
  EXPECT_NEAR(p["x"].get<double>(), x, 0.5);
  EXPECT_NEAR(p["y"].get<double>(), y, 0.5);
  EXPECT_DOUBLE_EQ(d["state"]["dimLayer"]["alpha"].get<double>(), 0);
  EXPECT_EQ(d["state"]["dimLayer"]["visible"], false);
}

TEST(LoginPopup, OpensToTheCentreOverTheDimmerAndSaysRegisterWithoutAName) {
  Game g;
  expectClosedOnTheOnlineButton(g);
  g.run("press online");
  g.run("wait 200");
  const json half = g.state();
  EXPECT_GT(half["loginPopup"]["scale"].get<double>(), 0.1);
  EXPECT_LT(half["loginPopup"]["scale"].get<double>(), 1);
  g.run("wait 200");
  const json s = g.state();
  EXPECT_EQ(s["menuState"], "fbLoginOverlay");
  EXPECT_EQ(s["loginPopup"]["guestLabel"], "Register");
  EXPECT_DOUBLE_EQ(s["loginPopup"]["alpha"].get<double>(), 1);
  EXPECT_DOUBLE_EQ(s["loginPopup"]["scale"].get<double>(), 1);
  EXPECT_DOUBLE_EQ(s["loginPopup"]["x"].get<double>(), g.app->g().W / 2.0);
  EXPECT_DOUBLE_EQ(s["loginPopup"]["y"].get<double>(), g.app->g().H / 2.0);
  EXPECT_NEAR(s["dimLayer"]["alpha"].get<double>(), 0.8, 1e-9);
  // The dimmer swallows touches: the store button under it does nothing.
  g.run("press howto");
  g.run("wait 400");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "menuScene");
}

TEST(LoginPopup, SavedNameSignsInAndReachesTheBallChoice400msAfterGuest) {
  Game g({.record = kAnnRecord});
  g.run("press online");
  g.run("wait 400");
  EXPECT_EQ(g.state()["loginPopup"]["guestLabel"], "Sign in as Ann");
  g.run("press guest");
  EXPECT_EQ(g.app->g().myInfo, (json{{"winsLoses", "5/3"}}));
  g.run("wait 370");
  EXPECT_EQ(g.overlay(), "");
  EXPECT_EQ(g.state()["menuState"], "fbLoginOverlay");
  g.run("wait 50");
  EXPECT_EQ(g.overlay(), "ballNumOverlay");
  const json d = g.dump();
  EXPECT_EQ(d["state"]["menuState"], "ballNumOverlay");
  EXPECT_EQ(d["overlayState"]["nextScene"], "online");
  expectClosedOnTheOnlineButton(g);
  // The guest profile is not saved.
  EXPECT_EQ(test_support::readText(g.dir.path / "data" / "savedData.json").find("winsLoses"), std::string::npos);
}

TEST(LoginPopup, WithoutANameGuestAsksForOneAndOnlyASignInWithSelBallLeadsOn) {
  Game g({.standIns = {"nameInputOverlay"}});
  g.run("press online");
  g.run("wait 400");
  g.run("press guest");
  g.run("wait 300");
  EXPECT_EQ(g.overlay(), "nameInputOverlay");
  EXPECT_EQ(g.shown["nameInputOverlay"], (json::array({{{"selBall", true}}})));
  EXPECT_EQ(g.app->g().myInfo, (json{{"winsLoses", "0/0"}}));
  g.run("wait 1000");
  EXPECT_EQ(g.overlay(), "nameInputOverlay") << "no ball choice before a name is accepted";

  // The overlay closes itself and reports the accepted name.
  g.engine.scenes().hideOverlay(engine::Effect::Fade, 300);
  g.run("wait 300");
  g.engine.events().dispatch("signInEvent", {{"selBall", false}});
  g.run("wait 1000");
  EXPECT_EQ(g.overlay(), "");
  g.engine.events().dispatch("signInEvent", {{"selBall", true}});
  g.run("wait 370");
  EXPECT_EQ(g.overlay(), "");
  g.run("wait 50");
  EXPECT_EQ(g.overlay(), "ballNumOverlay");
  EXPECT_EQ(g.state()["menuState"], "ballNumOverlay");
}

TEST(LoginPopup, LoginGoesOnToTheBallChoiceWhateverTheLoginDoes) {
  Game g;
  g.run("press online");
  g.run("wait 400");
  g.run("press login");
  g.run("wait 370");
  EXPECT_EQ(g.overlay(), "");
  g.run("wait 50");
  EXPECT_EQ(g.overlay(), "ballNumOverlay");
  EXPECT_EQ(g.dump()["overlayState"]["nextScene"], "online");
}

// Both ways out of the popup put it back on the online button; only the
// back key also returns menuState to "normal".
struct CloseCase {
  const char* how;
  const char* stateAfter;
};

class LoginPopupClose : public ::testing::TestWithParam<CloseCase> {};

TEST_P(LoginPopupClose, ClosesOntoTheOnlineButtonAndTheBackKeyFinishesTheState) {
  const CloseCase c = GetParam();
  Game g;
  g.run("press online");
  g.run("wait 400");
  g.run(c.how);
  EXPECT_EQ(g.state()["loginPopup"]["open"], false);
  g.run("wait 350");  // the 300 ms tweens and a frame or two
  expectClosedOnTheOnlineButton(g);
  EXPECT_EQ(g.state()["menuState"], c.stateAfter);
  EXPECT_TRUE(g.dump()["alert"].is_null());

  // One press to reach "normal" (when the state was left), then the exit question.
  if (std::string(c.stateAfter) != "normal") {
    g.run("key back");
    EXPECT_TRUE(g.dump()["alert"].is_null());
    EXPECT_EQ(g.state()["menuState"], "normal");
  }
  g.run("key back");
  EXPECT_EQ(g.dump()["alert"]["title"], "Exit Game");
  g.run("alert CANCEL");

  // Nothing is left swallowing touches: the popup opens again.
  g.run("press online");
  g.run("wait 400");
  EXPECT_EQ(g.state()["loginPopup"]["open"], true);
  EXPECT_EQ(g.state()["menuState"], "fbLoginOverlay");
}

INSTANTIATE_TEST_SUITE_P(Ways, LoginPopupClose,
                         ::testing::Values(CloseCase{"press close", "fbLoginOverlay"}, CloseCase{"key back", "normal"}),
                         [](const auto& info) {
                           return std::string(info.param.how).substr(0, 3) == "key" ? "BackKey" : "CloseButton";
                         });

TEST(LoginPopup, LeavingTheMenuWithABallChoicePendingCancelsIt) {
  Game g({.record = kAnnRecord});
  g.run("press online");
  g.run("wait 400");
  g.run("press guest");
  g.engine.scenes().gotoScene("modeScene");
  g.run("wait 1000");
  EXPECT_EQ(g.engine.scenes().currentSceneName(), "modeScene");
  EXPECT_EQ(g.overlay(), "");
}

}  // namespace
