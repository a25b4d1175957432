// The online table's screen parts with a real pairing: the app in process
// (gameScene4 against the real relay and game server) and, as the
// opponent, a bare client on its own loop.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "game/online/match/online_hud.h"
#include "game/online/match/online_match_scene.h"
#include "game/shell/constants.h"
#include "profile_fixture.h"
#include "game_db.h"
#include "support.h"

namespace {

using nlohmann::json;
using profile_test::OnlineApp;

// The battle the game server stored, read from its database.
struct Battle {
  int state = -1;
  std::string winner;
  std::optional<int> score;
};
std::optional<Battle> onlyBattle(const std::filesystem::path& dataDir) {
  const auto row = test_support::firstRow(dataDir, "SELECT state, winner_device, score FROM battles");
  if (!row) return std::nullopt;
  Battle b;
  b.state = std::stoi((*row)[0].value_or("0"));
  b.winner = (*row)[1].value_or("");
  if ((*row)[2]) b.score = std::stoi(*(*row)[2]);
  return b;
}

// A paired frame with its intro over: the app hosts, the peer is the guest.
struct Match {
  onlinetest::RealServers servers;
  OnlineApp a{servers.gameUrl(), {}, servers.relayPort(), true};
  onlinetest::Harness peer{servers.gameUrl(), servers.relayPort(), "peer-device", std::string("Bob")};

