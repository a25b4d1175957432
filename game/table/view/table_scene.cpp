/*
 * Runs the view side of a pool table: a simulated table model holds the true ball positions, and
 * sprites, sounds and controls follow it. Touches and script commands become strikes or cue ball
 * placements on the model; a physics stage hook steps the model, passes its events to handleEvent
 * and copies positions back to the sprites. The enterFrame listener redraws the aim path and the
 * forbidden marker. The scene must be created before it is shown: show resets the frame and then
 * attaches the listeners, and hide detaches them before it clears the table. Hooks such as
 * onUserStrike and endOfShot are called at fixed points for the rules of a mode.
 */
#include "game/table/view/table_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "engine/backend/engine.h"
#include "engine/display/bitmap.h"
#include "engine/display/bitmap_ops.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "game/shell/app.h"
#include "game/shell/common.h"
#include "game/shell/constants.h"
#include "game/shell/progression.h"
#include "game/table/sim/pro/cue.h"
#include "game/table/sim/pro/make_table_model.h"
#include "game/table/view/aim_hint.h"

namespace game {

using engine::Prop;
using game::table::TableEventKind;

namespace {
constexpr double kRotStepDeg = 0.5;
// With the step above, a held rotate button turns the cue 5 degrees a second: ten ticks of 0.5.
constexpr double kRotIntervalMs = 100;
// Time from a struck shot until afterStrike hides the cue group.
constexpr double kHideCueMs = 300;
// A contact at this speed (content units/s, about a table length a second)
// or faster sounds at full volume; softer ones fall off linearly, and the
// faintest are not played at all.
constexpr double kLoudContactSpeed = 500;
// Against kLoudContactSpeed this cuts ball contacts below 20 units/s (20 / 500 = 0.04). Cushion
// hits are scaled by 0.6 first, so their cut lies higher, at about 33 units/s.
constexpr double kFaintestVolume = 0.04;
// The aim hint's two lines after a contact (both-axes tables), each at most
// three bounce lines long.
constexpr double kAfterContactLength = 3 * game::table::kBounceLineLength;
// A cushion's thud sounds softer than a ball's click at the same speed.
constexpr double kCushionVolume = 0.6;

// Linear up to the loud speed, then flat: 250 gives 0.5, while 500 and 800 both give 1.
double contactVolume(double speed) { return std::clamp(speed / kLoudContactSpeed, 0.0, 1.0); }

// Names for the state dump. There is no default case, so a compiler can warn when a new motion is
// left out; a value outside the enum falls through to "?".
const char* motionName(game::table::BallMotion m) {
  switch (m) {
    case game::table::BallMotion::Stationary:
      return "stationary";
    case game::table::BallMotion::Spinning:
      return "spinning";
    case game::table::BallMotion::Sliding:
      return "sliding";
    case game::table::BallMotion::Rolling:
      return "rolling";
  }
  return "?";
}

// Makes the sprite inside the parent group and hands back a plain pointer to it. The pointer must
// be dropped when the child is removed from its group, as removeBalls does.
engine::Sprite* sprite(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                       const std::vector<engine::SequenceDef>& seqs, const std::string& seq) {
  auto* s = parent.make<engine::Sprite>(sheet, seqs);
  s->setSequence(seq);
  return s;
}

// Sets a grey level on a button: 0.5 darkens it while pressed, 1 restores it. Objects that are
// neither sprites nor images are left unchanged.
void tint(engine::DisplayObject& o, float v) {
  if (auto* s = dynamic_cast<engine::Sprite*>(&o))
    s->setFillColor(v, v, v, 1);
  else if (auto* i = dynamic_cast<engine::Image*>(&o))
    i->setFillColor(v, v, v, 1);
}
}  // namespace

// Falls back twice: an unset choice is read as "classic", and a stored name that matches no table
// kind gives Classic as well, so a bad save value still yields a table.
game::table::TableKind chosenTableKind(const Globals& g) {
  return game::table::tableKindFromName(g.existData.tablePhysics.value_or("classic"))
      .value_or(game::table::TableKind::Classic);
}

// Stores references and options; the display objects and the table model do not exist until create
// has run.
TableScene::TableScene(App& app, TableSceneOptions options)
    : app_(app), engine_(app.engine()), options_(options), myEffect_(app.engine()) {}

// The physics hook and the script commands capture this and are registered without an owner token,
// so they must be gone before the object is.
TableScene::~TableScene() { removeListeners(); }

// Looks a sprite up by its place in balls_, which resetFrame fills in the simulation's order. An
// index with no sprite gives null, which sinkBall checks for.
engine::Sprite* TableScene::ballSprite(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= balls_.size()) return nullptr;
  return balls_[static_cast<std::size_t>(index)];
}

// The slider's x is its centre, so half the width leads back to the left edge: buildControls puts
// the centre at 40 + width / 2, which makes this 40.
double TableScene::sliderLeft() const { return slider_->x() - slider_->width() / 2; }
double TableScene::sliderWidth() const { return slider_->width(); }

// ---------------------------------------------------------------- build

void TableScene::create(const engine::SceneEvent& e) {
  view_ = e.view;
  const Globals& g = app_.g();
  // Geometry comes first because the scale, the model and the positions used in buildTable are all
  // taken from it.
  geom_ = game::table::makeTableGeometry(g);
  s_ = geom_.tableScale;
  // A Classic model stands in until resetFrame compares it with the player's choice and swaps it
  // if needed. With sinkOnPocket off, this scene sinks a pocketed ball through its own sinkBall.
  table_ = game::table::makeTableModel(game::table::TableKind::Classic, geom_,
                                       game::table::TableOptions{.sinkOnPocket = false});
  objects_ = std::make_unique<GameObjects>(engine_, app_.catalogue(), g.W, g.H);
  // buildTable must run before the other build steps, since it makes the groups they add their
  // controls to.
  buildTable();
  buildControls();
  buildPlacement();
  buildModeHud();
}

