/*
 * Runs the main menu: it builds the view once in create, then starts and stops the live parts as
 * the scene comes and goes. The will phase of show registers listeners and asks the server for
 * data, the did phase starts the back key and the logo; hide undoes both in the same two steps.
 * Online play goes from the popup, by login or guest, through a short timer to the ball choice
 * overlay. menuState_ tells the back key what to close, one dimmer serves both the login popup and
 * the ads overlay, and listener handles use 0 for "not registered".
 */
#include "game/screens/menu_scene.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/particle_emitter.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "engine/platform/services.h"
#include "game/online/client/online_services.h"
#include "game/online/promo/ads_overlay.h"
#include "game/screens/login_popup.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"

namespace game {

namespace {

constexpr double kToolMs = 300;
constexpr int kGlowGenerator = 8;  // the ninth emitter of generators.json

// Tool column buttons from the bottom up.
struct ToolButton {
  // The id stays fixed while the sequence is only the first picture: the "sound" button later
  // switches between soundOn and soundOff.
  const char* id;
  const char* sequence;
};
constexpr ToolButton kToolButtons[] = {
    {"sound", "soundOn"}, {"shop", "shop"}, {"share", "share"}, {"leader", "leader"}, {"rename", "rename"}};
// A step of 41 for buttons of 38 leaves 3 between neighbours.
constexpr double kToolSize = 38, kToolStep = 41;

constexpr double kDimMs = 300, kDimAlpha = 0.8;
constexpr double kBallNumDelayMs = 400;
constexpr const char* kSignInEvent = "signInEvent";

// The online count as the label shows it: whole numbers without a fraction.
std::string countText(const nlohmann::json& num) {
  if (num.is_number_integer()) return num.dump();
  if (num.is_number_float()) {
    const double v = num.get<double>();
    // A whole value such as 12.0 is shown as "12", while 12.5 keeps its fraction. The limit of
    // 1e15 keeps the cast well inside the range of long long; larger values are written as JSON
    // prints them, and anything that is not a number becomes "0".
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
    return num.dump();
  }
  return "0";
}

}  // namespace

std::string menuBackgroundFor(int pxW, int pxH) {
  // Sorting the sides makes the result the same in portrait and landscape. 1920 x 1080 gives 3840
  // > 3240 and the first picture; 1024 x 768 gives 2048 against 2304 and the second. Exactly 3:2,
  // such as 960 x 640, also takes the second.
  const long longSide = std::max(pxW, pxH), shortSide = std::min(pxW, pxH);
  // ratio > 1.5 exactly, in integers: 2 * long > 3 * short.
  return 2 * longSide > 3 * shortSide ? "IMG/menuBG.jpg" : "IMG/menuBG2.jpg";
}

// online may be null, and each use of online_ tests for that; the menu then works without server
// data, login or sharing.
MenuScene::MenuScene(App& app, online::OnlineServices* online)
    : app_(app),
      online_(online),
      backKey_(app),
      leaderboard_(std::make_unique<engine::platform::Leaderboard>(app.engine().callLog())) {}

// Defined here, where LoginPopup is a complete type, which deleting it through its owning pointer
// requires.
MenuScene::~MenuScene() = default;

void MenuScene::create(const engine::SceneEvent& e) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  engine::Group& view = *e.view;
  const double W = g.W, H = g.H;

  background_ = menuBackgroundFor(eng.stage().pixelWidth(), eng.stage().pixelHeight());
  auto* bg = view.make<engine::Image>(eng.assets().image(background_));
  coverScreen(*bg, eng.stage());

  // Title logo and the glow turning behind it.
  const double logoY = 66;
  logoGlow_ = view.make<engine::Group>();
  logoGlow_->setPosition(W / 2, logoY);
  // The emitter is picked by position in the list, so entries must not be reordered; at() throws
  // if the file has fewer than nine.
  const nlohmann::json generators = eng.assets().loadJson("generators.json");
  auto* glow = logoGlow_->make<engine::ParticleEmitter>(
      eng.assets(), eng.random(), engine::EmitterDef::fromJson(generators.at(kGlowGenerator), "generators.json[8]"));
  glow->setPosition(0, 0);
  // The additive rays would wash out the logo at full strength.
  logoGlow_->setAlpha(0.6);
  titleLogo_ = addSprite(view, c.gameSheet, c.gameSequenceData, "logo");
  titleLogo_->id = "titleLogo";
  titleLogo_->setPosition(W / 2, logoY);
  // Starts small and transparent, the same state hide puts it back to, so the entrance looks alike
  // on the first and on later visits.
  titleLogo_->setScale(0.1, 0.1);
  titleLogo_->setAlpha(0);