  // `model`: the table both players chose.
  explicit Match(const std::string& myName = "Alice", const std::string& model = "classic") {
    a.app->g().existData.userName = myName;
    if (model != "classic") a.app->g().existData.tablePhysics = model;
    a.app->saveRecord();
    EXPECT_TRUE(run([&] { return a.registered(); }));
    a.run("goto gameScene4");
    EXPECT_TRUE(run([&] { return a.online->client().searchState() == game::online::Client::SearchState::Lobby; }))
        << "no lobby";
    peer.client->clientFindPlayer(8, model);
    EXPECT_TRUE(run([&] { return state()["intro"] == "done"; }, 20000)) << state().dump().substr(0, 500);
    a.run("wait 600");  // the intro's dimmer fades
  }
  bool run(const std::function<bool()>& pred, int ms = 10000) {
    return a.runUntil(pred, ms, [this] { peer.frame(); });
  }
  // Virtual time on the app with the peer kept alive.
  void wait(int ms) {
    const int frames = ms * 60 / 1000;
    for (int i = 0; i < frames; i += 6) {
      a.engine.runFrames(6);
      peer.frame();
    }
  }
  game::OnlineMatchScene& scene() {
    return *dynamic_cast<game::OnlineMatchScene*>(a.engine.scenes().scene("gameScene4"));
  }
  json state() { return a.dump()["state"]; }
  json hud() { return state()["hud"]; }
  // The app's game messages as the peer received them.
  std::vector<json> received() {
    std::vector<json> out;
    for (json m : peer.eventsOf(game::CLIENT_PUBLISH_CONTENTS)) {
      json c = m["contents"];
      if (c.is_string()) c = json::parse(c.get<std::string>(), nullptr, false);
      out.push_back(c);
    }
    return out;
  }
  std::optional<json> receivedState(int s) {
    for (const json& c : received())
      if (c.is_object() && c.value("state", 0) == s) return c;
    return std::nullopt;
  }
  void peerPublishes(const json& m) { peer.client->publish(peer.client->ownGameTopic(), m); }
};

TEST(OnlineAccuracy, FormulaOfTheResultScreen) {
  struct Case {
    int potted, shots;
    const char* text;
  };
  const Case cases[] = {{0, 0, "100.00"}, {2, 4, "75.00"}, {5, 3, "100.00"}, {0, 3, "33.33"}, {0, 1, "100.00"}};
  for (const Case& c : cases) EXPECT_EQ(game::onlineAccuracy(c.potted, c.shots), c.text) << c.potted << "/" << c.shots;
}

TEST(OnlineHud, ChatBothWays) {
  Match m;
  // Received: in the bubble at the opponent's place, for 2500 ms.
  m.peerPublishes({{"state", game::STATE_CHAT}, {"data", {{"contents", "Hi & bye"}}}});
  // The bubble fades in from the frame its text is set: wait for both.
  ASSERT_TRUE(m.run([&] { return m.hud()["chat"]["text"] == "Hi & bye" && m.hud()["chat"]["shown"]; }));
  json chat = m.hud()["chat"];
  EXPECT_EQ(chat["who"], "opponent");
  EXPECT_GT(chat["x"].get<double>(), m.a.app->g().W / 2.0);
  m.wait(2900);
  EXPECT_FALSE(m.hud()["chat"]["shown"]);

  // Sent: the third quick message, shown beside the message button.
  m.a.run("press message");
  m.a.run("wait 400");
  ASSERT_TRUE(m.hud()["messageListShown"]);
  const json list = m.hud()["msgList"];
  EXPECT_EQ(list["rows"], 11);
  const double x = list["x"].get<double>() + 30, y = list["y"].get<double>() + 2.5 * 24;
  m.a.run("tap " + std::to_string(x) + " " + std::to_string(y));
  chat = m.hud()["chat"];
  EXPECT_EQ(chat["text"], "Amazing game!");
  EXPECT_EQ(chat["who"], "me");
  EXPECT_LT(chat["x"].get<double>(), m.a.app->g().W / 2.0);
  EXPECT_FALSE(m.hud()["messageListShown"]);
  ASSERT_TRUE(m.run([&] { return m.receivedState(game::STATE_CHAT).has_value(); }));
  EXPECT_EQ((*m.receivedState(game::STATE_CHAT))["data"]["contents"], "Amazing game!");
  m.wait(2000);
  EXPECT_TRUE(m.hud()["chat"]["shown"]);
  m.wait(900);
  EXPECT_FALSE(m.hud()["chat"]["shown"]);
}

// Quick messages are edited by the player (up to 36 characters): a long one
// shrinks to stay inside the bubble, and a short one after it is full size.
TEST(OnlineHud, LongChatMessageShrinksToStayInsideTheBubble) {
  Match m;
  const std::string longMsg = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  ASSERT_EQ(longMsg.size(), 36u);
  double fullSize = 0;
  for (const std::string& text : {std::string("Hi"), longMsg, std::string("Hi")}) {
    SCOPED_TRACE(text);
    m.peerPublishes({{"state", game::STATE_CHAT}, {"data", {{"contents", text}}}});
    ASSERT_TRUE(m.run([&] { return m.hud()["chat"]["text"] == text && m.hud()["chat"]["shown"] == true; }));
    const json chat = m.hud()["chat"];
    const json& t = chat["textBounds"];
    const json& b = chat["bubbleBounds"];
    EXPECT_GE(t["x"].get<double>(), b["x"].get<double>());
    EXPECT_LE(t["x"].get<double>() + t["width"].get<double>(), b["x"].get<double>() + b["width"].get<double>());
    if (text == longMsg) {
      EXPECT_LT(chat["fontSize"].get<double>(), fullSize);
    } else if (fullSize == 0) {
      fullSize = chat["fontSize"].get<double>();
    } else {
      EXPECT_EQ(chat["fontSize"].get<double>(), fullSize) << "back to full size";
    }
    m.wait(2900);
  }
}

// No opponent yet: the waiting tune plays on the music channel, faded in
// over 1000 ms to full volume and looped; nothing at all with sound off.
TEST(OnlineSearch, WaitingTuneLoopsOnTheMusicChannelWhenSoundIsOn) {
  for (const bool soundOn : {true, false}) {
    SCOPED_TRACE(soundOn ? "sound on" : "sound off");
    onlinetest::RealServers servers;
    OnlineApp a{servers.gameUrl(), {}, servers.relayPort(), true};
    ASSERT_TRUE(a.runUntil([&] { return a.registered(); }));
    a.app->g().existData.isSoundOn = soundOn;
    auto& audio = a.engine.audio();
    audio.stop();
    a.run("goto gameScene4");
    ASSERT_TRUE(a.runUntil([&] {
      return a.online->client().searchState() == game::online::Client::SearchState::Lobby;
    })) << "no lobby";
    a.engine.runFrames(6);
    const auto* tune = a.app->catalogue().notFoundSFX;
    for (int ch = 1; ch <= audio.channelCount(); ++ch) {
      if (ch == game::MUSIC_CHANNEL) continue;
      EXPECT_FALSE(audio.isActive(ch) && audio.soundOn(ch) == tune) << "channel " << ch;
    }
    if (!soundOn) {
      EXPECT_FALSE(audio.isActive(game::MUSIC_CHANNEL));
      continue;
    }
    ASSERT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
    EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), tune);
    EXPECT_LT(audio.effectiveVolume(game::MUSIC_CHANNEL), 0.5) << "fading in";
    a.engine.runFrames(66);
    EXPECT_DOUBLE_EQ(audio.effectiveVolume(game::MUSIC_CHANNEL), 1.0);
    a.engine.runFrames(static_cast<int>(tune->durationMs * 60 / 1000) + 60);
    EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL)) << "looped past its length";
    EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), tune);
  }
}