void TableScene::buildTable() {
  const Globals& g = app_.g();
  const double W = g.W, H = g.H, s = s_;
  // 1. Layers, bottom to top.
  tableGroup_ = view_->make<engine::Group>();
  ballGroup_ = view_->make<engine::Group>();
  pathGroup_ = view_->make<engine::Group>();
  cueGroup_ = view_->make<engine::Group>();
  hudGroup_ = view_->make<engine::Group>();
  // Two alternative sets of controls: controlGroup_ is for aiming and striking, placeGroup_ for
  // putting down the cue ball. beginBallInHand and confirmPlacement swap them, while whatever sits
  // directly in hudGroup_ is not affected by the swap.
  controlGroup_ = hudGroup_->make<engine::Group>();
  placeGroup_ = hudGroup_->make<engine::Group>();
  strikePointGroup_ = view_->make<engine::Group>();
  // 2. Background, scaled to the screen.
  auto* bg = tableGroup_->make<engine::Image>(engine_.assets().image("IMG/table_bkg.png"));
  bg->setScale(s, s);
  bg->setPosition(W / 2, H / 2);
  // 3. Table top.
  auto* top = objects_->create("tableTop", *tableGroup_, GameObjectOptions::scaled(s));
  // The object's width is unscaled here, so it is multiplied by the scale to get the width on
  // screen.
  const double T = top->width() * s;
  // 4. Fills left and right.
  for (int side = -1; side <= 1; side += 2) {
    GameObjectOptions fo = GameObjectOptions::scaled(s);
    fo.rotation = side < 0 ? 0.0 : 180.0;
    auto* fill = objects_->create("fillBkg", *tableGroup_, fo);
    // Half the top plus half the fill puts the two edge to edge. With T = 400 and a fill 60 wide
    // on screen, the centres lie 230 either side of the middle; the right one is turned by 180
    // degrees so that the same edge faces inwards.
    fill->setPosition(W / 2 + side * (T / 2 + fill->width() * s / 2), H / 2);
  }
  // 5. Cushions where the simulation put their bodies.
  for (const game::table::Cushion& c : geom_.cushions) {
    GameObjectOptions o = GameObjectOptions::at(c.position.x, c.position.y, s);
    o.rotation = c.rotation;
    o.type = c.kind == game::table::CushionKind::End ? "End" : "Side";
    objects_->create("bumper", *tableGroup_, o);
  }
  // 6. Pocket circles (invisible; the simulation's sensors are the bodies).
  for (const game::table::Pocket& p : geom_.pockets) {
    auto* c = tableGroup_->make<engine::Circle>(p.radius);
    c->setPosition(p.centre.x, p.centre.y);
    c->setVisible(false);
    c->name = "pocket";
    c->index = p.index;
    pockets_.push_back(c);
  }
  // 7. Cue with the equipped stick.
  cue_ = static_cast<engine::Sprite*>(objects_->create("cue", *cueGroup_));
  // 8. Touch surface, free-ball marker, forbidden marker.
  // A white bitmap stretched over the screen: a texture copy costs far less
  // than a full-screen shape on software renderers.
  auto* surface = tableGroup_->make<engine::Image>(engine::solidBitmap(4, 4, 255, 255, 255, 255, "touchSurface"), W, H);
  // Anchored at its top left corner, so that position 0, 0 with size W by H covers the whole
  // screen.
  surface->setAnchor(0, 0);
  surface->setPosition(0, 0);
  surface->setAlpha(0.05);
  surface->setHitTestable(true);
  surface->id = "tableSurface";
  touchSurface_ = surface;
  // Dragging the cue ball gets the first chance at a touch. If it declines, the touch aims the
  // cue, provided the game runs, a shot may be played and controlReacts allows it; otherwise the
  // touch is reported as not handled.
  surface->addTouchListener([this](const engine::TouchEvent& ev) {
    if (dragCueBall(ev)) return true;
    if (!isRunning || !touchIsAvailable || !controlReacts("tableSurface")) return false;
    if (ev.phase == engine::TouchPhase::Began) {
      ev.setFocus(touchSurface_);
      onControl("tableSurface", ev.phase);
    } else if (ev.phase == engine::TouchPhase::Moved) {
      // The front ball in the model's list is the cue ball, and the angle runs from its centre to
      // the finger. Aiming happens on moves alone, so a tap without movement leaves the angle as
      // it was.
      const game::table::BallState cb = table_->balls().front();
      setCueAngle(getAngle(cb.position.x, cb.position.y, ev.x, ev.y));
    } else {
      ev.setFocus(nullptr);
      onControl("tableSurface", engine::TouchPhase::Ended);
    }
    return true;
  });
  // Sits in the table group, below the ball sprites, so the cue ball is drawn on top of its own
  // marker.
  freeBall_ = static_cast<engine::Sprite*>(objects_->create("freeBall", *tableGroup_, GameObjectOptions::scaled(s)));
  if (options_.halos) {
    haloGroup_ = hudGroup_->make<engine::Group>();
    // Visibility has two levels: the alpha of each halo selects which balls are marked, and the
    // alpha of the group fades them all together.
    haloGroup_->setAlpha(0);
  }
  // Added to the view after the layer groups, so it is drawn over the balls and the controls.
  forbidden_ = static_cast<engine::Sprite*>(objects_->create("forbidden", *view_));
}

// Gives a button its press, leave and release behaviour. onControl is asked first at press and
// release; when it returns true it has dealt with the touch, and the matching callback is skipped.
// The button's id must be set before it is touched, because controlReacts and onControl choose by
// it.
void TableScene::makeButton(engine::DisplayObject& b, std::function<void()> onRelease, std::function<void()> onBegan,
                            std::function<void()> onLeave) {
  engine::DisplayObject* btn = &b;
  // Whether the touch in progress began while the button reacted.
  auto reacting = std::make_shared<bool>(false);
  // The listener outlives this call, so the flag is held by shared pointer: a local captured by
  // reference would be gone at the first touch, and copies of the listener must see the same
  // value.
  b.addTouchListener([this, btn, reacting, onRelease, onBegan, onLeave](const engine::TouchEvent& e) {
    switch (e.phase) {
      case engine::TouchPhase::Began:
        // Focus is taken even when the button does not react, so the end of the same touch comes
        // back here and releases it.
        e.setFocus(btn);
        *reacting = controlReacts(btn->id);
        if (!*reacting) break;
        tint(*btn, 0.5f);
        if (!onControl(btn->id, engine::TouchPhase::Began) && onBegan) onBegan();
        break;
      case engine::TouchPhase::Moved:
        // Runs again for each move outside the button, so onLeave must tolerate repeated calls;
        // rotPause does so by returning when nothing is rotating.
        if (*reacting && !btn->containsContentPoint({e.x, e.y})) {
          tint(*btn, 1);
          if (onLeave) onLeave();
        }
        break;
      case engine::TouchPhase::Ended:
      case engine::TouchPhase::Cancelled:
        e.setFocus(nullptr);
        tint(*btn, 1);
        if (*reacting && !onControl(btn->id, engine::TouchPhase::Ended) && onRelease) onRelease();
        *reacting = false;
        app_.playSound(app_.catalogue().clickSFX);
        break;
    }
    return true;
  });
}

void TableScene::buildControls() {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  const double W = g.W, H = g.H;
  // The control row shares one height, 20 units above the bottom edge. Its right-hand buttons are
  // placed from the right edge: on a screen 480 wide, rotate right, rotate left, hint and strike
  // point sit at 458, 420, 384 and 350.
  const double rowY = H - 20;
  auto* icon = sprite(*controlGroup_, c.gameSheet, c.gameSequenceData, "powerIcon");
  icon->setScale(0.6, 0.6);
  icon->setPosition(18, rowY);
  slider_ = sprite(*controlGroup_, c.gameSheet, c.gameSequenceData, "powerSlider");
  slider_->setPosition(40 + slider_->width() / 2, rowY);
  sliderBack_ = sprite(*controlGroup_, c.gameSheet, c.gameSequenceData, "powerSliderBack");
  sliderBack_->setPosition(slider_->x(), rowY);
  // The fill image stays still; setSliderFill and hideSliderFill show more or less of it by
  // shifting this mask.
  sliderBack_->setMask(engine_.assets().mask("IMG/powerSliderMask.png"));
  // The fill is masked off most of the time, and a masked object is not hit
  // outside its mask: the slider underneath takes the touches.
  slider_->id = "powerSlider";
  hideSliderFill();
  slider_->addTouchListener([this](const engine::TouchEvent& e) { return sliderTouch(e); });

  auto* rightRot = sprite(*controlGroup_, c.buttonSheet, c.buttonSequenceData, "rightRot");
  rightRot->setScale(0.8, 0.8);
  rightRot->setPosition(W - 22, rowY);
  rightRot->id = "rightRotate";
  // A press starts the repeating timer, and both release and sliding off the button merely pause
  // it, so the next press resumes the same timer.
  makeButton(
      *rightRot, [this] { rightRotPause(); }, [this] { rightRotStart(); }, [this] { rightRotPause(); });
  auto* leftRot = sprite(*controlGroup_, c.buttonSheet, c.buttonSequenceData, "leftRot");
  leftRot->setScale(0.8, 0.8);
  leftRot->setPosition(W - 60, rowY);
  leftRot->id = "leftRotate";
  makeButton(
      *leftRot, [this] { leftRotPause(); }, [this] { leftRotStart(); }, [this] { leftRotPause(); });
  auto* hint = sprite(*controlGroup_, c.buttonSheet, c.buttonSequenceData, "hint");
  hint->setScale(0.7, 0.7);
  hint->setPosition(W - 96, rowY);
  hint->id = "hint";
  // Flips a flag that onFrame reads, so the path appears or vanishes at the next frame.
  makeButton(*hint, [this] { showHint = !showHint; });
  // The strike-point button shows the big white ball of the overlay, brought
  // down to a button's size.
  auto* point = sprite(*controlGroup_, c.gameSheet, c.gameSequenceData, "whitepool");
  point->setScale(0.15, 0.15);
  point->setPosition(W - 130, rowY);
  point->id = "contactPoint";
  makeButton(*point, [this] {
    engine::OverlayOptions o;
    o.effect = engine::Effect::Fade;
    o.timeMs = 300;
    engine_.scenes().showOverlay("pointSelOverlay", o);
  });
  // The clock reports a number to this callback, which plays one of five count sounds. The range
  // check guards the array: 1 maps to s[0], 5 to s[4], and other numbers stay silent.
  clock_ = std::make_unique<Clock>(engine_, *hudGroup_, 13, app_.g().customFont, [this](int n) {
    const auto& cat = app_.catalogue();
    const AssetCatalogue::SoundRef s[] = {cat.count1SFX, cat.count2SFX, cat.count3SFX, cat.count4SFX, cat.count5SFX};
    if (n >= 1 && n <= 5) app_.playSound(s[n - 1]);
  });
  // The sprite's width is unscaled, so 0.15 turns it into its size on screen. For a ball image 200
  // wide centred at 350, half is 15, and the clock lands at 350 - 15 - 50 = 285.
  clock_->text().setPosition(point->x() - point->width() * 0.15 / 2 - 20 - 30, rowY);
  // Belongs to hudGroup_ and not to controlGroup_, so it stays on screen while a shot runs and the
  // controls are hidden.
  auto* pause = sprite(*hudGroup_, c.buttonSheet, c.buttonSequenceData, "pause");
  pause->setScale(0.6, 0.6);
  pause->setPosition(W / 2, 20);
  pause->id = "pause";
  makeButton(*pause, [this] { onPausePressed(); });
}

