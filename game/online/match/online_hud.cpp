/*
 * Draws and runs what lies over the table in an online match: the two boards with their potted
 * balls, quick messages and chat bubble, notice banner, spinner, clock alert, pause menu, strike
 * point chooser and result screen. The constructor builds every part once, some into the scene's
 * HUD group and the larger panels into the view, and then calls reset, which hides them; later
 * calls only show, fill and hide the same objects. Touches flow back to the scene through the
 * hooks, through the strike offsets in the app's globals and through the scene's overlayState. The
 * shown flags change at once while the fades follow, so code asks the flags and not the alpha. The
 * timer fields hold 0 when nothing is pending.
 */
#include "game/online/match/online_hud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "engine/backend/engine.h"
#include "engine/core/easing.h"
#include "engine/display/shapes.h"
#include "engine/display/tween_props.h"
#include "engine/platform/services.h"
#include "engine/ui/list_view.h"
#include "engine/ui/spinner.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"
#include "game/table/view/table_scene.h"

namespace game {

using engine::Prop;
using nlohmann::json;

namespace {
// Times are in milliseconds and sizes in content units. The fade time also serves for the banner's
// slide.
constexpr double kFadeMs = 300;
constexpr double kChatShownMs = 2500;
constexpr double kChatFontSize = 11;
constexpr double kBannerShownMs = 4000;
constexpr double kClockShakeEveryMs = 1000;
constexpr double kRowHeight = 24;
constexpr double kListWidth = 210;

engine::Text* plainText(App& app, engine::Group& parent, const std::string& text, double size,
                        engine::TextAlign align = engine::TextAlign::Center) {
  engine::TextDef d;
  d.text = text;
  d.font = app.g().customFont;
  d.fontSize = size;
  d.align = align;
  return parent.make<engine::Text>(app.engine().assets(), d);
}

// Hidden at alpha 0 and out of the hit tests.
void hideNow(engine::DisplayObject& o) {
  // The alpha has to go to 0 as well as the visibility: fade starts from the alpha it finds, so
  // the next showing begins fully transparent.
  o.setAlpha(0);
  o.setVisible(false);
}

nlohmann::json rectJson(const engine::Rect& r) {
  return {{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}};
}

}  // namespace

// Looks a sequence up in the game sheet first and the button sheet second, so a name found in both
// is drawn from the game sheet. The result is never null: a name without art gives an empty group
// with the same id, which callers can place and remove like a sprite.
engine::DisplayObject* onlineArt(engine::Group& parent, const AssetCatalogue& c, const std::string& seq) {
  for (auto [sheet, seqs] :
       {std::pair{&c.gameSheet, &c.gameSequenceData}, std::pair{&c.buttonSheet, &c.buttonSequenceData}}) {
    for (const auto& s : *seqs) {
      // A match whose sheet is not loaded is passed over too, and the search goes on to the next
      // sheet.
      if (s.name != seq || !*sheet) continue;
      auto* sp = parent.make<engine::Sprite>(*sheet, *seqs);
      sp->setSequence(seq);
      sp->id = seq;
      return sp;
    }
  }
  auto* g = parent.make<engine::Group>();
  g->id = seq;
  return g;
}

// Potted balls plus one over shots, as a percentage capped at 100. With 3 potted in 8 shots it is
// 4 * 100 / 8, "50.00"; no shots at all give "100.00", which also avoids the division by zero.
// Values below 10 are padded to five characters, as in " 5.00".
std::string onlineAccuracy(int userPotted, int userShots) {
  const double value = userShots <= 0 ? 100.0 : std::min(100.0, (userPotted + 1) * 100.0 / userShots);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%5.2f", value);
  return buf;
}

// The scene's HUD group and clock must exist before this runs, since both are used here. The
// boards come first because chat and potted icons are placed from the message button, and reset
// comes last because it touches the objects of every builder.
OnlineHud::OnlineHud(App& app, TableScene& scene, engine::Group& view, OnlineHudHooks hooks)
    : app_(app),
      scene_(scene),
      hooks_(std::move(hooks)),
      leaderboard_(std::make_unique<engine::platform::Leaderboard>(app.engine().callLog())) {
  engine::Group& hud = *scene_.hudGroup();
  buildBoards(hud);
  buildChat(hud);
  buildBanner(hud);
  buildClockAlert(hud);
  spinner_ = makeOnlineSpinner(app_, hud, app_.g().W / 2, app_.g().H / 2);
  buildPauseGroup(view);
  buildCpSelGroup(view);
  buildResultGroup(view);
  reset();
}

// The timers' callbacks hold this object's pointer, so none may stay pending after it is gone.
OnlineHud::~OnlineHud() {
  cancelTimer(chatTimer_);
  cancelTimer(bannerTimer_);
  cancelTimer(clockShakeTimer_);
}

// Takes the field itself by reference and sets it to 0, so cancelling twice, or before any timer
// was started, does nothing.
void OnlineHud::cancelTimer(engine::Timers::TimerId& id) {
  if (id != 0) app_.engine().timers().cancel(id);
  id = 0;
}

// Fades to the given alpha. An object fading in is made visible before the tween, otherwise
// nothing of it would be seen; one fading out stays visible until the tween ends and only then
// leaves the hit tests. The optional callback runs after that.
void OnlineHud::fade(engine::DisplayObject& obj, double alpha, double ms, bool outExpo, std::function<void()> done) {
  engine::DisplayObject* o = &obj;
  if (alpha > 0) o->setVisible(true);
  engine::TweenDef d;
  d.timeMs = ms;
  if (outExpo) d.easing = engine::easing::outExpo;
  d.onComplete = [o, alpha, done = std::move(done)] {
    if (alpha <= 0) o->setVisible(false);
    if (done) done();
  };
  engine::tweenTo(app_.engine().tweens(), obj, {{Prop::Alpha, alpha}}, d);
}

// ---------------------------------------------------------------- boards

void OnlineHud::buildBoards(engine::Group& hud) {
  // The boards mirror each other about the middle of the screen with their inner edges 40 units
  // from it: on a width of 480 a board 100 wide has its centre at 150 and its inner edge at 200.
  // The avatars sit at the outer ends.
  const double W = app_.g().W;
  auto* left = sheetSprite(app_, hud, "playerBoardLeft");
  left->setPosition(W / 2 - 40 - left->width() / 2, 20);
  auto* right = sheetSprite(app_, hud, "playerBoardRight");
  right->setPosition(W / 2 + 40 + right->width() / 2, 20);
  auto* myIcon = sheetSprite(app_, hud, "playerIcon");
  myIcon->setPosition(left->x() - left->width() / 2 + myIcon->width() / 2, 20);
  auto* theirIcon = sheetSprite(app_, hud, "playerIcon");
  theirIcon->setPosition(right->x() + right->width() / 2 - theirIcon->width() / 2, 20);
  myIcon_ = myIcon;
  theirIcon_ = theirIcon;

  // "Me" a little smaller and raised, leaving room for the message button.
  meLabel_ = plainText(app_, hud, "Me", 11);
  meLabel_->id = "meLabel";
  meLabel_->setPosition(myIcon->x() + myIcon->width() / 2 + 12, 6);
  // The card's contents are gathered at the touch and not when the label is built, so it shows the
  // win and loss counts of that moment. Name, sex and fb are left out when they are not known.
  meLabel_->addTouchListener([this](const engine::TouchEvent& e) {
    if (e.phase != engine::TouchPhase::Began) return true;
    const Globals& g = app_.g();
    const json info = g.myInfo.is_object() ? g.myInfo : json::object();
    json p = json::object();
    if (g.existData.myRealName) p["name"] = *g.existData.myRealName;
    if (info.contains("sex")) p["sex"] = info["sex"];
    if (info.contains("fb")) p["fb"] = info["fb"];
    p["winsLoses"] = std::to_string(g.existData.totalWin) + "/" + std::to_string(g.existData.totalLose);
    openCard(p);
    return true;
  });

  messageBtn_ = sheetSprite(app_, hud, "message");
  messageBtn_->id = "message";
  // Beside "Me" in the board's row: both take touches.
  const engine::Rect me = meLabel_->contentBounds();
  // Placed from the label's measured bounds, so the button follows the width of the text. The
  // potted icons start from this button in turn.
  messageBtn_->setPosition(me.x + me.width + 2 + messageBtn_->width() / 2, 20);
  messageBtn_->addTouchListener([this](const engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Began) toggleMessageList();
    return true;
  });

