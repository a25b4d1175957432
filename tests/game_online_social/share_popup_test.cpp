// The share popup over the menu: its layout and opening, the buttons on a
// device without share, mail and SMS (the "Info" alerts, the greyed and
// inert e-mail and SMS buttons), on one that has them (the forms get the
// message with its placeholder replaced), and the back button.
#include <gtest/gtest.h>

#include "../game_online_promo/app_fixture.h"
#include "engine/display/image.h"
#include "game/online/social/share_lib.h"
#include "support.h"

using namespace promo_test;
using game::online::ShareLib;

namespace {

// Drives the share popup through a running app: Probe answers the connectivity request, Menu
// starts the app with that address, and each test then opens the popup, lets time pass, touches
// buttons by id and reads the result from the display tree, the alert in the dump or the call log.
// Most tests open it through the app's own social object; the one with services available builds
// its own ShareLib on a Popups object it controls. The message holds the placeholder once as a
// whole word and once inside "mytotalPoints", so a form's text shows both replacement and
// restraint.
const std::string kMessage = "I have won totalPoints frames, mytotalPoints stays! http://127.0.0.1:8080/app";
const std::string kShared = "I have won 0pts frames, mytotalPoints stays! http://127.0.0.1:8080/app";

// The menu on a device (simulator false) whose connectivity probe answers.
struct Menu : AppUnderTest {
  explicit Menu(const std::string& probeUrl, bool simulator = false)
      : AppUnderTest({{"gameServerUrl", "http://127.0.0.1:1"},
                      {"appWallUrl", "http://127.0.0.1:1"},
                      {"connectivityProbeUrl", probeUrl},
                      {"connectivityProbeTimeoutMs", 2000},
                      {"appWebStoreUrl", "https://example.org/pool"}},
                     simulator) {
    settle();
    run("wait 1500");
    // An alert left from start-up would be mistaken for one raised by a button. ADD_FAILURE is
    // used because the fatal ASSERT macros return from the function, which a constructor does not
    // allow.
    if (!dump()["alert"].is_null()) ADD_FAILURE() << "start-up alert: " << dump()["alert"];
  }
  engine::Group& view() { return *engine.scenes().currentScene()->view(); }
  // Gives null when the id is missing or names something other than an Image; grey() dereferences
  // the result, so pass it image ids only.
  engine::Image* image(const std::string& id) { return dynamic_cast<engine::Image*>(find(id)); }
  void tap(const std::string& id) {
    const engine::Point at = centre(id);
    touch("began", at.x, at.y);
    touch("ended", at.x, at.y);
  }
  // Compares exactly, without tolerance, so the level must be the very float the button is tinted
  // with, such as 0.7f.
  bool grey(const std::string& id, float level) {
    const engine::Color c = image(id)->fillColor();
    return c.r == level && c.g == level && c.b == level;
  }
};

// Answers every request with status 200 and the body "3". Declare it before the Menu: its address
// goes into the Menu's settings, and as the earlier local it is destroyed after the app that calls
// it.
struct Probe {
  onlinetest::RecordingHttp server{[](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "3"};
  }};
  std::string url() const { return server.url() + "/api/online_num.php"; }
};

}  // namespace