void TableScene::buildPlacement() {
  const Globals& g = app_.g();
  const auto& c = app_.catalogue();
  const double W = g.W, H = g.H;
  JoystickOptions o;
  o.outerRadius = 30;
  o.outerAlpha = 0;
  o.imageSheet = c.buttonSheet;
  o.sheetData = c.buttonSequenceData;
  o.innerImageName = "joystickInner";
  o.backgroundImageName = "joystickDial";
  o.ghost = 155.0 / 255.0;
  o.position_x = 12;
  o.position_y = H - 72;
  o.joystickAlpha = 0.5;
  o.joystickFade = true;
  o.joystickFadeDelay = 2000;
  // Moves from the stick pass through controlReacts like button touches do, so a mode can block
  // them under the id "joystick".
  o.onMove = [this](Joystick& j) {
    if (controlReacts("joystick")) moveCueBall(j.joyX, j.joyY);
  };
  // The joystick joins the placement group; the pointer is kept because placing the ball has to
  // start and stop it.
  joystick_ = placeGroup_->add(newJoystick(engine_, o));
  auto* ok = sprite(*placeGroup_, c.gameSheet, c.gameSequenceData, "ok");
  ok->setScale(0.5, 0.5);
  ok->setPosition(W - 28, H - 28);
  ok->id = "confirm";
  makeButton(*ok, [this] { confirmPlacement(); });
  struct Arrow {
    const char* seq;
    const char* id;
    double dx, dy;
  };
  // The offsets use the units of moveCueBall, which are fractions of kPlaceTravel, so one tap on
  // an arrow asks for half that distance along one axis.
  static const Arrow arrows[] = {{"leftArrow", "moveLeft", -0.5, 0},
                                 {"rightArrow", "moveRight", 0.5, 0},
                                 {"upArrow", "moveUp", 0, -0.5},
                                 {"downArrow", "moveDown", 0, 0.5}};
  // Holds the left edge of the next arrow, while sprites are placed by their centre. An arrow 30
  // wide is centred at 121, and the next one starts at 142.
  double x = 106;
  for (const Arrow& a : arrows) {
    auto* s = sprite(*placeGroup_, c.buttonSheet, c.buttonSequenceData, a.seq);
    s->setPosition(x + s->width() / 2, H - 22);
    x += s->width() + 6;
    s->id = a.id;
    const double dx = a.dx, dy = a.dy;
    // Passed as the release callback, so each tap makes one move and holding the arrow does not
    // repeat it.
    makeButton(*s, [this, dx, dy] { moveCueBall(dx, dy); });
  }
  placeGroup_->setVisible(false);
}

// ---------------------------------------------------------------- frame

void TableScene::removeBalls() {
  // The sprites leave their groups before the lists are cleared, so no pointer to a removed sprite
  // remains. haloGroup_ may be null when halos are off, but then halos_ is empty and its loop body
  // never runs.
  for (engine::Sprite* b : balls_) ballGroup_->remove(b);
  balls_.clear();
  for (engine::Sprite* h : halos_) haloGroup_->remove(h);
  halos_.clear();
}

// Puts the whole scene back to the start of a frame, each time it is about to be shown. The model
// has to be chosen and set up before the sprites are made, and the cue is reset after that,
// because both read the model's balls.
void TableScene::resetFrame() {
  removeBalls();
  // The player may have chosen the other table since the last frame.
  if (table_->kind() != tableKind())
    table_ = game::table::makeTableModel(tableKind(), geom_, game::table::TableOptions{.sinkOnPocket = false});
  // Tells the aim path and userStrike whether the vertical strike offset counts. It is refreshed
  // here because the table kind may just have changed.
  app_.g().strikePointBothAxes = table_->kind() == game::table::TableKind::Pro;
  app_.g().yOffsetPercent = 0;
  table_->setUp(frameSetup());
  // Sprites for the cue ball and the rack, in the simulation's order.
  for (const game::table::BallState& b : table_->balls()) {
    GameObjectOptions o = GameObjectOptions::at(b.position.x, b.position.y, s_);
    o.index = b.index;
    auto* sp = static_cast<engine::Sprite*>(objects_->create(b.index == 0 ? "cueBall" : "ball", *ballGroup_, o));
    // Ball 0 is the cue ball and keeps the name its object came with; the others take theirs from
    // the simulation.
    if (b.index != 0) sp->name = b.name;
    balls_.push_back(sp);
    if (haloGroup_ != nullptr && b.index != 0) {
      const auto& c = app_.catalogue();
      auto* h = sprite(*haloGroup_, c.gameSheet, c.gameSequenceData, "halo");
      h->setScale(s_, s_);
      h->setPosition(b.position.x, b.position.y);
      h->setAlpha(0);
      // Halos skip the cue ball, so their places in the list do not line up with balls_. The
      // stored ball index is what showHalos matches on.
      h->index = b.index;
      halos_.push_back(h);
    }
  }
  // resetFrame runs at each show, but these circles stay in their group between frames, so the
  // flag keeps a second pair from piling up.
  if (!strikeCirclesMade_) {
    const double r = geom_.ballSpan / 2;
    for (int side = -1; side <= 1; side += 2) {
      auto* c = strikePointGroup_->make<engine::Circle>(r);
      // One circle on each side of the group's origin, which is placed on the cue ball. With a
      // ball span of 20 and an extra arm of 2, the centres lie at -12 and 12, and they turn with
      // the cue.
      c->setPosition(0, side * (r + table_->setup().strikeArmExtra));
      c->setVisible(false);
    }
    strikeCirclesMade_ = true;
  }
  resetCue();
  resetStrikePoint();
  clearHits();
  leftRotStop();
  rightRotStop();
  placeGroup_->setVisible(false);
  controlGroup_->setVisible(true);
  freeBall_->setVisible(false);
  forbidden_->setVisible(false);
  touchIsAvailable = true;
  showHint = true;
  isFoul = false;
  userShots = 0;
  // Read anew for each frame, so a cue equipped since the last one shows up; a stored 2 selects
  // the sequence "cue2". at() throws if the list is empty.
  cue_->setSequence("cue" + std::to_string(app_.g().existData.purchasesData.at(0)));
  // Comes last so that a mode can override the defaults set above.
  onFrameReset();
}