  engine::ui::ListViewOptions lo;
  lo.width = kListWidth;
  // Eleven rows of 24 units make 264, but a low screen gets less: at a height of 320 the list is
  // 240 units high, which is ten rows, and the rest is reached by scrolling.
  lo.height = std::min(static_cast<double>(app_.g().H) - 80, 11 * kRowHeight);
  lo.rowHeight = kRowHeight;
  lo.background = false;
  lo.rowColor = {0, 0, 0, 0.55f};
  lo.lineColor = {1, 1, 1, 0.2f};
  msgList_ = hud.make<engine::ui::ListView>(
      lo,
      [this](engine::Group& row, int index) {
        // Row numbers start at 1, so row 1 shows msgs[0]. A number outside the messages gives an
        // empty row instead of reading past the end.
        const auto& msgs = app_.g().existData.defaultMsgs;
        engine::TextDef t;
        t.text = index >= 1 && index <= static_cast<int>(msgs.size()) ? msgs[index - 1] : "";
        t.fontSize = 12;
        auto* label = row.make<engine::Text>(app_.engine().assets(), t);
        label->setAnchor(0, 0.5);
        label->setPosition(8, kRowHeight / 2);
        // An edited message can be longer than the row: shrunk, not cut off.
        const double room = kListWidth - 16;
        // Both axes take the same factor so that the letters keep their shape: the room is 194
        // units, and a label 388 wide is drawn at half size.
        if (label->width() > room) label->setScale(room / label->width(), room / label->width());
      },
      [this](const engine::ui::RowEvent& ev) {
        if (ev.phase == "tap" || ev.phase == "release") chooseMessage(ev.index);
      });
  msgList_->id = "msgList";
  msgList_->setPosition(std::max(4.0, messageBtn_->x() - 20), 38);
}

// Where our row of potted icons begins: 2 units right of the message button as it is measured now.
// botPottedRight is its mirror, 2 units left of the opponent's avatar.
double OnlineHud::userPottedLeft() const {
  const engine::Rect b = messageBtn_->contentBounds();
  return b.x + b.width + 2;
}

