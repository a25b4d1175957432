// The profile card: the texts for its parameters and closing on the panel.
#include <gtest/gtest.h>

#include <array>

#include "game/online/profile/user_info_overlay.h"
#include "profile_fixture.h"
#include "support.h"

namespace {

using nlohmann::json;
using profile_test::OnlineApp;

// Calls the text function directly, without starting the app, so a failure here lies in the choice
// of texts and not in the overlay.
TEST(UserInfo, TextsForMissingAndGivenValues) {
  struct Case {
    json params;
    std::string name, sex, winsLoses, fb;
  };
  // Covers the ways a value can be absent: no keys, null parameters, a null value, a value of the
  // wrong type (an array for the sex) and an empty string. All of them end in the same fallback
  // text. Each field falls back on its own, so "0/0" is still shown beside an unknown name.
  const Case cases[] = {
      {json::object(), "Unknown", "Unknown", "WINs/LOSEs: Unknown", "Click here to visit His/Her facebook page"},
      {json(), "Unknown", "Unknown", "WINs/LOSEs: Unknown", "Click here to visit His/Her facebook page"},
      {{{"name", "Ann"}, {"sex", "female"}, {"fb", "fb.com/ann"}, {"winsLoses", "3/4"}},
       "Ann",
       "female",
       "WINs/LOSEs: 3/4",
       "fb.com/ann"},
      {{{"name", nullptr}, {"sex", json::array()}, {"winsLoses", "0/0"}},
       "Unknown",
       "Unknown",
       "WINs/LOSEs: 0/0",
       "Click here to visit His/Her facebook page"},
      {{{"name", ""}, {"sex", ""}, {"fb", ""}, {"winsLoses", ""}},
       "Unknown",
       "Unknown",
       "WINs/LOSEs: Unknown",
       "Click here to visit His/Her facebook page"},
  };
  for (const Case& c : cases) {
    const game::ProfileCardTexts t = game::profileCardTexts(c.params);
    EXPECT_EQ(t.name, c.name) << c.params;
    EXPECT_EQ(t.sex, c.sex) << c.params;
    EXPECT_EQ(t.winsLoses, c.winsLoses) << c.params;
    EXPECT_EQ(t.fb, c.fb) << c.params;
  }
}

// The overlay is shown twice in one app, first with values and then without, to prove that texts
// from the first showing are not carried over.
TEST(UserInfo, RefilledOnEveryShowingAndClosedByATouchOnThePanel) {
  onlinetest::RecordingHttp server([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "ok"};
  });
  OnlineApp a(server.url());
  a.showOverlay("userInfoOverlay", {{"name", "Bob"}, {"winsLoses", "5/1"}});
  json o = a.dump()["overlayState"];
  EXPECT_EQ(o["name"], "Bob");
  EXPECT_EQ(o["winsLoses"], "WINs/LOSEs: 5/1");
  // A touch beside the panel does nothing.
  a.run("tap 5 5");
  // The same 400 ms are enough for the card to close after the press below, so a close wrongly
  // started by this tap would be noticed.
  a.run("wait 400");
  EXPECT_EQ(a.dump()["overlays"], json::array({"userInfoOverlay"}));
  a.run("press infoPanel");
  a.run("wait 400");
  EXPECT_TRUE(a.dump()["overlays"].empty());
  // Shown again without parameters: nothing of Bob is left.
  a.showOverlay("userInfoOverlay");
  o = a.dump()["overlayState"];
  EXPECT_EQ(o["name"], "Unknown");
  EXPECT_EQ(o["sex"], "Unknown");
  EXPECT_EQ(o["winsLoses"], "WINs/LOSEs: Unknown");
  EXPECT_EQ(o["fb"], "Click here to visit His/Her facebook page");
}

// A long name shrinks into its column, left of the divider and the sex, and
// a long link stays on the panel; a short name keeps its size.
TEST(UserInfo, LongTextsStayInsideTheirPlacesOnTheCard) {
  onlinetest::RecordingHttp server([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "ok"};
  });
  OnlineApp a(server.url());
  // Turns a dumped rectangle into {x, y, width, height}, so r[0] + r[2] is the right edge and r[3]
  // the height.
  auto rect = [](const json& r) {
    return std::array<double, 4>{r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(),
                                 r["height"].get<double>()};
  };
  // Kept outside the loop because the two cards are compared with each other only after both have
  // been shown.
  double heights[2] = {0, 0};
  const json cards[] = {
      {{"name", "Alexandra Konstantinopoulou-Smith"},
       {"sex", "female"},
       {"fb", "https://www.facebook.com/alexandra.konstantinopoulou.smith"}},
      {{"name", "Bob"}, {"sex", "male"}},
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(cards[i].dump());
    a.showOverlay("userInfoOverlay", cards[i]);
    const json d = a.dump();
    // Stays all zero if no infoPanel is in the dump. The width assertion after the search then
    // stops the test before the bounds are compared with a panel that was not found.
    std::array<double, 4> panel{};
    for (const json& o : d["objects"])
      if (o["id"] == "infoPanel") panel = rect(o);
    ASSERT_GT(panel[2], 0);
    // A reference into `d`, which also supplied the panel, so all the rectangles belong to the
    // same frame.
    const json& b = d["overlayState"]["bounds"];
    const auto name = rect(b["name"]), sex = rect(b["sex"]), fb = rect(b["fb"]);
    // Texts keep 10 units from the panel's sides and the name ends at least 12 before the sex.
    // With a panel at x 100 and 300 wide, everything must lie between 110 and 390, and a sex
    // starting at 300 limits the name to 288.
    EXPECT_GE(name[0], panel[0] + 10);
    EXPECT_LE(name[0] + name[2], sex[0] - 12);
    EXPECT_LE(sex[0] + sex[2], panel[0] + panel[2] - 10);
    EXPECT_GE(fb[0], panel[0] + 10);
    EXPECT_LE(fb[0] + fb[2], panel[0] + panel[2] - 10);
    // A name scaled down to fit also loses height, so the height tells whether it was shrunk.
    heights[i] = name[3];
    // Closes the card so that the next turn of the loop opens it anew with its own parameters.
    a.run("press infoPanel");
    a.run("wait 400");
  }
  EXPECT_GT(heights[1], heights[0]) << "the short name at full size";
}

}  // namespace
