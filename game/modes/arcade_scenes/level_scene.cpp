/*
 * Shows the levels of the chosen stage as a grid and starts the one tapped. create lays the grid
 * out once and keeps each level's padlock, star sprite and open flag in arrays indexed by the
 * level number minus one. Before each appearance show calls refresh, which sets them from the
 * saved record for currStage. A tap on an open level stores currLevel and goes to the game scene,
 * while a locked level just shakes its padlock.
 */
#include "game/modes/arcade_scenes/level_scene.h"

#include <algorithm>
#include <string>

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/ui/button.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"
#include "game/table/view/my_effect.h"

namespace game {

namespace {
// Both the column spacing and the row of a level follow from this number; level 7 stands in the
// second row, second column.
constexpr int kColumns = 5;
constexpr double kSquare = 60, kStarGap = 4;
// Room between a row's stars and the next row's squares.
constexpr double kRowGap = 6;
// The padlock sits on the square's lower right corner at this scale, so the
// number stays readable.
constexpr double kLockScale = 0.5;
// Room kept between the grid and the screen's bottom edge when it is fitted.
constexpr double kBottomMargin = 4;
}  // namespace

std::string levelBackgroundFor(int pxW, int pxH) {
  // Sorting the sides makes orientation irrelevant. 480 x 320 gives 960 > 960, which is false, so
  // exactly 3:2 takes the normal picture; 1920 x 1080 gives 3840 > 3240 and takes the wide one.
  const long longSide = std::max(pxW, pxH), shortSide = std::min(pxW, pxH);
  // ratio > 1.5 exactly, in integers: 2 * long > 3 * short.
  return 2 * longSide > 3 * shortSide ? "IMG/levelBGWide.jpg" : "IMG/levelBGNormal.jpg";
}

LevelScene::LevelScene(App& app) : app_(app), effect_(std::make_unique<MyEffect>(app.engine())), backKey_(app) {}
// Defined here because the header only declares MyEffect, and unique_ptr needs the complete type
// to destroy it.
LevelScene::~LevelScene() = default;

void LevelScene::create(const engine::SceneEvent&) {
  engine::Group& view = *this->view();
  auto& eng = app_.engine();
  const Globals& g = app_.g();
  const double W = g.W, H = g.H;
  const auto& c = app_.catalogue();
  auto* bg = view.make<engine::Image>(
      eng.assets().image(levelBackgroundFor(eng.stage().pixelWidth(), eng.stage().pixelHeight())));
  coverScreen(*bg, eng.stage());
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 32;
  d.text = "LEVEL SELECTION";
  // Created before the title, so the title is drawn on top of its shadow.
  auto* shadow = view.make<engine::Text>(eng.assets(), d);
  shadow->setFillColor(0, 0, 0, 1);
  shadow->setPosition(W / 2 + 4, 30 + 4);
  shadow->id = "titleShadow";
  auto* title = view.make<engine::Text>(eng.assets(), d);
  title->setFillGradient(engine::Color{0.94f, 0.8f, 0.5f, 1}, engine::Color{0.7f, 0.4f, 0.2f, 1});
  title->setPosition(W / 2, 30);
  title->id = "title";
  // The grid is laid out as designed; on a screen too short for its last
  // row's stars it is scaled down about its top centre, below.
  grid_ = view.make<engine::Group>();
  engine::Group& grid = *grid_;
  const double pitch = rowPitch();
  for (int i = 1; i <= game::arcade::LEVEL_NUM; ++i) {
    // Column centres lie W / 5 apart, starting at half of that: 48, 144, 240, 336 and 432 for W =
    // 480.
    const double x = W / (kColumns * 2) + ((i - 1) % kColumns) * (W / kColumns);
    // The integer division is meant: levels 1 to 5 give row 0, levels 6 to 10 give row 1.
    const double y = 100 + ((i - 1) / kColumns) * pitch;
    auto* sq = grid.make<engine::RoundedRect>(kSquare, kSquare, 12);
    sq->setFillGradient(engine::Color{0.94f, 0.8f, 0.5f, 1}, engine::Color{0.7f, 0.4f, 0.2f, 1});
    sq->setStrokeColor(0, 0, 0);
    sq->setStrokeWidth(4);
    sq->setPosition(x, y);
    sq->id = "level" + std::to_string(i);
    // Locked squares react to a tap as well; tapLevel decides what happens. The number is captured
    // by copy, since the loop variable is gone by then.
    engine::ui::makePressable(
        *sq, [](bool) {}, [this, i] { tapLevel(i); });
    engine::TextDef n;
    n.fontSize = 24;
    n.text = std::to_string(i);
    auto* num = grid.make<engine::Text>(eng.assets(), n);
    num->setFillColor(0, 0, 0);
    num->setPosition(x, y);
    num->id = "levelNumber" + std::to_string(i);
    auto* lock = addSprite(grid, c.gameSheet, c.gameSequenceData, "lock");
    // Scaled before the bounds are read, because the placement below needs the size as drawn.
    lock->setScale(kLockScale, kLockScale);
    const auto lb = lock->contentBounds();
    // Over the corner, a quarter of it outside the square.
    lock->setPosition(x + kSquare / 2 - lb.width / 4, y + kSquare / 2 - lb.height / 4);
    lock->id = "lock" + std::to_string(i);
    auto* star = addSprite(grid, c.gameSheet, c.gameSequenceData, "star0");
    // Puts the star sprite's upper edge kStarGap below the square's lower edge, whatever the
    // sprite's height.
    star->setPosition(x, y + kSquare / 2 + kStarGap + star->contentBounds().height / 2);
    star->id = "star" + std::to_string(i);
    locks_[static_cast<std::size_t>(i - 1)] = lock;
    stars_[static_cast<std::size_t>(i - 1)] = star;
  }
  // Has to follow the loop, as it measures the last star. The back button is added to the view,
  // not the grid, so it keeps its size.
  fitGrid(W, H);
  auto* back = addSprite(view, c.buttonSheet, c.buttonSequenceData, "back");
  back->setScale(0.7, 0.7);
  const auto bb = back->contentBounds();
  back->setPosition(12 + bb.width / 2, 12 + bb.height / 2);
  back->id = "back";
  makeSpriteButton(*back, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    gotoSceneIfBuilt(app_, "stageScene", {engine::Effect::Fade, 500, {}});
  });
}

