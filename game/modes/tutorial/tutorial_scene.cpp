/*
 * Runs a guided practice frame with the cue ball and one red ball. The string tutorialStep says
 * what is being taught: showLesson sets it together with the hint picture, controlReacts lets
 * through the touches it allows, and onControl moves to the next lesson on a release. Picking a
 * message, joystick events, the end of a shot and two short timers supply the steps that no button
 * release gives. Once the step is "allButtonEnable" the player shoots freely, and a pot made after
 * the joystick lesson completes the tutorial.
 */
#include "game/modes/tutorial/tutorial_scene.h"

#include <algorithm>

#include "engine/backend/engine.h"
#include "engine/display/generated_fills.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "engine/ui/list_view.h"
#include "game/modes/tutorial/tut_overlay.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/paint.h"
#include "game/shell/fonts.h"
#include "game/table/view/hole_dimmer.h"
#include "game/shell/screen_fill.h"

namespace game {

using engine::Prop;
using engine::TouchPhase;

namespace {
constexpr double kDimAlpha = 0.6;
// One sweep of the hand along the slider; with the pause after it a cycle lasts 1200 + 1000 = 2200
// ms.
constexpr double kHandMoveMs = 1200;
constexpr double kHandPauseMs = 1000;
// Wait between "psOverlayHide" and lesson 7.
constexpr double kLesson7DelayMs = 400;
// Wait between a fouled shot and lesson 8; lesson8Pending_ is true for this time.
constexpr double kLesson8DelayMs = 800;
// Counted from the start of the fade-in, so the bubble stands at full alpha for about 2500 - 300 =
// 2200 ms.
constexpr double kChatShowMs = 2500;
constexpr double kFadeMs = 300;

engine::Sprite* sheetSprite(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                            const std::vector<engine::SequenceDef>& seqs, const std::string& seq) {
  auto* s = parent.make<engine::Sprite>(sheet, seqs);
  s->setSequence(seq);
  return s;
}

// Searches depth first and returns the first match: a child is tested before its own children, and
// its whole subtree before the next sibling. Returns null when no id matches.
engine::DisplayObject* findById(const engine::Group& g, const std::string& id) {
  for (const auto& c : g.children()) {
    if (c->id == id) return c.get();
    if (c->isGroup())
      if (auto* f = findById(static_cast<const engine::Group&>(*c), id)) return f;
  }
  return nullptr;
}

nlohmann::json rectJson(const engine::Rect& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace

TutorialScene::TutorialScene(App& app)
    : TableScene(app, {.halos = false, .cueContactSound = true, .cuePocketFoulSound = true}) {}

// The red ball's home. frameSetup, endOfShot and showFreePlay all take it from here, so the ball
// returns to the spot it started from. On a 480 by 320 screen it is (200, 120).
double TutorialScene::redX() const { return app_.g().W / 2.0 - 40; }
double TutorialScene::redY() const { return app_.g().H / 2.0 - 40; }

// No rack: the one object ball is number 1, and the calls to table_->ball(1) and ballSprite(1)
// below rely on that number.
game::table::TableSetup TutorialScene::frameSetup() {
  game::table::TableSetup s;
  s.rack = game::table::RackKind::Empty;
  s.spots = {game::table::BallSpot{1, {redX(), redY()}, "solid"}};
  s.cushion = game::table::CushionMaterial::soft();
  return s;
}

// Looks in the HUD group only, not in the hint layer. showLesson uses the result without a null
// test, so the ids it asks for must exist in the HUD.
engine::DisplayObject* TutorialScene::control(const std::string& id) const { return findById(*hudGroup(), id); }

// ---------------------------------------------------------------- build

void TutorialScene::create(const engine::SceneEvent& e) {
  // The base must build first: the hint layer is created in its view, and the hand is placed from
  // the power slider.
  TableScene::create(e);
  buildHintLayer();
}

// Gives b the behaviour of a press button. reacts is asked once, when the finger goes down, and
// its answer holds until the release; onRelease runs only if that answer was true and the finger
// lifts inside b.
void TutorialScene::simpleButton(engine::DisplayObject& b, std::function<bool()> reacts,
                                 std::function<void()> onRelease) {
  engine::DisplayObject* btn = &b;
  // Shared so that the listener can change it between touches although a lambda's captures by
  // value are const.
  auto active = std::make_shared<bool>(false);
  b.addTouchListener([this, btn, active, reacts, onRelease](const engine::TouchEvent& e) {
    if (e.phase == TouchPhase::Began) {
      // Takes the touch so that a release outside the button still arrives and restores the alpha.
      e.setFocus(btn);
      *active = reacts();
      if (*active) btn->setAlpha(0.6);
    } else if (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Cancelled) {
      e.setFocus(nullptr);
      btn->setAlpha(1);
      // Sounds on each release or cancel, also when reacts said no.
      app_.playSound(app_.catalogue().clickSFX);
      // Sliding off before letting go, or a cancelled touch, leaves the action undone.
      if (*active && e.phase == TouchPhase::Ended && btn->containsContentPoint({e.x, e.y})) {
        *active = false;
        onRelease();
      }
      *active = false;
    }
    return true;
  });
}

// Builds the parts of the HUD that belong to this mode. The pieces are placed from one another, so
// the order counts: icon, label, message button below the label, then the list below the button.
void TutorialScene::buildModeHud() {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  const double W = g.W;
  engine::Group& hud = *hudGroup();
  const double boardY = 20;

  // "Me" on the left, "Jack" on the right; both players wear the player icon.
  auto* left = sheetSprite(hud, c.gameSheet, c.gameSequenceData, "playerBoardLeft");
  left->setAnchor(0, 0.5);
  left->setPosition(4, boardY);
  auto* meIcon = sheetSprite(hud, c.gameSheet, c.gameSequenceData, "playerIcon");
  meIcon->setPosition(4 + meIcon->width() / 2, boardY);
  auto* right = sheetSprite(hud, c.gameSheet, c.gameSequenceData, "playerBoardRight");
  right->setAnchor(1, 0.5);
  right->setPosition(W - 4, boardY);
  auto* jackIcon = sheetSprite(hud, c.gameSheet, c.gameSequenceData, "playerIcon");
  jackIcon->setPosition(W - 4 - jackIcon->width() / 2, boardY);

  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 13;
  d.text = "Me";
  meLabel_ = hud.make<engine::Text>(engine_.assets(), d);
  paintGold(*meLabel_);
  meLabel_->setPosition(meIcon->x() + meIcon->width() / 2 + 18, boardY - 10);
  meLabel_->id = "meLabel";
  d.text = "Jack";
  jackLabel_ = hud.make<engine::Text>(engine_.assets(), d);
  paintGold(*jackLabel_);
  jackLabel_->setPosition(jackIcon->x() - jackIcon->width() / 2 - 22, boardY - 10);
  jackLabel_->id = "jackLabel";

  pottedGroup_ = hud.make<engine::Group>();
  // Start of the row of potted balls; addPotted counts its offsets from here.
  pottedX_ = meIcon->x() + meIcon->width() / 2 + 40;
  pottedY_ = boardY;

  messageBtn_ = sheetSprite(hud, c.buttonSheet, c.buttonSequenceData, "message");
  messageBtn_->setPosition(meLabel_->x(), meLabel_->y() + meLabel_->height() / 2 + messageBtn_->height() / 2 + 2);
  messageBtn_->id = "messageBtn";
  messageBtn_->addTouchListener([this](const engine::TouchEvent& e) {
    // Acts as the finger goes down, and only in lesson 1 while the frame runs. Touches at other
    // times are still consumed.
    if (e.phase == TouchPhase::Began && tutorialStep == "messageBtn" && isRunning) toggleMessageList();
    return true;
  });

  // The quick messages, below the label.
  engine::ui::ListViewOptions lo;
  lo.width = 210;
  lo.height = 160;
  // dumpMode reports the same row height to scripts, so the two numbers must change together.
  lo.rowHeight = 24;
  lo.background = false;
  lo.rowColor = {1, 1, 1, 1};
  lo.highlightColor = {0.118f, 0.565f, 1, 1};
  lo.lineColor = {0.5f, 0.5f, 0.5f, 1};
  // The list is created without rows; onFrameReset inserts one for each message.
  auto list = std::make_unique<engine::ui::ListView>(
      lo,
      [this](engine::Group& row, int index) {
        const auto& msgs = app_.g().existData.defaultMsgs;
        engine::TextDef t;
        t.font = std::string(SYSTEM_FONT);
        t.fontSize = 11;
        t.color = {0, 0, 0, 1};
        // Rows count from 1 and messages from 0, so row 1 shows msgs[0]. A row beyond the messages
        // gets an empty text instead of reading past the end.
        t.text = index >= 1 && index <= static_cast<int>(msgs.size()) ? msgs[static_cast<std::size_t>(index - 1)] : "";
        auto* txt = row.make<engine::Text>(engine_.assets(), t);
        txt->setAnchor(0, 0.5);
        txt->setPosition(10, 12);
      },
      [this](const engine::ui::RowEvent& ev) {
        // Should both a tap and a release arrive for one touch, the second finds the list hidden
        // and chooseMessage drops it.
        if (ev.phase == "tap" || ev.phase == "release") chooseMessage(ev.index);
      });
  msgList_ = hud.add(std::move(list));
  msgList_->setPosition(meLabel_->x() - 20, messageBtn_->y() + messageBtn_->height() / 2 + 2);
  msgList_->id = "messageList";
  msgList_->setVisible(false);

  // The chat bubble.
  chatBox_ = hud.make<engine::Group>();
  auto* box = sheetSprite(*chatBox_, c.gameSheet, c.gameSequenceData, "chatBox");
  box->setAnchor(0, 0);
  // Kept because showChatBox measures the bubble to fit the text.
  chatBubble_ = box;
  engine::TextDef ct;
  ct.font = std::string(SYSTEM_FONT_BOLD);
  ct.fontSize = 13;
  ct.color = {0, 0, 0, 1};
  chatText_ = chatBox_->make<engine::Text>(engine_.assets(), ct);
  chatText_->setAnchor(0, 0.5);
  chatText_->setPosition(8, 16);
  chatBox_->setVisible(false);
  chatBox_->setAlpha(0);

  // Help: the picture of the controls, beside the pause button.
  // A round "?" in the colours of the labels.
  auto* help = hud.make<engine::Group>();
  help->setPosition(W / 2 + 32, boardY);
  auto* ring = help->make<engine::Circle>(11);
  ring->setFillColor(0.1f, 0.1f, 0.15f, 0.8f);
  ring->setStrokeColor(toColor(PAINT.top));
  ring->setStrokeWidth(1.5);
  engine::TextDef q;
  q.font = g.customFont;
  q.fontSize = 16;
  q.text = "?";
  q.align = engine::TextAlign::Center;
  auto* mark = help->make<engine::Text>(engine_.assets(), q);
  paintGold(*mark);
  ring->id = "help";
  helpBtn_ = ring;
  // Help opens only from a running frame, which openHelp then pauses.
  simpleButton(
      *ring, [this] { return !isComplete() && isRunning; }, [this] { openHelp(); });
}

// Builds the dimmer with its hole, the prompt, the arrow and the hand used by the lessons, and the
// beam, thumb and back button used at the end. The group is made once in create; onFrameReset puts
// its parts back to their starting state for each frame.
void TutorialScene::buildHintLayer() {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  const double W = g.W, H = g.H;
  hintGroup_ = view()->make<engine::Group>();
  hintGroup_->id = "hintGroup";
  dimmer_ = std::make_unique<HoleDimmer>(*hintGroup_, engine_.assets(), W, H, kDimAlpha, wholeScreen(engine_.stage()));
  dimmer_->layer().id = "blackRect";
  engine::TextDef td;
  td.font = std::string(SYSTEM_FONT_BOLD);
  td.fontSize = 14;
  td.wrapWidth = 120;
  td.align = engine::TextAlign::Center;
  td.text = "First step";
  stepContentText_ = hintGroup_->make<engine::Text>(engine_.assets(), td);
  stepContentText_->id = "stepContentText";
  hintArrow_ = sheetSprite(*hintGroup_, c.gameSheet, c.gameSequenceData, "arrow");
  hintArrow_->setRotation(-90);
  hintArrow_->id = "hintArrow";
  engine::SunBeamDef sb;
  sb.radius = 160;  // a 320 × 320 square
  sunbeam_ = hintGroup_->make<engine::SunBeam>(sb);
  sunbeam_->setPosition(W / 2, H / 2 - 16);
  sunbeam_->setVisible(false);
  sunbeam_->id = "sunbeam";
  backBtn_ = sheetSprite(*hintGroup_, c.gameSheet, c.gameSequenceData, "backToMenu");
  backBtn_->setPosition(W / 2, H - 16 - backBtn_->height() / 2);
  backBtn_->setVisible(false);
  backBtn_->id = "backBtn";
  // The button sits in the view from the start but answers only after complete().
  simpleButton(
      *backBtn_, [this] { return isComplete(); },
      [this] {
        engine::GotoOptions o;
        o.effect = engine::Effect::Fade;
        o.timeMs = 400;
        engine_.scenes().gotoScene("menuScene", o);
      });
  thumbup_ = sheetSprite(*hintGroup_, c.gameSheet, c.gameSequenceData, "tutThumbup");
  thumbup_->setPosition(sunbeam_->x(), sunbeam_->y() - 12);
  thumbup_->setVisible(false);
  thumbup_->id = "thumbup";
  hand_ = sheetSprite(*hintGroup_, c.gameSheet, c.gameSequenceData, "tutHand");
  hand_->setRotation(180);
  // Rests just above the slider at its left end, the point where each sweep begins.
  hand_->setPosition(sliderLeft(), powerSlider()->y() - powerSlider()->height() / 2 - hand_->height() / 2);
  hand_->setVisible(false);
  hand_->id = "hand";
}

// ---------------------------------------------------------------- the hint layer

void TutorialScene::setHole(double x, double y, double sx, double sy) {
  holeX_ = x;
  holeY_ = y;
  holeSX_ = sx;
  holeSY_ = sy;
  dimmer_->setHole(x, y, sx, sy);
}

// The arrow is turned by a quarter, so its width runs vertically. With lowerEnd 200 and a width of
// 40 its centre goes to y = 180 and its top to 160.
void TutorialScene::arrowAbove(double x, double lowerEnd) {
  hintArrow_->setRotation(-90);
  hintArrow_->setPosition(x, lowerEnd - hintArrow_->width() / 2);
}

// Measures from the arrow, so the arrow must be in place first. The text is set before its height
// is read because wrapping changes the height. With the arrow's top at 160, a gap of 8 and a text
// 30 high, the centre goes to 160 - 8 - 15 = 137.
void TutorialScene::promptAbove(const std::string& text, double x, double gap) {
  stepContentText_->setText(text);
  const double arrowTop = hintArrow_->y() - hintArrow_->width() / 2;
  stepContentText_->setPosition(x, arrowTop - gap - stepContentText_->height() / 2);
}

void TutorialScene::promptAt(const std::string& text, double x, double y) {
  stepContentText_->setText(text);
  stepContentText_->setPosition(x, y);
}

void TutorialScene::showHintGroup() {
  hintGroup_->setVisible(true);
  hintGroup_->setAlpha(1);
}

void TutorialScene::hideHintGroup() { hintGroup_->setVisible(false); }

// Starts lesson n, from 1 to 11: it sets tutorialStep, which decides the controls that react, then
// places the hole, arrow and prompt around the control being taught. Another number throws before
// anything is changed.
void TutorialScene::showLesson(int n) {
  // Entry 0 is a filler so that lesson n is steps[n]. controlReacts compares these strings with
  // control ids, except for "dragStick" and "confirmBtn", which it maps to "tableSurface" and
  // "confirm".
  static const char* steps[] = {"",           "messageBtn",  "hint",         "dragStick",
                                "leftRotate", "rightRotate", "contactPoint", "powerSlider",
                                "joystick",   "moveLeft",    "moveRight",    "confirmBtn"};
  if (n < 1 || n > 11) throw std::invalid_argument("no tutorial lesson " + std::to_string(n));
  tutorialStep = steps[n];
  // Lessons 1, 3, 10 and 11 leave the group as it is. onFrameReset shows it just before lesson 1,
  // and the other three follow a lesson that showed it and whose control does not hide it.
  if (n != 1 && n != 3 && n != 10 && n != 11) showHintGroup();
  // Lesson 8 can come after free play, which hides the arrow.
  if (n == 8) hintArrow_->setVisible(true);
  // Touching the slider stops the hand but hides only the group around it, so without this the
  // hand would come back with the group.
  if (n == 8) hand_->setVisible(false);
  static const std::string rotatePrompt = "Long touch (or tap once) this button to adjust direction slightly!";
  // These helpers measure content bounds, so the result does not depend on a control's anchor.
  auto top = [](const engine::DisplayObject* o) { return o->contentBounds().y; };
  auto cx = [](const engine::DisplayObject* o) {
    const auto b = o->contentBounds();
    return b.x + b.width / 2;
  };
  auto cy = [](const engine::DisplayObject* o) {
    const auto b = o->contentBounds();
    return b.y + b.height / 2;
  };
  switch (n) {
    // The other way up from the later lessons: the message button has its arrow below it and the
    // prompt below the arrow. With the button's bottom at 60 and an arrow 40 wide, the arrow's
    // centre is at 60 + 6 + 20 = 86.
    case 1: {
      const auto b = messageBtn_->contentBounds();
      setHole(cx(messageBtn_), cy(messageBtn_), 0.5, 0.5);
      hintArrow_->setRotation(90);
      hintArrow_->setPosition(cx(messageBtn_), b.bottom() + 6 + hintArrow_->width() / 2);
      stepContentText_->setText("Tap this button to send message to another player!");
      stepContentText_->setPosition(hintArrow_->x() + 40,
                                    hintArrow_->y() + hintArrow_->width() / 2 + 8 + stepContentText_->height() / 2);
      break;
    }
    case 2: {
      auto* c = control("hint");
      setHole(cx(c), cy(c), 0.7, 0.7);
      arrowAbove(cx(c), top(c) - 6);
      promptAbove("Tap to show white ball path!", hintArrow_->x(), 8);
      break;
    }
    case 3: {
      // Relies on the cue ball being the first entry in balls().
      const game::table::BallState cb = table_->balls().front();
      // Centred 100 units right of the cue ball and made wide and low, so that it uncovers a strip
      // of cloth to drag on.
      setHole(cb.position.x + 100, cb.position.y, 2, 0.6);
      arrowAbove(cb.position.x + 100, cb.position.y - 18);
      promptAbove("Drag stick to adjust direction!", hintArrow_->x(), 8);
      break;
    }
    case 4:
    case 5:
    case 6: {
      // Three round buttons with one layout; the arrow stands closer to the contact point, 18
      // units from its centre instead of 24.
      auto* c = control(n == 4 ? "leftRotate" : n == 5 ? "rightRotate" : "contactPoint");
      setHole(cx(c), cy(c), 0.6, 0.6);
      arrowAbove(cx(c), cy(c) - (n == 6 ? 18 : 24));
      if (n == 6)
        promptAbove("Tap this button to select striking point!", hintArrow_->x(), 8);
      else
        promptAbove(rotatePrompt, hintArrow_->x() - (n == 5 ? 32 : 0), 8);
      break;
    }
    case 7: {
      auto* c = powerSlider();
      setHole(c->x(), c->y(), 1.5, 0.5);
      arrowAbove(c->x(), c->y() - 25);
      promptAbove("Slide to adjust striking power, release to strike, and then pocket the red ball!", hintArrow_->x(),
                  12);
      // The hand sweeps along the slider until the player touches it.
      startHand();
      break;
    }
    case 8: {
      Joystick* j = joystick();
      setHole(j->x() + 32, j->y() + 32, 1, 1);
      hintArrow_->setRotation(-90);
      hintArrow_->setPosition(j->x() + 32, j->y() - 36);
      promptAbove("Drag the joystick to place the white ball!", hintArrow_->x() + 20, 12);
      break;
    }
    case 9:
    case 10:
    case 11: {
      // Lesson 9 sets the hole's scale to 0.5 and the next two keep it, so only the position moves
      // from button to button.
      auto* c = control(n == 9 ? "moveLeft" : n == 10 ? "moveRight" : "confirm");
      if (n == 9)
        setHole(cx(c), cy(c), 0.5, 0.5);
      else
        setHole(cx(c), cy(c), holeSX_, holeSY_);
      arrowAbove(cx(c), top(c));
      if (n == 9) promptAbove("Tap this button to move white ball to left slightly!", hintArrow_->x() + 20, 12);
      if (n == 10) promptAbove("Tap this button to move white ball to right slightly!", hintArrow_->x() + 20, 12);
      if (n == 11) promptAbove("Tap this button to confirm white ball position!", hintArrow_->x() - 36, 12);
      break;
    }
  }
}

// Opens the controls and points at the red ball. The hole is placed once, at the ball's position
// now, and does not follow it; without a ball 1 it goes to the home spot.
void TutorialScene::showFreePlay() {
  const Globals& g = app_.g();
  tutorialStep = "allButtonEnable";
  showHintGroup();
  hand_->setVisible(false);
  const auto red = table_->ball(1);
  setHole(red ? red->position.x : redX(), red ? red->position.y : redY(), 0.4, 0.4);
  hintArrow_->setVisible(false);
  promptAt("Try to pocket the red ball now!", g.W / 2.0, g.H / 2.0);
}

// ---------------------------------------------------------------- the hand

void TutorialScene::startHand() {
  stopHand();
  hand_->setVisible(true);
  handRunning_ = true;
  handLoop(++handGeneration_);
}

// One round of the sweep: jump to the left end, slide to the right, jump back, pause, then call
// itself again. The generation is the number the loop was started with. If it was 7, stopHand
// makes the current one 8, and a callback still holding 7 returns without touching the hand.
void TutorialScene::handLoop(int generation) {
  if (!handRunning_ || generation != handGeneration_) return;
  hand_->setX(sliderLeft());
  engine::TweenDef d;
  d.timeMs = kHandMoveMs;
  d.onComplete = [this, generation] {
    if (!handRunning_ || generation != handGeneration_) return;
    hand_->setX(sliderLeft());
    handTimer_ = engine_.timers().performWithDelay(
        kHandPauseMs,
        [this, generation](const engine::Timers::Event&) {
          handTimer_ = 0;
          handLoop(generation);
        },
        1, std::weak_ptr<void>(alive_));
  };
  engine::tweenTo(engine_.tweens(), *hand_, {{Prop::X, sliderLeft() + sliderWidth()}}, d);
}

// Ends the sweep in whichever half it is: the tween while the hand moves, the timer while it
// rests. The hand's visibility is left alone, so a caller that wants it gone must hide it too.
void TutorialScene::stopHand() {
  handRunning_ = false;
  ++handGeneration_;
  engine_.tweens().cancelTarget(hand_->liveness());
  cancelTimer(handTimer_);
  hand_->setX(sliderLeft());
}

// ---------------------------------------------------------------- messages

void TutorialScene::toggleMessageList() {
  // A fade-in still running would go on changing the alpha after the list is closed or opened
  // again.
  engine_.tweens().cancelTarget(msgList_->liveness());
  if (!msgList_->isVisible()) {
    msgList_->setVisible(true);
    msgList_->setAlpha(0);
    engine::TweenDef d;
    d.timeMs = kFadeMs;
    d.easing = engine::easing::outQuad;
    engine::tweenTo(engine_.tweens(), *msgList_, {{Prop::Alpha, 1}}, d);
  } else {
    msgList_->setVisible(false);
  }
  // The hint goes on opening and on closing; picking a message brings it back with lesson 2.
  hideHintGroup();
}

void TutorialScene::chooseMessage(int index) {
  const auto& msgs = app_.g().existData.defaultMsgs;
  // A hidden list takes no choice, so a second event for the same row sends nothing. Valid rows
  // run from 1 to the number of messages.
  if (!msgList_->isVisible() || index < 1 || index > static_cast<int>(msgs.size())) return;
  msgList_->setVisible(false);
  showChatBox(msgs[static_cast<std::size_t>(index - 1)], "me");
  // Only lesson 1 leads on from here.
  if (tutorialStep == "messageBtn") showLesson(2);
}

// Shows text in the bubble under the message button for "me", or under the label on the right for
// any other name, and sets the timer that fades it out.
void TutorialScene::showChatBox(const std::string& text, const std::string& who) {
  if (who == "me") {
    const auto b = messageBtn_->contentBounds();
    chatBox_->setPosition(messageBtn_->x() - 12, b.bottom());
  } else {
    const auto b = jackLabel_->contentBounds();
    chatBox_->setPosition(jackLabel_->x() - 28, b.bottom());
  }
  // The last message may have shrunk the font, and the width below has to be measured at size 13.
  chatText_->setFontSize(13);
  chatText_->setText(text);
  // Quick messages can be long (and the player edits them): a long one
  // shrinks to stay inside the bubble.
  const double room = chatBubble_->contentBounds().width - 16, width = chatText_->contentBounds().width;
  // A bubble 120 wide leaves room for 104; a text 130 wide at size 13 gets 13 * 104 / 130 = 10.4.
  if (width > room) chatText_->setFontSize(13 * room / width);
  // A fade-out left from the last message would pull the new one to alpha 0 and hide it, and the
  // old timer would cut its time short.
  engine_.tweens().cancelTarget(chatBox_->liveness());
  cancelTimer(chatTimer_);
  chatBox_->setVisible(true);
  chatBox_->setAlpha(0);
  engine::TweenDef d;
  d.timeMs = kFadeMs;
  engine::tweenTo(engine_.tweens(), *chatBox_, {{Prop::Alpha, 1}}, d);
  chatTimer_ = engine_.timers().performWithDelay(
      kChatShowMs,
      [this](const engine::Timers::Event&) {
        chatTimer_ = 0;
        hideChatBox();
      },
      1, std::weak_ptr<void>(alive_));
}

void TutorialScene::hideChatBox() {
  engine::TweenDef d;
  d.timeMs = kFadeMs;
  // Hidden only once the fade has ended, otherwise it would vanish at once.
  d.onComplete = [this] { chatBox_->setVisible(false); };
  engine::tweenTo(engine_.tweens(), *chatBox_, {{Prop::Alpha, 0}}, d);
}

// ---------------------------------------------------------------- board icons

void TutorialScene::addPotted(const std::string& who, int ball) {
  if (who != "user") return;  // nobody plays for Jack
  const auto& c = app_.catalogue();
  auto* icon = sheetSprite(*pottedGroup_, c.gameSheet, c.gameSequenceData, "ball" + std::to_string(ball));
  icon->setScale(s_ * 0.5, s_ * 0.5);
  const double w = icon->width() * s_ * 0.5;
  // The icon is already in the group when the offset is worked out, hence the minus 1: the first
  // stands at pottedX_, the second one icon width further right.
  icon->setPosition(pottedX_ + w * (pottedGroup_->numChildren() - 1), pottedY_);
}

void TutorialScene::clearPotted() { pottedGroup_->removeAll(); }

// ---------------------------------------------------------------- frame and shots

void TutorialScene::cancelTimer(engine::Timers::TimerId& id) {
  if (id != 0) engine_.timers().cancel(id);
  id = 0;
}

// Puts the lessons back to the start for a new frame. Timers and the hand are stopped first, so
// that nothing left from the last frame can change the step after lesson 1 has begun.
void TutorialScene::onFrameReset() {
  const Globals& g = app_.g();
  showHint = false;
  joystickLessonDone = false;
  tutorialStep.clear();
  lesson8Pending_ = false;
  helpOpen_ = false;
  cancelTimer(lessonTimer_);
  cancelTimer(chatTimer_);
  stopHand();
  hintArrow_->setVisible(true);
  sunbeam_->setVisible(false);
  sunbeam_->setRotation(0);
  backBtn_->setVisible(false);
  thumbup_->setVisible(false);
  thumbup_->setScale(1, 1);
  hand_->setVisible(false);
  // complete() hides the clock's text, so a new frame has to show it again.
  clock()->text().setVisible(true);
  // Needed here because lesson 1 does not show the group itself.
  showHintGroup();
  stepContentText_->setText("First step");
  stepContentText_->setPosition(g.W / 2.0, g.H / 2.0);
  msgList_->setVisible(false);
  // The rows are rebuilt each time so that their number follows the current messages.
  msgList_->deleteAllRows();
  for (std::size_t i = 0; i < g.existData.defaultMsgs.size(); ++i) msgList_->insertRow();
  engine_.tweens().cancelTarget(chatBox_->liveness());
  chatBox_->setVisible(false);
  chatBox_->setAlpha(0);
  clearPotted();
  showLesson(1);
}

void TutorialScene::show(const engine::SceneEvent& e) {
  TableScene::show(e);
  // The listeners are added once per appearance, in the Did phase, and hide removes them in its
  // Will phase.
  if (e.phase != engine::ScenePhase::Did) return;
  std::weak_ptr<void> owner = alive_;
  auto& bus = engine_.events();
  ownListeners_.push_back(bus.addListener(
      "psOverlayHide",
      [this](const nlohmann::json&) {
        // This event matters only in lesson 6; in free play the same chooser closes without
        // starting a lesson.
        if (tutorialStep != "contactPoint") return;
        cancelTimer(lessonTimer_);
        lessonTimer_ = engine_.timers().performWithDelay(
            kLesson7DelayMs,
            [this](const engine::Timers::Event&) {
              lessonTimer_ = 0;
              // The step is tested again because it may have changed during the wait.
              if (tutorialStep == "contactPoint") showLesson(7);
            },
            1, std::weak_ptr<void>(alive_));
      },
      owner));
  ownListeners_.push_back(bus.addListener(
      "joystickEvent", [this](const nlohmann::json& ev) { onJoystickEvent(ev); }, owner));
  ownListeners_.push_back(bus.addListener(
      "hideTutorial",
      [this](const nlohmann::json&) {
        // helpOpen_ tells a closing help picture from one that the back key has already dealt
        // with, so the game is not resumed twice.
        if (!helpOpen_) return;
        helpOpen_ = false;
        if (overlayState == OverlayState::PauseScene) {
          overlayState = OverlayState::Normal;
          resumeGame();
        }
      },
      owner));
  // The sun beam turns by a degree every display frame once it shows.
  ownListeners_.push_back(bus.addListener(
      "enterFrame",
      [this](const nlohmann::json&) {
        if (sunbeam_->isVisible()) sunbeam_->rotate(1);
      },
      owner));
}

void TutorialScene::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    // Stops the events as the scene starts to leave, before the Did phase resets the state they
    // act on.
    for (auto id : ownListeners_) engine_.events().removeListener(id);
    ownListeners_.clear();
  } else {
    sunbeam_->setRotation(0);
    stopHand();
    cancelTimer(lessonTimer_);
    lesson8Pending_ = false;
    helpOpen_ = false;
  }
  TableScene::hide(e);
}

void TutorialScene::onJoystickEvent(const nlohmann::json& ev) {
  // Ignored while lesson 8 is still to come: see the header.
  if (lesson8Pending_ || joystickLessonDone) return;
  // The joystick counts in its own lesson and in free play; during the other lessons its events
  // are dropped.
  if (tutorialStep != "joystick" && tutorialStep != "allButtonEnable") return;
  // A payload that is not an object, or has no type, becomes "" and matches neither branch.
  // Calling value() on a non-object would throw.
  const std::string type = ev.is_object() ? ev.value("type", "") : "";
  if (type == "joystickTouch") {
    hideHintGroup();
  } else if (type == "joystickRelease") {
    // From now on a pot completes the tutorial, and later fouls no longer start lesson 8.
    joystickLessonDone = true;
    showLesson(9);
  }
}

void TutorialScene::onCueBallHit(const game::table::TableEvent&) {
  clearHits();  // the tutorial keeps no hit record
}

// A pot is marked as a foul on purpose: before the joystick lesson this makes endOfShot give ball
// in hand and bring back the red ball, which is what lesson 8 needs. After that lesson the pot
// ends the tutorial instead.
void TutorialScene::onBallPocketed(const game::table::TableEvent& ev) {
  const auto b = table_->ball(ev.ball);
  // Leaves before the icon is added when the ball is unknown or already marked as touched.
  if (!b || b->hasTouched) return;
  sinkBall(ev.ball);
  addPotted("user", ev.ball);
  isFoul = true;
  if (joystickLessonDone) complete();
}

// Prepares the table for the next shot, then chooses the way on. A foul gives the player ball in
// hand and, if the joystick has not been taught, lesson 8 after 800 ms. A shot without a foul goes
// to free play, so the joystick lesson may come several shots later.
void TutorialScene::endOfShot() {
  table_->placeAimSensors();
  touchIsAvailable = true;
  controlGroup()->setVisible(true);
  resetCue();
  resetStrikePoint();
  if (isFoul) {
    showFoulText("You");
    respotCueBall();
    startBallInHand();
    // The red ball is restored only if it left play; after a foul that left it on the table it
    // stays where it is.
    const auto red = table_->ball(1);
    if (red && (!red->active || red->hasTouched)) {
      table_->setBallInPlay(1, true);
      table_->setBallPosition(1, {redX(), redY()});
      // The sensors were placed above while the red ball was still out, so they are placed again
      // now that it is back.
      table_->placeAimSensors();
      if (engine::Sprite* sp = ballSprite(1)) {
        // A tween still running on the sprite would overwrite the alpha, scale and position set
        // here.
        engine_.tweens().cancelTarget(sp->liveness());
        sp->setAlpha(1);
        sp->setScale(s_, s_);
        sp->setPosition(redX(), redY());
      }
      clearPotted();
    }
    if (!joystickLessonDone) {
      // Set before the wait: until lesson 8 appears, controlReacts refuses the controls except
      // pause and joystick events are dropped.
      lesson8Pending_ = true;
      // Lessons 7 and 8 share this timer, so starting one wait ends the other.
      cancelTimer(lessonTimer_);
      lessonTimer_ = engine_.timers().performWithDelay(
          kLesson8DelayMs,
          [this](const engine::Timers::Event&) {
            lessonTimer_ = 0;
            lesson8Pending_ = false;
            showLesson(8);
          },
          1, std::weak_ptr<void>(alive_));
    }
  } else {
    showFreePlay();
  }
  // Cleared last, because the branch above depends on it; the next shot starts without a foul.
  isFoul = false;
}

// Ends the tutorial on the winning pot. The table is frozen and its rest watch cancelled, the
// waiting lesson and the hand are stopped, and the hint layer becomes the closing picture with the
// back button as the way out.
void TutorialScene::complete() {
  const Globals& g = app_.g();
  app_.playSound(app_.catalogue().niceShotSFX);
  table_->setPaused(true);
  table_->cancelRestWatch();
  isRunning = false;
  // Neither Normal nor PauseScene, so onBackKey does nothing from here on.
  overlayState = OverlayState::CompleteScene;
  cancelTimer(lessonTimer_);
  lesson8Pending_ = false;
  stopHand();
  hand_->setVisible(false);
  showHintGroup();
  setHole(-g.W / 2.0, -g.H / 2.0, holeSX_, holeSY_);  // mask offset (−W, −H): all dimmed
  hintArrow_->setVisible(false);
  sunbeam_->setVisible(true);
  backBtn_->setVisible(true);
  promptAt("Well done! tutorial complete!", g.W / 2.0, g.H * 3.0 / 4.0);
  myEffect().bubble(*thumbup_);
  clock()->reset();
  // The back button stands where the clock's row is; a stopped clock has nothing to say.
  clock()->text().setVisible(false);
}

// ---------------------------------------------------------------- controls

bool TutorialScene::controlReacts(const std::string& id) const {
  if (id == "pause") return true;
  if (isComplete() || lesson8Pending_) return false;
  const bool free = tutorialStep == "allButtonEnable";
  if (id == "tableSurface") return tutorialStep == "dragStick" || free;
  // No lesson teaches these two, so they wait for free play.
  if (id == "moveUp" || id == "moveDown") return free;
  if (id == "confirm") return tutorialStep == "confirmBtn" || free;
  // For the remaining controls the id is the same string as the lesson's step.
  return tutorialStep == id || free;
}

// Moves the lessons along as controls are pressed and released. A phase other than Began is taken
// as the release. The result is true for the two releases carried out here, contactPoint and
// confirm, and false for the rest.
bool TutorialScene::onControl(const std::string& id, TouchPhase phase) {
  const bool free = tutorialStep == "allButtonEnable";
  const bool began = phase == TouchPhase::Began;
  // The hint is out of the way while the player drags; letting go in lesson 3 leads to lesson 4,
  // and in free play to nothing.
  if (id == "tableSurface") {
    if (began)
      hideHintGroup();
    else if (tutorialStep == "dragStick")
      showLesson(4);
  } else if (id == "hint") {
    if (!began && !free) showLesson(3);
  } else if (id == "leftRotate" || id == "rightRotate") {
    if (began)
      hideHintGroup();
    else if (!free)
      showLesson(id == "leftRotate" ? 5 : 6);
  } else if (id == "contactPoint") {
    if (!began) {
      engine::OverlayOptions o;
      o.effect = engine::Effect::Fade;
      o.timeMs = 300;
      // Passed during the lesson but not in free play.
      if (!free) o.params = {{"mode", "tutorialMode"}};
      hideHintGroup();
      engine_.scenes().showOverlay("pointSelOverlay", o);
      return true;
    }
  } else if (id == "powerSlider") {
    // The release starts no lesson: what follows depends on the shot and is chosen in endOfShot.
    if (began) {
      stopHand();
      hideHintGroup();
    }
  } else if (id == "moveLeft") {
    if (!began && !free) showLesson(10);
  } else if (id == "moveRight") {
    if (!began && !free) {
      showLesson(11);
      // showLesson(11) has just set "confirmBtn", which would allow the confirm button alone.
      // Changing the step keeps the prompt on screen but opens the other controls, so the ball can
      // still be moved before confirming.
      if (joystickLessonDone) tutorialStep = "allButtonEnable";
    }
  } else if (id == "confirm") {
    if (!began) {
      // Both tests are needed: a confirm that fails while no ball is being placed shows no alert.
      if (!confirmPlacement() && table_->isFindingPlace())
        app_.alerts().show("PLACE CUE BALL", "Cannot place white ball here", {"OK"});
      showFreePlay();
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------- pause, back, help

void TutorialScene::onPausePressed() {
  // controlReacts always lets the pause button through, so the test for a completed or stopped
  // frame has to be here.
  if (isComplete() || !isRunning) return;
  pauseGame();
  overlayState = OverlayState::PauseScene;
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  o.params = {{"mode", "tutorialMode"}};
  engine_.scenes().showOverlay("pauseScene", o);
}

// Works as a toggle: from a running frame it pauses and opens the pause overlay, and from
// PauseScene it closes the overlay and resumes. Help uses PauseScene too, so the same branch
// closes the help picture.
void TutorialScene::onBackKey() {
  if (overlayState == OverlayState::Normal) {
    if (!isRunning) return;
    pauseGame();
    overlayState = OverlayState::PauseScene;
    engine::OverlayOptions o;
    o.effect = engine::Effect::Fade;
    o.timeMs = 300;
    engine_.scenes().showOverlay("pauseScene", o);
  } else if (overlayState == OverlayState::PauseScene) {
    // Cleared before the overlay goes, so that a "hideTutorial" arriving later does not resume
    // again.
    helpOpen_ = false;
    overlayState = OverlayState::Normal;
    resumeGame();
    engine_.scenes().hideOverlay(engine::Effect::Fade, 300);
    restoreLostLesson();
  }
  // After completion: nothing; only the back button leads on.
}

void TutorialScene::resumeFromOverlay() {
  resumeGame();
  restoreLostLesson();
}

// Pausing while the strike point chooser is up replaces that overlay, and
// the lesson's prompt was hidden when it opened: show the lesson again so
// the player is told what to tap.
void TutorialScene::restoreLostLesson() {
  if (tutorialStep == "contactPoint" && engine_.scenes().overlayName() != "pointSelOverlay") showLesson(6);
}

// Pauses under the same state as the pause overlay; helpOpen_ is what lets the "hideTutorial"
// listener know that it should resume.
void TutorialScene::openHelp() {
  pauseGame();
  overlayState = OverlayState::PauseScene;
  helpOpen_ = true;
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  engine_.scenes().showOverlay("tutOverlay", o);
}

// ---------------------------------------------------------------- dump

void TutorialScene::dumpMode(nlohmann::json& out) const {
  out["tutorialStep"] = tutorialStep;
  out["joystickLessonDone"] = joystickLessonDone;
  out["lesson8Pending"] = lesson8Pending_;
  out["hintGroupVisible"] = hintGroup_ != nullptr && hintGroup_->isVisible();
  out["hole"] = {{"x", holeX_},
                 {"y", holeY_},
                 {"scaleX", holeSX_},
                 {"scaleY", holeSY_},
                 {"maskX", dimmer_ ? dimmer_->layer().maskX() : 0},
                 {"maskY", dimmer_ ? dimmer_->layer().maskY() : 0}};
  if (stepContentText_)
    out["prompt"] = {{"text", stepContentText_->text()}, {"x", stepContentText_->x()}, {"y", stepContentText_->y()}};
  if (hintArrow_)
    out["hintArrow"] = {{"visible", hintArrow_->isVisible()},
                        {"x", hintArrow_->x()},
                        {"y", hintArrow_->y()},
                        {"rotation", hintArrow_->rotation()}};
  if (hand_) out["hand"] = {{"visible", hand_->isVisible()}, {"x", hand_->x()}, {"running", handRunning_}};
  if (sunbeam_) out["sunbeam"] = {{"visible", sunbeam_->isVisible()}, {"rotation", sunbeam_->rotation()}};
  out["backBtnVisible"] = backBtn_ != nullptr && backBtn_->isVisible();
  if (clock() != nullptr) {
    const engine::Rect b = clock()->text().contentBounds();
    out["clockText"] = {{"visible", clock()->text().isEffectivelyVisible()},
                        {"x", b.x},
                        {"y", b.y},
                        {"width", b.width},
                        {"height", b.height}};
  }
  out["thumbupVisible"] = thumbup_ != nullptr && thumbup_->isVisible();
  out["messageListVisible"] = msgList_ != nullptr && msgList_->isVisible();
  if (chatBox_)
    out["chatBox"] = {{"visible", chatBox_->isVisible()},
                      {"alpha", chatBox_->alpha()},
                      {"text", chatText_->text()},
                      {"x", chatBox_->x()},
                      {"y", chatBox_->y()},
                      {"textBounds", rectJson(chatText_->contentBounds())},
                      {"bubbleBounds", rectJson(chatBubble_->contentBounds())}};
  out["pottedIcons"] = pottedGroup_ != nullptr ? pottedGroup_->numChildren() : 0;
  out["helpOpen"] = helpOpen_;
  // Where things stand, for scripts that drive the lessons by touch.
  nlohmann::json pockets = nlohmann::json::array();
  for (const game::table::Pocket& p : geometry().pockets) pockets.push_back({p.centre.x, p.centre.y});
  // rowHeight repeats the value given to the list in buildModeHud, and the diameter is 34 units
  // times the table scale, so a scale of 0.5 gives 17.
  out["layout"] = {{"slider", {{"left", sliderLeft()}, {"width", sliderWidth()}, {"y", powerSlider()->y()}}},
                   {"joystick", {{"x", joystick()->x()}, {"y", joystick()->y()}}},
                   {"messageList", {{"x", msgList_->x()}, {"y", msgList_->y()}, {"rowHeight", 24}}},
                   {"pockets", pockets},
                   {"ballDiameter", 34 * s_}};
}

// Registers the help overlay as well, because openHelp opens it by name.
void registerTutorialScene(App& app) {
  auto& sm = app.engine().scenes();
  sm.registerScene("tutorialScene", [&app] { return std::make_unique<TutorialScene>(app); });
  registerTutOverlay(app);
}

}  // namespace game
