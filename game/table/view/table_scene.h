#pragma once
// The drawn table every table scene stands on: the layers, the table art on
// the simulation's geometry, the balls' sprites, the cue, the shot controls
// (drag aim, rotate buttons, power slider, hint, strike point, pause), the
// path hint, the shot watch (collision events, sinking, rest watch), the ball
// in hand with its joystick and the turn clock. A mode derives from it and
// adds only its rules: frameSetup, the pocket rule, the first-hit record and
// endOfShot (see the virtual hooks below).
//
// The simulation (a game/table/sim TableModel, Classic or Pro as the mode
// asks) owns the balls; this class turns its events into sounds and sprites
// once per frame, in the Physics stage.
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event_bus.h"
#include "engine/core/loop.h"
#include "engine/core/timers.h"
#include "engine/display/group.h"
#include "engine/display/sprite.h"
#include "engine/scene/scene.h"
#include "game/shell/asset_catalogue.h"
#include "game/table/sim/table_model.h"
#include "game/table/view/clock.h"
#include "game/table/view/game_objects.h"
#include "game/table/view/joystick.h"
#include "game/table/view/my_effect.h"

namespace engine {
class Engine;
class Text;
class RectShape;
}  // namespace engine

namespace game {

class App;
struct Globals;

// The table the player chose for offline frames (the saved record's
// tablePhysics; Classic when absent).
game::table::TableKind chosenTableKind(const Globals& g);

struct TableSceneOptions {
  bool halos = false;              // eight-ball and online tables
  bool cueContactSound = true;     // the ball collision sound on every cue ball contact
  bool cuePocketFoulSound = true;  // foulSFX when the cue ball drops
  bool potSound = true;            // potSFX from sinkBall
};

// Tag of every tween the table scene starts, so pause and resume reach them.
inline constexpr const char* kTableTweenTag = "table";

// What stands over the table: nothing, or one of the overlays and screens.
enum class OverlayState { Normal, LoadOverlay, PauseScene, WinOverlay, LoseOverlay, GameoverScene, CompleteScene };
// The state's name in the automation dump ("normal", "pauseScene", ...).
const char* overlayStateName(OverlayState s);
std::ostream& operator<<(std::ostream& os, OverlayState s);

class TableScene : public engine::Scene {
 public:
  TableScene(App& app, TableSceneOptions options = {});
  ~TableScene() override;

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;
  void destroy(const engine::SceneEvent& e) override;
  void dumpState(nlohmann::json& out) const override;

  // --- shared operations (named as the game's modules name them) ---
  void resetCue();
  void resetStrikePoint();
  void setCueAngle(double deg);
  void leftRotStart();
  void leftRotPause();
  void leftRotStop();
  void rightRotStart();
  void rightRotPause();
  void rightRotStop();
  // The user's strike with the slider fraction; false when nothing was struck.
  bool userStrike(double power);
  // The numbers of the last strike that struck (userStrike, strikeCue), the
  // power at most 1: what the table needs to play that strike again.
  const game::table::CueStrike& lastStrike() const { return lastStrike_; }
  // A strike with every number given (the driver's `strike`): the table's
  // checks, then what the user's strike does on screen. Refused strikes
  // change nothing.
  game::table::StrikeOutcome strikeCue(const game::table::CueStrike& s);
  // Takes a pocketed object ball off the table; returns its speed as it entered.
  double sinkBall(int index);
  void respotCueBall();
  // Forgets the cue ball's contacts of this frame (the table's own record,
  // for the modes without a match).
  void clearHits();
  // The ball in hand after a foul (isFoul); beginBallInHand whatever isFoul says.
  void startBallInHand();
  void beginBallInHand();
  void moveCueBall(std::optional<double> dx, std::optional<double> dy);
  // The confirm button's action; true when the ball was placed.
  bool confirmPlacement();
  // Ball in hand by finger: a touch on the cue ball while it is being placed
  // drags it (control id "cueBallDrag"); true when the touch was taken.
  bool dragCueBall(const engine::TouchEvent& ev);
  void pauseGame();
  void resumeGame();
  // Clears pathGroup and draws the hint for this frame (onFrame does it).
  void drawPath();
  // The player's upgrades from the store: the hint's length and full
  // power's force as a multiple of MAX_FORCE.
  double aimPathLength() const;
  double strikeForceScale() const;
  void praise();
  void showFoulText(const std::string& word);
  void playCheer(int who);
  void showHalos(const std::vector<int>& balls);
  void hideHalos();