void TableScene::syncSprites() {
  // Pairs states and sprites by their place in the list, not by ball number, so balls_ must keep
  // the simulation's order. The second bound covers a list with fewer sprites than states.
  const auto states = table_->balls();
  for (std::size_t i = 0; i < states.size() && i < balls_.size(); ++i) {
    balls_[i]->setPosition(states[i].position.x, states[i].position.y);
    balls_[i]->setRotation(states[i].angle);
  }
}

// Shrinks and fades a pocketed ball but leaves its sprite in balls_, which keeps the pairing in
// syncSprites intact and lets respotCueBall bring the cue ball back. The tag lets pauseGame hold
// the fade and hide cancel it.
void TableScene::fadeSprite(engine::DisplayObject& s) {
  engine::TweenDef d;
  d.timeMs = game::table::kSinkFadeMs;
  d.tag = kTableTweenTag;
  engine::tweenTo(engine_.tweens(), s,
                  {{Prop::Alpha, game::table::kSinkAlpha},
                   {Prop::XScale, game::table::kSinkScale},
                   {Prop::YScale, game::table::kSinkScale}},
                  d);
}

// Turns one simulation event into sound, sprite changes and calls to the mode's hooks. Event kinds
// without a case are ignored.
void TableScene::handleEvent(const game::table::TableEvent& ev) {
  const auto& cat = app_.catalogue();
  switch (ev.kind) {
    case TableEventKind::CueBallContact:
      // The Pro table sounds every ball's contacts by speed (below) instead.
      if (options_.cueContactSound && !speedSounds()) app_.playSound(cat.ballCollsionSFX);
      break;
    case TableEventKind::BallContact:
      if (speedSounds()) playContactSound(cat.ballCollsionSFX, contactVolume(ev.speed));
      break;
    case TableEventKind::CushionHit:
      // The same speed curve as for balls, scaled down: at 250 units/s a ball contact plays at 0.5
      // and a cushion hit at 0.3.
      if (speedSounds()) playContactSound(cat.ballCollsionSFX, kCushionVolume * contactVolume(ev.speed));
      break;
    case TableEventKind::CueBallPocketed:
      fadeSprite(*balls_.front());
      // Set before the hook is called, so the mode already sees the foul. startBallInHand reads
      // this flag later.
      isFoul = true;
      if (options_.cuePocketFoulSound) app_.playSound(cat.foulSFX);
      onCueBallPocketed(ev);
      break;
    case TableEventKind::CueBallHit:
      // Keeps the object balls in the order the cue ball struck them, and is filled before the
      // hook so that the newest hit is included.
      hits_.push_back(ev.ball);
      onCueBallHit(ev);
      break;
    case TableEventKind::BallPocketed:
      onBallPocketed(ev);
      break;
    case TableEventKind::AtRest:
      endOfShot();
      break;
    default:
      break;
  }
}

void TableScene::onBallPocketed(const game::table::TableEvent& ev) {
  // A ball the table cannot find, or one whose hasTouched flag is already set, is not sunk.
  const auto b = table_->ball(ev.ball);
  if (b && !b->hasTouched) sinkBall(ev.ball);
}

// One simulation tick: step, handle what happened, then move the sprites. Sprites are synced last
// so that they also show changes made by the event handlers, and a paused table skips all of it.
void TableScene::physicsStage() {
  if (table_->paused()) return;
  table_->step();
  for (const game::table::TableEvent& ev : table_->events()) {
    handleEvent(ev);
    if (!isRunning && overlayState != OverlayState::Normal) break;  // the frame ended inside the listener
  }
  syncSprites();
}

void TableScene::onFrame() {
  // The path is thrown away and rebuilt each frame, since the angle may have changed. Clearing
  // comes before the test, so the old lines also go when the hint is switched off or a shot
  // begins.
  pathGroup_->removeAll();
  if (touchIsAvailable && showHint) drawPath();
  // The marker's visibility is decided here while the ball is in hand. Once placing is over this
  // branch no longer runs, which is why confirmPlacement hides the marker itself.
  if (table_->isFindingPlace()) {
    const bool can = table_->canPlace();
    forbidden_->setVisible(!can);
    if (!can) forbidden_->setPosition(balls_.front()->x(), balls_.front()->y());
  }
}

// The qualified name reaches the free function; without game:: the call would find this member
// again.
double TableScene::aimPathLength() const { return game::aimPathLength(app_.g().existData); }

double TableScene::strikeForceScale() const { return game::strikeForceScale(app_.g().existData); }

void TableScene::drawPath() {
  const game::table::AimPath p = table_->aimPath(cueAngle, aimPathLength());
  // With nothing hit there is no end point, so nothing is drawn.
  if (!p.hit) return;
  auto* line = pathGroup_->make<engine::Line>(engine::Point{p.from.x, p.from.y}, engine::Point{p.to.x, p.to.y});
  line->setStrokeColor(1, 1, 1, 0.8f);
  line->id = "pathLine";
  const auto& c = app_.catalogue();
  auto* ghost = sprite(*pathGroup_, c.gameSheet, c.gameSequenceData, "brokenLineBall");
  ghost->setScale(s_, s_);
  // The ghost ball sits at the end of the path, where the cue ball's centre will be at the
  // contact.
  ghost->setPosition(p.to.x, p.to.y);
  if (app_.g().strikePointBothAxes &&
      (p.kind == game::table::HitKind::ObjectBall || p.kind == game::table::HitKind::AimSensor)) {
    // Where both balls go, for the spin chosen on the strike point.
    const auto object = table_->ball(p.index);
    // The strike point offset is a fraction of the miscue limit: 0.5 stands for a tip half way to
    // that limit.
    const double tip = app_.g().yOffsetPercent * game::table::pro::kMiscueLimit;
    // The ball may no longer be found by its index; then there is no prediction, and the line and
    // ghost ball stand alone.
    const auto after =
        object ? afterContact(p.from, p.to, object->position, tip, CUE_PATH_LEN, kAfterContactLength) : std::nullopt;
    if (after) {
      auto* o = pathGroup_->make<engine::Line>(engine::Point{after->objectBall.from.x, after->objectBall.from.y},
                                               engine::Point{after->objectBall.to.x, after->objectBall.to.y});
      o->setStrokeColor(1, 0.85f, 0.3f, 0.9f);
      o->id = "objectLine";
      // The object ball's line is present in each prediction, while the cue ball's own line is
      // optional.
      if (after->cueBall) {
        auto* c = pathGroup_->make<engine::Line>(engine::Point{after->cueBall->from.x, after->cueBall->from.y},
                                                 engine::Point{after->cueBall->to.x, after->cueBall->to.y});
        c->setStrokeColor(1, 1, 1, 0.6f);
        c->id = "cueAfterLine";
      }
    }
    // On tables with both strike axes a ball contact ends here, so the bounce line below is left
    // to other kinds of hit.
    return;
  }
  if (p.bounce) {
    auto* b =
        pathGroup_->make<engine::Line>(engine::Point{p.to.x, p.to.y}, engine::Point{p.bounceEnd.x, p.bounceEnd.y});
    b->setStrokeColor(1, 1, 1, 0.8f);
    b->id = "bounceLine";
  }
}

// ---------------------------------------------------------------- scene phases

void TableScene::show(const engine::SceneEvent& e) {
  // The Will phase prepares the table before it is seen; input, physics and the clock wait for the
  // phase after it, so nothing moves during the transition.
  if (e.phase == engine::ScenePhase::Will) {
    resetFrame();
    syncSprites();
    return;
  }
  isRunning = true;
  addListeners();
  clock_->start();
}

