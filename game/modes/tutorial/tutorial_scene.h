#pragma once
// `tutorialScene`: the guided lessons of every control on a two-player
// table with one object ball (the red ball). A dimming layer with a round
// hole lights one control at a time with an arrow and a prompt; only the
// lit control reacts. After the first strike the user plays freely; the
// first pot or foul teaches the ball in hand (joystick, arrows, confirm);
// the next pot after that completes the tutorial.
//
// Early release: while a foul's lesson 8 is still to come (the 800 ms after
// the shot's end) nothing but the pause and help buttons reacts, and the
// joystick's events are ignored, so lesson 8 always starts with the ball in
// hand and the joystick lesson still to do.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timers.h"
#include "game/table/view/hole_dimmer.h"
#include "game/table/view/table_scene.h"

namespace engine {
class Text;
class RectShape;
namespace ui {
class ListView;
}
}  // namespace engine

namespace game {

class TutorialScene : public TableScene {
 public:
  explicit TutorialScene(App& app);

  void create(const engine::SceneEvent& e) override;
  void show(const engine::SceneEvent& e) override;
  void hide(const engine::SceneEvent& e) override;

  // Lessons 1 to 11 of the table, and free play.
  void showLesson(int n);
  void showFreePlay();
  void showChatBox(const std::string& text, const std::string& who);
  void hideChatBox();
  void addPotted(const std::string& who, int ball);
  void clearPotted();

  std::string tutorialStep;  // "" before the first lesson
  bool joystickLessonDone = false;

  // The red ball's spot.
  double redX() const;
  double redY() const;

 protected:
  game::table::TableSetup frameSetup() override;
  void onFrameReset() override;
  void buildModeHud() override;
  void onCueBallHit(const game::table::TableEvent&) override;
  void onBallPocketed(const game::table::TableEvent& ev) override;
  void endOfShot() override;
  void onBackKey() override;
  void onPausePressed() override;
  void resumeFromOverlay() override;
  void dumpMode(nlohmann::json& out) const override;
  bool controlReacts(const std::string& id) const override;
  bool onControl(const std::string& id, engine::TouchPhase phase) override;

 private:
  void restoreLostLesson();
  void buildHintLayer();
  engine::DisplayObject* control(const std::string& id) const;
  void setHole(double x, double y, double sx, double sy);
  void arrowAbove(double x, double lowerEnd);
  void promptAbove(const std::string& text, double x, double gap);
  void promptAt(const std::string& text, double x, double y);
  void showHintGroup();
  void hideHintGroup();
  void startHand();
  void stopHand();
  void handLoop(int generation);
  void toggleMessageList();
  void chooseMessage(int index);
  void complete();
  void openHelp();
  void onJoystickEvent(const nlohmann::json& e);
  void cancelTimer(engine::Timers::TimerId& id);
  void simpleButton(engine::DisplayObject& b, std::function<bool()> reacts, std::function<void()> onRelease);
  bool isComplete() const { return overlayState == OverlayState::CompleteScene; }

  engine::Group* hintGroup_ = nullptr;
  std::unique_ptr<HoleDimmer> dimmer_;
  engine::Text* stepContentText_ = nullptr;
  engine::Sprite* hintArrow_ = nullptr;
  engine::DisplayObject* sunbeam_ = nullptr;
  engine::Sprite* backBtn_ = nullptr;
  engine::Sprite* thumbup_ = nullptr;
  engine::Sprite* hand_ = nullptr;
  engine::Sprite* messageBtn_ = nullptr;
  engine::DisplayObject* helpBtn_ = nullptr;
  engine::ui::ListView* msgList_ = nullptr;
  engine::Group* chatBox_ = nullptr;
  engine::Text* chatText_ = nullptr;
  engine::DisplayObject* chatBubble_ = nullptr;
  engine::Text* meLabel_ = nullptr;
  engine::Text* jackLabel_ = nullptr;
  engine::Group* pottedGroup_ = nullptr;
  double pottedX_ = 0, pottedY_ = 0;
  double holeX_ = 0, holeY_ = 0, holeSX_ = 1, holeSY_ = 1;
  int handGeneration_ = 0;
  bool handRunning_ = false;
  bool lesson8Pending_ = false;
  bool helpOpen_ = false;
  engine::Timers::TimerId lessonTimer_ = 0, chatTimer_ = 0, handTimer_ = 0;
  std::vector<engine::EventBus::ListenerId> ownListeners_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// Registers "tutorialScene" and "tutOverlay".
void registerTutorialScene(App& app);

}  // namespace game