  // The four large buttons.
  const double leftX = W / 2 - 100, rightX = W / 2 + 100;
  auto* online = addSprite(view, c.buttonSheet, c.buttonSequenceData, "emptyButton");
  online->id = "online";
  // Keeps the picture's proportions at a width of 155: art of 310 x 180 would give 90. It is
  // worked out before sizeTo changes the measures it reads, and the label's position needs it too.
  const double onlineH = 155 * online->height() / online->width();
  sizeTo(*online, 155, onlineH);
  online->setPosition(leftX, H / 2 + 52);
  makeSpriteButton(*online, [this] { onOnline(); });
  engine::TextDef label;
  label.text = "ONLINE PLAYERS: 8";
  label.font = g.customFont;
  label.fontSize = 14;
  label.align = engine::TextAlign::Center;
  onlineLabel_ = view.make<engine::Text>(eng.assets(), label);
  onlineLabel_->id = "onlineLabel";
  onlineLabel_->setPosition(leftX, H / 2 + 52 - onlineH / 2 + 14);
  onlineButton_ = online;

  auto* store = addSprite(view, c.buttonSheet, c.buttonSequenceData, "howto");
  store->id = "howto";
  fitInside(*store, 155, 32);
  store->setPosition(rightX, H / 2 + 34);
  makeSpriteButton(*store, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    gotoSceneIfBuilt(app_, "storeScene", {engine::Effect::SlideLeft, 300, {}});
  });

  auto* offline = addSprite(view, c.buttonSheet, c.buttonSequenceData, "offline");
  offline->id = "offline";
  fitInside(*offline, 155, 32);
  offline->setPosition(rightX, H / 2 + 76);
  makeSpriteButton(*offline, [this] { onOffline(); });

  auto* tut = addSprite(view, c.buttonSheet, c.buttonSequenceData, "howtoTriangle");
  tut->id = "tutScene";
  fitInside(*tut, 165, 30);
  tut->setPosition(W / 2, H / 2 + 124);
  makeSpriteButton(*tut, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    gotoSceneIfBuilt(app_, "tutorialScene", {engine::Effect::Fade, 500, {}});
  });

  // Bottom-left: settings and rate; the tool column slides out of the
  // settings button, shown only inside its mask.
  const double settingX = 28, settingY = H - 28;
  // The mask belongs to this outer group, which stays put; only the inner column moves, so the
  // buttons slide past a fixed window.
  auto* toolClip = view.make<engine::Group>();
  toolClip->setPosition(settingX, settingY - 25 - 120);
  toolClip->setMask(eng.assets().mask("IMG/buttonGroupMask.png"));
  toolColumn_ = toolClip->make<engine::Group>();
  // The rounded ends keep their shape: only the straight middle stretches.
  auto* backing =
      addNineSlice(*toolColumn_, c.gameSheet, c.gameSequenceData, "popupContainer", 46, kToolStep * 5 + 8, 18);
  backing->id = "toolBacking";
  backing->setPosition(0, 0);
  // The count 5 and the middle index 2 must match kToolButtons. The offsets run from 82 for
  // "sound" at the bottom to -82 for "rename" at the top, since y grows downwards.
  for (int i = 0; i < 5; ++i) {
    auto* b = addSprite(*toolColumn_, c.buttonSheet, c.buttonSequenceData, kToolButtons[i].sequence);
    b->id = kToolButtons[i].id;
    sizeTo(*b, kToolSize, kToolSize);
    b->setPosition(0, (2 - i) * kToolStep);
    const std::string id = kToolButtons[i].id;
    if (id == "sound") {
      soundBtn_ = b;
      makeSpriteButton(*b, [this] { onSound(); });
    } else if (id == "leader") {
      makeSpriteButton(*b, [this] {
        app_.playSound(app_.catalogue().clickSFX);
        leaderboard_->show("leaderboards");
      });
    } else if (id == "shop") {
      makeSpriteButton(*b, [this] { onShop(); });
    } else if (id == "share") {
      makeSpriteButton(*b, [this] { onShare(); });
    } else {
      // Takes any id not named above, at present only "rename"; a new tool button needs a branch
      // of its own.
      makeSpriteButton(*b, [this] { onRename(); });
    }
  }
  // The open column is centred on the clip group. That group sits at H - 173, so the closed offset
  // comes to 173 + 123 = 296; the backing, 213 high, then has its top about 16 below the screen's
  // edge.
  toolOpenY_ = 0;
  // Below the screen's bottom edge, out of the mask.
  toolClosedY_ = H - toolClip->y() + kToolStep * 3;
  // Called before the settings button exists, which is why placeToolColumn tests that pointer.
  placeToolColumn(false, false);

  settingBtn_ = addSprite(view, c.buttonSheet, c.buttonSequenceData, "setting");
  settingBtn_->id = "setting";
  settingBtn_->setPosition(settingX, settingY);
  makeSpriteButton(*settingBtn_, [this] { onSetting(); });

  auto* rate = addSprite(view, c.buttonSheet, c.buttonSequenceData, "rate2");
  rate->id = "rate";
  rate->setPosition(settingX + 50, settingY);
  makeSpriteButton(*rate, [this] {
    app_.playSound(app_.catalogue().clickSFX);
    app_.urlOpener().open(app_.g().settings.appStoreLink());
  });

  // Dims the menu behind a popup and swallows touches while it does.
  dimLayer_ = view.make<engine::RectShape>(W * 2, H * 2);
  dimLayer_->setFillColor(0, 0, 0, 1);
  dimLayer_->setPosition(W / 2, H / 2);
  dimLayer_->setAlpha(0);
  dimLayer_->setVisible(false);
  dimLayer_->addTouchListener([](const engine::TouchEvent&) { return true; });

  // Over the dimmer; closed, it waits on the online button.
  loginPopup_ = std::make_unique<LoginPopup>(app_, view, online->x(), online->y(),
                                             LoginPopup::Actions{[this] {
                                                                   app_.playSound(app_.catalogue().clickSFX);
                                                                   closeLoginPopup();
                                                                 },
                                                                 [this] { onLogin(); }, [this] { onGuest(); }});

  // A nickname accepted on the way to an online game leads on to the ball
  // choice; heard from creation on, whatever is shown over the menu.
  signInListener_ = eng.events().addListener(
      kSignInEvent,
      [this](const nlohmann::json& p) {
        // An event without selBall set to true does not lead on to the ball choice.
        if (p.is_object() && p.value("selBall", false) == true) openBallNumLater();
      },
      view.liveness());
}

