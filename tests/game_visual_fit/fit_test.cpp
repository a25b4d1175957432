// Where the screens' parts land at phone, tablet and desktop sizes: on the
// screen, clear of each other, and drawn at their art's own proportions.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/display/display_object.h"
#include "engine/display/sprite.h"
#include "fit_fixture.h"
#include "loopback.h"
#include "pool_run.h"
#include "engine/display/bitmap.h"
#include "engine/display/image.h"
#include "game/modes/arcade_scenes/level_scene.h"
#include "game/modes/bot_driver/vs_bot_scene.h"
#include "game/screens/menu_scene.h"
#include "game/screens/mode_scene.h"
#include "game/shell/screen_kit.h"
#include "game/shell/screen_fill.h"

namespace {

using fit_test::Screen;
using fit_test::screenSizes;

// Slack in content units for edge comparisons, so rounding in the layout arithmetic does not fail
// a part that sits exactly on an edge. Ratios and the letterbox scale are compared with 1e-6
// instead.
constexpr double kEps = 0.01;

// Holds `b` to the content area, whose origin is 0,0, and not to the letterbox bands outside it.
// Each edge has its own EXPECT, so a part that sticks out at two sides reports both.
void expectInside(const engine::Rect& b, double W, double H, const std::string& what) {
  EXPECT_GE(b.x, -kEps) << what;
  EXPECT_GE(b.y, -kEps) << what;
  EXPECT_LE(b.x + b.width, W + kEps) << what;
  EXPECT_LE(b.y + b.height, H + kEps) << what;
}

// Every size gets a fresh Screen, so the progress written here cannot leak into the next size. The
// levels stand in rows of five, which is why level i + 5 is the square directly below level i.
TEST(VisualFit, LevelGridWithItsStarsStaysOnEveryScreen) {
  for (const auto& size : screenSizes()) {
    SCOPED_TRACE(size.name());
    Screen s(size);
    // Both fields are set before the scene is entered. find() looks for visible objects and
    // records a failure otherwise, so a hidden star would fail the test.
    s.app->g().existData.stage1 = 15;  // every level open: every star shows
    s.app->g().currStage = 1;
    s.go("levelScene");
    const engine::Rect title = s.find("title").contentBounds();
    for (int i = 1; i <= 15; ++i) {
      const std::string n = std::to_string(i);
      const engine::Rect sq = s.find("level" + n).contentBounds();
      const engine::Rect star = s.find("star" + n).contentBounds();
      expectInside(sq, s.W(), s.H(), "level" + n);
      expectInside(star, s.W(), s.H(), "star" + n);
      EXPECT_GE(sq.y, title.y + title.height) << "level" + n + " under the title";
      EXPECT_GE(star.y, sq.y + sq.height) << "star" + n + " under its square";
      // The last row, levels 11 to 15, has nothing below it. Level 7's stars, for example, are
      // held against the top of square 12.
      if (i + 5 <= 15) {
        const engine::Rect below = s.find("level" + std::to_string(i + 5)).contentBounds();
        EXPECT_LE(star.bottom(), below.y) << "star" + n + " clear of the next row's square";
      }
    }
    // Rows a square, its stars and a gap of 6 apart.
    const double starH = s.find("star1").contentBounds().height;
    // Distance between the centres of two rows: the 60-unit square, 4 units down to the stars, the
    // stars' measured height, then the gap of 6. Stars 16 units high would give 86.
    const double pitch = 60 + 4 + starH + 6;
    // Height the full-size grid needs: the first row's centre at 100, two pitches to the third
    // row's centre, half a square, the gap of 4, the stars and a margin of 4. With stars 16 high
    // that is 100 + 172 + 30 + 4 + 16 + 4 = 326. Shorter screens keep just the checks above.
    if (s.H() >= 100 + 2 * pitch + 30 + 4 + starH + 4) {
      // Room enough: the grid stands where it is designed to, at full size.
      for (int i = 1; i <= 15; ++i) {
        const engine::Rect sq = s.find("level" + std::to_string(i)).contentBounds();
        // The integer division has to happen before the multiplication, as it turns a level into
        // its row: levels 1 to 5 give 0, level 6 gives 1 and level 15 gives 2. Without the
        // brackets the centres would drift within a row.
        EXPECT_NEAR(sq.y + sq.height / 2, 100 + ((i - 1) / 5) * pitch, kEps) << i;
        EXPECT_NEAR(sq.width, 60, kEps) << i;
      }
    }
  }
}

TEST(VisualFit, EveryStoreTileIsOnScreen) {
  for (const auto& size : screenSizes()) {
    SCOPED_TRACE(size.name());
    Screen s(size);
    s.go("storeScene");
    for (const char* id : {"item1", "item2", "item3"}) {
      const engine::Rect b = s.find(id).contentBounds();
      expectInside(b, s.W(), s.H(), id);
      // Shrinking the tiles would be an easy way to pass the check above, so their height also has
      // a floor of 80 content units.
      EXPECT_GE(b.height, 80) << id << " still a comfortable tile";
    }
  }
}

TEST(VisualFit, PauseColumnLeavesThePlayerBoardsInSight) {
  for (const auto& size : screenSizes()) {
    SCOPED_TRACE(size.name());
    Screen s(size);
    s.go("gameScene", 200);
    // Measured before the pause overlay opens and kept as a copied rectangle, so what the overlay
    // does to the scene cannot change the reference.
    const engine::Rect board = s.find("playerBoardRight").contentBounds();
    s.overlay("pauseScene");
    for (const char* id : {"sound", "leader", "rateIcon"}) {
      const engine::Rect b = s.find(id).contentBounds();
      // y grows downwards, so starting at or after the board's bottom edge means the icon covers
      // none of it.
      EXPECT_GE(b.y, board.bottom()) << id << " below the bot's board";
      expectInside(b, s.W(), s.H(), id);
    }
  }
}

TEST(VisualFit, PanelButtonsAreTouchSized) {
  // One panel to check: `open` brings a new Screen to it, and `buttons` lists the ids that must
  // then be visible.
  struct Visit {
    const char* what;
    std::function<void(Screen&)> open;
    std::vector<const char*> buttons;
  };
  const std::vector<Visit> visits = {
      {"pause",
       [](Screen& s) {
         s.go("gameScene", 200);
         s.overlay("pauseScene");
       },
       {"continue", "backToMenu", "replay"}},
      {"win",
       [](Screen& s) {
         s.go("gameScene", 200);
         s.overlay("winOverlay");
       },
       {"replay", "backToMenu"}},
      {"lose",
       [](Screen& s) {
         s.go("gameScene3", 200);
         s.overlay("loseOverlay");
       },
       {"replay", "backToMenu"}},
      {"level complete", [](Screen& s) { s.go("statisticsScene", 300); }, {"replay", "continue", "back"}},
  };
  for (const auto& size : screenSizes()) {
    for (const Visit& v : visits) {
      SCOPED_TRACE(size.name() + " " + v.what);
      // A Screen for each visit as well as each size: the openers leave their overlay up, and the
      // next one must not start beneath it.
      Screen s(size);
      v.open(s);
      for (const char* id : v.buttons) {
        const engine::Rect b = s.find(id).contentBounds();
        // The floor is in content units, not pixels, so the same 40 applies at 480x320 and at
        // 2048x1536.
        EXPECT_GE(b.height, 40) << id;
        expectInside(b, s.W(), s.H(), id);
      }
    }
  }
}

TEST(VisualFit, LevelPadlockLeavesTheNumberReadable) {
  for (const auto& size : screenSizes()) {
    SCOPED_TRACE(size.name());
    Screen s(size);
    s.app->g().currStage = 1;  // a new record: levels 2 to 15 locked
    s.go("levelScene");
    // Starts at 2 because level 1 is open in a new record, and asking find() for a lock that is
    // not shown would fail.
    for (int i = 2; i <= 15; ++i) {
      const std::string n = std::to_string(i);
      const engine::Rect lock = s.find("lock" + n).contentBounds();
      const engine::Rect num = s.find("levelNumber" + n).contentBounds();
      const engine::Rect sq = s.find("level" + n).contentBounds();
      const bool overlap =
          lock.x < num.right() && num.x < lock.right() && lock.y < num.bottom() && num.y < lock.bottom();
      // The comparisons are strict, so boxes that merely share an edge do not overlap: a lock
      // ending at x = 20 beside a number starting at 20 passes.
      EXPECT_FALSE(overlap) << "lock" + n + " over its number";
      // Keeps the overlap check honest: a padlock placed far up or to the left would avoid the
      // number too, but would no longer reach its square.
      EXPECT_GT(lock.right(), sq.x) << "lock" + n + " on its square";
      EXPECT_GT(lock.bottom(), sq.y) << "lock" + n + " on its square";
    }
  }
}

}  // namespace