void TableScene::addListeners() {
  // Detaching first makes a repeated call harmless: without it the table would be stepped twice
  // per frame.
  removeListeners();
  // The event listeners carry this token, so they are tied to the scene's lifetime. The physics
  // hook and the commands have none and depend on removeListeners.
  std::weak_ptr<void> owner = alive_;
  physicsHook_ = engine_.loop().addStageHook(engine::FrameStage::Physics, [this](double) { physicsStage(); });
  listeners_.push_back(engine_.events().addListener(
      "enterFrame", [this](const nlohmann::json&) { onFrame(); }, owner));
  listeners_.push_back(engine_.events().addListener(
      std::string(BACK_TO_PREV_SCENE_EVENT),
      [this](const nlohmann::json&) {
        onBackKey();
        return true;
      },
      owner));
  listeners_.push_back(engine_.events().addListener(
      "continue", [this](const nlohmann::json&) { onContinue(); }, owner));
  engine_.automation().addCommand("place", [this](const std::vector<std::string>& a) { scriptPlace(a); });
  engine_.automation().addCommand("strike", [this](const std::vector<std::string>& a) { scriptStrike(a); });
  commandsAdded_ = true;
}

void TableScene::removeListeners() {
  if (physicsHook_ != 0) engine_.loop().removeStageHook(physicsHook_);
  // Zero means no hook, so this method can run any number of times; hide, destroy and the
  // destructor all call it.
  physicsHook_ = 0;
  for (auto id : listeners_) engine_.events().removeListener(id);
  listeners_.clear();
  // The flag keeps a scene that never registered the commands from removing ones added under the
  // same names elsewhere.
  if (commandsAdded_) {
    engine_.automation().removeCommand("place");
    engine_.automation().removeCommand("strike");
    commandsAdded_ = false;
  }
}

namespace {
// A script's number as written: "nan" and "inf" pass, for the table's own
// checks to refuse with their message.
double scriptNumber(const std::string& what, const std::string& text) {
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so the end pointer must reach the end of
  // the text: "1e2" gives 100, while "12px" is refused.
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size())
    throw std::invalid_argument(what + " is not a number: \"" + text + "\"");
  return v;
}
}  // namespace

void TableScene::scriptPlace(const std::vector<std::string>& args) {
  if (args.size() != 3) throw std::invalid_argument("usage: place INDEX X Y");
  if (!scriptMayPlace()) throw std::invalid_argument("only the practice table lays out balls");
  const double index = scriptNumber("INDEX", args[0]);
  // Written as a negated range so that nan, which fails each comparison, is refused too. The floor
  // test turns away fractions such as 3.5.
  if (!(index >= 0 && index <= 15) || index != std::floor(index))
    throw std::invalid_argument("INDEX is a ball number 0-15, got \"" + args[0] + "\"");
  if (!table_->shotOver() || table_->isFindingPlace())
    throw std::invalid_argument("place refused: the balls are moving or the cue ball is in hand");
  // The coordinates go to the table as parsed; whether the spot is allowed is its decision, and
  // its error text becomes the command's.
  const game::table::Outcome o =
      table_->placeBall(static_cast<int>(index), {scriptNumber("X", args[1]), scriptNumber("Y", args[2])});
  if (!o.ok) throw std::invalid_argument(o.error);
  syncSprites();
  // The cue and strike point are positioned on the cue ball, so they must follow when it is moved.
  // This also sets the aim back to angle 0.
  if (index == 0) {
    resetCue();
    resetStrikePoint();
  }
}

void TableScene::scriptStrike(const std::vector<std::string>& args) {
  if (args.size() != 2 && args.size() != 4) throw std::invalid_argument("usage: strike ANGLE POWER [OFFX OFFY]");
  // The control group is hidden during a shot and while the cue ball is in hand, so its visibility
  // serves as the test for the player's turn.
  if (!isRunning || !touchIsAvailable || !controlGroup_->isVisible())
    throw std::invalid_argument("strike refused: it is not the player's shot now");
  // Offsets not given and the force scale keep the struct's defaults; unlike userStrike, this path
  // does not apply the player's strikeForceScale.
  game::table::CueStrike s;
  s.cueAngle = scriptNumber("ANGLE", args[0]);
  s.power = scriptNumber("POWER", args[1]);
  if (args.size() == 4) {
    s.offsetX = scriptNumber("OFFX", args[2]);
    s.offsetY = scriptNumber("OFFY", args[3]);
  }
  // Catches the powers that would merely cancel a shot. Negative and non-finite values pass on to
  // strikeCue for its own message. In the text, to_string writes six decimals, so a limit of 0.05
  // would read 0.050000 and is cut to 0.05.
  if (s.power <= game::table::kCancelPower && s.power >= 0 && std::isfinite(s.power))
    throw std::invalid_argument("strike refused: a power of " + args[1] + " cancels the shot (more than " +
                                std::to_string(game::table::kCancelPower).substr(0, 4) + " strikes)");
  // Turns the drawn cue to match the shot. A non-finite angle is not put on the display groups but
  // still reaches the strike.
  if (std::isfinite(s.cueAngle)) setCueAngle(s.cueAngle);
  const game::table::StrikeOutcome out = strikeCue(s);
  if (!out.struck) throw std::invalid_argument(out.error.empty() ? "strike refused" : out.error);
  // Does what sliderTouch does after a successful strike, so the controls are gone while the balls
  // roll.
  controlGroup_->setVisible(false);
}

void TableScene::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    // Detached before the transition starts, so physics no longer steps and no event arrives while
    // the scene leaves the screen.
    removeListeners();
    overlayState = OverlayState::Normal;
    return;
  }
  // Fades hold on to ball sprites, so they are cancelled before the sprites are removed below.
  engine_.tweens().cancelTag(kTableTweenTag);
  myEffect_.fadeInOutStop();
  table_->cancelRestWatch();
  table_->removeAimSensors();
  table_->removeBalls();
  removeBalls();
  pathGroup_->removeAll();
  // Leaving from the pause overlay would otherwise leave the table paused, and physicsStage would
  // do nothing in the next frame.
  table_->setPaused(false);
  if (hideCueTimer_ != 0) engine_.timers().cancel(hideCueTimer_);
  hideCueTimer_ = 0;
  joystick_->joystickStop();
  clock_->reset();
  placeGroup_->setVisible(false);
  userShots = 0;
  isRunning = false;
}

void TableScene::destroy(const engine::SceneEvent& e) {
  removeListeners();
  leftRotStop();
  rightRotStop();
  app_.removeAll(*e.view);
}

void TableScene::gotoSceneOrMenu(const std::string& name, double fadeMs) {
  engine::GotoOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = fadeMs;
  // Scenes not built yet (mode selection) fall back to the main menu.
  engine_.scenes().gotoScene(engine_.scenes().isRegistered(name) ? name : "menuScene", o);
}

void TableScene::onPausePressed() {
  if (!isRunning) return;
  pauseForOverlay();
  // onContinue and onBackKey test this state to know that the pause overlay is the one being
  // closed.
  overlayState = OverlayState::PauseScene;
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  engine_.scenes().showOverlay("pauseScene", o);
}

void TableScene::onContinue() {
  // Acts once per pause: the first call puts the state back to Normal, so a "continue" event that
  // follows the back key does not resume a second time.
  if (overlayState != OverlayState::PauseScene) return;
  overlayState = OverlayState::Normal;
  resumeFromOverlay();
}

void TableScene::onBackKey() {
  // From play the key pauses, from the pause overlay it resumes, and from a win or lose overlay it
  // leaves the table. In the remaining overlay states it does nothing.
  if (overlayState == OverlayState::Normal) {
    onPausePressed();
  } else if (overlayState == OverlayState::PauseScene) {
    engine_.scenes().hideOverlay(engine::Effect::Fade, 300);
    onContinue();
  } else if (overlayState == OverlayState::WinOverlay || overlayState == OverlayState::LoseOverlay) {
    gotoSceneOrMenu("modeScene", 500);
  }
}