double OnlineHud::botPottedRight() const { return theirIcon_->contentBounds().x - 2; }

// Takes over a label made elsewhere and keeps a pointer to it, because the opponent's chat bubble
// is placed under it. Until this is called showChatBox uses a fixed spot near the right edge
// instead. Call it once for a label, since every call adds a touch listener.
void OnlineHud::attachOpponentLabel(engine::Text& label) {
  opponentLabel_ = &label;
  const double W = app_.g().W;
  label.setFontSize(13);
  label.setFillColor(1, 1, 1, 1);
  label.setPosition(W / 2 + 40 + 100 - 30 - 40, 8);
  label.addTouchListener([this](const engine::TouchEvent& e) {
    if (e.phase != engine::TouchPhase::Began) return true;
    // Asked for at each touch, so a profile that arrives during the match is shown the next time.
    // Without a hook, or with anything but an object, the card opens with no data.
    json info = hooks_.opponentInfo ? hooks_.opponentInfo() : json();
    openCard(info.is_object() ? info : json::object());
    return true;
  });
}

void OnlineHud::openCard(const json& params) {
  auto& scenes = app_.engine().scenes();
  // Where the card's scene is not registered, a touch on a name does nothing.
  if (!scenes.isRegistered("userInfoOverlay")) return;
  scenes.showOverlay("userInfoOverlay", {engine::Effect::Fade, 300, true, params});
}

// ---------------------------------------------------------------- quick messages and chat

void OnlineHud::toggleMessageList() {
  // The flag turns at once and not at the end of the fade, so a touch during the fade already
  // counts as the opposite request.
  if (listShowing_) {
    listShowing_ = false;
    fade(*msgList_, 0, kFadeMs, true);
    return;
  }
  // The rows are made anew at each opening, so messages edited or added since the last time appear
  // with the right count.
  msgList_->deleteAllRows();
  for (std::size_t i = 0; i < app_.g().existData.defaultMsgs.size(); ++i) msgList_->insertRow();
  listShowing_ = true;
  fade(*msgList_, 1, kFadeMs, true);
}

// Sends the message of a row and shows it in our own bubble. The row number starts at 1; anything
// outside the present messages is dropped.
void OnlineHud::chooseMessage(int n) {
  const auto& msgs = app_.g().existData.defaultMsgs;
  if (n < 1 || n > static_cast<int>(msgs.size())) return;
  // A copy, so the text stays valid for the bubble even if the hook changes the message list.
  const std::string text = msgs[static_cast<std::size_t>(n - 1)];
  if (hooks_.sendChat) hooks_.sendChat(text);
  // The check matters because the call is a toggle: with the list already closed it would open it.
  if (listShowing_) toggleMessageList();
  showChatBox(text, "me");
}

void OnlineHud::buildChat(engine::Group& hud) {
  // The box's origin is the middle of its bubble; showChatBox relies on this when it keeps half a
  // bubble's width free at the screen edges.
  chatBox_ = hud.make<engine::Group>();
  chatBox_->id = "chatBox";
  auto* bubble = sheetSprite(app_, *chatBox_, "chatBox");
  bubble->setScale(0.8, 0.8);
  chatBubble_ = bubble;
  engine::TextDef t;
  t.fontSize = kChatFontSize;
  t.align = engine::TextAlign::Center;
  t.color = {0.1f, 0.1f, 0.1f, 1};
  chatText_ = chatBox_->make<engine::Text>(app_.engine().assets(), t);
  chatText_->setFillColor(0.1f, 0.1f, 0.1f, 1);
  chatText_->setPosition(0, 3);
  hideNow(*chatBox_);
}

// One bubble serves both players, so a new message replaces the one on show and starts the display
// time again. Any sender other than "me" counts as the opponent.
void OnlineHud::showChatBox(const std::string& text, const std::string& who) {
  chatWho_ = who == "me" ? "me" : "opponent";
  // Half the bubble's drawn width: 210 units at the scale of 0.8 set in buildChat, halved, is 84.
  // A change of that scale has to be made here as well.
  const double half = 210 * 0.8 / 2;
  if (chatWho_ == "me") {
    // The bubble's left edge comes 20 units left of the button's centre, but at least 2 units
    // inside the screen: with the button at 100 the bubble's centre is at 164 and its left edge at
    // 80.
    chatBox_->setPosition(std::max(half + 2, messageBtn_->x() + half - 20), messageBtn_->y() + 30);
  } else {
    double x = opponentLabel_ ? opponentLabel_->x() : app_.g().W - 90;
    // Clear of the pause button in the middle of the top row: on a narrow
    // screen the bubble under the name reached over it.
    const engine::Group& hud = *scene_.hudGroup();
    for (int i = 0; i < hud.numChildren(); ++i)
      if (hud.child(i)->id == "pause") {
        const engine::Rect p = hud.child(i)->contentBounds();
        x = std::max(x, p.x + p.width + half + 4);
      }
    // The screen edge is applied last and so wins over the distance to the pause button: on a
    // width of 480 the centre goes no further right than 394.
    chatBox_->setPosition(std::min(app_.g().W - half - 2, x), 46);
  }
  // Back to full size first, since an earlier long message may have left the font shrunk.
  chatText_->setFontSize(kChatFontSize);
  chatText_->setText(text);
  // Quick messages can be long (the player edits them): a long one shrinks
  // to stay inside the bubble.
  // Glyphs are drawn at whole pixel sizes, so the width does not shrink in
  // step with the font size: measure again until it fits.
  const double room = chatBubble_->contentBounds().width - 16;
  // Each pass takes off at least 3 percent, so a text only just too wide still makes progress:
  // with room for 150, a width of 200 takes the font from 11 to 8.25, and a width of 152 takes it
  // to 10.67 and not merely to 10.86. After eight passes the size stays as it is, fitting or not.
  for (int i = 0; i < 8; ++i) {
    const double width = chatText_->contentBounds().width;
    if (width <= room) break;
    chatText_->setFontSize(chatText_->fontSize() * std::min(room / width, 0.97));
  }
  cancelTimer(chatTimer_);
  // A fade-out of the previous message may still be running; its end would make the box invisible
  // under the new text.
  app_.engine().tweens().cancelTarget(chatBox_->liveness());
  fade(*chatBox_, 1, kFadeMs);
  chatTimer_ = app_.engine().timers().after(
      kChatShownMs,
      [this] {
        // This timer has fired, so its id is dropped before hideChatBox, which would otherwise
        // cancel a spent one.
        chatTimer_ = 0;
        hideChatBox();
      },
      std::weak_ptr<void>(alive_));
}