namespace {

// Every visible sprite under `o` drawn with unequal x and y scale (its box
// on screen against its art's own size), named with the screen it is on.
void stretchedSprites(const engine::DisplayObject& o, bool turned, std::vector<std::string>& out) {
  // Returning here prunes the whole subtree, so children of a hidden or fully transparent group
  // are not reported.
  if (!o.isVisible() || o.alpha() <= 0) return;
  // Rotation is handed down, since a turned parent turns its children as well. Half turns leave
  // the box's sides matching the art's, so 0, 180 and -180 do not count, while 90 does because
  // width and height change places.
  turned = turned || std::fmod(std::fabs(o.rotation()), 180.0) > 1e-9;
  if (o.isGroup()) {
    for (const auto& c : static_cast<const engine::Group&>(o).children()) stretchedSprites(*c, turned, out);
    return;
  }
  const auto* s = dynamic_cast<const engine::Sprite*>(&o);
  // Skipped are non-sprites, turned sprites, whose box no longer follows the art's sides, and
  // those described as "slice". The size test also keeps the divisions below from dividing by
  // zero.
  if (!s || turned || s->describe() == "slice" || s->width() <= 0 || s->height() <= 0) return;
  const engine::Rect b = s->contentBounds();
  // Screen units for each unit of art along each axis. Art of 50 x 40 drawn at 100 x 80 gives 2
  // and 2; drawn at 100 x 60 it gives 2 and 1.5 and is reported.
  const double sx = b.width / s->width(), sy = b.height / s->height();
  // The tolerance is relative, one percent of the larger scale, so big and tiny sprites are judged
  // alike. Against a scale of 2, a difference of up to 0.02 passes.
  if (std::fabs(sx - sy) > 0.01 * std::max(sx, sy))
    out.push_back(s->describe() + " " + std::to_string(sx) + " x " + std::to_string(sy));
}

TEST(VisualFit, ButtonsAndPanelsKeepTheirArtsProportions) {
  struct Visit {
    const char* name;
    std::function<void(Screen&)> go;
  };
  const std::vector<Visit> visits = {
      {"menu with its tool column out",
       [](Screen& s) {
         s.go("menuScene");
         // press() fails the test when the button is missing and runs 60 frames after the release,
         // so the column has time to come out before the sprites are measured.
         s.press("setting");
       }},
      {"mode", [](Screen& s) { s.go("modeScene"); }},
      {"store", [](Screen& s) { s.go("storeScene"); }},
      {"store upgrade page",
       [](Screen& s) {
         s.go("storeScene");
         s.press("item2");
       }},
      {"stage", [](Screen& s) { s.go("stageScene"); }},
      {"level", [](Screen& s) { s.go("levelScene"); }},
      {"level complete", [](Screen& s) { s.go("statisticsScene", 300); }},
      {"arcade level", [](Screen& s) { s.go("gameScene3", 200); }},
      {"eight-ball", [](Screen& s) { s.go("gameScene", 200); }},
      {"practice", [](Screen& s) { s.go("practiceScene", 200); }},
      {"tutorial", [](Screen& s) { s.go("tutorialScene", 200); }},
      {"pause",
       [](Screen& s) {
         s.go("gameScene", 200);
         s.overlay("pauseScene");
       }},
      {"win",
       [](Screen& s) {
         s.go("gameScene", 200);
         s.overlay("winOverlay");
       }},
      {"lose",
       [](Screen& s) {
         s.go("gameScene3", 200);
         s.overlay("loseOverlay");
       }},
      {"ball number",
       [](Screen& s) {
         s.go("modeScene");
         s.overlay("ballNumOverlay");
       }},
  };
  for (const auto& size : screenSizes()) {
    for (const Visit& v : visits) {
      SCOPED_TRACE(size.name() + " " + v.name);
      Screen s(size);
      v.go(s);
      std::vector<std::string> stretched;
      stretchedSprites(s.engine.stage().root(), false, stretched);
      // Each entry begins with the sprite's describe() text and a space. The exemption below
      // matches that prefix, space included, and applies in one scene, so a stretched pause button
      // elsewhere still fails.
      for (const auto& what : stretched) {
        // The arcade's pause button has its box fixed by design at 40 x 42;
        // its art is a little narrower than that.
        if (what.rfind("pause ", 0) == 0 && s.engine.scenes().currentSceneName() == "gameScene3") continue;
        ADD_FAILURE() << "stretched: " << what;
      }
    }
  }
}

}  // namespace