void MenuScene::show(const engine::SceneEvent& e) {
  engine::EventBus& bus = app_.engine().events();
  if (e.phase == engine::ScenePhase::Will) {
    // The handle test keeps a repeated show from registering a second listener, which would handle
    // every reply twice.
    if (clientListener_ == 0)
      clientListener_ = bus.addListener(
          std::string(online::CLIENT_EVENT), [this](const nlohmann::json& p) { onClientEvent(p); }, view()->liveness());
    if (online_) {
      // Asked only after the listener above is in place, so that no answer can arrive unheard.
      online_->client().clientGetPlayerInfo(app_.g().myDeviceID);
      online_->client().clientGetOnlinePlayerNum();
    }
    // One degree per frame, a full turn in 360 frames, and from the will phase on, so the glow
    // already turns while the menu comes in.
    if (glowListener_ == 0)
      glowListener_ = bus.addListener(
          "enterFrame", [this](const nlohmann::json&) { logoGlow_->rotate(1); }, logoGlow_->liveness());
    setSoundBtnState(app_.g().existData.isSoundOn);
    // Coming back to the menu makes the offline button usable again after the tap that left it.
    offlineArmed_ = false;
  } else {
    // The back key is taken only once the menu has fully arrived, so a press during the transition
    // does not open the exit question.
    backKey_.listen([this] { return onBack(); }, view()->liveness());
    titleLogo_->setAlpha(1);
    bubble(app_, *titleLogo_);
  }
}