json cueBall(const json& state) {
  for (const json& b : state["balls"])
    if (b["index"] == 0) return json{b["x"], b["y"]};
  return json();
}

TEST(OnlineHud, PauseGroupLetsTheGameRunAndLeavesWithTheQuitMessage) {
  Match m;
  m.a.run("press pause");
  json s = m.state();
  EXPECT_EQ(s["overlayState"], "pauseScene");
  EXPECT_TRUE(s["hud"]["pauseShown"]);
  EXPECT_TRUE(m.a.dump()["overlays"].empty());  // in the scene, not an overlay
  // The shot clock runs on behind it.
  const int ticks = s["clockTicks"];
  m.wait(2000);
  EXPECT_LE(m.state()["clockTicks"].get<int>(), ticks - 1);
  // Our break with the power slider, then the pause again: the balls roll on.
  m.a.run("press continue");
  m.a.run("wait 400");
  EXPECT_EQ(m.state()["overlayState"], "normal");
  m.a.run("touch began 45 300");
  m.a.run("touch moved 140 300");
  m.a.run("touch ended 140 300");
  m.a.run("press pause");
  const json rolling = cueBall(m.state());
  m.wait(300);
  EXPECT_NE(cueBall(m.state()), rolling);
  EXPECT_EQ(m.state()["overlayState"], "pauseScene");
  // Sound off and on again from the pause group, saved each time.
  auto& audio = m.a.engine.audio();
  m.a.run("press sound");
  EXPECT_EQ(m.hud()["sound"], "soundOff");
  EXPECT_EQ(m.a.savedFile()["isSoundOn"], false);
  EXPECT_FALSE(audio.isPlaying(game::MUSIC_CHANNEL));
  m.a.run("press sound");
  EXPECT_EQ(m.a.savedFile()["isSoundOn"], true);
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
  // The back key hides it, and shows it again.
  m.a.run("key back");
  m.a.run("wait 400");
  EXPECT_EQ(m.state()["overlayState"], "normal");
  EXPECT_FALSE(m.hud()["pauseShown"]);
  m.a.run("key back");
  m.a.run("wait 400");
  EXPECT_EQ(m.state()["overlayState"], "pauseScene");

  m.a.run("press backToMenu");
  json d = m.a.dump();
  ASSERT_TRUE(d["alert"].is_object());
  EXPECT_EQ(d["alert"]["title"], "LEAVE TABLE");
  EXPECT_EQ(d["alert"]["text"], "You will disconnect with current player. Are you sure to leave table?");
  EXPECT_EQ(d["alert"]["buttons"], (json{"YES", "NO"}));
  m.a.run("alert NO");
  EXPECT_EQ(m.state()["overlayState"], "pauseScene");
  EXPECT_TRUE(m.a.online->client().isSocketOpen());
  m.a.run("press backToMenu");
  m.a.run("alert YES");
  ASSERT_TRUE(m.run([&] { return m.receivedState(game::STATE_PLAYER_QUIT).has_value(); }));
  m.a.run("wait 700");
  EXPECT_EQ(m.a.dump()["scene"], "menuScene");
  EXPECT_FALSE(m.a.online->client().isSocketOpen());
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), m.a.app->catalogue().menuMusic);
}

