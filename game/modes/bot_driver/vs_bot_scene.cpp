/*
 * Runs a frame against the bot on top of MatchScene: it draws the two boards, answers the match's
 * events, moves the bot's cue and closes the frame with a result overlay. On Easy the rules' own
 * plan picks the spot and the strike. On the other levels an OpponentTurn searches while the cue
 * is animated, and its decision replaces the rules' line and strike. The turn in flight lives in
 * turn_, botCueTween and placeTimer_, which cancelBotCue clears together; a new frame, the frame's
 * end and leaving the scene all go through it.
 */
#include "game/modes/bot_driver/vs_bot_scene.h"

#include <algorithm>
#include <cmath>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/shapes.h"
#include "engine/display/tween_props.h"
#include "game/modes/rules/eight_ball.h"
#include "game/modes/rules/nine_ball.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/paint.h"
#include "game/shell/progression.h"

namespace game {

using engine::Prop;
using game::rules::Player;

namespace {
// The boards stand 32 high centred at y 20: the name in their upper part,
// the potted balls below it.
constexpr double kLabelY = 12, kPottedY = 25;
}  // namespace

// The search's random source starts from the configured seed, and resetVsBotFrame rebuilds it from
// the same seed, so each frame draws the same sequence of search seeds.
VsBotSceneBase::VsBotSceneBase(App& app, VsBotMode mode, TableSceneOptions options)
    : MatchScene(app, options),
      mode_(std::move(mode)),
      searchRandom_(std::make_unique<game::rules::SeededRandom>(static_cast<std::uint32_t>(engine_.config().seed))) {}

engine::Sprite* VsBotSceneBase::hudSprite(const std::string& seq) {
  const auto& c = app_.catalogue();
  auto* s = hudGroup()->make<engine::Sprite>(c.gameSheet, c.gameSequenceData);
  s->setSequence(seq);
  return s;
}

void VsBotSceneBase::buildModeHud() {
  const Globals& g = app_.g();
  const double W = g.W;
  auto* left = hudSprite("playerBoardLeft");
  // The boards' inner edges stand 40 either side of the centre. With W = 480 and a board 120 wide,
  // the left one is centred at 140 and ends at 200.
  left->setPosition(W / 2 - 40 - left->width() / 2, 20);
  auto* right = hudSprite("playerBoardRight");
  right->setPosition(W / 2 + 40 + right->width() / 2, 20);
  // Kept for addPotted, which must not let an icon reach below the board.
  boardBottom_ = left->contentBounds().y + left->contentBounds().height;
  playerIcon_ = hudSprite("playerIcon");
  playerIcon_->setPosition(left->x() - left->width() / 2 + playerIcon_->width() / 2, 20);
  robotIcon_ = hudSprite("robotIcon");
  robotIcon_->setPosition(right->x() + right->width() / 2 - robotIcon_->width() / 2, 20);
  engine::TextDef d;
  d.font = g.customFont;
  d.fontSize = 13;
  // Captures `d` by reference, so the smaller font size set after the first two calls applies to
  // the level label alone.
  auto label = [&](const char* text, const char* id, double x) {
    d.text = text;
    auto* t = hudGroup()->make<engine::Text>(engine_.assets(), d);
    paintGold(*t);
    // Inside the board's top edge, over the row of potted balls.
    t->setPosition(x, kLabelY);
    t->id = id;
    return t;
  };
  meText_ = label("Me", "meLabel", playerIcon_->x() + playerIcon_->width() / 2 + 12);
  botText_ = label("Bot", "botLabel", robotIcon_->x() - robotIcon_->width() / 2 - 14);
  // The level, smaller, in the label row left of "Bot", which keeps its place.
  d.fontSize = 10;
  // Text and place are provisional: resetVsBotFrame writes the saved level and moves the label
  // left of "Bot".
  botLevelText_ = label("Easy", "botLevelLabel", botText_->x());
  if (mode_.nineBall) buildTargetArrow();
  // The achievement banner, out of sight above the screen; drawn over everything.
  banner_ = hudGroup()->parent() ? hudGroup()->parent()->make<engine::Group>() : hudGroup()->make<engine::Group>();
  // The bar is 24 high and centred at 12 within the group, so with the group at y -24 it covers
  // -24 to 0, and at -4 it covers -4 to 20.
  auto* bar = banner_->make<engine::RectShape>(W, 24);
  bar->setFillColor(1, 1, 1, 0.9f);
  bar->setStrokeColor(0, 0, 0, 1);
  bar->setStrokeWidth(4);
  bar->setPosition(W / 2, 12);
  engine::TextDef bd;
  bd.fontSize = 12;
  bd.text = "";
  bd.align = engine::TextAlign::Center;
  bannerText_ = banner_->make<engine::Text>(engine_.assets(), bd);
  bannerText_->setFillColor(0, 0, 0, 1);
  bannerText_->setPosition(W / 2, 12);
  bannerText_->id = "achievementText";
  banner_->setY(-24);
  // Above the content area is not off screen where the screen is taller than
  // it (letterboxed tablets): the banner shows only while it announces.
  banner_->setVisible(false);
}

// --- boards and labels ---

void VsBotSceneBase::addPotted(Player p, int ball) {
  auto& list = p == Player::User ? userIcons_ : botIcons_;
  auto* icon = hudSprite("ball" + std::to_string(ball));
  // Under the names and inside the board: a little smaller where the board
  // is too low for the icon at the table's scale.
  const engine::Rect label = meText_->contentBounds();
  const double top = label.y + label.height + 0.5;
  // Takes the table's scale unless the icon would pass the board's bottom. With s_ = 1, an icon 20
  // high, top at 19 and the bottom at 36, k is 17 / 20 = 0.85.
  const double k = icon->height() > 0 ? std::min(s_, (boardBottom_ - top) / icon->height()) : s_;
  icon->setScale(k, k);
  const double w = icon->width() * k;
  // Counted before the push, so it is the new icon's slot. The user's row grows right from the
  // player icon and the bot's grows left from the robot: at width 17 the third ball (n = 2) is
  // centred 42.5 from the icon's edge.
  const double n = static_cast<double>(list.size());
  // Moves down from the usual row when the icon would touch the name: in the example above 19 +
  // 8.5 = 27.5, so it spans 19 to 36.
  const double y = std::max(kPottedY, top + icon->height() * k / 2);
  if (p == Player::User)
    icon->setPosition(playerIcon_->x() + playerIcon_->width() / 2 + w / 2 + n * w, y);
  else
    icon->setPosition(robotIcon_->x() - robotIcon_->width() / 2 - w / 2 - n * w, y);
  icon->id = std::string(p == Player::User ? "userPotted" : "botPotted");
  list.push_back(ball);
  iconSprites_.push_back(icon);
}

// Takes the sprites off the screen before dropping the pointers to them. Emptying the two ball
// lists also sends the next icon back to slot 0.
void VsBotSceneBase::clearPotted() {
  for (auto* s : iconSprites_) s->removeSelf();
  iconSprites_.clear();
  userIcons_.clear();
  botIcons_.clear();
}

void VsBotSceneBase::resetPlayerText() {
  cancelPlayerTextBlink();
  meText_->setVisible(true);
  botText_->setVisible(true);
  meText_->setAlpha(1);
  botText_->setAlpha(1);
}

// Label 1 is the user and any other value the bot. Cancelling first leaves a single blink running
// and brings back a label the old one had just hidden.
void VsBotSceneBase::playerTextBlink(int label) {
  cancelPlayerTextBlink();
  EffectOptions o;
  o.interval = 800;
  blinkTimer_ = myEffect().blink(label == 1 ? meText_ : botText_, o);
}

void VsBotSceneBase::pausePlayerTextBlink() {
  if (blinkTimer_ != 0) engine_.timers().pause(blinkTimer_);
}
void VsBotSceneBase::resumePlayerTextBlink() {
  if (blinkTimer_ != 0) engine_.timers().resume(blinkTimer_);
}
void VsBotSceneBase::cancelPlayerTextBlink() {
  if (blinkTimer_ != 0) engine_.timers().cancel(blinkTimer_);
  blinkTimer_ = 0;
  // A blink can be cancelled while its label is hidden, so both are shown again. The null checks
  // allow a call before the labels are built.
  if (meText_) meText_->setVisible(true);
  if (botText_) botText_->setVisible(true);
}

void VsBotSceneBase::resetVsBotFrame() {
  // Without a saved choice the level is "easy".
  botLevel_ = app_.g().existData.botLevel.value_or("easy");
  // The saved choice; an unknown name (the record repairs those) plays Easy.
  if (!game::opponent::parseLevel(botLevel_, level_)) level_ = game::opponent::Level::Easy;
  if (botLevelText_ != nullptr) {
    std::string shown = botLevel_;
    // Raises the first letter by ASCII arithmetic, "easy" to "Easy", which holds only for names
    // that start with a lower case letter.
    if (!shown.empty()) shown[0] = static_cast<char>(shown[0] - 'a' + 'A');
    botLevelText_->setText(shown);
    // Set after the text because it depends on the new width. With "Bot" centred at 300 and 20
    // wide and a level 24 wide, it gives 300 - 10 - 8 - 12 = 270, a gap of 8 between the two.
    botLevelText_->setX(botText_->x() - botText_->width() / 2 - 8 - botLevelText_->width() / 2);
    botLevelText_->setAlpha(0.85);
  }
  cancelBotCue();
  searchRandom_ = std::make_unique<game::rules::SeededRandom>(static_cast<std::uint32_t>(engine_.config().seed));
  clearPotted();
  resetPlayerText();
  botStrikes_ = 0;
  lastFoulText_.clear();
  hideTargetArrow();
}

// --- the match's events, as they look against the bot ---

void VsBotSceneBase::onFrameReset() {
  startMatch(startRules());
  resetVsBotFrame();
}

void VsBotSceneBase::showFoul(const game::rules::Foul& e) {
  const std::string word = e.shooter == Player::User ? "You" : "Bot";
  showFoulText(word);
  lastFoulText_ = word + " fouled!";
}

void VsBotSceneBase::showHaloBalls(const std::vector<int>& balls) {
  if (balls.empty()) return;
  showHalos(balls);
  // A new set of halos restarts the five seconds: shown at 0 and again at 3 s, they go out at 8 s
  // and not at 5.
  if (haloOffTimer_ != 0) engine_.timers().cancel(haloOffTimer_);
  haloOffTimer_ = engine_.timers().after(
      5000,
      [this] {
        hideHalos();
        haloOffTimer_ = 0;
      },
      alive_);
}

void VsBotSceneBase::giveBallInHand(const game::rules::BallInHand& e) {
  if (e.player == Player::User)
    beginBallInHand();
  else
    botPlaceCueBall(e.candidates);
}

void VsBotSceneBase::showFrameOver(const game::rules::FrameOver& e) {
  if (e.userWon)
    winFrame(e);
  else
    loseFrame(e);
}

// --- the bot's turn ---

game::opponent::TurnRequest VsBotSceneBase::searchRequest() {
  // Gathers what the search needs from the table as it stands at this call, so it must be made
  // after the balls have reached the positions the bot is to play from.
  game::opponent::TurnRequest r;
  r.level = level_;
  r.table = table_->kind();
  r.geometry = table_->geometry();
  r.materials = table_->setup();
  r.layout = game::opponent::layoutOf(*table_);
  r.view = botRulesView();
  // Each search its own source, from the frame's: a replay draws the same.
  r.seed = static_cast<std::uint32_t>(searchRandom_->below(0x7fffffff));
  return r;
}

void VsBotSceneBase::botPlaceCueBall(const std::vector<int>& candidates) {
  if (level_ == game::opponent::Level::Easy) {
    // The ball is back on the table before the match hears of it, because the turn that follows is
    // planned from the table.
    modes::placeBotCueBall(*table_, candidates);
    match_->place(Player::Bot);
    showBotCueBall();
    return;
  }
  // The search chooses the spot (and then the shot) on the worker; the cue
  // ball goes down a moment later, when the turn that follows starts.
  cancelBotCue();
  game::opponent::TurnRequest r = searchRequest();
  r.placeFirst = true;
  // Set before the match is told, so that botShoot finds a turn that still has a cue ball to
  // place.
  turn_ = std::make_unique<game::opponent::OpponentTurn>(std::move(r));
  match_->place(Player::Bot);
}

void VsBotSceneBase::showBotCueBall() {
  const auto cb = table_->ball(game::table::kCueBall);
  if (cb) {
    ballSprite(0)->setPosition(cb->position.x, cb->position.y);
    cueGroup()->setPosition(cb->position.x, cb->position.y);
  }
}

void VsBotSceneBase::botShoot(const std::vector<int>& candidates) {
  touchIsAvailable = false;
  controlGroup()->setVisible(false);
  // This branch must return before the cancelBotCue further down, which would throw away the
  // search that holds the spot.
  if (turn_ && turn_->placesCueBall()) {
    // A fixed pause for the spot: the same frames on every device, the
    // frame loop waiting only when the worker is slower than that.
    if (placeTimer_ != 0) engine_.timers().cancel(placeTimer_);
    placeTimer_ = engine_.timers().after(
        kBotPlaceMs,
        [this, candidates] {
          placeTimer_ = 0;
          // Checked again when the timer fires, as the turn may have changed during the pause.
          // turn_ is kept afterwards, since the same search also supplies the line and the strike.
          if (!turn_ || !turn_->placesCueBall()) return;
          const game::opponent::Vec at = turn_->placement();
          table_->startBallInHand();
          table_->releaseCueBallAt({at.x, at.y});
          showBotCueBall();
          startBotCue(candidates);
        },
        alive_);
    return;
  }
  // Comes before the new search is made because it resets turn_.
  cancelBotCue();
  // The search starts now and thinks while the cue turns, towards the rules'
  // own aim; the cue then takes the search's line for the draw back.
  if (level_ != game::opponent::Level::Easy) turn_ = std::make_unique<game::opponent::OpponentTurn>(searchRequest());
  startBotCue(candidates);
}

// Three tweens chained by their completions: the cue group turns to the rules' aim, the stick
// draws back, then it pushes to 0 and botStrikeNow fires. Each step stores its own tween id and
// name, so cancelBotCue stops the one running. The shared tag counts them among the table's
// tweens, which a pause holds.
void VsBotSceneBase::startBotCue(const std::vector<int>& candidates) {
  const modes::BotTurnPlan plan = modes::planBotTurn(*table_, candidates);
  const game::rules::BotShot shot = plan.shot;
  cueGroup()->setVisible(true);
  engine::TweenDef turn;
  turn.timeMs = game::rules::kBotTurnMs;
  turn.easing = engine::easing::outExpo;
  turn.tag = kTableTweenTag;
  turn.onComplete = [this, shot] {
    // With a search running, the cue jumps from the rules' aim to the search's line before drawing
    // back. The cue's rotation is the strike direction less 180: a direction of 30 gives -150. On
    // Easy there is no turn_ and the rules' aim stands.
    if (turn_) cueGroup()->setRotation(turn_->decision().strike.direction - 180);
    engine::TweenDef back;
    back.timeMs = game::rules::kBotDrawBackMs;
    back.easing = engine::easing::outExpo;
    back.tag = kTableTweenTag;
    back.onComplete = [this, shot] {
      engine::TweenDef push;
      push.timeMs = game::rules::kBotPushMs;
      push.tag = kTableTweenTag;
      push.onComplete = [this, shot] { botStrikeNow(shot); };
      botCueStep_ = "push";
      botCueTween = engine::tweenTo(engine_.tweens(), *cueStick(), {{Prop::X, 0}}, push);
    };
    botCueStep_ = "drawBack";
    botCueTween = engine::tweenTo(engine_.tweens(), *cueStick(), {{Prop::X, CUE_MOVE_DIST}}, back);
  };
  botCueStep_ = "turn";
  botCueTween = engine::tweenTo(engine_.tweens(), *cueGroup(), {{Prop::Rotation, shot.cueRotation}}, turn);
}

game::table::TableKind VsBotSceneBase::tableKind() const { return chosenTableKind(app_.g()); }

game::table::TableSetup VsBotSceneBase::withRackSeed(game::table::TableSetup s) {
  // Only the Pro table gets a random rack seed; other kinds return their setup unchanged.
  if (table_->kind() == game::table::TableKind::Pro)
    s.rackSeed = static_cast<std::uint64_t>(engine_.random().range(0, 0x7fffffff));
  return s;
}

void VsBotSceneBase::botStrikeNow(const game::rules::BotShot& shot) {
  botCueStep_.clear();
  botCueTween = 0;
  match_->strike();
  // The search strikes with its own decision when there is one; otherwise the rules' shot is
  // applied.
  const bool struck = turn_ ? turn_->strike(*table_) : modes::strikeBotShot(*table_, shot);
  // Dropped even when the table refuses the strike, so the next turn cannot pick up an old
  // decision.
  turn_.reset();
  if (!struck) return;
  ++botStrikes_;
  cueGroup()->setVisible(false);
  // The push left the stick at 0; it is put back while the cue is hidden.
  cueStick()->setX(6);
  app_.explosionEffect(cueGroup()->x() - geom_.ballSpan / 2, cueGroup()->y());
  app_.playSound(app_.catalogue().cueShotSFX);
}

// Stops the cue, the pending placement and the search together. If one were left, its callback
// could still place the ball or strike in a turn or frame that is over.
void VsBotSceneBase::cancelBotCue() {
  if (botCueTween != 0) engine_.tweens().cancel(botCueTween);
  botCueTween = 0;
  if (placeTimer_ != 0) engine_.timers().cancel(placeTimer_);
  placeTimer_ = 0;
  botCueStep_.clear();
  turn_.reset();
}

// --- the end of the frame ---

void VsBotSceneBase::winFrame(const game::rules::FrameOver& e) { endFrame(e, true); }
void VsBotSceneBase::loseFrame(const game::rules::FrameOver& e) { endFrame(e, false); }

void VsBotSceneBase::endFrame(const game::rules::FrameOver& e, bool won) {
  Globals& g = app_.g();
  frameOver_ = true;
  if (g.existData.isAdsActive) app_.showFullscreenAd();
  clock()->pause();
  app_.playSound(won ? app_.catalogue().niceShotSFX : app_.catalogue().crowdSFX);
  table_->setPaused(true);
  table_->cancelRestWatch();
  cancelPlayerTextBlink();
  cancelBotCue();
  // With isRunning false and a result state set, the pause button matches neither branch of
  // onPausePressed while the result is up.
  isRunning = false;
  overlayState = won ? OverlayState::WinOverlay : OverlayState::LoseOverlay;
  // Qualified with the namespace because the class's own winFrame and loseFrame hide the free
  // functions. The result goes into the record before the overlay opens.
  if (won)
    game::winFrame(g.existData, g.achievementIndex, g.shopData, app_.store());
  else
    game::loseFrame(g.existData, app_.store());
  engine::OverlayOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 300;
  // The clock was paused above, so its text is the frame's final time. The cue count is the user's
  // shots alone.
  o.params = {{"accuracy", e.accuracy()}, {"totalCues", e.userShots}, {"time", clock()->text().text()}};
  engine_.scenes().showOverlay(won ? "winOverlay" : "loseOverlay", o);
}

void VsBotSceneBase::announceAchievement() {
  Globals& g = app_.g();
  if (!g.existData.achievementShow) return;
  // Cleared and saved before the banner moves, so an achievement is not announced again even if
  // the app closes halfway.
  g.existData.achievementShow = false;
  app_.store().save(g.existData);
  static const char* texts[] = {"Congratulation! New stick is unlocked! Equip it in the STORE!",
                                "Amazing! You can extend path length now, upgrade in the STORE!",
                                "Well done! You can increase striking power in the STORE now!"};
  const int i = g.achievementIndex;
  // Indices 1 to 3 pick a text, so 2 gives the path length message; any other index gets the
  // general line.
  bannerText_->setText(i >= 1 && i <= 3 ? texts[i - 1] : "New achievement!");
  static_cast<engine::DisplayObject*>(banner_)->toFront();
  banner_->setY(-24);
  banner_->setVisible(true);
  // After 200 ms the banner slides in for 400, rests 5000 and slides out for 400, so it is hidden
  // again 6000 ms after this call.
  engine::TweenDef in;
  in.delayMs = 200;
  in.timeMs = 400;
  in.easing = engine::easing::outExpo;
  in.onComplete = [this] {
    engine::TweenDef out;
    out.delayMs = 5000;
    out.timeMs = 400;
    out.onComplete = [this] { banner_->setVisible(false); };
    engine::tweenTo(engine_.tweens(), *banner_, {{Prop::Y, -24}}, out);
  };
  engine::tweenTo(engine_.tweens(), *banner_, {{Prop::Y, -4}}, in);
}

// --- scene phases, pause and the back key ---

void VsBotSceneBase::show(const engine::SceneEvent& e) {
  MatchScene::show(e);
  // Waits for Did, so the banner's time is not spent while the scene is still coming in.
  if (e.phase == engine::ScenePhase::Did) announceAchievement();
}

void VsBotSceneBase::hide(const engine::SceneEvent& e) {
  // The cue, the blink and the halo timer are stopped here before the base class handles the same
  // phase; the Will phase goes straight to it.
  if (e.phase == engine::ScenePhase::Did) {
    cancelBotCue();
    cancelPlayerTextBlink();
    if (haloOffTimer_ != 0) engine_.timers().cancel(haloOffTimer_);
    haloOffTimer_ = 0;
    hideTargetArrow();
  }
  MatchScene::hide(e);
}

void VsBotSceneBase::pauseForOverlay() {
  pauseGame();  // world, clock, rest watch, table tweens (the bot's cue among them), halo pulse
  pausePlayerTextBlink();
  if (haloOffTimer_ != 0) engine_.timers().pause(haloOffTimer_);
}

// Leaving the result overlay by the back key: the overlay faded the music
// out, so the menu music comes back as it does with the overlay's own button.
void VsBotSceneBase::onBackKey() {
  if (overlayState == OverlayState::WinOverlay || overlayState == OverlayState::LoseOverlay)
    app_.playMusicLater(app_.catalogue().menuMusic, 600);
  MatchScene::onBackKey();
}

void VsBotSceneBase::resumeFromOverlay() {
  resumeGame();
  resumePlayerTextBlink();
  if (haloOffTimer_ != 0) engine_.timers().resume(haloOffTimer_);
}

void VsBotSceneBase::onPausePressed() {
  // A press during play opens the pause, and one while the pause state is set resumes the game.
  // The state returns to Normal before the world starts again.
  if (isRunning) {
    pauseForOverlay();
    overlayState = OverlayState::PauseScene;
    engine::OverlayOptions o;
    o.effect = engine::Effect::Fade;
    o.timeMs = 300;
    engine_.scenes().showOverlay("pauseScene", o);
  } else if (overlayState == OverlayState::PauseScene) {
    overlayState = OverlayState::Normal;
    resumeFromOverlay();
  }
}

void VsBotSceneBase::dumpMode(nlohmann::json& out) const {
  out["mode"] = mode_.nineBall ? "nineBall" : "eightBall";
  out["userBoard"] = userIcons_;
  out["botBoard"] = botIcons_;
  out["botCueTween"] = botCueStep_;
  out["botStrikes"] = botStrikes_;
  out["lastFoulText"] = lastFoulText_;
  out["cueRotation"] = cueGroup()->rotation();
  out["labels"] = {{"me", meText_ ? meText_->text() : ""}, {"bot", botText_ ? botText_->text() : ""}};
  out["botLevel"] = botLevel_;
  out["botLevelLabel"] = botLevelText_ ? botLevelText_->text() : "";
  // Stays true while a blink is paused, since pausing keeps the timer id.
  out["blinking"] = blinkTimer_ != 0;
  if (const auto* a = targetArrow()) out["targetArrow"] = {{"visible", a->isVisible()}, {"x", a->x()}, {"y", a->y()}};
  out["achievementBanner"] = {{"text", bannerText_ ? bannerText_->text() : ""}, {"y", banner_ ? banner_->y() : 0}};
  // The rules' state arrives as JSON text and is parsed so that it nests as an object, not as a
  // quoted string. It needs a match to exist.
  out["rules"] = nlohmann::json::parse(match_->toJson());
}

void registerVsBotScenes(App& app) {
  // The factories hold `app` by reference, so it must outlive the scene manager's use of them.
  // Each scene pairs its rules' start function with the table setup for the same game.
  auto& sm = app.engine().scenes();
  // Each frame takes its level from the saved record (resetVsBotFrame).
  sm.registerScene("gameScene", [&app] {
    return std::make_unique<VsBotScene<game::rules::EightBallState>>(
        app, VsBotMode{"gameScene", false}, TableSceneOptions{.halos = true, .potSound = false},
        &game::rules::startEightBallFrame, &game::table::TableSetup::eightBall);
  });
  sm.registerScene("gameScene2", [&app] {
    return std::make_unique<VsBotScene<game::rules::NineBallState>>(
        app, VsBotMode{"gameScene2", true}, TableSceneOptions{.potSound = false}, &game::rules::startNineBallFrame,
        &game::table::TableSetup::nineBall);
  });
}

}  // namespace game