void MenuScene::hide(const engine::SceneEvent& e) {
  engine::EventBus& bus = app_.engine().events();
  if (e.phase == engine::ScenePhase::Will) {
    // This first half stops what could still act while the next scene comes in: the back key,
    // server events and pending openings of the ball choice. What the player can see is reset in
    // the second half, when the menu has gone from the screen.
    backKey_.stop();
    if (clientListener_ != 0) bus.removeListener(clientListener_);
    clientListener_ = 0;
    menuState_ = "normal";
    for (auto id : ballNumTimers_) app_.engine().timers().cancel(id);
    ballNumTimers_.clear();
  } else {
    // The entrance tween must end before the logo is set back, or it would go on writing its own
    // values.
    app_.engine().tweens().cancelTarget(titleLogo_->liveness());
    titleLogo_->setScale(0.1, 0.1);
    titleLogo_->setAlpha(0);
    if (glowListener_ != 0) bus.removeListener(glowListener_);
    glowListener_ = 0;
    logoGlow_->setRotation(0);
    placeToolColumn(false, false);
    // Nothing of a popup survives the menu's exit.
    loginPopup_->reset();
    if (hideTutorialListener_ != 0) bus.removeListener(hideTutorialListener_);
    hideTutorialListener_ = 0;
    // The fade is cancelled along with the popup, so the dimmer cannot darken or block the menu on
    // its next visit.
    app_.engine().tweens().cancelTarget(dimLayer_->liveness());
    dimLayer_->setAlpha(0);
    dimLayer_->setVisible(false);
  }
}

void MenuScene::destroy(const engine::SceneEvent& e) {
  engine::EventBus& bus = app_.engine().events();
  backKey_.stop();
  // Some of these may still be registered if the scene goes without a full hide. signInListener_
  // is removed only here, as it is meant to last as long as the view.
  for (auto id : {glowListener_, clientListener_, signInListener_, hideTutorialListener_})
    if (id != 0) bus.removeListener(id);
  glowListener_ = clientListener_ = signInListener_ = hideTutorialListener_ = 0;
  for (auto id : ballNumTimers_) app_.engine().timers().cancel(id);
  ballNumTimers_.clear();
  app_.removeAll(*e.view);
}

void MenuScene::setSoundBtnState(bool on) {
  // onSound decides by this flag, so it must follow the picture on the button; the saved setting
  // is not changed here.
  soundShowsOn_ = on;
  if (soundBtn_) soundBtn_->setSequence(on ? "soundOn" : "soundOff");
}

void MenuScene::onOnline() {
  app_.playSound(app_.catalogue().clickSFX);
  // Lets the back key close the popup instead of asking about leaving the game.
  menuState_ = "fbLoginOverlay";
  fadeDimLayer(true);
  loginPopup_->open(app_.g().existData.userName);
}

void MenuScene::closeLoginPopup() {
  // The dimmer also serves the ads overlay, so it is faded out only if this popup was really open.
  if (!loginPopup_->isOpen()) return;
  fadeDimLayer(false);
  loginPopup_->close();
}

void MenuScene::onLogin() {
  app_.playSound(app_.catalogue().clickSFX);
  if (online_) online_->social().fbLogin();
  closeLoginPopup();
  // A login that fails or is cancelled still goes on to the ball choice.
  openBallNumLater();
}

void MenuScene::onGuest() {
  app_.playSound(app_.catalogue().clickSFX);
  Globals& g = app_.g();
  // Replaces the whole of myInfo with the local tally alone, for example "12/5" for 12 wins and 5
  // losses; fields received from the server earlier are dropped.
  g.myInfo =
      nlohmann::json{{"winsLoses", std::to_string(g.existData.totalWin) + "/" + std::to_string(g.existData.totalLose)}};
  closeLoginPopup();
  if (!g.existData.userName) {
    // First a nickname; its "signInEvent" leads on to the ball choice.
    showProfileOverlay("nameInputOverlay", {{"selBall", true}});
    return;
  }
  openBallNumLater();
}