void TableScene::pauseGame() {
  // Stops each source of change separately, because the table, tweens, timers, clock and halo
  // effect each keep their own time.
  isRunning = false;
  table_->setPaused(true);
  engine_.tweens().pauseTag(kTableTweenTag);
  for (auto t : rotTimer_)
    if (t != 0) engine_.timers().pause(t);
  if (hideCueTimer_ != 0) engine_.timers().pause(hideCueTimer_);
  isRotating = false;
  clock_->pause();
  myEffect_.fadeInOutPause();
}

// Mirrors pauseGame except for the rotation timers, which stay paused until a rotate button is
// pressed again; the finger that held it may be long gone.
void TableScene::resumeGame() {
  isRunning = true;
  table_->setPaused(false);
  engine_.tweens().resumeTag(kTableTweenTag);
  if (hideCueTimer_ != 0) engine_.timers().resume(hideCueTimer_);
  clock_->resume();
  myEffect_.fadeInOutResume();
}

// ---------------------------------------------------------------- aiming

void TableScene::setCueAngle(double deg) {
  // The number is used for strikes and the aim path, the two groups for the picture, so the angle
  // should be changed through here to keep them equal. It is not wrapped: turning on past 360
  // keeps counting.
  cueAngle = deg;
  cueGroup_->setRotation(deg);
  strikePointGroup_->setRotation(deg);
}

void TableScene::resetCue() {
  cueGroup_->setVisible(true);
  const game::table::BallState cb = table_->balls().front();
  // The group's origin is put on the cue ball, so rotating the group swings the cue around the
  // ball.
  cueGroup_->setPosition(cb.position.x, cb.position.y);
  setCueAngle(0);
  // The resting offset of the cue from the ball. setSliderFill and sliderTouch use the same 6, so
  // the three must change together.
  cue_->setX(6);
}

void TableScene::resetStrikePoint() {
  const game::table::BallState cb = table_->balls().front();
  strikePointGroup_->setPosition(cb.position.x, cb.position.y);
  // Agrees with the angle 0 set by resetCue, which callers run just before this.
  strikePointGroup_->setRotation(0);
}

// Each direction has its own timer, left at index 0 and right at 1. The first press creates a
// timer that repeats until stopped, and later presses resume it.
void TableScene::rotStart(bool right) {
  auto& id = rotTimer_[right ? 1 : 0];
  if (id == 0) {
    id = engine_.timers().performWithDelay(
        kRotIntervalMs,
        [this, right](const engine::Timers::Event&) { setCueAngle(cueAngle + (right ? 1 : -1) * kRotStepDeg); }, 0,
        std::weak_ptr<void>(alive_));
  } else {
    engine_.timers().resume(id);
  }
  isRotating = true;
}

void TableScene::rotPause(bool right) {
  // Makes repeated calls harmless, as when a finger slides off the button and is then lifted.
  if (!isRotating) return;
  const auto id = rotTimer_[right ? 1 : 0];
  if (id != 0) engine_.timers().pause(id);
  isRotating = false;
}

void TableScene::rotStop(bool right) {
  auto& id = rotTimer_[right ? 1 : 0];
  if (id != 0) engine_.timers().cancel(id);
  // The id is cleared through the reference, so the next rotStart creates a new timer instead of
  // resuming a cancelled one.
  id = 0;
  isRotating = false;
}

void TableScene::leftRotStart() { rotStart(false); }
void TableScene::leftRotPause() { rotPause(false); }
void TableScene::leftRotStop() { rotStop(false); }
void TableScene::rightRotStart() { rotStart(true); }
void TableScene::rightRotPause() { rotPause(true); }
void TableScene::rightRotStop() { rotStop(true); }

// ---------------------------------------------------------------- slider and strike

void TableScene::setSliderFill(double x) {
  const double L = sliderLeft(), W = sliderWidth();
  // Moves the mask from -W for empty to 0 for full. With the left edge at 40 and a width of 200, a
  // touch at 90 gives -200 + 50 = -150, a quarter shown.
  sliderBack_->setMaskX(-W + (x - L));
  cue_->setX(6 + CUE_MOVE_DIST * game::table::sliderFraction(x, L, W));
}

// Goes 2 units beyond the empty position, so no sliver of the fill is left at the slider's edge.
void TableScene::hideSliderFill() { sliderBack_->setMaskX(-sliderWidth() - 2); }

bool TableScene::sliderTouch(const engine::TouchEvent& e) {
  switch (e.phase) {
    case engine::TouchPhase::Began:
      // Decided once at the start of the touch; later phases follow this answer, so a drag refused
      // at the beginning cannot turn into a shot.
      sliderReacts_ = controlReacts("powerSlider");
      if (!sliderReacts_) break;
      e.setFocus(slider_);
      onControl("powerSlider", e.phase);
      setSliderFill(e.x);
      break;
    case engine::TouchPhase::Moved:
      // Once the finger is off the bar, the fill and cue stay at the last position inside it.
      if (sliderReacts_ && slider_->containsContentPoint({e.x, e.y})) setSliderFill(e.x);
      break;
    case engine::TouchPhase::Ended:
    case engine::TouchPhase::Cancelled: {
      if (!sliderReacts_) break;
      sliderReacts_ = false;
      e.setFocus(nullptr);
      const double power = game::table::sliderFraction(e.x, sliderLeft(), sliderWidth());
      // Controls disappear only if a shot was really struck. Releasing at or below the cancel
      // power leaves them up for another try, and the cue goes back to rest in either case.
      if (power > game::table::kCancelPower && userStrike(power)) controlGroup_->setVisible(false);
      cue_->setX(6);
      hideSliderFill();
      break;
    }
  }
  return true;
}

bool TableScene::speedSounds() const { return table_->kind() == game::table::TableKind::Pro; }

void TableScene::playContactSound(AssetCatalogue::SoundRef sound, double volume) {
  // The limit itself still plays; anything below it is dropped.
  if (volume < kFaintestVolume) return;
  app_.playSound(sound, volume);
}

game::table::StrikeOutcome TableScene::strikeCue(const game::table::CueStrike& s) {
  // The hook has to run before the model is struck, but not for input that is already known to be
  // refused.
  if (game::table::strikeInputError(s).empty()) beforeUserStrike();
  game::table::StrikeOutcome out = table_->strikeCue(s);
  if (!out.struck) return out;
  // Stored before afterStrike, so that the onUserStrike hook called there can read the shot.
  lastStrike_ = s;
  afterStrike(out.plan);
  return out;
}

bool TableScene::userStrike(double power) {
  if (options_.halos) {
    myEffect_.fadeInOutStop();
    hideHalos();
  }
  // This copy, with its power capped at 1, is what lastStrike_ records; the table receives the
  // power uncapped. The vertical offset counts only on tables that use both axes.
  const game::table::CueStrike strike{.cueAngle = cueAngle,
                                      .power = std::min(power, 1.0),
                                      .offsetX = app_.g().xOffsetPercent,
                                      .offsetY = app_.g().strikePointBothAxes ? app_.g().yOffsetPercent : 0.0,
                                      .forceScale = strikeForceScale()};
  if (power > game::table::kCancelPower) beforeUserStrike();
  const game::table::StrikeOutcome out = table_->strikeFromSlider({.cueAngle = strike.cueAngle,
                                                                   .power = power,
                                                                   .offsetX = strike.offsetX,
                                                                   .offsetY = strike.offsetY,
                                                                   .forceScale = strike.forceScale});
  // False tells sliderTouch to keep the controls on screen.
  if (!out.struck) return false;
  lastStrike_ = strike;
  afterStrike(out.plan);
  return true;
}