TEST(SharePopup, OpensOverTheMenuWithItsPanelButtonsAndBackButton) {
  Probe probe;
  Menu m(probe.url());
  m.online->social().showSharePopup(m.view(), kMessage, {{"totalPoints", "0pts"}});
  // A single frame catches both transitions near their start; the wait below lets them reach 0.6
  // and 1.
  m.run("frames 1");
  EXPECT_LT(m.find("shareLayer")->alpha(), 0.2) << "fading in";
  EXPECT_LT(m.find("sharePanel")->xScale(), 0.2) << "growing";
  m.run("wait 200");
  EXPECT_NEAR(m.find("shareLayer")->alpha(), 0.6, 1e-9);
  EXPECT_NEAR(m.find("sharePanel")->xScale(), 1, 1e-9);

  const double W = m.app->g().W, H = m.app->g().H;
  const engine::Rect layer = m.find("shareLayer")->contentBounds();
  EXPECT_DOUBLE_EQ(layer.width, W);
  EXPECT_DOUBLE_EQ(layer.height, H);
  const engine::Rect panel = m.find("sharePanelImage")->contentBounds();
  EXPECT_DOUBLE_EQ(panel.width, 163);
  EXPECT_DOUBLE_EQ(panel.height, 154);
  const double cx = W / 2, cy = H / 2 - 50;
  EXPECT_DOUBLE_EQ(panel.x + panel.width / 2, cx);
  EXPECT_DOUBLE_EQ(panel.y + panel.height / 2, cy);
  struct Place {
    const char* id;
    double dx, dy;
  };
  for (const Place& p : {Place{"shareFacebook", -30, -30}, Place{"shareTwitter", 30, -30}, Place{"shareEmail", -30, 30},
                         Place{"shareSms", 30, 30}}) {
    // Buttons are 44 wide, so adding 22 to the left or top edge gives the centre. The Facebook
    // button's centre is at cx - 30, which puts its left edge at cx - 52.
    const engine::Rect b = m.find(p.id)->contentBounds();
    EXPECT_DOUBLE_EQ(b.width, 44) << p.id;
    EXPECT_DOUBLE_EQ(b.x + 22, cx + p.dx) << p.id;
    EXPECT_DOUBLE_EQ(b.y + 22, cy + p.dy) << p.id;
  }
  const engine::Rect back = m.find("shareBack")->contentBounds();
  EXPECT_DOUBLE_EQ(back.width, 41);
  // The panel's bottom is cy + 77, so the back button starts at cy + 85, which is H / 2 + 35.
  EXPECT_DOUBLE_EQ(back.y, panel.bottom() + 8);
  EXPECT_DOUBLE_EQ(back.x + back.width / 2, cx);
}

TEST(SharePopup, WithoutTheServicesTheSocialButtonsSayInfoAndMailAndSmsAreGreyAndInert) {
  Probe probe;
  Menu m(probe.url());
  m.online->social().showSharePopup(m.view(), kMessage, {{"totalPoints", "0pts"}});
  m.run("wait 250");
  EXPECT_TRUE(m.grey("shareEmail", 0.7f));
  EXPECT_TRUE(m.grey("shareSms", 0.7f));
  EXPECT_TRUE(m.grey("shareFacebook", 1.0f));

  for (const std::string service : {"facebook", "twitter"}) {
    m.tap(service == "facebook" ? "shareFacebook" : "shareTwitter");
    // The service name follows "Info" without a space, giving "Infofacebook message." as the
    // title.
    EXPECT_EQ(m.dump()["alert"],
              (json{{"title", "Info" + service + " message."},
                    {"text", "Please setup or login your " + service + " account or check your network."},
                    {"buttons", {"OK"}}}));
    // Dismissed before the next service is tried, and so that the null check after the mail and
    // SMS taps sees only what those taps raise.
    m.run("alert OK");
  }
  // Reading the call log also empties it, so the check below covers just the two taps.
  m.calls();
  m.tap("shareEmail");
  m.tap("shareSms");
  EXPECT_TRUE(m.dump()["alert"].is_null());
  EXPECT_TRUE(callsOf(m.calls(), "popup", "showPopup").empty());
  EXPECT_TRUE(m.grey("shareEmail", 0.7f)) << "stays grey after a tap";
  EXPECT_NE(m.find("sharePopup"), nullptr) << "the popup stays open";
}

TEST(SharePopup, InTheSimulatorTheSocialButtonsSayBuildForDevice) {
  Probe probe;
  Menu m(probe.url(), true);
  EXPECT_FALSE(m.online->social().onShare("twitter"));
  EXPECT_EQ(m.dump()["alert"]["title"], "Build for device");
}