void OnlineHud::hideChatBox() {
  // When the bubble is hidden early its timer must go too, or it would cut short a message shown
  // later.
  cancelTimer(chatTimer_);
  fade(*chatBox_, 0, kFadeMs);
}

// ---------------------------------------------------------------- notice banner

void OnlineHud::buildBanner(engine::Group& hud) {
  banner_ = hud.make<engine::Group>();
  banner_->id = "mainInfo";
  auto* bg = sheetSprite(app_, *banner_, "info");
  engine::TextDef t;
  t.fontSize = 12;
  t.align = engine::TextAlign::Center;
  bannerText_ = banner_->make<engine::Text>(app_.engine().assets(), t);
  // Its corner: the bottom left, just above the power slider's row.
  bannerShownX_ = bg->width() / 2;
  // This comes to -40 whatever the width of the art. At a tenth of its size the banner is then
  // left of the content: art 200 wide reaches only from -50 to -30.
  bannerRestX_ = bannerShownX_ - 40 - bg->width() / 2;
  banner_->setPosition(bannerRestX_, app_.g().H - 52);
  banner_->setScale(0.1, 0.1);
}

// Slides the banner in while it grows to full size, and sends it back after four seconds. A second
// notice during that time replaces the text and starts the four seconds again.
void OnlineHud::showMainInfo(const std::string& text) {
  bannerText_->setText(text);
  cancelTimer(bannerTimer_);
  // Without this a slide back to the corner that is still running would work against the new slide
  // in.
  app_.engine().tweens().cancelTarget(banner_->liveness());
  engine::TweenDef d;
  d.timeMs = kFadeMs;
  d.easing = engine::easing::outExpo;
  engine::tweenTo(app_.engine().tweens(), *banner_, {{Prop::X, bannerShownX_}, {Prop::XScale, 1}, {Prop::YScale, 1}},
                  d);
  bannerTimer_ = app_.engine().timers().after(
      kBannerShownMs,
      [this] {
        bannerTimer_ = 0;
        hideMainInfo();
      },
      std::weak_ptr<void>(alive_));
}

void OnlineHud::hideMainInfo() {
  cancelTimer(bannerTimer_);
  engine::TweenDef d;
  d.timeMs = kFadeMs;
  d.easing = engine::easing::outExpo;
  engine::tweenTo(app_.engine().tweens(), *banner_, {{Prop::X, bannerRestX_}, {Prop::XScale, 0.1}, {Prop::YScale, 0.1}},
                  d);
}

// ---------------------------------------------------------------- spinner and clock alert

void OnlineHud::showSpinner() {
  // Set directly without a fade, and dump reads this alpha to tell whether the spinner is shown.
  spinner_->setAlpha(0.7);
  spinner_->start();
}

void OnlineHud::hideSpinner() {
  spinner_->setAlpha(0);
  spinner_->stop();
}

void OnlineHud::buildClockAlert(engine::Group& hud) {
  clockAlert_ = hud.make<engine::Group>();
  clockAlert_->id = "clockAlert";
  // The alert takes its place from the clock's text once, here, so the clock has to be in its
  // final position by now. The arrow stands 32 units above it and the icon 68.
  const engine::Text& clk = scene_.clock()->text();
  auto* arrow = sheetSprite(app_, *clockAlert_, "alertArrow");
  arrow->setPosition(clk.x(), clk.y() - 32);
  alertClk_ = sheetSprite(app_, *clockAlert_, "alertClk");
  alertClk_->setPosition(clk.x(), clk.y() - 68);
  clockAlert_->setAlpha(0.8);
  clockAlert_->setVisible(false);
}

void OnlineHud::shakeClock() {
  ++clockShakes_;
  EffectOptions o;
  o.count = 4;
  scene_.myEffect().jitter(*alertClk_, o);
}