// Measures the star sprite in a temporary group that goes away on return. A sprite 16 high would
// give 60 + 4 + 16 + 6 = 86.
double LevelScene::rowPitch() const {
  const auto& c = app_.catalogue();
  engine::Group probe;
  const double starH = addSprite(probe, c.gameSheet, c.gameSequenceData, "star0")->contentBounds().height;
  return kSquare + kStarGap + starH + kRowGap;
}

// Call it while the grid is still unscaled: it combines the star's position inside the grid with
// its size on the screen, and these agree only at scale 1.
void LevelScene::fitGrid(double W, double H) {
  const double top = 100 - kSquare / 2;
  const auto* lastStar = stars_.back();
  const double bottom = lastStar->y() + lastStar->contentBounds().height / 2;
  const double room = H - kBottomMargin - top;
  if (bottom - top <= room) return;
  // With 16 high stars, three rows reach from 70 to 322. At H = 320 there is room for 246 of these
  // 252 units, so k is about 0.976 and the last stars end at 316, kBottomMargin above the edge.
  const double k = room / (bottom - top);
  // Scaled about (W / 2, top): the columns stay centred, the first row where it was.
  grid_->setScale(k, k);
  grid_->setPosition(W / 2 * (1 - k), top * (1 - k));
}

// Levels count from 1 and must lie within LEVEL_NUM, as the index is not checked. Padlock and flag
// change together: the player sees one, tapLevel goes by the other.
void LevelScene::lockLevel(int i) {
  locks_[static_cast<std::size_t>(i - 1)]->setVisible(true);
  unlocked_[static_cast<std::size_t>(i - 1)] = false;
}
void LevelScene::unlockLevel(int i) {
  locks_[static_cast<std::size_t>(i - 1)]->setVisible(false);
  unlocked_[static_cast<std::size_t>(i - 1)] = true;
}
void LevelScene::showStars(int i) { stars_[static_cast<std::size_t>(i - 1)]->setVisible(true); }
void LevelScene::hideStars(int i) { stars_[static_cast<std::size_t>(i - 1)]->setVisible(false); }
std::vector<engine::Sprite*> LevelScene::getLocks() const { return {locks_.begin(), locks_.end()}; }