namespace {

// Builds the boxes straight on the stage root, without entering a scene through go(), and compares
// the drawn pieces with the requested size.
TEST(VisualFit, NineSliceBoxKeepsItsCornersAndFillsItsSize) {
  Screen s({1136, 640, ""});
  const auto& c = s.app->catalogue();
  struct Case {
    double w, h, corner;  // corner: the drawn size of each corner piece
  };
  // A corner is drawn at 12 units unless half the shorter side is less. 24 x 24 is the limit,
  // where two corners fill a side exactly; 20 x 10 has room for corners of 5.
  const Case cases[] = {{120, 40, 12}, {40, 120, 12}, {24, 24, 12}, {20, 10, 5}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.w) + " x " + std::to_string(k.h));
    auto* box = game::addNineSlice(s.engine.stage().root(), c.storeSheet, c.storeSequenceData, "empty", k.w, k.h, 12);
    // The position is the box's centre, so the 120 x 40 case must reach from 240 to 360 across and
    // from 180 to 220 down.
    box->setPosition(300, 200);
    const engine::Rect b = box->contentBounds();
    EXPECT_NEAR(b.x, 300 - k.w / 2, kEps);
    EXPECT_NEAR(b.y, 200 - k.h / 2, kEps);
    EXPECT_NEAR(b.width, k.w, kEps);
    EXPECT_NEAR(b.height, k.h, kEps);
    // The top-left and bottom-right corners, drawn square at their own size.
    const engine::Rect tl = box->child(0)->contentBounds();
    // Relies on child order: the first piece is the top-left corner and the last the bottom-right.
    // Counting from the end avoids fixing the number of pieces.
    const engine::Rect br = box->child(box->numChildren() - 1)->contentBounds();
    for (const engine::Rect& r : {tl, br}) {
      EXPECT_NEAR(r.width, k.corner, kEps);
      EXPECT_NEAR(r.height, k.corner, kEps);
    }
    // With the size checks above, this pins the last corner to the box's far edges, so a corner of
    // the right size in the wrong place still fails.
    EXPECT_NEAR(br.x + br.width, b.x + b.width, kEps);
    EXPECT_NEAR(br.y + br.height, b.y + b.height, kEps);
    // Takes the box off the stage before the next case; the pointer is not used after this.
    box->removeSelf();
  }
}

}  // namespace

