// Two real games paired on the smallest screen (480x320, where text is drawn
// at whole pixel sizes): the versus intro's names and the chat bubble's text
// stay where they can be read, and so do the quick message rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_process.h"

using nlohmann::json;
using namespace onlinetest;

namespace {

struct Box {
  double x, y, w, h;
};
Box box(const json& r) {
  return {r["x"].get<double>(), r["y"].get<double>(), r["width"].get<double>(), r["height"].get<double>()};
}
bool overlap(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
const json* object(const json& d, const std::string& id) {
  for (const json& o : d["objects"])
    if (o["id"] == id) return &o;
  return nullptr;
}

// While the boards stand in (from "ready" to "go"), each name lies wholly on
// the screen and clear of the avatars.
void expectNamesReadable(const json& d, const std::string& who) {
  SCOPED_TRACE(who + " " + d["state"]["versus"].dump());
  const json* dim = object(d, "versusDimmer");  // the whole screen
  ASSERT_NE(dim, nullptr);
  const Box screen{0, 0, (*dim)["width"].get<double>() + (*dim)["x"].get<double>(),
                   (*dim)["height"].get<double>() + (*dim)["y"].get<double>()};
  const json& v = d["state"]["versus"];
  for (const char* name : {"myName", "opponentName"}) {
    SCOPED_TRACE(name);
    const Box n = box(v[name]);
    EXPECT_GT(n.w, 20);
    EXPECT_GE(n.x, 0);
    EXPECT_LE(n.x + n.w, screen.w);
    EXPECT_GE(n.y, 0);
    EXPECT_LE(n.y + n.h, screen.h);
    EXPECT_FALSE(overlap(n, box(v["myAvatar"])));
    EXPECT_FALSE(overlap(n, box(v["opponentAvatar"])));
  }
}

// The text sits inside the bubble with the bubble's own 8-unit margin.
void expectChatInsideBubble(const json& chat) {
  SCOPED_TRACE(chat.dump());
  const Box t = box(chat["textBounds"]), b = box(chat["bubbleBounds"]);
  EXPECT_GE(t.x, b.x + 8);
  EXPECT_LE(t.x + t.w, b.x + b.w - 8);
  EXPECT_GE(t.y, b.y);
  EXPECT_LE(t.y + t.h, b.y + b.h);
}

}  // namespace

TEST(OnlineSmallScreen, VersusNamesAndALongChatMessageStayReadable) {
  onlinetest::RealServers servers;
  onlinetest::TempDir dir;
  const std::vector<std::string> small{"--screen", "480x320"};
  Game a(servers, dir.path() / "a", 1, 0, small), b(servers, dir.path() / "b", 2, 0, small);
  // The longest quick message a player may save, in place of the first.
  const std::string longMsg = "Nice shot, but I will win this frame";
  ASSERT_EQ(longMsg.size(), 36u);
  json da =
      a.dumpAfter("frames 300\npress setting\nframes 40\npress rename\nframes 20\nalert Edit Messages\nframes 40\n");
  ASSERT_TRUE(da["overlayState"]["list"].is_object()) << da["overlayState"];
  const json& list = da["overlayState"]["list"];
  da = a.dumpAfter("tap " + std::to_string(list["x"].get<double>() + 30) + " " +
                   std::to_string(list["y"].get<double>() + 12) + "\nframes 40\n");
  const json& field = da["overlayState"]["field"];
  da = a.dumpAfter("tap " + std::to_string(field["x"].get<double>()) + " " + std::to_string(field["y"].get<double>()) +
                   "\nframes 5\ntype " + longMsg + "\npress ok\nframes 40\npress close\nframes 40\n");
  ASSERT_EQ(da["savedData"]["defaultMsgs"][0], longMsg) << da["savedData"] << a.errors();

  openOnlineTable(a, "8ball");
  ASSERT_TRUE(runOne(a, da, [&] {
    return da["scene"] == "gameScene4" && da["state"]["overlayState"] == "loadOverlay" &&
           da["online"]["socketOpen"] == true;
  })) << a.errors();
  openOnlineTable(b, "8ball");
  json db;
  bool seenA = false, seenB = false;
  auto boardsIn = [](const json& d) { return d["state"]["intro"] == "ready" || d["state"]["intro"] == "go"; };
  ASSERT_TRUE(runBoth(a, b, da, db,
                      [&] {
                        if (!seenA && boardsIn(da)) {
                          seenA = true;
                          expectNamesReadable(da, "a");
                        }
                        if (!seenB && boardsIn(db)) {
                          seenB = true;
                          expectNamesReadable(db, "b");
                        }
                        return da["state"]["intro"] == "done" && db["state"]["intro"] == "done";
                      }))
      << a.errors() << b.errors();
  EXPECT_TRUE(seenA && seenB);

  da = a.dumpAfter("frames 60\npress message\nframes 30\n");
  const json& rows = da["state"]["hud"]["msgList"];
  ASSERT_TRUE(rows.is_object()) << da["state"]["hud"];
  // Every row's text, the long one too, lies inside the list.
  ASSERT_FALSE(rows["rowTexts"].empty()) << rows;
  for (const json& r : rows["rowTexts"]) {
    const Box t = box(r);
    EXPECT_GE(t.x, rows["x"].get<double>()) << r;
    EXPECT_LE(t.x + t.w, rows["x"].get<double>() + rows["width"].get<double>() - 4) << r;
  }
  da = a.dumpAfter("tap " + std::to_string(rows["x"].get<double>() + 40) + " " +
                   std::to_string(rows["y"].get<double>() + 12) + "\nframes 20\n");
  ASSERT_EQ(da["state"]["hud"]["chat"]["text"], longMsg);
  expectChatInsideBubble(da["state"]["hud"]["chat"]);
  ASSERT_TRUE(runOne(b, db, [&] {
    const json& chat = db["state"]["hud"]["chat"];
    return chat["text"] == longMsg && chat["shown"] == true;
  })) << b.errors();
  expectChatInsideBubble(db["state"]["hud"]["chat"]);
  // The opponent's bubble, under its name, leaves the pause button clear.
  const json* pause = object(db, "pause");
  ASSERT_NE(pause, nullptr);
  EXPECT_FALSE(overlap(box(db["state"]["hud"]["chat"]["bubbleBounds"]), box(*pause)))
      << db["state"]["hud"]["chat"]["bubbleBounds"] << *pause;
}

// The chat button stands beside "Me", not over it: both take touches.
TEST(OnlineSmallScreen, MessageButtonLeavesTheOwnNameClear) {
  for (const char* size : {"480x320", "1136x640", "1024x768"}) {
    SCOPED_TRACE(size);
    onlinetest::RealServers servers;
    onlinetest::TempDir dir;
    Game a(servers, dir.path() / "a", 1, 0, {"--screen", size});
    openOnlineTable(a, "8ball");
    json da;
    ASSERT_TRUE(runOne(a, da, [&] { return da["scene"] == "gameScene4" && object(da, "message") != nullptr; }))
        << a.errors();
    const json* message = object(da, "message");
    const json* me = object(da, "meLabel");
    ASSERT_NE(me, nullptr);
    const Box m = box(*message), n = box(*me);
    EXPECT_FALSE(overlap(m, n)) << *message << " " << *me;
    EXPECT_GE(m.x, n.x + n.w) << "right of the name, not under it: " << *message << " " << *me;
  }
}

// Two computer players pot balls until one side has three: every potted
// ball's icon sits in the boards' row side by side, clear of the other
// icons, the avatars and the message button.
TEST(OnlineSmallScreen, PottedBallIconsLieSideBySideClearOfTheBoardButtons) {
  struct Case {
    const char* size;
    const char* balls;
  };
  // The frames are the bots' own, so each is fixed by its table: on
  // 480x320 the eight-ball frame sinks the black on the host's third shot,
  // before any icon shows, so the narrowest screen plays nine balls.
  for (const Case& c : {Case{"480x320", "9ball"}, Case{"568x320", "8ball"}, Case{"1136x640", "8ball"}}) {
    SCOPED_TRACE(std::string(c.size) + " " + c.balls);
    onlinetest::RealServers servers;
    onlinetest::TempDir dir;
    const std::vector<std::string> extra{"--screen", c.size, "--set", "onlineAutoplay=1"};
    Game a(servers, dir.path() / "a", 1, 0, extra), b(servers, dir.path() / "b", 2, 0, extra);
    openOnlineTable(a, c.balls);
    json da, db;
    ASSERT_TRUE(runOne(a, da, [&] {
      return da["scene"] == "gameScene4" && da["state"]["overlayState"] == "loadOverlay" &&
             da["online"]["socketOpen"] == true;
    })) << a.errors();
    openOnlineTable(b, c.balls);
    auto potted = [](const json& d) {
      return d["state"]["pottedBounds"]["user"].size() + d["state"]["pottedBounds"]["bot"].size();
    };
    ASSERT_TRUE(runBoth(
        a, b, da, db, [&] { return potted(da) >= 3 || potted(db) >= 3; }, 90000, 30))
        << a.errors() << b.errors() << " overlays " << da["state"]["overlayState"] << " "
        << db["state"]["overlayState"];
    for (const json* d : {&da, &db}) {
      const json& p = (*d)["state"]["pottedBounds"];
      const json& avatars = (*d)["state"]["hud"]["boardIcons"];
      const json* message = object(*d, "message");
      ASSERT_NE(message, nullptr);
      std::vector<Box> icons;
      for (const char* side : {"user", "bot"})
        for (const json& r : p[side]) icons.push_back(box(r));
      SCOPED_TRACE(p.dump() + " avatars " + avatars.dump() + " message " + message->dump());
      for (std::size_t i = 0; i < icons.size(); ++i) {
        EXPECT_FALSE(overlap(icons[i], box(*message))) << i;
        EXPECT_FALSE(overlap(icons[i], box(avatars[0]))) << i;
        EXPECT_FALSE(overlap(icons[i], box(avatars[1]))) << i;
        // Touching is side by side; a quarter of a unit allows for rounding.
        for (std::size_t j = i + 1; j < icons.size(); ++j) {
          Box shrunk{icons[j].x + 0.25, icons[j].y + 0.25, icons[j].w - 0.5, icons[j].h - 0.5};
          EXPECT_FALSE(overlap(icons[i], shrunk)) << i << " " << j;
        }
      }
    }
  }
}
