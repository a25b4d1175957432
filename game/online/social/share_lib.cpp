/*
 * Replaces placeholder words in a message, opens the platform's share, mail and SMS popups, and
 * builds the group with the buttons that lead to them. init wires the Facebook and Twitter buttons
 * to onShare and the other two to shareMessage, which runs replaceWords at the press. The
 * constructor's answers on mail and SMS decide which of those two buttons react. The button
 * handlers hold a pointer to the ShareLib, so it must outlive the popups it builds.
 */
#include "game/online/social/share_lib.h"

#include "engine/backend/engine.h"
#include "engine/display/group.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/tween_props.h"
#include "engine/ui/button.h"
#include "game/shell/app.h"
#include "game/shell/screen_fill.h"

namespace game::online {

namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

constexpr double kPanelW = 163, kPanelH = 154;
constexpr double kPanelAboveCentre = 50;
constexpr double kButtonSize = 44, kButtonOffset = 30;
constexpr double kBackSize = 41, kBackGap = 8;
constexpr double kLayerAlpha = 0.6;
constexpr double kOpenMs = 200, kCloseMs = 200;
constexpr float kPressedGrey = 0.7f, kBackPressedGrey = 0.5f;
constexpr double kPressedScale = 0.9;

}  // namespace

// Each pair works on the result of the one before, so {A, B} then {B, C} turns "A" into "C".
std::string replaceWords(std::string_view message, const Replacements& replacements) {
  std::string text(message);
  for (const auto& [key, value] : replacements) {
    if (key.empty()) continue;
    std::string out;
    std::size_t from = 0;
    // With key NAME and value Bo, "NAMES NAME" first matches at 0, where the S after it rejects
    // the match, and the search goes on from 1. The match at 6 copies "NAMES " and adds Bo.
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
      const bool before = at > 0 && isLetter(text[at - 1]);
      const std::size_t end = at + key.size();
      const bool after = end < text.size() && isLetter(text[end]);
      if (before || after) continue;
      out.append(text, from, at - from);
      out += value;
      from = end;
      // The loop adds 1, so the next search starts at end, just past the replaced key.
      at = end - 1;
    }
    out.append(text, from, std::string::npos);
    text = std::move(out);
  }
  return text;
}

ShareLib::ShareLib(App& app, engine::platform::Popups& popups) : app_(app), popups_(popups) {
  mail_ = popups_.canShowPopup("mail");
  sms_ = popups_.canShowPopup("sms");
}

bool ShareLib::onShare(const std::string& service) {
  if (popups_.canShowPopup("social", service)) {
    const std::string image = (app_.engine().assets().resourceDir() / std::string(SOCIAL_POST_IMAGE)).string();
    const bool shown = popups_.showPopup(
        "social", {{"service", service},
                   {"message", std::string(SOCIAL_POST_TEXT)},
                   {"image", {{"filename", std::string(SOCIAL_POST_IMAGE)}, {"baseDir", "resource"}, {"path", image}}},
                   {"url", app_.g().settings.appWebStoreUrl}});
    app_.log("share " + service + ": popup " + (shown ? "shown" : "not shown"));
    // True means the platform could offer the popup, even if shown is false; that result only goes
    // to the log.
    return true;
  }
  if (app_.systemInfo().isSimulator()) {
    app_.alerts().show("Build for device", "This share popup needs a real device.", {"OK"});
  } else {
    app_.alerts().show("Info" + service + " message.",
                       "Please setup or login your " + service + " account or check your network.", {"OK"});
  }
  return false;
}

void ShareLib::shareMessage(const std::string& kind, const std::string& message, const Replacements& replacements) {
  const std::string text = replaceWords(message, replacements);
  if (kind == "sms") {
    popups_.showPopup("sms", {{"body", text}});
  } else if (kind == "email") {
    popups_.showPopup("mail", {{"body", text}});
  }
  // "twitter": its popup carries the game's own post, not this message.
}