// Shakes the icon once at once and then after one, two and three seconds, so clockShakes_ ends at
// 4 if nobody hides it. The icon itself stays until hideClockIcon.
void OnlineHud::showClockIcon() {
  cancelTimer(clockShakeTimer_);
  clockAlert_->setVisible(true);
  clockShakes_ = 0;
  shakeClock();
  clockShakeTimer_ = app_.engine().timers().performWithDelay(
      kClockShakeEveryMs,
      [this](const engine::Timers::Event& e) {
        shakeClock();
        // The third run is the last one the timer makes, so its id is cleared here and not
        // cancelled later.
        if (e.count >= 3) clockShakeTimer_ = 0;
      },
      3, std::weak_ptr<void>(alive_));
}

void OnlineHud::hideClockIcon() {
  cancelTimer(clockShakeTimer_);
  clockAlert_->setVisible(false);
  // The icon may be hidden in the middle of a shake; this makes the next alert start upright.
  alertClk_->setRotation(0);
}

// ---------------------------------------------------------------- pause group

void OnlineHud::buildPauseGroup(engine::Group& view) {
  const double W = app_.g().W, H = app_.g().H;
  pauseGroup_ = view.make<engine::Group>();
  pauseGroup_->id = "pauseGroup";
  pausePanel(app_, *pauseGroup_);
  auto* cont = sheetSprite(app_, *pauseGroup_, "continue");
  cont->id = "continue";
  cont->setPosition(W / 2, H / 2 - 48);
  pressable(
      app_, *cont, [this] { hidePauseGroup(true); }, true);
  auto* back = sheetSprite(app_, *pauseGroup_, "backToMenu");
  back->id = "backToMenu";
  back->setPosition(W / 2, H / 2 + 8);
  pressable(
      app_, *back,
      [this] {
        app_.alerts().show("LEAVE TABLE", "You will disconnect with current player. Are you sure to leave table?",
                           {"YES", "NO"}, [this](int button) {
                             // Buttons are numbered from 1, so 1 is YES. Any other answer keeps
                             // the match.
                             if (button != 1) return;
                             // The pause menu may have closed while the question was open. It is
                             // put away before the hook runs, so the overlay state and the banner
                             // ad are settled before the scene starts leaving.
                             if (pauseShown_) hidePauseGroup(true);
                             if (hooks_.leaveMatch) hooks_.leaveMatch();
                           });
      },
      true);
  auto* replay = sheetSprite(app_, *pauseGroup_, "replay");
  replay->id = "replay";
  replay->setPosition(W / 2, H / 2 + 64);
  // A new search from here would leave the opponent hanging: nothing.
  pressable(
      app_, *replay, [] {}, true);
  soundBtn_ = sheetSprite(app_, *pauseGroup_, app_.g().existData.isSoundOn ? "soundOn" : "soundOff");
  soundBtn_->id = "sound";
  soundBtn_->setPosition(W - 30, 30);
  pressable(
      app_, *soundBtn_, [this] { toggleSound(); }, true);
}

// Does nothing when the menu is already up, so the pause effect and the ad are not started twice.
// Without extras only the menu and the overlay state change.
void OnlineHud::showPauseGroup(bool withExtras) {
  if (pauseShown_) return;
  pauseShown_ = true;
  // Read again at each opening, because the sound setting can have changed since the button was
  // built.
  soundBtn_->setSequence(app_.g().existData.isSoundOn ? "soundOn" : "soundOff");
  scene_.overlayState = OverlayState::PauseScene;
  fade(*pauseGroup_, 1, kFadeMs);
  if (!withExtras) return;
  scene_.myEffect().fadeInOutPause();
  if (app_.g().existData.isAdsActive) {
    app_.showBannerAd("bottom");
    bannerAdShown_ = true;
  }
}

void OnlineHud::hidePauseGroup(bool withExtras) {
  if (!pauseShown_) return;
  pauseShown_ = false;
  // Only our own state is taken back: if the game ended while the menu was open, the state is
  // GameoverScene and has to stay.
  if (scene_.overlayState == OverlayState::PauseScene) scene_.overlayState = OverlayState::Normal;
  fade(*pauseGroup_, 0, kFadeMs);
  if (!withExtras) return;
  scene_.myEffect().fadeInOutResume();
  if (app_.g().existData.isAdsActive) {
    app_.removeBannerAd();
    bannerAdShown_ = false;
  }
}

void OnlineHud::toggleSound() {
  const bool on = !app_.g().existData.isSoundOn;
  setGameSound(app_, on);
  soundBtn_->setSequence(on ? "soundOn" : "soundOff");
}

// ---------------------------------------------------------------- strike point chooser