// Locks everything first and then opens up to the stage's progress, so nothing stays open from a
// stage shown before.
void LevelScene::refresh() {
  for (int i = 1; i <= game::arcade::LEVEL_NUM; ++i) {
    lockLevel(i);
    hideStars(i);
  }
  const auto& rec = app_.g().existData;
  const int stage = app_.g().currStage;
  // A record of 0 still opens level 1, and one beyond the last level opens the whole grid without
  // running past the arrays.
  const int p = std::clamp(rec.stage(stage), 1, game::arcade::LEVEL_NUM);
  for (int i = 1; i <= p; ++i) {
    unlockLevel(i);
    showStars(i);
  }
  // Clears the ratings of the stage shown before, since the record may hold none for this one.
  for (auto* s : stars_) s->setSequence("star0");
  const auto& res = rec.stageRes(stage);
  if (res) {
    for (std::size_t i = 0; i < res->size() && i < stars_.size(); ++i) {
      const int r = (*res)[i];
      // Values outside 1 to 3 keep the empty star0. A rating beyond the progress may be set here,
      // but its sprite stays hidden.
      if (r >= 1 && r <= 3) stars_[i]->setSequence("star" + std::to_string(r));
    }
  }
}

void LevelScene::tapLevel(int i) {
  app_.playSound(app_.catalogue().clickSFX);
  if (!isUnlocked(i)) {
    effect_->jitter(*locks_[static_cast<std::size_t>(i - 1)]);
    return;
  }
  restartMusicForTable(app_);
  // Must be stored before the change of scene, because the game scene reads it when it sets up its
  // table.
  app_.g().currLevel = i;
  app_.engine().scenes().gotoScene("gameScene3", {engine::Effect::Fade, 500, {}});
}

void LevelScene::show(const engine::SceneEvent& e) {
  // The grid is refreshed before it comes into view, while the back key is taken up once the scene
  // has appeared.
  if (e.phase == engine::ScenePhase::Will) {
    refresh();
    return;
  }
  backKey_.listen(
      [this] {
        gotoSceneIfBuilt(app_, "stageScene", {engine::Effect::Fade, 500, {}});
        return true;
      },
      view()->liveness());
}

void LevelScene::hide(const engine::SceneEvent& e) {
  // Given up as the scene starts to leave, so a press during the transition does not ask for
  // another change of scene.
  if (e.phase == engine::ScenePhase::Will) backKey_.stop();
}

void LevelScene::dumpState(nlohmann::json& out) const {
  auto& locked = out["locked"] = nlohmann::json::array();
  auto& stars = out["stars"] = nlohmann::json::array();
  for (int i = 0; i < game::arcade::LEVEL_NUM; ++i) {
    locked.push_back(!unlocked_[static_cast<std::size_t>(i)]);
    const auto* s = stars_[static_cast<std::size_t>(i)];
    // A level whose star is hidden is written as null, which tells it apart from a visible but
    // unrated "star0".
    stars.push_back(s && s->isVisible() ? nlohmann::json(s->sequence()) : nlohmann::json());
  }
}

}  // namespace game