  // --- state read by modes, tests and the dump ---
  // The cue ball dropped in this shot (the modes without a match judge it).
  bool isFoul = false;
  bool isRunning = false;
  bool touchIsAvailable = true;
  bool showHint = true;
  bool isRotating = false;
  OverlayState overlayState = OverlayState::Normal;
  double cueAngle = 0;
  int userShots = 0;

  game::table::TableModel& table() { return *table_; }
  const game::table::TableModel& table() const { return *table_; }
  const game::table::TableGeometry& geometry() const { return geom_; }
  App& app() { return app_; }
  Clock* clock() { return clock_.get(); }
  const Clock* clock() const { return clock_.get(); }
  Joystick* joystick() { return joystick_; }
  const Joystick* joystick() const { return joystick_; }
  MyEffect& myEffect() { return myEffect_; }
  engine::Sprite* ballSprite(int index) const;  // 0: the cue ball
  engine::Group* cueGroup() const { return cueGroup_; }
  engine::Group* controlGroup() const { return controlGroup_; }
  engine::Group* placeGroup() const { return placeGroup_; }
  engine::Group* pathGroup() const { return pathGroup_; }
  engine::Group* hudGroup() const { return hudGroup_; }
  engine::Group* strikePointGroup() const { return strikePointGroup_; }
  engine::Sprite* cueStick() const { return cue_; }
  engine::Sprite* freeBallMarker() const { return freeBall_; }
  engine::Sprite* forbiddenMarker() const { return forbidden_; }
  engine::Sprite* powerSlider() const { return slider_; }
  engine::Sprite* powerSliderFill() const { return sliderBack_; }
  double sliderLeft() const;
  double sliderWidth() const;
  const std::vector<engine::DisplayObject*>& pocketCircles() const { return pockets_; }
  // Nine-ball's arrow over the target ball; null until built.
  engine::Sprite* targetArrow() const { return targetArrow_; }

 protected:
  // Builds the target arrow in the HUD, hidden (nine-ball scenes, once).
  void buildTargetArrow();
  // Shows the arrow just above (x, y) and bounces it: five moves up and four
  // down, 250 ms each, then it hides.
  void showTargetArrow(double x, double y);
  void hideTargetArrow();
  // The frame to rack at every "show" (will).
  virtual game::table::TableSetup frameSetup() = 0;
  // The table model the next frame runs on, asked at every "show" (will)
  // before frameSetup; Classic unless the mode lets the player choose.
  virtual game::table::TableKind tableKind() const { return game::table::TableKind::Classic; }
  // After the base's frame reset (mode state, texts).
  virtual void onFrameReset() {}
  // The cue ball touched object ball `ev.ball` (already in the hit list).
  virtual void onCueBallHit(const game::table::TableEvent&) {}
  // The cue ball dropped; the base has faded it and set isFoul.
  virtual void onCueBallPocketed(const game::table::TableEvent&) {}
  // An object ball touched a pocket: the mode's pocket rule (sinkBall).
  virtual void onBallPocketed(const game::table::TableEvent& ev);
  // The table has come to rest after a strike.
  virtual void endOfShot() = 0;
  // The device back key ("backToPrevScene").
  virtual void onBackKey();
  // The pause button.
  virtual void onPausePressed();
  // The pause overlay's "continue".
  virtual void onContinue();
  // What the pause overlay stops and starts again; a mode with timers of
  // its own adds them here.
  virtual void pauseForOverlay() { pauseGame(); }
  virtual void resumeFromOverlay() { resumeGame(); }
  // Extra fields of the dump.
  virtual void dumpMode(nlohmann::json&) const {}
  // Whether a script may lay out balls with `place` (practice).
  virtual bool scriptMayPlace() const { return false; }
  // The turn's fields of the dump: currentPlayer, isFoul, turnPasses,
  // userHits and botHits. Here the user's turn throughout and the table's
  // own record of contacts; a scene with a match reports the match's.
  virtual void dumpTurn(nlohmann::json& out) const;
  // Right before the user's strike reaches the table.
  virtual void beforeUserStrike() {}
  // After the base's strike (counters, halos).
  virtual void onUserStrike(const game::table::StrikePlan&) {}
  // The user's ball in hand has been put down (confirmPlacement).
  virtual void onCueBallPlaced() {}
  // Builds the mode's own heads-up display (boards, counters) into hudGroup.
  virtual void buildModeHud() {}
  // A guided mode switches shot controls off by their id ("hint",
  // "powerSlider", "tableSurface", "joystick", "confirm", ...); a release
  // on a button that does not react still clicks.
  virtual bool controlReacts(const std::string& /*id*/) const { return true; }
  // Before a reacting control's own action, at touch began and at release
  // (phase Ended); true when the mode has done the action itself.
  virtual bool onControl(const std::string& /*id*/, engine::TouchPhase /*phase*/) { return false; }
  // The scene the win overlay's back leads to, and the back key from it.
  void gotoSceneOrMenu(const std::string& name, double fadeMs);