void TableScene::afterStrike(const game::table::StrikePlan& plan) {
  // userStrike has already done this for the slider, but a scripted strike comes here through
  // strikeCue alone.
  if (options_.halos) {
    myEffect_.fadeInOutStop();
    hideHalos();
  }
  // A timer left from an earlier shot would hide the cue too soon, so it is cancelled before a new
  // one starts.
  if (hideCueTimer_ != 0) engine_.timers().cancel(hideCueTimer_);
  hideCueTimer_ = engine_.timers().performWithDelay(
      kHideCueMs,
      [this](const engine::Timers::Event&) {
        cueGroup_->setVisible(false);
        hideCueTimer_ = 0;
      },
      1, std::weak_ptr<void>(alive_));
  // Blocks aiming and scripted strikes and makes onFrame stop drawing the path while the shot
  // runs.
  touchIsAvailable = false;
  app_.playSound(app_.catalogue().cueShotSFX);
  if (plan.burst) app_.explosionEffect(cueGroup_->x() - geom_.ballSpan / 2, cueGroup_->y());
  // The strike point applies to one shot, so both offsets return to the centre; lastStrike_ keeps
  // the ones that were used.
  app_.g().xOffsetPercent = 0;
  app_.g().yOffsetPercent = 0;
  // Counted before the hook, so the mode sees a total that includes this shot.
  ++userShots;
  onUserStrike(plan);
}

// ---------------------------------------------------------------- shot watch

double TableScene::sinkBall(int index) {
  // The model sinks the ball and returns the speed that sets the Pro drop's volume: 400 units/s
  // plays at 0.8, while 100 would give 0.2 and is raised to 0.3.
  const double speed = table_->sinkBall(index);
  if (options_.potSound) {
    // The Pro table's drop is as loud as the ball went in, never silent.
    if (speedSounds())
      app_.playSound(app_.catalogue().potSFX, std::max(0.3, contactVolume(speed)));
    else
      app_.playSound(app_.catalogue().potSFX);
  }
  if (engine::Sprite* s = ballSprite(index)) fadeSprite(*s);
  return speed;
}

void TableScene::respotCueBall() {
  table_->respotCueBall();
  engine::Sprite* cb = balls_.front();
  // A pocketing fade may still be running, and it would overwrite the alpha and scale restored
  // below.
  engine_.tweens().cancelTarget(cb->liveness());
  cb->setAlpha(1);
  cb->setScale(s_, s_);
  syncSprites();
}

void TableScene::clearHits() { hits_.clear(); }

// ---------------------------------------------------------------- ball in hand

void TableScene::startBallInHand() {
  // Without a foul this does nothing; beginBallInHand starts placing unconditionally.
  if (isFoul) beginBallInHand();
}

void TableScene::beginBallInHand() {
  engine::Sprite* cb = balls_.front();
  freeBall_->setPosition(cb->x(), cb->y());
  freeBall_->setVisible(true);
  controlGroup_->setVisible(false);
  cueGroup_->setVisible(false);
  // Keeps the aim path away while the ball is being moved; confirmPlacement turns it on again.
  showHint = false;
  table_->startBallInHand();
  // Texts from praise and showFoulText are added to the view later than the marker, so it is
  // raised above them again.
  forbidden_->toFront();
  placeGroup_->setVisible(true);
  joystick_->joystickStart();
}

void TableScene::moveCueBall(std::optional<double> dx, std::optional<double> dy) {
  if (!table_->isFindingPlace()) return;
  // The table applies its own limits, so the sprites and markers are set from the resulting
  // position, not from the requested one. An axis without a value is passed on as it is.
  table_->moveCueBall(dx, dy);
  syncSprites();
  engine::Sprite* cb = balls_.front();
  freeBall_->setPosition(cb->x(), cb->y());
  // Moves the marker at once; showing or hiding it is left to onFrame.
  if (!table_->canPlace()) forbidden_->setPosition(cb->x(), cb->y());
}

bool TableScene::dragCueBall(const engine::TouchEvent& ev) {
  if (ev.phase == engine::TouchPhase::Began) {
    // Cleared at each new touch, so a drag whose end never arrived does not carry over.
    draggingCueBall_ = false;
    if (!isRunning || !table_->isFindingPlace() || !controlReacts("cueBallDrag")) return false;
    const engine::Sprite* cb = balls_.front();
    // A finger is wider than the ball: a touch within a ball span of its
    // centre picks it up.
    if (std::hypot(ev.x - cb->x(), ev.y - cb->y()) > geom_.ballSpan) return false;
    draggingCueBall_ = true;
    // Remembers where the ball was gripped so that it does not jump under the finger: gripped 6
    // right of centre, a finger at 126 asks for a ball at 120.
    grabOffset_ = {ev.x - cb->x(), ev.y - cb->y()};
    ev.setFocus(touchSurface_);
    return true;
  }
  if (!draggingCueBall_) return false;
  // Placement can be confirmed during a drag; the touch is then still consumed to its end, but the
  // ball no longer moves.
  if (table_->isFindingPlace()) {
    // Through the joystick's own move, so the same limits and the same
    // forbidden marker apply.
    const engine::Sprite* cb = balls_.front();
    const double tx = ev.x - grabOffset_.x, ty = ev.y - grabOffset_.y;
    moveCueBall((tx - cb->x()) / game::table::kPlaceTravel, (ty - cb->y()) / game::table::kPlaceTravel);
  }
  if (ev.phase == engine::TouchPhase::Ended || ev.phase == engine::TouchPhase::Cancelled) {
    draggingCueBall_ = false;
    ev.setFocus(nullptr);
  }
  return true;
}

bool TableScene::confirmPlacement() {
  if (!table_->isFindingPlace() || !table_->canPlace()) return false;
  // The table has the last word and can still refuse; nothing in the view has changed by then.
  if (!table_->confirmPlacement()) return false;
  freeBall_->setVisible(false);
  forbidden_->setVisible(false);
  // Must follow the table's confirmation, because the cue is set on the ball's position in the
  // model.
  resetCue();
  resetStrikePoint();
  controlGroup_->setVisible(true);
  showHint = true;
  joystick_->joystickStop();
  placeGroup_->setVisible(false);
  onCueBallPlaced();
  return true;
}

// ---------------------------------------------------------------- effects

void TableScene::praise() {
  static const char* words[] = {"Great!", "Nice!", "Well Done!", "Good Job!"};
  const Globals& g = app_.g();
  engine::TextDef d;
  // The range includes both ends, so 0 to 3 reaches all four words and has to change along with
  // the list.
  d.text = words[engine_.random().range(0, 3)];
  d.font = g.customFont;
  d.fontSize = 16;
  d.align = engine::TextAlign::Center;
  auto* t = view_->make<engine::Text>(engine_.assets(), d);
  t->setPosition(g.W / 2.0, g.H * 2.0 / 3.0);
  t->setAlpha(0);
  engine::TweenDef up;
  up.timeMs = 800;
  up.tag = kTableTweenTag;
  // The second half starts when the first ends. On a screen 320 high the text rises from about 213
  // to 160 while fading in, then to about 107 while fading out, and finally removes itself. The
  // captures are copies, because the function has returned by then.
  up.onComplete = [this, t, g] {
    engine::TweenDef out;
    out.timeMs = 800;
    out.tag = kTableTweenTag;
    out.onComplete = [t] { t->removeSelf(); };
    engine::tweenTo(engine_.tweens(), *t, {{Prop::Y, g.H / 3.0}, {Prop::Alpha, 0}}, out);
  };
  engine::tweenTo(engine_.tweens(), *t, {{Prop::Y, g.H / 2.0}, {Prop::Alpha, 1}}, up);
}

void TableScene::showFoulText(const std::string& word) {
  const Globals& g = app_.g();
  engine::TextDef d;
  d.text = word + " fouled!";
  d.font = g.customFont;
  d.fontSize = 18;
  d.align = engine::TextAlign::Center;
  auto* t = view_->make<engine::Text>(engine_.assets(), d);
  t->setPosition(g.W / 2.0, g.H / 2.0);
  t->setAlpha(0);
  t->id = "foulText";
  engine::TweenDef in;
  in.timeMs = 1000;
  in.tag = kTableTweenTag;
  // Fades in over one second, then out over half a second, and the text removes itself at the end.
  in.onComplete = [this, t] {
    engine::TweenDef out;
    out.timeMs = 500;
    out.tag = kTableTweenTag;
    out.onComplete = [t] { t->removeSelf(); };
    engine::tweenTo(engine_.tweens(), *t, {{Prop::Alpha, 0}}, out);
  };
  engine::tweenTo(engine_.tweens(), *t, {{Prop::Alpha, 1}}, in);
}