void MenuScene::openBallNumLater() {
  auto& timers = app_.engine().timers();
  // Finished timers are dropped from the list as new ones come.
  std::erase_if(ballNumTimers_, [&timers](engine::Timers::TimerId id) { return !timers.isActive(id); });
  // The 400 ms outlast the popup's 300 ms closing, so the panel is gone before the overlay fades
  // in.
  ballNumTimers_.push_back(timers.after(
      kBallNumDelayMs, [this] { openBallNumOverlay(); }, view()->liveness()));
}

void MenuScene::openBallNumOverlay() {
  auto& scenes = app_.engine().scenes();
  // Only over the menu itself.
  if (!scenes.isRegistered("ballNumOverlay") || scenes.currentSceneName() != sceneName()) return;
  // Set only once the overlay is certain to be requested; otherwise the back key would try to
  // close something that was not opened.
  menuState_ = "ballNumOverlay";
  scenes.showOverlay("ballNumOverlay", {engine::Effect::Fade, 300, true, {{"nextScene", "online"}}});
}

void MenuScene::onClientEvent(const nlohmann::json& params) {
  if (!params.is_object()) return;
  const std::string type = params.value("type", "");
  Globals& g = app_.g();
  if (type == CLIENT_MY_INFO_RECEIVED) {
    const auto it = params.find("info");
    // Without a usable "info" this becomes an empty object, so the lookup of "uid" below simply
    // finds nothing.
    g.myInfo = it != params.end() && it->is_object() ? *it : nlohmann::json::object();
    // The name the server holds for this device; kept in memory only, the
    // next save of the record writes it. A record without one (a device the
    // server does not know yet) leaves the local name alone rather than
    // lose a nickname or a Facebook name that only this device has.
    const auto uid = g.myInfo.find("uid");
    if (uid != g.myInfo.end() && uid->is_string()) g.existData.userName = uid->get<std::string>();
  } else if (type == CLIENT_GET_ONLINE_PLAYER_NUM) {
    // Back to full size before measuring, or the shrinking from an earlier, longer count would
    // carry over. With room for 139 and a text 200 wide, the size becomes 14 * 139 / 200, about
    // 9.7.
    onlineLabel_->setFontSize(14);
    onlineLabel_->setText("ONLINE PLAYERS: " + countText(params.value("num", nlohmann::json(0))));
    // A busy server's count is long: the label shrinks to stay on its button.
    const double room = onlineButton_->contentBounds().width - 16, width = onlineLabel_->contentBounds().width;
    if (width > room) onlineLabel_->setFontSize(14 * room / width);
  }
}

void MenuScene::fadeDimLayer(bool in) {
  auto& tweens = app_.engine().tweens();
  // A fade-out still running would hide the dimmer at its end, even after a new fade-in had begun.
  tweens.cancelTarget(dimLayer_->liveness());
  engine::TweenDef d;
  d.timeMs = kDimMs;
  if (in) {
    // Shown at once when fading in, so it takes touches from the start; when fading out it is
    // hidden only at the end, after the last visible step.
    dimLayer_->setVisible(true);
  } else {
    engine::RectShape* dim = dimLayer_;
    d.onComplete = [dim] { dim->setVisible(false); };
  }
  engine::tweenTo(tweens, *dimLayer_, {{engine::Prop::Alpha, in ? kDimAlpha : 0.0}}, d);
}

void MenuScene::showProfileOverlay(const std::string& name, const nlohmann::json& params) {
  auto& scenes = app_.engine().scenes();
  if (!scenes.isRegistered(name)) {
    app_.log("screens: \"" + name + "\" is not built yet");
    return;
  }
  scenes.showOverlay(name, {engine::Effect::Fade, 300, true, params});
}

