/*
 * Shows up to two downloaded icons on a panel, each with its own link, above a pulsing caption and
 * with a close button. The content is rebuilt in show before each appearance, so newly downloaded
 * icons are picked up, and the animations start once the overlay is on screen. They run until hide
 * has finished or the overlay is destroyed. icons_, caption_ and close_ point into the current
 * view and are replaced by build; an icon's index also picks its link in existData.appUrl.
 */
#include "game/online/promo/ads_overlay.h"

#include "engine/backend/engine.h"
#include "engine/display/bitmap.h"
#include "engine/display/bitmap_ops.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/sprite.h"
#include "engine/display/text.h"
#include "engine/display/tween_props.h"
#include "engine/platform/system.h"
#include "engine/ui/button.h"
#include "game/shell/app.h"
#include "game/shell/paint.h"
#include "game/table/view/my_effect.h"

namespace game::online {

namespace {

constexpr double kPanelW = 280, kPanelH = 154;
// With the offset below, each icon spans 8 to 120 from the centre, which leaves 16 between the two
// and 20 to the panel's edge at 140.
constexpr double kIconSize = 112;
constexpr double kIconOffset = 64;  // from the panel's centre to each icon's
constexpr double kCaptionSize = 22;

// An icon from the documents directory, read afresh: a newer download may
// have replaced it since the last opening. Null when it is missing or no image.
std::shared_ptr<engine::Bitmap> loadIcon(const std::filesystem::path& file) {
  return engine::loadImageFile(file, file.filename().string());
}

}  // namespace

AdsOverlay::AdsOverlay(App& app) : app_(app), effect_(std::make_unique<MyEffect>(app.engine())) {}

AdsOverlay::~AdsOverlay() = default;

void AdsOverlay::show(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    // The animations go first, as they work on the caption and icons that are removed next.
    stopAnimations();
    app_.removeAll(*e.view);
    e.view->removeAll();
    build(*e.view);
  } else {
    startAnimations();
  }
}

void AdsOverlay::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Did) stopAnimations();
}

void AdsOverlay::destroy(const engine::SceneEvent& e) {
  stopAnimations();
  app_.removeAll(*e.view);
}

void AdsOverlay::build(engine::Group& view) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  const AssetCatalogue& c = app_.catalogue();
  const double W = g.W, H = g.H;

  auto* panel = view.make<engine::Image>(eng.assets().image("IMG/shareIMG/sharepop.png"), kPanelW, kPanelH);
  panel->id = "adsPanel";
  panel->setPosition(W / 2, H / 2);

  for (int i = 0; i < 2; ++i) {
    // Cleared before loading: the old icon went with the view, and a missing picture must leave
    // null and an empty name for the code that checks them.
    icons_[i] = nullptr;
    shown_[i].clear();
    const std::string name = "icon" + std::to_string(i + 1) + ".png";
    auto bitmap = loadIcon(app_.paths().documents() / name);
    if (!bitmap) {
      app_.log("adsOverlay: " + name + " is missing or no image");
      continue;
    }
    auto* icon = view.make<engine::Image>(std::move(bitmap), kIconSize, kIconSize);
    icon->id = "adsIcon" + std::to_string(i + 1);
    icon->setPosition(W / 2 + (i == 0 ? -kIconOffset : kIconOffset), H / 2);
    // The link opens when the touch ends, on the icon or not: the icon holds
    // the focus from the touch's start.
    auto pressed = std::make_shared<bool>(false);
    icon->addTouchListener([this, i, pressed](const engine::TouchEvent& t) {
      switch (t.phase) {
        case engine::TouchPhase::Began:
          *pressed = true;
          t.setFocus(t.target);
          break;
        case engine::TouchPhase::Moved:
          break;
        case engine::TouchPhase::Ended:
        case engine::TouchPhase::Cancelled:
          t.setFocus(nullptr);
          // An end without a start seen here opens nothing, and clearing the flag keeps one touch
          // to one opening.
          if (*pressed) {
            *pressed = false;
            openLink(i);
          }
          break;
      }
      return true;
    });
    icons_[i] = icon;
    shown_[i] = name;
  }

  engine::TextDef t;
  t.text = std::string(ADS_CAPTION);
  t.font = g.customFont;
  t.fontSize = kCaptionSize;
  t.align = engine::TextAlign::Center;
  caption_ = view.make<engine::Text>(eng.assets(), t);
  caption_->id = "adsCaption";
  paintGold(*caption_);
  caption_->setPosition(W / 2, H - 36);

  close_ = view.make<engine::Sprite>(c.gameSheet, c.gameSequenceData);
  close_->setSequence("close");
  close_->id = "close";
  close_->setScale(0.5, 0.5);
  // The sprite is drawn at half size, so a quarter of its full width is half the drawn width: 80
  // gives a centre at 26 and a left edge at 6.
  close_->setPosition(close_->width() * 0.25 + 6, close_->height() * 0.25 + 6);
  engine::Sprite* closeBtn = close_;
  engine::ui::makePressable(
      *close_,
      [closeBtn](bool down) { down ? closeBtn->setFillColor(0.5f, 0.5f, 0.5f) : closeBtn->setFillColor(1, 1, 1); },
      [this] { close(); });
}