void OnlineHud::buildCpSelGroup(engine::Group& view) {
  const double W = app_.g().W, H = app_.g().H;
  cpGroup_ = view.make<engine::Group>();
  cpGroup_->id = "cpSelGroup";
  // The dimmer swallows every touch; those within the disc move the marker.
  const engine::Rect screen = wholeScreen(app_.engine().stage());  // letterbox bands included
  auto* dim = cpGroup_->make<engine::RectShape>(screen.width, screen.height);
  dim->setAnchor(0, 0);
  dim->setPosition(screen.x, screen.y);
  dim->setFillColor(0, 0, 0, 1);
  dim->setAlpha(0.7);
  dim->setHitTestable(true);
  addTitle(app_, *cpGroup_, "Select Contact Point", 22, W / 2, 24);
  auto* ball = sheetSprite(app_, *cpGroup_, "whitepool");
  ball->id = "whitepool";
  ball->setPosition(W / 2, H / 2);
  // The ball art is larger than a 320-unit screen allows around it.
  const double ballScale = std::min(1.0, (H - 110) / ball->height());
  // Leaves 110 units of the height free for the title and the buttons: at a height of 320, art 300
  // high is drawn at 0.7. Smaller art is not enlarged.
  ball->setScale(ballScale, ballScale);
  cpMarker_ = sheetSprite(app_, *cpGroup_, "contactPoint");
  cpMarker_->id = "cpMarker";
  cpMarker_->setPosition(W / 2, H / 2);
  dim->addTouchListener([this, W, H](const engine::TouchEvent& e) {
    // A touch outside the disc leaves the marker at its last point, which keeps both offsets
    // worked out from it between -1 and 1.
    if (std::hypot(e.x - W / 2, e.y - H / 2) <= POOL_RADIUS) cpMarker_->setPosition(e.x, e.y);
    return true;
  });
  const double below = H / 2 + 118;
  auto* ok = sheetSprite(app_, *cpGroup_, "ok");
  ok->id = "ok";
  sizeTo(*ok, 40, 40);
  ok->setPosition(W / 2 - 110, below);
  // Only a touch that began on the button itself: a drag from the ball
  // that ends here is an aim, not a confirmation.
  ok->addTouchListener([this, ok, H](const engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Began) {
      ok->setFillColor(0.5f, 0.5f, 0.5f, 1);
    } else if (e.phase == engine::TouchPhase::Ended || e.phase == engine::TouchPhase::Cancelled) {
      ok->setFillColor(1, 1, 1, 1);
      // Three things confirm: the touch ended and was not cancelled, it began far enough below the
      // ball's centre, and it was lifted on the button. The button's tint is reset in either case.
      if (e.phase == engine::TouchPhase::Ended && e.yStart - H / 2 > CP_OK_MIN_START_DY &&
          ok->containsContentPoint({e.x, e.y})) {
        app_.playSound(app_.catalogue().clickSFX);
        applyCpOffset();
        hideCpSelGroup();
      }
    }
    return true;
  });
  auto* cancel = sheetSprite(app_, *cpGroup_, "close");
  cancel->id = "cancel";
  sizeTo(*cancel, 40, 40);
  cancel->setPosition(W / 2 + 110, below);
  pressable(
      app_, *cancel, [this] { closeCpSelGroup(); }, true);
}

void OnlineHud::applyCpOffset() {
  Globals& g = app_.g();
  // The offset is a share of the radius: a marker half a radius right of the centre gives 0.5.
  // Screen y grows downwards, hence the minus for the height: half a radius above the centre gives
  // 0.5 too, and below it -0.5.
  g.xOffsetPercent = (cpMarker_->x() - g.W / 2) / POOL_RADIUS;
  // The Pro table takes the height too: follow above the centre, draw below.
  g.yOffsetPercent = g.strikePointBothAxes ? -(cpMarker_->y() - g.H / 2) / POOL_RADIUS : 0.0;
}

void OnlineHud::showCpSelGroup() {
  // The marker is not moved here or in reset, so the chooser opens on the point it was left at.
  cpShown_ = true;
  fade(*cpGroup_, 1, kFadeMs);
}

// Closing with the cross takes over the marker's point just as the ok button does; the earlier
// point is not restored.
void OnlineHud::closeCpSelGroup() {
  applyCpOffset();
  hideCpSelGroup();
}

void OnlineHud::hideCpSelGroup() {
  cpShown_ = false;
  fade(*cpGroup_, 0, kFadeMs);
}

// ---------------------------------------------------------------- result screen