void MenuScene::onShop() {
  app_.playSound(app_.catalogue().clickSFX);
  const std::filesystem::path& docs = app_.paths().documents();
  // With an error code, exists reports a failing file system as "not there" instead of throwing,
  // and the tap falls back to the web page. Both icons are needed for the overlay.
  std::error_code ec;
  const bool iconsThere =
      std::filesystem::exists(docs / "icon1.png", ec) && std::filesystem::exists(docs / "icon2.png", ec);
  auto& scenes = app_.engine().scenes();
  const std::string ads(online::ADS_OVERLAY);
  if (!iconsThere || !scenes.isRegistered(ads)) {
    app_.urlOpener().open(app_.g().settings.publisherSearchUrl);
    return;
  }
  fadeDimLayer(true);
  // Once: the popup's close takes the dimmer away again.
  if (hideTutorialListener_ == 0)
    hideTutorialListener_ = app_.engine().events().addListener(
        std::string(online::HIDE_TUTORIAL_EVENT),
        [this](const nlohmann::json&) {
          // Clearing the handle after removal lets the next tap on the shop button register again,
          // and keeps hide and destroy from removing it twice.
          app_.engine().events().removeListener(hideTutorialListener_);
          hideTutorialListener_ = 0;
          fadeDimLayer(false);
        },
        view()->liveness());
  scenes.showOverlay(ads, {engine::Effect::ZoomOutInFadeRotate, 500, true, {}});
}

void MenuScene::onShare() {
  app_.playSound(app_.catalogue().clickSFX);
  // No mode keeps a current score, so the score in the message is 0.
  if (online_) online_->social().showSharePopup(*view(), app_.g().socialShareMessage, {{"totalPoints", "0pts"}});
}

void MenuScene::onRename() {
  app_.playSound(app_.catalogue().clickSFX);
  app_.alerts().show("EDIT INFO", "Do you want to edit your NICK NAME or MESSAGES?",
                     {"Edit Name", "Edit Messages", "Cancel"}, [this](int button) {
                       // Buttons count from 1 in the order given, so "Cancel" is 3 and needs no
                       // branch.
                       if (button == 1)
                         showProfileOverlay("nameInputOverlay", nlohmann::json::object());
                       else if (button == 2)
                         showProfileOverlay("msgEditOverlay", nlohmann::json::object());
                     });
}

void MenuScene::onOffline() {
  // Ignores further taps while the 500 ms fade to the mode scene runs. If that scene cannot be
  // opened the flag is cleared at once, as the menu stays and the button must keep working.
  if (offlineArmed_) return;
  offlineArmed_ = true;
  app_.playSound(app_.catalogue().clickSFX);
  if (!gotoSceneIfBuilt(app_, "modeScene", {engine::Effect::Fade, 500, {}})) offlineArmed_ = false;
}

void MenuScene::onSetting() {
  app_.playSound(app_.catalogue().clickSFX);
  placeToolColumn(!toolColumnOut_, true);
}

void MenuScene::placeToolColumn(bool out, bool animate) {
  toolColumnOut_ = out;
  auto& tweens = app_.engine().tweens();
  // Both moves are stopped first, so a tap in the middle of a slide turns it round from where it
  // is. Before the settings button exists, an empty pointer stands in for its target.
  tweens.cancelTarget(toolColumn_->liveness());
  tweens.cancelTarget(settingBtn_ ? settingBtn_->liveness() : std::weak_ptr<void>());
  const double y = out ? toolOpenY_ : toolClosedY_;
  if (!animate) {
    // The immediate way, used when building and leaving; it also clears the rotation left by
    // earlier slides.
    toolColumn_->setY(y);
    if (settingBtn_) settingBtn_->setRotation(0);
    return;
  }
  engine::TweenDef d;
  d.timeMs = kToolMs;
  d.easing = engine::easing::outExpo;
  engine::tweenTo(tweens, *toolColumn_, {{engine::Prop::Y, y}}, d);
  // The angles are absolute: the first opening turns from 0 to -360, one full turn, and the
  // closing from -360 to 360, two turns the other way. The button is not tested here, so animate
  // may be true only after create has made it.
  engine::tweenTo(tweens, *settingBtn_, {{engine::Prop::Rotation, out ? -360.0 : 360.0}}, d);
}