TEST(OnlineHud, WinByDepartureIsCountedOnceAndItsScoreReachesTheGameServer) {
  Match m;
  // The opponent leaves before we have struck: 100 % and no cues. Its quit
  // record comes twice.
  m.peerPublishes({{"state", game::STATE_PLAYER_QUIT}});
  m.peerPublishes({{"state", game::STATE_PLAYER_QUIT}});
  ASSERT_TRUE(m.run([&] { return m.hud()["resultShown"] == true; }));
  m.wait(600);
  json d = m.a.dump();
  json s = d["state"];
  EXPECT_EQ(s["overlayState"], "gameoverScene");
  EXPECT_EQ(s["hud"]["result"], "win");
  EXPECT_EQ(s["hud"]["resultLines"],
            (json{"Your Accuracy: 100.00%", "Total Cue: 0", "Time: --:--:--", "WINs/LOSEs: 1/0"}));
  ASSERT_TRUE(d["alert"].is_object());
  EXPECT_EQ(d["alert"]["title"], "PLAYER QUIT!");
  EXPECT_EQ(m.a.app->alerts().openCount(), 1u);
  EXPECT_EQ(m.a.savedFile()["totalWin"], 1);
  EXPECT_EQ(m.a.savedFile()["totalLose"], 0);
  std::optional<Battle> b;
  ASSERT_TRUE(m.run([&] {
    b = onlyBattle(m.servers.dataDir());
    return b && b->state == 3;
  })) << "the battle was never scored";
  EXPECT_EQ(b->winner, m.a.app->g().myDeviceID);
  EXPECT_EQ(b->score, 1);
  // A late call from the rules changes nothing either.
  m.scene().showResult(true, "");
  m.scene().showResult(false, "");
  EXPECT_EQ(m.a.savedFile()["totalWin"], 1);
  EXPECT_EQ(m.a.savedFile()["totalLose"], 0);
  // The result's buttons.
  m.a.run("alert OK");
  m.a.run("press shareView");
  EXPECT_EQ(m.a.dump()["alert"],
            (json{{"title", "Share View"}, {"text", "Share view to public"}, {"buttons", {"OK"}}}));
  m.a.run("alert OK");
  m.a.run("press views");
  EXPECT_EQ(m.a.dump()["alert"], (json{{"title", "Watch Views"}, {"text", "Watch views online"}, {"buttons", {"OK"}}}));
  m.a.run("alert OK");
  // Back to the menu with the menu music on channel 1.
  auto& audio = m.a.engine.audio();
  // The table music since the pairing.
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), m.a.app->catalogue().bgMusic);
  m.a.run("press backToMenu");
  m.a.run("wait 700");
  EXPECT_EQ(m.a.dump()["scene"], "menuScene");
  EXPECT_EQ(audio.soundOn(game::MUSIC_CHANNEL), m.a.app->catalogue().menuMusic);
  EXPECT_TRUE(audio.isPlaying(game::MUSIC_CHANNEL));
}

TEST(OnlineHud, ResultReplayStartsANewSearch) {
  Match m;
  m.peerPublishes({{"state", game::STATE_PLAYER_QUIT}});
  ASSERT_TRUE(m.run([&] { return m.hud()["resultShown"] == true; }));
  m.a.run("alert OK");
  m.a.run("wait 400");
  m.a.run("press replay");
  ASSERT_TRUE(m.run([&] {
    const json d = m.a.dump();
    return d["scene"] == "gameScene4" && d["state"]["overlayState"] == "loadOverlay";
  })) << m.a.dump()["scene"];
  const json h = m.hud();
  EXPECT_FALSE(h["resultShown"]);
  EXPECT_FALSE(h["pauseShown"]);
  EXPECT_EQ(m.a.savedFile()["totalWin"], 1);
}

TEST(OnlineHud, LossShowsItsStatisticsWithoutAScoreAndTheBackKeyLeads) {
  Match m;
  game::OnlineMatchScene& scene = m.scene();
  scene.userShots = 4;
  scene.showResult(false, "");
  m.a.run("wait 400");
  json s = m.state();
  EXPECT_EQ(s["overlayState"], "gameoverScene");
  EXPECT_EQ(s["hud"]["result"], "lose");
  // No ball of ours down: (0 + 1) x 100 / 4.
  EXPECT_EQ(s["hud"]["resultLines"][0], "Your Accuracy: 25.00%");
  EXPECT_EQ(s["hud"]["resultLines"][1], "Total Cue: 4");
  EXPECT_EQ(s["hud"]["resultLines"][3], "WINs/LOSEs: 0/1");
  EXPECT_EQ(m.a.savedFile()["totalLose"], 1);
  EXPECT_EQ(m.a.savedFile()["totalWin"], 0);
  m.wait(500);
  const auto b = onlyBattle(m.servers.dataDir());
  ASSERT_TRUE(b.has_value());
  EXPECT_NE(b->state, 3);
  m.a.run("key back");
  m.a.run("wait 700");
  EXPECT_EQ(m.a.dump()["scene"], "menuScene");
}