void OnlineHud::buildResultGroup(engine::Group& view) {
  const double W = app_.g().W, H = app_.g().H;
  resultGroup_ = view.make<engine::Group>();
  resultGroup_->id = "resultGroup";
  touchBlocker(app_, *resultGroup_, 0.7);
  resultTitle_ = sheetSprite(app_, *resultGroup_, "youWin");
  resultTitle_->id = "resultTitle";
  resultTitle_->setPosition(W / 2, 34);
  auto* panel = sheetSprite(app_, *resultGroup_, "popup");
  const double panelScale = std::min(1.0, (H - 80) / panel->height());
  panel->setScale(panelScale, panelScale);
  // The height is multiplied by the scale by hand here, for the centre and for the edges. The
  // panel's top comes out at 70 for any scale: art 300 high on a screen of 320 is drawn at 0.8, is
  // 240 high and has its centre at 190.
  const double cy = 70 + panel->height() * panelScale / 2;
  panel->setPosition(W / 2, cy);
  const double top = cy - panel->height() * panelScale / 2;
  addTitle(app_, *resultGroup_, "STATISTICS", 20, W / 2, top + 22);
  // Makes an empty line of the statistics, lined up at the left; showGameOverlay fills in
  // accuracy, cues and wins when the result is known.
  auto line = [&](double y) {
    auto* t = plainText(app_, *resultGroup_, "", 14, engine::TextAlign::Left);
    t->setAnchor(0, 0.5);
    t->setPosition(W / 2 - 110, y);
    return t;
  };
  accuracyText_ = line(top + 52);
  accuracyText_->id = "accuracyText";
  cuesText_ = line(top + 74);
  cuesText_->id = "cuesText";
  timeText_ = line(top + 96);
  timeText_->id = "timeText";
  timeText_->setText("Time: --:--:--");
  winsText_ = line(top + 118);
  winsText_->id = "winsLosesText";

  auto* replay = sheetSprite(app_, *resultGroup_, "replay");
  // Touch-sized buttons: their bottoms 16 units above the panel's edge.
  const double bottom = cy + panel->height() * panelScale / 2 - 16 - replay->height() / 2;
  replay->id = "replay";
  replay->setPosition(W / 2 - 80, bottom);
  pressable(
      app_, *replay,
      [this] {
        // The next scene's name travels as a parameter to composerCanvas. Where that scene is not
        // registered there is no change of scene, but the result screen is still put away.
        engine::GotoOptions o;
        o.effect = engine::Effect::Fade;
        o.timeMs = 500;
        o.params = {{"nextScene", "gameScene4"}};
        if (app_.engine().scenes().isRegistered("composerCanvas"))
          app_.engine().scenes().gotoScene("composerCanvas", o);
        hideGameOverlayer();
      },
      true);
  auto* back = sheetSprite(app_, *resultGroup_, "backToMenu");
  back->id = "backToMenu";
  back->setPosition(W / 2 + 80, bottom);
  pressable(
      app_, *back,
      [this] {
        changeMusicToMenu();
        engine::GotoOptions o;
        o.effect = engine::Effect::Fade;
        o.timeMs = 500;
        app_.engine().scenes().gotoScene("menuScene", o);
        hideGameOverlayer();
      },
      true);

  const double colX = W / 2 + panel->width() * panelScale / 2 + 30;
  struct Side {
    const char* seq;
    const char* id;
    std::function<void()> act;
  };
  const Side column[] = {
      {"shareView", "shareView", [this] { app_.alerts().show("Share View", "Share view to public", {"OK"}); }},
      {"views", "views", [this] { app_.alerts().show("Watch Views", "Watch views online", {"OK"}); }},
      {"leader", "leader", [this] { leaderboard_->show("leaderboards"); }},
      {"rateIcon", "rate", [this] { app_.urlOpener().open(app_.g().settings.appStoreLink()); }},
  };
  double y = top + 20;
  for (const Side& s : column) {
    auto* b = sheetSprite(app_, *resultGroup_, s.seq);
    b->id = s.id;
    sizeTo(*b, 36, 36);
    // On a narrow screen the column moves in over the panel's side: with its centre at most at W -
    // 22, a button 36 wide keeps 4 units to the edge. The step of 46 leaves 10 units between
    // buttons.
    b->setPosition(std::min(colX, W - 22), y);
    pressable(app_, *b, s.act, true);
    y += 46;
  }
}

// Any result other than "win" counts as a loss. The win and loss totals are read as they stand, so
// this match must be counted before the call if it is to show. Without a potted hook the accuracy
// is worked out from 0 balls.
void OnlineHud::showGameOverlay(const std::string& result) {
  const Globals& g = app_.g();
  result_ = result == "win" ? "win" : "lose";
  resultTitle_->setSequence(result_ == "win" ? "youWin" : "youLose");
  scene_.overlayState = OverlayState::GameoverScene;
  const int potted = hooks_.userPotted ? hooks_.userPotted() : 0;
  accuracyText_->setText("Your Accuracy: " + onlineAccuracy(potted, scene_.userShots) + "%");
  cuesText_->setText("Total Cue: " + std::to_string(scene_.userShots));
  winsText_->setText("WINs/LOSEs: " + std::to_string(g.existData.totalWin) + "/" +
                     std::to_string(g.existData.totalLose));
  resultShown_ = true;
  fade(*resultGroup_, 1, kFadeMs);
}

void OnlineHud::hideGameOverlayer() {
  resultShown_ = false;
  fade(*resultGroup_, 0, kFadeMs);
}

void OnlineHud::changeMusicToMenu() { changeMusic(app_, app_.catalogue().menuMusic); }

// ---------------------------------------------------------------- lifecycle

void OnlineHud::reset() {
  // Puts every panel away at once, without fades, and stops the timers, so nothing of one match
  // runs on into the next. The potted icons are not touched: trimPottedIcons with 0 clears those.
  listShowing_ = false;
  hideNow(*msgList_);
  cancelTimer(chatTimer_);
  hideNow(*chatBox_);
  cancelTimer(bannerTimer_);
  banner_->setPosition(bannerRestX_, banner_->y());
  banner_->setScale(0.1, 0.1);
  hideSpinner();
  hideClockIcon();
  pauseShown_ = false;
  hideNow(*pauseGroup_);
  cpShown_ = false;
  hideNow(*cpGroup_);
  resultShown_ = false;
  hideNow(*resultGroup_);
}

void OnlineHud::onHidden() {
  resultShown_ = false;
  hideNow(*resultGroup_);
  // Goes by what was put up and not by the ads setting, so a banner left over when the pause menu
  // closed without extras, or after ads were switched off, is still removed.
  if (bannerAdShown_) app_.removeBannerAd();
  bannerAdShown_ = false;
}

// The score sent is the running total of wins, not the result of one match.
void OnlineHud::submitWin(int totalWin) {
  leaderboard_->request("setHighScore", {{"localPlayerScore", {{"value", totalWin}}}});
}