void TableScene::playCheer(int who) {
  const auto& c = app_.catalogue();
  const auto& list = who == 2 ? c.yeahs2 : c.yeahs;
  // An empty list would ask for a random number between 0 and -1.
  if (list.empty()) return;
  app_.playSound(list[static_cast<std::size_t>(engine_.random().range(0, static_cast<long long>(list.size()) - 1))]);
}

void TableScene::showHalos(const std::vector<int>& balls) {
  if (haloGroup_ == nullptr) return;
  for (engine::Sprite* h : halos_) {
    bool on = false;
    for (int b : balls) on = on || b == h->index;
    // syncSprites does not move halos, so they are brought to the balls' current places before
    // being shown.
    if (auto st = table_->ball(h->index)) h->setPosition(st->position.x, st->position.y);
    h->setAlpha(on ? 1 : 0);
  }
  // The fade works on the group, so it starts from invisible; halos with alpha 0 stay hidden
  // throughout.
  haloGroup_->setAlpha(0);
  EffectOptions eo;
  eo.count = 2;
  myEffect_.fadeInOut(*haloGroup_, eo);
}

void TableScene::hideHalos() {
  // Hiding the group is enough, since showHalos sets each halo's own alpha again.
  if (haloGroup_ != nullptr) haloGroup_->setAlpha(0);
}

// ---------------------------------------------------------------- dump

const char* overlayStateName(OverlayState s) {
  switch (s) {
    case OverlayState::Normal:
      return "normal";
    case OverlayState::LoadOverlay:
      return "loadOverlay";
    case OverlayState::PauseScene:
      return "pauseScene";
    case OverlayState::WinOverlay:
      return "winOverlay";
    case OverlayState::LoseOverlay:
      return "loseOverlay";
    case OverlayState::GameoverScene:
      return "gameoverScene";
    case OverlayState::CompleteScene:
      return "completeScene";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& os, OverlayState s) { return os << overlayStateName(s); }

// Turn details for a table with a single player: the user is the current player and the bot's list
// is empty.
void TableScene::dumpTurn(nlohmann::json& out) const {
  out["currentPlayer"] = "user";
  out["isFoul"] = isFoul;
  out["turnPasses"] = true;
  nlohmann::json hits = nlohmann::json::array();
  for (int b : hits_) hits.push_back(ballTypeName(b));
  out["userHits"] = hits;
  out["botHits"] = nlohmann::json::array();
}

// Writes the scene's state as JSON, turn data first and mode data last, so dumpMode can replace
// earlier keys. It reads the table model throughout, so create must have run.
void TableScene::dumpState(nlohmann::json& out) const {
  dumpTurn(out);
  out["isRunning"] = isRunning;
  out["touchIsAvailable"] = touchIsAvailable;
  out["showHint"] = showHint;
  out["isRotating"] = isRotating;
  out["cueAngle"] = cueAngle;
  out["xOffsetPercent"] = app_.g().xOffsetPercent;
  // The rack sizes chosen in the menus (practice and online tables read them).
  out["defaultPracticeMode"] = app_.g().defaultPracticeMode;
  out["defaultOLMode"] = app_.g().defaultOLMode;
  out["overlayState"] = overlayStateName(overlayState);
  out["userShots"] = userShots;
  out["isFindingPlace"] = table_->isFindingPlace();
  out["canPlace"] = table_->canPlace();
  out["tablePhysics"] = game::table::tableKindName(table_->kind());
  out["restWatch"] = {{"running", !table_->shotOver()}};
  out["clock"] = clock_ ? clock_->text().text() : "";
  // Written as text so that a JSON reader that stores numbers as doubles cannot round it.
  out["stateHash"] = std::to_string(table_->stateHash());
  nlohmann::json balls = nlohmann::json::array();
  for (const game::table::BallState& b : table_->balls())
    balls.push_back({{"name", b.name},
                     {"index", b.index},
                     {"x", b.position.x},
                     {"y", b.position.y},
                     {"vx", b.velocity.x},
                     {"vy", b.velocity.y},
                     {"angularVelocity", b.angularVelocity},
                     {"spin", {b.spin.x, b.spin.y, b.spin.z}},
                     {"motion", motionName(b.motion)},
                     {"active", b.active},
                     {"awake", b.awake},
                     {"hasTouched", b.hasTouched}});
  out["balls"] = balls;
  const game::table::AimPath p = table_->aimPath(cueAngle, aimPathLength());
  // Stays null unless lines are on screen. The drawn count is 2 for the line and ghost ball alone,
  // 3 with a bounce or object line, and 4 when the cue ball's line is there too.
  nlohmann::json path = nullptr;
  if (pathGroup_ != nullptr && pathGroup_->numChildren() > 0) {
    path = {{"to", {p.to.x, p.to.y}}, {"bounce", p.bounce}, {"drawn", pathGroup_->numChildren()}};
    // The lines by id with their bounds (content units).
    for (const auto& c : pathGroup_->children())
      if (!c->id.empty() && c->id != "pathLine") {
        const engine::Rect b = c->contentBounds();
        path[c->id] = {b.x, b.y, b.width, b.height};
      }
  }
  out["path"] = path;
  dumpMode(out);
}

// ---------------------------------------------------------------- target arrow

void TableScene::buildTargetArrow() {
  // Can be called repeatedly; the arrow is made once. A scene that never calls it has no arrow,
  // and the show and hide methods then return at once.
  if (targetArrow_ != nullptr) return;
  const auto& c = app_.catalogue();
  targetArrow_ = hudGroup_->make<engine::Sprite>(c.gameSheet, c.gameSequenceData);
  targetArrow_->setSequence("arrow");
  targetArrow_->setScale(0.7, 0.7);
  targetArrow_->setRotation(-90);
  targetArrow_->setAnchor(0.5, 1);
  targetArrow_->setAlpha(0.8);
  targetArrow_->setVisible(false);
  targetArrow_->id = "targetArrow";
}

void TableScene::showTargetArrow(double x, double y) {
  if (targetArrow_ == nullptr) return;
  // A bounce still in progress would go on moving the arrow alongside the new one, so it is
  // cancelled before the arrow is placed.
  engine_.tweens().cancelTarget(targetArrow_->liveness());
  targetArrow_->setPosition(x + 10, y - 8);
  targetArrow_->setVisible(true);
  targetArrowStep(0, true);
}

void TableScene::hideTargetArrow() {
  if (targetArrow_ == nullptr) return;
  engine_.tweens().cancelTarget(targetArrow_->liveness());
  targetArrow_->setVisible(false);
}

// Bounces the arrow by chaining tweens, each starting the next in the opposite direction when it
// completes. Only upward moves are counted: starting from (0, true), the fifth one hides the
// arrow, after five moves up and four down, or 9 x 250 = 2250 ms.
void TableScene::targetArrowStep(int upMoves, bool up) {
  engine::TweenDef d;
  d.timeMs = 250;
  d.tag = kTableTweenTag;
  const int ups = up ? upMoves + 1 : upMoves;
  d.onComplete = [this, ups, up] {
    if (up && ups >= 5) {
      targetArrow_->setVisible(false);
      return;
    }
    targetArrowStep(ups, !up);
  };
  // Each move is relative to the current height, so the arrow ends 20 above its start;
  // showTargetArrow sets the position afresh each time.
  engine::tweenTo(engine_.tweens(), *targetArrow_, {{Prop::Y, targetArrow_->y() + (up ? -20 : 20)}}, d);
}

}  // namespace game