std::unique_ptr<engine::Group> ShareLib::init(const std::string& message, const Replacements& replacements) {
  engine::Engine& eng = app_.engine();
  engine::Tweens& tweens = eng.tweens();
  const double W = app_.g().W, H = app_.g().H;

  auto popup = std::make_unique<engine::Group>();
  popup->id = "sharePopup";
  engine::Group* root = popup.get();

  // Over the whole screen, letterbox bands included.
  const engine::Rect screen = wholeScreen(eng.stage());
  auto* layer = popup->make<engine::RectShape>(screen.width, screen.height);
  layer->id = "shareLayer";
  layer->setFillColor(0, 0, 0, 1);
  layer->setPosition(screen.x + screen.width / 2, screen.y + screen.height / 2);
  layer->setAlpha(kLayerAlpha);
  // Takes the touches that miss the buttons, so nothing under the popup reacts while it is open.
  // The listener's id is kept for removal by the back button.
  const auto layerTouch = layer->addTouchListener([](const engine::TouchEvent&) { return true; });

  // The panel and everything on it grow from the panel's centre.
  auto* panelGroup = popup->make<engine::Group>();
  panelGroup->id = "sharePanel";
  panelGroup->setPosition(W / 2, H / 2 - kPanelAboveCentre);
  auto* panel = panelGroup->make<engine::Image>(eng.assets().image("IMG/shareIMG/sharepop.png"), kPanelW, kPanelH);
  panel->id = "sharePanelImage";
  panel->setPosition(0, 0);

  struct Def {
    const char* id;
    const char* image;
    double dx, dy;
  };
  // dx and dy are signs, scaled by kButtonOffset: -1, -1 gives -30, -30 from the panel's centre.
  // The handlers below pick buttons by index, so they rely on this order.
  static const Def kButtons[] = {{"shareFacebook", "IMG/shareIMG/fb.png", -1, -1},
                                 {"shareTwitter", "IMG/shareIMG/twit.png", 1, -1},
                                 {"shareEmail", "IMG/shareIMG/email.png", -1, 1},
                                 {"shareSms", "IMG/shareIMG/sms.png", 1, 1}};
  std::vector<engine::Image*> buttons;
  for (const Def& d : kButtons) {
    auto* b = panelGroup->make<engine::Image>(eng.assets().image(d.image), kButtonSize, kButtonSize);
    b->id = d.id;
    b->setPosition(d.dx * kButtonOffset, d.dy * kButtonOffset);
    buttons.push_back(b);
  }

  // Pressed: smaller and grey; released: back to normal, then the action.
  auto pressable = [](engine::Image* b, float grey, std::function<void()> act) {
    engine::ui::makePressable(
        *b,
        [b, grey](bool down) {
          b->setScale(down ? kPressedScale : 1, down ? kPressedScale : 1);
          down ? b->setFillColor(grey, grey, grey) : b->setFillColor(1, 1, 1);
        },
        std::move(act));
  };
  pressable(buttons[0], kPressedGrey, [this] { onShare("facebook"); });
  pressable(buttons[1], kPressedGrey, [this] { onShare("twitter"); });
  const auto replaced = replacements;
  // The message and its pairs are copied into the handler, because the caller's references may be
  // gone by the time of the press. Without mail the button stays grey and gets no handler.
  if (mail_) {
    pressable(buttons[2], kPressedGrey, [this, message, replaced] { shareMessage("email", message, replaced); });
  } else {
    buttons[2]->setFillColor(kPressedGrey, kPressedGrey, kPressedGrey);
  }
  if (sms_) {
    pressable(buttons[3], kPressedGrey, [this, message, replaced] { shareMessage("sms", message, replaced); });
  } else {
    buttons[3]->setFillColor(kPressedGrey, kPressedGrey, kPressedGrey);
  }

  auto* back = panelGroup->make<engine::Image>(eng.assets().image("IMG/shareIMG/back.png"), kBackSize, kBackSize);
  back->id = "shareBack";
  // Half the panel, the gap and half the button: 77 + 8 + 20.5 puts the centre 105.5 below the
  // panel's centre.
  back->setPosition(0, kPanelH / 2 + kBackGap + kBackSize / 2);
  // Added before the handler copies the list, so the back button loses its own listeners too.
  buttons.push_back(back);
  pressable(back, kBackPressedGrey, [this, root, layer, layerTouch, buttons] {
    app_.playSound(app_.catalogue().clickSFX);
    // No second press while it fades, and nothing below it is held back.
    layer->removeTouchListener(layerTouch);
    for (engine::Image* b : buttons) b->removeAllTouchListeners();
    engine::TweenDef out;
    out.timeMs = kCloseMs;
    // Removal waits for the end of the fade; root is a plain pointer, as the group that took the
    // popup owns it by then.
    out.onComplete = [root] { root->removeSelf(); };
    engine::tweenTo(app_.engine().tweens(), *root, {{engine::Prop::Alpha, 0}}, out);
  });

  engine::TweenDef in;
  in.timeMs = kOpenMs;
  // Both tweens start from the given values and end at those already set: alpha goes from 0 to
  // 0.6, scale from 0.01 to 1.
  engine::tweenFrom(tweens, *layer, {{engine::Prop::Alpha, 0}}, in);
  engine::tweenFrom(tweens, *panelGroup, {{engine::Prop::XScale, 0.01}, {engine::Prop::YScale, 0.01}}, in);
  return popup;
}

}  // namespace game::online