void OnlineHud::dump(json& out) const {
  json h;
  h["meLabel"] = meLabel_->text();
  h["boardIcons"] = {rectJson(myIcon_->contentBounds()), rectJson(theirIcon_->contentBounds())};
  h["messageListShown"] = listShowing_;
  // The chat counts as shown during its fades as well, since it is visible with an alpha above 0
  // until the fade-out ends.
  h["chat"] = {{"shown", chatBox_->isVisible() && chatBox_->alpha() > 0},
               {"text", chatText_->text()},
               {"who", chatWho_},
               {"x", chatBox_->x()},
               {"y", chatBox_->y()},
               {"fontSize", chatText_->fontSize()},
               {"textBounds", rectJson(chatText_->contentBounds())},
               {"bubbleBounds", rectJson(chatBubble_->contentBounds())}};
  h["mainInfo"] = {{"text", bannerText_->text()}, {"scale", banner_->xScale()}, {"x", banner_->x()}};
  h["spinnerShown"] = spinner_->alpha() > 0;
  h["spinnerRunning"] = spinner_->isRunning();
  h["clockAlertShown"] = clockAlert_->isVisible();
  h["clockShakes"] = clockShakes_;
  h["pauseShown"] = pauseShown_;
  h["pauseAlpha"] = pauseGroup_->alpha();
  h["sound"] = soundBtn_->sequence();
  h["cpShown"] = cpShown_;
  h["cpMarker"] = {{"x", cpMarker_->x()}, {"y", cpMarker_->y()}};
  h["resultShown"] = resultShown_;
  h["result"] = result_;
  h["resultLines"] = {accuracyText_->text(), cuesText_->text(), timeText_->text(), winsText_->text()};
  // The list's measurements are given only while it is open, because its rows are built at
  // opening. The walk goes through all nested groups and records the bounds of each text that is
  // not empty; it needs a std::function because it calls itself.
  if (listShowing_) {
    const engine::Rect b = msgList_->contentBounds();
    json texts = json::array();
    std::function<void(const engine::DisplayObject&)> collect = [&](const engine::DisplayObject& o) {
      if (auto* t = dynamic_cast<const engine::Text*>(&o); t && !t->text().empty())
        texts.push_back(rectJson(t->contentBounds()));
      if (auto* g = dynamic_cast<const engine::Group*>(&o))
        for (const auto& c : g->children()) collect(*c);
    };
    collect(*msgList_);
    h["msgList"] = {
        {"x", b.x},         {"y", b.y}, {"width", b.width}, {"rowHeight", kRowHeight}, {"rows", msgList_->rowCount()},
        {"rowTexts", texts}};
  }
  out["hud"] = h;
}

void changeMusic(App& app, AssetCatalogue::SoundRef music) { switchMusic(app, music); }

// ---------------------------------------------------------------- potted icons

void OnlineHud::addPottedIcon(game::rules::Player p, int ball, double scale) {
  // The ball numbers and the sprites are kept as two lists in step: the same index means the same
  // ball in both, and trimPottedIcons removes from both.
  auto& list = p == game::rules::Player::User ? userIcons_ : botIcons_;
  auto& sprites = p == game::rules::Player::User ? userIconSprites_ : botIconSprites_;
  engine::DisplayObject* icon = onlineArt(*scene_.hudGroup(), app_.catalogue(), "ball" + std::to_string(ball));
  icon->setScale(scale, scale);
  // In the boards' row: ours right of the message button, theirs left of
  // the opponent's avatar.
  const double w = icon->width() > 0 ? icon->width() * scale : 20 * scale, n = static_cast<double>(list.size());
  // Icons stand side by side from the inner anchor, ours growing to the right and theirs to the
  // left: with icons 20 wide and our row starting at 200, the centres are 210, 230 and so on.
  // Missing art has no width of its own and takes the place of a ball 20 wide, so the row keeps
  // its spacing.
  icon->setPosition(
      p == game::rules::Player::User ? userPottedLeft() + w / 2 + n * w : botPottedRight() - w / 2 - n * w, 25);
  icon->id = p == game::rules::Player::User ? "userPotted" : "botPotted";
  // Added only after placing, since the length of the list before this ball is its place in the
  // row.
  list.push_back(ball);
  sprites.push_back(icon);
}

// Takes the latest icons off first, so those that stay keep their places and no gap opens. If the
// board has no more than the number to keep, nothing changes.
void OnlineHud::trimPottedIcons(game::rules::Player p, std::size_t keep) {
  auto& list = p == game::rules::Player::User ? userIcons_ : botIcons_;
  auto& sprites = p == game::rules::Player::User ? userIconSprites_ : botIconSprites_;
  while (list.size() > keep) {
    list.pop_back();
    if (!sprites.empty()) {
      // The sprite has to leave the display before its pointer is dropped, or it would stay on
      // screen with nothing left to remove it by.
      sprites.back()->removeSelf();
      sprites.pop_back();
    }
  }
}

// Bounds are listed in the order the balls were added, so they match the ball numbers of each
// board by index.
nlohmann::json OnlineHud::pottedBounds() const {
  auto bounds = [](const std::vector<engine::DisplayObject*>& sprites) {
    nlohmann::json a = nlohmann::json::array();
    for (const auto* o : sprites) {
      const engine::Rect r = o->contentBounds();
      a.push_back({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    }
    return a;
  };
  return {{"user", bounds(userIconSprites_)}, {"bot", bounds(botIconSprites_)}};
}

}  // namespace game