TEST(SharePopup, WithTheServicesTheFormsGetTheReplacedMessageAndTheSocialPopupTheGamesPost) {
  Probe probe;
  Menu m(probe.url());
  // Shares the engine's call log, which is how the popups shown through this object turn up in
  // m.calls(). It is declared before the ShareLib that refers to it, and its services are set
  // before init() builds the buttons.
  engine::platform::Popups popups(m.engine.callLog());
  popups.setAvailable("mail", true);
  popups.setAvailable("sms", true);
  popups.setAvailable("social", true, "twitter");
  ShareLib lib(*m.app, popups);
  m.view().add(lib.init(kMessage, {{"totalPoints", "0pts"}}));
  m.run("wait 250");
  EXPECT_TRUE(m.grey("shareEmail", 1.0f));

  // Pressed: smaller and grey; released: normal again, then the form.
  m.calls();
  const engine::Point at = m.centre("shareEmail");
  m.touch("began", at.x, at.y);
  EXPECT_NEAR(m.find("shareEmail")->xScale(), 0.9, 1e-9);
  EXPECT_TRUE(m.grey("shareEmail", 0.7f));
  // Nothing opens on the press alone. This read also empties the log, so the list taken later
  // starts with the mail form opened by the release.
  EXPECT_TRUE(callsOf(m.calls(), "popup", "showPopup").empty());
  m.touch("ended", at.x, at.y);
  EXPECT_NEAR(m.find("shareEmail")->xScale(), 1, 1e-9);
  EXPECT_TRUE(m.grey("shareEmail", 1.0f));
  m.tap("shareSms");
  m.tap("shareTwitter");
  m.tap("shareFacebook");  // no Facebook share popup on this device
  const auto shown = callsOf(m.calls(), "popup", "showPopup");
  // Four buttons were used but three popups shown; Facebook raises the alert checked below. The
  // assertion is fatal because the next lines index the list up to 2.
  ASSERT_EQ(shown.size(), 3u) << "no Facebook popup is tried on a device without one";
  EXPECT_EQ(shown[0]["kind"], "mail");
  EXPECT_EQ(shown[0]["options"]["body"], kShared);
  EXPECT_EQ(shown[1]["kind"], "sms");
  EXPECT_EQ(shown[1]["options"]["body"], kShared);
  EXPECT_EQ(shown[2]["kind"], "social");
  EXPECT_EQ(shown[2]["options"]["service"], "twitter");
  // The social popup carries a fixed text instead of kMessage, and its link is the appWebStoreUrl
  // given in Menu's settings.
  EXPECT_EQ(shown[2]["options"]["message"], "I'm playing a funny game, Baizora! Play with me!");
  EXPECT_EQ(shown[2]["options"]["url"], "https://example.org/pool");
  EXPECT_EQ(shown[2]["options"]["image"]["filename"], "Icon-xxhdpi.png");
  EXPECT_TRUE(fs::exists(shown[2]["options"]["image"]["path"].get<std::string>()));
  EXPECT_EQ(m.dump()["alert"]["title"], "Infofacebook message.");
  m.run("alert OK");

  EXPECT_TRUE(lib.onShare("twitter"));
  lib.shareMessage("twitter", kMessage, {{"totalPoints", "0pts"}});
  // The log was emptied when the three popups were read, so the one entry here comes from
  // onShare(); shareMessage() adds none.
  EXPECT_EQ(callsOf(m.calls(), "popup", "showPopup").size(), 1u) << "twitter sharing of the message does nothing";
}

TEST(SharePopup, BackFadesThePopupOutAndRemovesItLettingNothingElseAct) {
  Probe probe;
  Menu m(probe.url());
  m.online->social().showSharePopup(m.view(), kMessage);
  m.run("wait 250");
  m.dump();  // clears the sounds played so far
  const engine::Point back = m.centre("shareBack");
  m.touch("began", back.x, back.y);
  EXPECT_TRUE(m.grey("shareBack", 0.5f));
  EXPECT_NEAR(m.find("shareBack")->xScale(), 0.9, 1e-9);
  // The release drops the touch listeners at once, while the popup is still fading, so a second
  // tap during the fade cannot start anything.
  m.touch("ended", back.x, back.y);
  EXPECT_FALSE(m.dump()["sounds"].empty()) << "the click";
  EXPECT_FALSE(m.find("shareLayer")->hasTouchListeners());
  for (const char* id : {"shareFacebook", "shareTwitter", "shareEmail", "shareSms", "shareBack"})
    EXPECT_FALSE(m.find(id)->hasTouchListeners()) << id;
  m.run("wait 100");
  // At 100 ms the popup must still exist, partly faded; by 250 ms it has to be gone from the tree,
  // not merely invisible.
  EXPECT_LT(m.find("sharePopup")->alpha(), 0.9);
  m.run("wait 150");
  EXPECT_EQ(m.find("sharePopup"), nullptr);
}