TEST(OnlineHud, BannerSpinnerAndClockAlertComeAndGoOnTheirTimers) {
  Match m;
  game::OnlineMatchScene& scene = m.scene();
  const double restX = m.hud()["mainInfo"]["x"];
  EXPECT_DOUBLE_EQ(m.hud()["mainInfo"]["scale"].get<double>(), 0.1);
  scene.showMainInfo("Oops! Bob fouled!");
  scene.showWaitSpinner(true);
  scene.showClockAlert();
  m.a.run("wait 400");
  json h = m.hud();
  EXPECT_EQ(h["mainInfo"]["text"], "Oops! Bob fouled!");
  EXPECT_DOUBLE_EQ(h["mainInfo"]["scale"].get<double>(), 1);
  EXPECT_GT(h["mainInfo"]["x"].get<double>(), restX + 40);
  EXPECT_TRUE(h["spinnerShown"]);
  EXPECT_TRUE(h["spinnerRunning"]);
  EXPECT_TRUE(h["clockAlertShown"]);
  // The clock shakes four times, a second apart.
  m.wait(3300);
  h = m.hud();
  EXPECT_EQ(h["clockShakes"], 4);
  EXPECT_TRUE(h["spinnerShown"]);  // until the acknowledgement
  m.wait(1200);
  h = m.hud();
  EXPECT_DOUBLE_EQ(h["mainInfo"]["scale"].get<double>(), 0.1);
  EXPECT_DOUBLE_EQ(h["mainInfo"]["x"].get<double>(), restX);
  EXPECT_FALSE(h["clockAlertShown"]);
  EXPECT_EQ(h["clockShakes"], 4);
  scene.showWaitSpinner(false);
  EXPECT_FALSE(m.hud()["spinnerShown"]);
  EXPECT_FALSE(m.hud()["spinnerRunning"]);
}

TEST(OnlineHud, StrikePointChooserOkNeedsATouchThatBeganOnIt) {
  Match m;
  const double W = m.a.app->g().W, H = m.a.app->g().H;
  auto at = [](double x, double y) { return std::to_string(x) + " " + std::to_string(y); };
  m.a.run("press contactPoint");
  m.a.run("wait 400");
  ASSERT_TRUE(m.hud()["cpShown"]);
  EXPECT_EQ(m.a.dump()["overlays"], json::array());
  // A touch inside the disc moves the marker; one outside does not.
  m.a.run("tap " + at(W / 2 + 50, H / 2));
  EXPECT_EQ(m.hud()["cpMarker"]["x"], W / 2 + 50);
  m.a.run("tap " + at(W / 2 - 150, H / 2 - 20));
  EXPECT_EQ(m.hud()["cpMarker"]["x"], W / 2 + 50);
  // A drag from the ball that ends on "ok" only aims.
  const double okX = W / 2 - 110, okY = H / 2 + 118;
  m.a.run("touch began " + at(W / 2 + 50, H / 2 + 60));
  m.a.run("touch moved " + at(okX, okY));
  m.a.run("touch ended " + at(okX, okY));
  m.a.run("wait 400");
  EXPECT_TRUE(m.hud()["cpShown"]);
  EXPECT_EQ(m.a.app->g().xOffsetPercent, 0);
  // "close" applies the offset all the same.
  m.a.run("press cancel");
  m.a.run("wait 400");
  EXPECT_FALSE(m.hud()["cpShown"]);
  EXPECT_DOUBLE_EQ(m.a.app->g().xOffsetPercent, 0.5);
  // The marker keeps its place; "ok" pressed on itself applies and closes.
  m.a.app->g().xOffsetPercent = 0;
  m.a.run("press contactPoint");
  m.a.run("wait 400");
  m.a.run("press ok");
  m.a.run("wait 400");
  EXPECT_FALSE(m.hud()["cpShown"]);
  EXPECT_DOUBLE_EQ(m.a.app->g().xOffsetPercent, 0.5);
}