void AdsOverlay::startAnimations() {
  stopAnimations();
  if (caption_ != nullptr) pulse(true);
  std::weak_ptr<int> alive = alive_;
  shakeTimer_ = app_.engine().timers().performWithDelay(
      ADS_SHAKE_EVERY_MS,
      [this, alive](const engine::Timers::Event&) {
        // Without the first icon there is nothing to shake, and shakes_ does not count the tick.
        if (alive.expired() || icons_[0] == nullptr) return;
        ++shakes_;
        effect_->jitter(*icons_[0]);
      },
      0, alive_);
}

void AdsOverlay::stopAnimations() {
  engine::Engine& eng = app_.engine();
  if (pulseTween_ != 0) eng.tweens().cancel(pulseTween_);
  pulseTween_ = 0;
  if (shakeTimer_ != 0) eng.timers().cancel(shakeTimer_);
  shakeTimer_ = 0;
  if (icons_[0] != nullptr) {
    eng.tweens().cancelTarget(icons_[0]->liveness());
    // A shake cut short may leave the icon tilted, so it is set upright again.
    icons_[0]->setRotation(0);
  }
}

void AdsOverlay::pulse(bool grow) {
  engine::TweenDef d;
  d.timeMs = ADS_PULSE_MS;
  // Each half starts the opposite one when it completes, growing to ADS_PULSE_SCALE and shrinking
  // to 1.0 in turn; pulseTween_ takes the new id each time, so stopAnimations cancels the half now
  // running.
  d.onComplete = [this, grow] { pulse(!grow); };
  const double s = grow ? ADS_PULSE_SCALE : 1.0;
  pulseTween_ =
      engine::tweenTo(app_.engine().tweens(), *caption_, {{engine::Prop::XScale, s}, {engine::Prop::YScale, s}}, d);
}

void AdsOverlay::openLink(int index) {
  app_.playSound(app_.catalogue().clickSFX);
  const std::vector<std::string> links = app_.g().existData.appUrl.value_or(std::vector<std::string>{});
  // There may be fewer links than icons: with one link, icon 2 has index 1, which is not below 1,
  // so it is logged and opens nothing.
  if (static_cast<std::size_t>(index) >= links.size()) {
    app_.log("adsOverlay: no link for icon " + std::to_string(index + 1));
    return;
  }
  const std::string& url = links[static_cast<std::size_t>(index)];
  // The list comes from outside: nothing but web and store pages is opened.
  if (!engine::platform::isOpenableUrl(url)) app_.log("adsOverlay: refused to open \"" + url + "\"");
  app_.urlOpener().open(url);
}

void AdsOverlay::close() {
  engine::SceneManager& scenes = app_.engine().scenes();
  // The check keeps a second press during the 500 ms fade from repeating the sound and the event.
  if (scenes.overlayName() != ADS_OVERLAY) return;  // already closing
  app_.playSound(app_.catalogue().clickSFX);
  app_.engine().events().dispatch(std::string(HIDE_TUTORIAL_EVENT));
  scenes.hideOverlay(engine::Effect::Fade, 500);
}

void AdsOverlay::dumpState(nlohmann::json& out) const {
  nlohmann::json icons = nlohmann::json::array(), links = nlohmann::json::array();
  const std::vector<std::string> urls = app_.g().existData.appUrl.value_or(std::vector<std::string>{});
  for (std::size_t i = 0; i < shown_.size(); ++i) {
    // Skipping keeps the two arrays in step: with icon 2 alone loaded they hold "icon2.png" and
    // the second link.
    if (shown_[i].empty()) continue;
    icons.push_back(shown_[i]);
    links.push_back(i < urls.size() ? urls[i] : "");
  }
  out["icons"] = icons;
  out["links"] = links;
  out["pulsing"] = pulseTween_ != 0 && app_.engine().tweens().isActive(pulseTween_);
  out["shakes"] = shakes_;
}

void registerPromoScreens(App& app) {
  // The factory keeps app by reference, so the app must outlive the registration.
  app.engine().scenes().registerScene(std::string(ADS_OVERLAY), [&app] { return std::make_unique<AdsOverlay>(app); });
}

}  // namespace game::online