void MenuScene::onSound() {
  auto& audio = app_.engine().audio();
  SavedData& rec = app_.g().existData;
  app_.playSound(app_.catalogue().clickSFX);
  if (!soundShowsOn_) {
    setSoundBtnState(true);
    rec.isSoundOn = true;
    app_.saveRecord();
    // New music starts only if the channel is idle. Music paused by an earlier switch-off still
    // holds the channel and is resumed below from where it stopped.
    if (!audio.isActive(MUSIC_CHANNEL)) {
      // One repeat: after a silent start the menu music plays twice and stops.
      engine::audio::PlayOptions o;
      o.channel = MUSIC_CHANNEL;
      o.loops = 1;
      o.fadeInMs = MENU_MUSIC_FADE_IN_MS;
      audio.play(app_.catalogue().menuMusic, o);
    }
    if (audio.isPaused(MUSIC_CHANNEL)) audio.resume(MUSIC_CHANNEL);
  } else {
    setSoundBtnState(false);
    rec.isSoundOn = false;
    app_.saveRecord();
    // Paused rather than stopped, so that switching the sound on again can carry on with the same
    // piece.
    if (audio.isPlaying(MUSIC_CHANNEL)) audio.pause(MUSIC_CHANNEL);
  }
}

bool MenuScene::onBack() {
  auto& scenes = app_.engine().scenes();
  // menuState_ selects one step back per press. Each branch ends in true, so the key press counts
  // as handled in every state.
  if (menuState_ == "normal") {
    // One exit question at a time.
    if (app_.alerts().isOpen()) return true;
    app_.alerts().show("Exit Game", "Are you sure to exit", {"YES", "CANCEL"}, [this](int button) {
      if (button == 1) app_.system().requestQuit();
    });
  } else if (menuState_ == "ballNumOverlay") {
    // The state goes back to normal even if the overlay has already closed in another way; the
    // name test then keeps a different overlay from being hidden.
    menuState_ = "normal";
    if (scenes.overlayName() == "ballNumOverlay") scenes.hideOverlay(engine::Effect::Fade, 400);
  } else if (menuState_ == "fbLoginOverlay") {
    menuState_ = "normal";
    closeLoginPopup();
  }
  return true;
}

// Reads the display objects without testing them, so it may be called only after create and while
// the view still exists.
void MenuScene::dumpState(nlohmann::json& out) const {
  const auto& audio = app_.engine().audio();
  out["background"] = background_;
  out["menuState"] = menuState_;
  out["offlineGuard"] = offlineArmed_;
  out["toolColumnOut"] = toolColumnOut_;
  out["toolColumnY"] = toolColumn_->y();
  out["settingRotation"] = settingBtn_->rotation();
  out["soundButton"] = soundShowsOn_ ? "soundOn" : "soundOff";
  out["logoGlowRotation"] = logoGlow_->rotation();
  out["titleLogo"] = {
      {"scale", titleLogo_->xScale()}, {"alpha", titleLogo_->alpha()}, {"visible", titleLogo_->isVisible()}};
  out["onlineLabel"] = onlineLabel_->text();
  loginPopup_->dumpState(out["loginPopup"]);
  out["dimLayer"] = {{"alpha", dimLayer_->alpha()}, {"visible", dimLayer_->isVisible()}};
  out["myInfo"] = app_.g().myInfo;
  out["defaultPracticeMode"] = app_.g().defaultPracticeMode;
  out["defaultOLMode"] = app_.g().defaultOLMode;
  out["music"] = {{"active", audio.isActive(MUSIC_CHANNEL)},
                  {"playing", audio.isPlaying(MUSIC_CHANNEL)},
                  {"paused", audio.isPaused(MUSIC_CHANNEL)}};
}

namespace {
// Gives null for a scene of another type as well as for a null pointer; the two functions below
// then do nothing, so other screens may call them without knowing whether the menu exists.
MenuScene* menuOf(App& app) { return dynamic_cast<MenuScene*>(app.engine().scenes().scene("menuScene")); }
}  // namespace

void offlineBtnReset(App& app) {
  if (MenuScene* m = menuOf(app)) m->offlineBtnReset();
}

void setSoundBtnState(App& app, bool on) {
  if (MenuScene* m = menuOf(app)) m->setSoundBtnState(on);
}

}  // namespace game