  App& app_;
  engine::Engine& engine_;
  TableSceneOptions options_;
  game::table::TableGeometry geom_;
  std::unique_ptr<game::table::TableModel> table_;
  game::table::CueStrike lastStrike_;
  std::unique_ptr<GameObjects> objects_;
  MyEffect myEffect_;
  double s_ = 1;  // tableScale

  // The balls' sprites to where the table has the balls now.
  void syncSprites();

 private:
  void targetArrowStep(int upMoves, bool up);
  void buildTable();
  void buildControls();
  void buildPlacement();
  void resetFrame();
  void removeBalls();
  void physicsStage();
  void handleEvent(const game::table::TableEvent& ev);
  void onFrame();
  void afterStrike(const game::table::StrikePlan& plan);
  // The Pro table sounds contacts by their speed; the classic table keeps
  // one full click per cue ball contact.
  bool speedSounds() const;
  void playContactSound(AssetCatalogue::SoundRef sound, double volume);
  void makeButton(engine::DisplayObject& b, std::function<void()> onRelease, std::function<void()> onBegan = {},
                  std::function<void()> onLeave = {});
  void rotStart(bool right);
  void rotPause(bool right);
  void rotStop(bool right);
  bool sliderTouch(const engine::TouchEvent& e);
  void setSliderFill(double x);
  void hideSliderFill();
  void fadeSprite(engine::DisplayObject& s);
  void addListeners();
  void removeListeners();
  // The script commands while the scene is shown: `place INDEX X Y` and
  // `strike ANGLE POWER [OFFX OFFY]`; they throw std::invalid_argument.
  void scriptPlace(const std::vector<std::string>& args);
  void scriptStrike(const std::vector<std::string>& args);

  engine::Group* view_ = nullptr;
  engine::Group *tableGroup_ = nullptr, *ballGroup_ = nullptr, *pathGroup_ = nullptr, *cueGroup_ = nullptr,
                *hudGroup_ = nullptr, *controlGroup_ = nullptr, *placeGroup_ = nullptr, *strikePointGroup_ = nullptr,
                *haloGroup_ = nullptr;
  engine::Sprite* cue_ = nullptr;
  engine::Sprite* targetArrow_ = nullptr;
  engine::Sprite* freeBall_ = nullptr;
  engine::Sprite* forbidden_ = nullptr;
  engine::Sprite* slider_ = nullptr;
  engine::Sprite* sliderBack_ = nullptr;
  engine::DisplayObject* touchSurface_ = nullptr;
  std::vector<engine::DisplayObject*> pockets_;
  std::vector<engine::Sprite*> balls_;  // [0] the cue ball, then the rack in order
  std::vector<engine::Sprite*> halos_;
  std::vector<int> hits_;  // the cue ball's contacts since the frame began
  std::unique_ptr<Clock> clock_;
  Joystick* joystick_ = nullptr;
  bool strikeCirclesMade_ = false;
  bool commandsAdded_ = false;
  bool sliderReacts_ = false;
  bool draggingCueBall_ = false;
  game::table::Point grabOffset_;  // finger minus the cue ball's centre while dragging
  engine::Timers::TimerId rotTimer_[2] = {0, 0};
  engine::Timers::TimerId hideCueTimer_ = 0;
  engine::Loop::HookId physicsHook_ = 0;
  std::vector<engine::EventBus::ListenerId> listeners_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace game
