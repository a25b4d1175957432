// The quick message editor: the byte limit, what is saved, and the saved
// text surviving a restart.
#include <gtest/gtest.h>

#include <string>

#include "profile_fixture.h"
#include "support.h"

namespace {

using nlohmann::json;
using profile_test::OnlineApp;

// A game server that answers everything with "ok".
onlinetest::RecordingHttp okServer() {
  return onlinetest::RecordingHttp([](const onlinetest::RecordingHttp::Request&) {
    return onlinetest::RecordingHttp::Reply{200, "ok"};
  });
}

// Taps row n of the overlay's list where the dump says it is.
void tapRow(OnlineApp& a, int n) {
  const json list = a.dump()["overlayState"]["list"];
  const double x = list["x"].get<double>() + 30;
  const double y = list["y"].get<double>() + (n - 0.5) * list["rowHeight"].get<double>();
  a.run("tap " + std::to_string(x) + " " + std::to_string(y));
  a.run("wait 400");
}

TEST(MsgEdit, LengthLimitAndWhatGetsSaved) {
  const std::string b36(36, 'x'), b37(37, 'y');
  struct Case {
    int row;
    std::string typed;
    bool alert;  // "EDIT INFO"
    bool saved;
  };
  const Case cases[] = {
      {2, b36, false, true},        {4, b37, true, false}, {5, "Come on!", false, false},  // unchanged
      {6, "", false, false},                                                               // emptied
      {1, "Hi & bye", false, true},
  };
  auto server = okServer();
  OnlineApp a(server.url());
  a.showOverlay("msgEditOverlay");
  const auto factory = a.app->g().existData.defaultMsgs;
  ASSERT_EQ(a.dump()["overlayState"]["list"]["rows"], 11);
  auto expected = factory;
  for (const Case& c : cases) {
    tapRow(a, c.row);
    json o = a.dump()["overlayState"];
    ASSERT_EQ(o["row"], c.row) << c.typed;
    EXPECT_TRUE(o["editorShown"]);
    EXPECT_EQ(o["fieldText"], expected[c.row - 1]);
    a.tapField();
    a.run("type " + c.typed);
    // The keyboard's submit commits.
    json d = a.dump();
    if (c.alert) {
      ASSERT_TRUE(d["alert"].is_object()) << c.typed;
      EXPECT_EQ(d["alert"]["title"], "EDIT INFO");
      EXPECT_EQ(d["alert"]["text"], "The number of input character should be less than 36");
      EXPECT_EQ(d["alert"]["buttons"], json::array({"OK"}));
      a.run("alert OK");
    } else {
      EXPECT_FALSE(d["alert"].is_object()) << c.typed << d["alert"];
    }
    // "ok" commits the same text again: no second alert, no second save.
    a.run("press ok");
    EXPECT_FALSE(a.dump()["alert"].is_object()) << c.typed;
    if (c.saved) expected[c.row - 1] = c.typed;
    EXPECT_EQ(a.app->g().existData.defaultMsgs, expected) << c.typed;
    EXPECT_EQ(a.savedFile()["defaultMsgs"], json(expected)) << c.typed;
    // "ok" slides the list back either way.
    a.run("wait 400");
    o = a.dump()["overlayState"];
    EXPECT_FALSE(o["editorShown"]);
    EXPECT_EQ(o["sliderX"], 0);
  }
  a.run("press close");
  a.run("wait 400");
  EXPECT_TRUE(a.dump()["overlays"].empty());
}

TEST(MsgEdit, EditedTextIsWhatTheRowOpensWithAfterARestart) {
  auto server = okServer();
  std::string record;
  {
    OnlineApp a(server.url());
    a.showOverlay("msgEditOverlay");
    tapRow(a, 3);
    a.tapField();
    a.run("type Great frame, thanks");
    a.run("press ok");
    record = test_support::readText(a.dir.path / "data" / "savedData.json");
  }
  OnlineApp b(server.url(), record);
  b.showOverlay("msgEditOverlay");
  tapRow(b, 3);
  EXPECT_EQ(b.dump()["overlayState"]["fieldText"], "Great frame, thanks");
  EXPECT_EQ(b.app->g().existData.defaultMsgs[2], "Great frame, thanks");
  // Leaving forgets the row: a commit with nothing open saves nothing.
  b.run("press close");
  b.run("wait 400");
  EXPECT_EQ(b.dump()["overlays"], json::array());
}

}  // namespace