namespace {

// The visible image under `o` whose bitmap is `name` (or its "@2x" twin).
const engine::Image* findImage(const engine::DisplayObject& o, const std::string& name) {
  // The search goes depth first in child order and returns the first match, not the topmost one. A
  // hidden group hides everything below it from the search.
  if (!o.isVisible()) return nullptr;
  if (o.isGroup()) {
    for (const auto& c : static_cast<const engine::Group&>(o).children())
      if (const auto* hit = findImage(*c, name)) return hit;
    return nullptr;
  }
  const auto* img = dynamic_cast<const engine::Image*>(&o);
  if (!img || !img->bitmap()) return nullptr;
  std::string n = img->bitmap()->name();
  if (const auto at = n.find("@2x"); at != std::string::npos) n.erase(at, 3);
  return n == name ? img : nullptr;
}

// The reverse of expectInside: `b` may reach past the screen on any side but may not fall short of
// it by more than kEps.
void expectCovers(const engine::Rect& b, const engine::Rect& screen, const std::string& what) {
  EXPECT_LE(b.x, screen.x + kEps) << what;
  EXPECT_LE(b.y, screen.y + kEps) << what;
  EXPECT_GE(b.right(), screen.right() - kEps) << what;
  EXPECT_GE(b.bottom(), screen.bottom() - kEps) << what;
}

TEST(VisualFit, FullScreenArtFillsTheLetterboxBandsAtItsOwnProportions) {
  struct Visit {
    const char* scene;
    std::function<std::string(int, int)> art;  // by the screen's pixels
  };
  const std::vector<Visit> visits = {
      {"menuScene", game::menuBackgroundFor},
      {"modeScene", game::modeBackgroundFor},
      {"stageScene", [](int, int) { return std::string("IMG/stageBG.jpg"); }},
      {"levelScene", game::levelBackgroundFor},
      {"statisticsScene", game::levelBackgroundFor},
      {"gameScene", [](int, int) { return std::string("IMG/bottomBkg.jpg"); }},
  };
  // One Screen serves all the visits of a size here, so every overlay has to be hidden again
  // before the next step opens another.
  for (const auto& size : screenSizes()) {
    Screen s(size);
    // In content units, bands included. Multiplied by the letterbox scale it must give the pixels
    // back: 1024 by 768 for a 1024x768 screen.
    const engine::Rect screen = game::wholeScreen(s.engine.stage());
    // The letterbox: the screen is the content area and the bands beside it.
    EXPECT_NEAR(screen.width * s.engine.stage().letterbox().scale, std::max(size.w, size.h), 1e-6);
    EXPECT_NEAR(screen.height * s.engine.stage().letterbox().scale, std::min(size.w, size.h), 1e-6);
    for (const Visit& v : visits) {
      SCOPED_TRACE(size.name() + " " + v.scene);
      s.go(v.scene);
      const std::string art = v.art(size.w, size.h);
      // The shared bottom picture must cover the screen too, not just the scene's own art. For
      // gameScene the two names are the same and the check simply runs twice.
      for (const std::string& name : {art, std::string("IMG/bottomBkg.jpg")}) {
        const engine::Image* img = findImage(s.engine.stage().root(), name);
        // ASSERT and not EXPECT, because the lines below dereference the image.
        ASSERT_NE(img, nullptr) << name;
        const engine::Rect b = img->contentBounds();
        expectCovers(b, screen, name);
        // Covering alone could be met by stretching, so the drawn box must also keep the bitmap's
        // ratio of width to height.
        EXPECT_NEAR(b.width / b.height, img->bitmap()->width() / img->bitmap()->height(), 1e-6) << name;
      }
    }
    s.go("storeScene");
    // Its bounds leave out the 8-unit border, drawn half outside them.
    engine::Rect frame = s.find("storeFrame").contentBounds();
    // Half of the border is 4 units on each side, so the origin moves by 4 and each dimension
    // grows by 8: a frame from 4 to 476 becomes one from 0 to 480.
    frame = {frame.x - 4, frame.y - 4, frame.width + 8, frame.height + 8};
    expectCovers(frame, screen, size.name() + " store frame");
    for (const char* overlay : {"pauseScene", "winOverlay"}) {
      s.go("gameScene", 200);
      s.overlay(overlay);
      expectCovers(s.find("blocker").contentBounds(), screen, size.name() + " " + overlay);
      s.engine.scenes().hideOverlay();
      // Gives the hidden overlay time to go before the next one opens. On the second pass go()
      // changes scene only if the current name differs, and otherwise just runs frames.
      s.frames(60);
    }
    s.go("gameScene", 200);
    s.overlay("pointSelOverlay");
    expectCovers(s.find("shade").contentBounds(), screen, size.name() + " strike point shade");
    s.engine.scenes().hideOverlay();
    s.go("tutorialScene", 200);
    // The first lesson's dimmer, hole and all.
    expectCovers(s.find("hintGroup").contentBounds(), screen, size.name() + " tutorial dimmer");
    s.overlay("tutOverlay");
    expectCovers(s.find("blocker").contentBounds(), screen, size.name() + " tutorial help");
  }
}

// The share popup comes with the online services, which the game binary wires.
TEST(VisualFit, SharePopupDimsTheWholeScreen) {
  for (const auto& size : screenSizes()) {
    SCOPED_TRACE(size.name());
    Screen s(size);  // for the letterbox of this screen
    const engine::Rect screen = game::wholeScreen(s.engine.stage());
    test_support::TempDir d("pool-visual-fit");
    // The steps run in order: settle, answer the alert, open the tool column, open the popup, then
    // write the single dump that is read below. The frames between presses let each panel appear.
    const auto script =
        d.write("share.txt", "frames 200\nalert OK\npress setting\nframes 40\npress share\nframes 60\ndump\n");
    // Every server at a port nobody listens on: the menu as it is offline.
    const std::string closed = "http://127.0.0.1:" + std::to_string(test_support::closedPort());
    const auto config = d.write("settings.json", nlohmann::json{{"gameServerUrl", closed},
                                                                {"appWallUrl", closed},
                                                                {"connectivityProbeUrl", closed + "/"},
                                                                {"connectivityProbeTimeoutMs", 200}}
                                                     .dump());
    // The paths are quoted so that a temporary directory with spaces in its name stays one
    // argument.
    std::string args = "--config \"" + config.string() + "\" --data-dir \"" + (d.path / "data").string() +
                       "\" --screen " + std::to_string(size.w) + "x" + std::to_string(size.h);
    if (*size.model) args += std::string(" --model ") + size.model;
    const test_support::PoolRun r = test_support::runPool(d.path, script, args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Must stop the test on failure, since the loop below reads the first dump.
    ASSERT_EQ(r.dumps.size(), 1u);
    // Without this flag a dump that held no share layer would skip every check and pass.
    bool found = false;
    for (const auto& o : r.dumps[0]["objects"]) {
      if (o["id"] != "shareLayer") continue;
      found = true;
      // The target is drawn in by 0.01 on each side and expectCovers adds kEps, so the dumped
      // numbers may fall short by 0.02 in all.
      expectCovers({o["x"].get<double>(), o["y"].get<double>(), o["width"].get<double>(), o["height"].get<double>()},
                   {screen.x + 0.01, screen.y + 0.01, screen.width - 0.02, screen.height - 0.02}, "share layer");
    }
    EXPECT_TRUE(found) << r.dumps[0]["objects"];
  }
}

TEST(VisualFit, WideLevelArtAboveAThreeToTwoScreen) {
  struct Case {
    int w, h;
    const char* art;
  };
  // The cases pin the switch at a long to short side ratio of 1.5: 960x640 is exactly 1.5 and
  // takes the normal art, 961x640 is just over and takes the wide one. 640x1136 shows that
  // orientation does not matter.
  const Case cases[] = {{1136, 640, "IMG/levelBGWide.jpg"},
                        {961, 640, "IMG/levelBGWide.jpg"},
                        {960, 640, "IMG/levelBGNormal.jpg"},
                        {1024, 768, "IMG/levelBGNormal.jpg"},
                        {640, 1136, "IMG/levelBGWide.jpg"}};
  for (const Case& c : cases) EXPECT_EQ(game::levelBackgroundFor(c.w, c.h), c.art) << c.w << "x" << c.h;
}

}  // namespace

namespace {

TEST(VisualFit, ResultButtonsSitSideBySideInsideThePanel) {
  struct Visit {
    const char* table;
    const char* overlay;
  };
  const Visit visits[] = {{"gameScene", "winOverlay"}, {"gameScene3", "loseOverlay"}, {"practiceScene", "winOverlay"}};
  for (const auto& size : screenSizes()) {
    Screen s(size);
    for (const Visit& v : visits) {
      // The trace names both table and overlay, because winOverlay is visited over two different
      // tables.
      SCOPED_TRACE(size.name() + " " + v.table + " " + v.overlay);
      s.go(v.table, 200);
      s.overlay(v.overlay);
      const engine::Rect panel = s.find("popup").contentBounds();
      const engine::Rect replay = s.find("replay").contentBounds(), back = s.find("backToMenu").contentBounds();
      // Inside the panel's gold rim (12 units), replay on the left, not touching.
      for (const engine::Rect& b : {replay, back}) {
        EXPECT_GE(b.x, panel.x + 12);
        EXPECT_LE(b.right(), panel.right() - 12);
        EXPECT_LE(b.bottom(), panel.bottom() - 12);
      }
      // Strictly less, so buttons that share an edge fail.
      EXPECT_LT(replay.right(), back.x);
      // Centred as a pair, level with each other.
      EXPECT_NEAR((replay.x + back.right()) / 2, panel.x + panel.width / 2, 0.5);
      EXPECT_NEAR(replay.y + replay.height / 2, back.y + back.height / 2, kEps);
      // The Screen is reused for the next table, so the overlay is closed first.
      s.engine.scenes().hideOverlay();
      s.frames(30);
    }
  }
}

}  // namespace

namespace {

TEST(VisualFit, PlayerLabelsStayInsideTheirBoardsAbovePottedBalls) {
  for (const auto& size : screenSizes()) {
    Screen s(size);
    for (const char* scene : {"gameScene", "gameScene2"}) {
      SCOPED_TRACE(size.name() + " " + scene);
      s.go(scene, 200);
      // The potted balls are added through the scene's own class, so the cast must succeed; the
      // ASSERT stops the test before a null pointer is used.
      auto* table = dynamic_cast<game::VsBotSceneBase*>(s.engine.scenes().currentScene());
      ASSERT_NE(table, nullptr);
      // One ball for each player, put in directly and not by playing shots, so that both boards
      // have an icon for find() to measure.
      table->addPotted(game::rules::Player::User, 3);
      table->addPotted(game::rules::Player::Bot, 11);
      s.frames(1);
      struct Side {
        const char *board, *label, *icon;
      };
      for (const Side& side :
           {Side{"playerBoardLeft", "meLabel", "userPotted"}, Side{"playerBoardRight", "botLabel", "botPotted"}}) {
        const engine::Rect board = s.find(side.board).contentBounds();
        const engine::Rect label = s.find(side.label).contentBounds();
        const engine::Rect icon = s.find(side.icon).contentBounds();
        EXPECT_GE(label.y, board.y) << side.label;
        EXPECT_GE(icon.y, board.y) << side.icon;
        EXPECT_LE(icon.bottom(), board.bottom()) << side.icon;
        // The icon may touch the label's lower edge but not rise above it. With the bottom check
        // before it, this leaves the icon the strip between label and board edge.
        EXPECT_GE(icon.y, label.bottom()) << side.icon << " clear of " << side.label;
      }
      // Takes the hand-added balls away again before the same Screen moves on to the next table.
      table->clearPotted();
    }
  }
}

}  // namespace