TEST(OnlineHud, OnTheProTableTheChooserTakesFollowAndDrawAndTheShotCarriesThem) {
  struct Case {
    const char* model;
    double offsetY;  // the marker 40 units above the centre
  } cases[] = {{"classic", 0}, {"pro", 40.0 / game::POOL_RADIUS}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    Match m("Alice", c.model);
    const double W = m.a.app->g().W, H = m.a.app->g().H;
    m.a.run("press contactPoint");
    m.a.run("wait 400");
    m.a.run("tap " + std::to_string(W / 2 + 20) + " " + std::to_string(H / 2 - 40));
    m.a.run("press ok");
    m.a.run("wait 400");
    EXPECT_DOUBLE_EQ(m.a.app->g().xOffsetPercent, 20.0 / game::POOL_RADIUS);
    EXPECT_DOUBLE_EQ(m.a.app->g().yOffsetPercent, c.offsetY);
    // The break, drawn back on the slider.
    for (const char* step : {"touch began 45 300", "touch moved 110 300", "touch ended 110 300"}) m.a.run(step);
    ASSERT_TRUE(m.run([&] { return m.receivedState(game::STATE_PLAYER_SHOT).has_value(); }));
    const json shot = (*m.receivedState(game::STATE_PLAYER_SHOT))["data"];
    if (std::string(c.model) == "pro") {
      EXPECT_EQ(shot["model"], "pro");
      EXPECT_DOUBLE_EQ(shot["offsetX"].get<double>(), 20.0 / game::POOL_RADIUS);
      EXPECT_DOUBLE_EQ(shot["offsetY"].get<double>(), c.offsetY);
      EXPECT_GT(shot["power"].get<double>(), 0.05);
    } else {
      EXPECT_FALSE(shot.contains("model")) << shot;
      EXPECT_FALSE(shot.contains("offsetY")) << shot;
    }
  }
}

// The back key closes the strike point chooser or a profile card first; the
// pause group never comes up underneath, and the next back key pauses.
TEST(OnlineHud, BackKeyClosesTheChooserOrTheCardBeforeItPauses) {
  Match m;
  for (const std::string opener : {"contactPoint", "meLabel", "opponentName"}) {
    SCOPED_TRACE(opener);
    m.a.run("press " + opener);
    m.a.run("wait 400");
    const bool card = opener != "contactPoint";
    if (card) {
      ASSERT_EQ(m.a.dump()["overlays"], json::array({"userInfoOverlay"}));
    } else {
      ASSERT_TRUE(m.hud()["cpShown"]);
    }
    m.a.run("key back");
    m.a.run("wait 400");
    const json d = m.a.dump();
    EXPECT_EQ(d["overlays"], json::array());
    EXPECT_FALSE(d["state"]["hud"]["cpShown"]);
    EXPECT_FALSE(d["state"]["hud"]["pauseShown"]);
    EXPECT_EQ(d["state"]["overlayState"], "normal");
    m.a.run("key back");
    m.a.run("wait 400");
    EXPECT_TRUE(m.hud()["pauseShown"]);
    m.a.run("key back");
    m.a.run("wait 400");
    ASSERT_FALSE(m.hud()["pauseShown"]);
  }
}

TEST(OnlineHud, BoardsOpenTheProfileCards) {
  Match m;
  m.peerPublishes({{"state", game::STATE_GET_PLAYER_STICK_INDEX},
                   {"data", {{"stickIndex", 3}, {"realName", "Bob"}, {"winsLoses", "7/2"}, {"gender", "male"}}}});
  ASSERT_TRUE(m.run([&] { return m.state()["opponentProfile"].is_object(); }));
  m.a.run("press opponentName");
  m.a.run("wait 400");
  json d = m.a.dump();
  ASSERT_EQ(d["overlays"], json::array({"userInfoOverlay"}));
  EXPECT_EQ(d["overlayState"]["name"], "Bob");
  EXPECT_EQ(d["overlayState"]["sex"], "male");
  EXPECT_EQ(d["overlayState"]["winsLoses"], "WINs/LOSEs: 7/2");
  m.a.run("press infoPanel");
  m.a.run("wait 400");
  m.a.app->g().existData.totalWin = 4;
  m.a.run("press meLabel");
  m.a.run("wait 400");
  d = m.a.dump();
  ASSERT_EQ(d["overlays"], json::array({"userInfoOverlay"}));
  EXPECT_EQ(d["overlayState"]["name"], "Unknown");
  EXPECT_EQ(d["overlayState"]["winsLoses"], "WINs/LOSEs: 4/0");
}

}  // namespace
