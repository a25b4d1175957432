/*
 * Asks for a nickname, checks it locally and then has the game server check it. submit sends the
 * name and puts the dimmer and the spinner over the popup; the verdict comes back as a client
 * event, while the callback passed with the request covers the case where no verdict event was
 * handled. waiting_ ties the two together: whichever arrives first clears it and the other is
 * ignored. The listener and the showing_ token last for one showing, so late answers don't touch
 * the next.
 */
#include "game/online/profile/name_input_overlay.h"

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/ui/spinner.h"
#include "engine/ui/text_field.h"
#include "game/online/client/client.h"
#include "game/online/profile/profile_kit.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

void NameInputOverlay::create(const engine::SceneEvent& e) { build(*e.view); }

void NameInputOverlay::build(engine::Group& view) {
  const double W = app_.g().W, H = app_.g().H;
  dimmer_ = touchBlocker(app_, view, 0.7);
  popup_ = view.make<engine::Group>();
  popup_->setPosition(W / 2, H / 2);
  addTitle(app_, *popup_, "INPUT YOUR NAME", 28, 0, -100);
  popup_->make<engine::Image>(app_.engine().assets().image("IMG/shareIMG/sharepop.png"), 220, 140);
  field_ = popup_->make<engine::ui::TextField>(app_.engine().assets(), app_.keyboard(), 180, 24);
  field_->id = "nameField";
  field_->setPosition(0, -14);
  field_->setPlaceholder("Your name");

  auto* ok = sheetSprite(app_, *popup_, "ok");
  ok->id = "ok";
  sizeTo(*ok, 44, 44);
  ok->setPosition(0, 40);
  pressable(
      app_, *ok, [this] { submit(); }, true);
  auto* cancel = sheetSprite(app_, *popup_, "close");
  cancel->id = "cancel";
  sizeTo(*cancel, 34, 34);
  // The button's centre lies 6 inside the top right corner of the 220 x 140 picture, which is at
  // (110, -70) from the popup's centre.
  cancel->setPosition(110 - 6, -70 + 6);
  pressable(
      app_, *cancel, [this] { close(); }, true);

  spinner_ = makeOnlineSpinner(app_, view, W / 2, H / 2);
}

void NameInputOverlay::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) return;
  // value() throws on anything but an object, so the parameters are checked first.
  selBall_ = e.params.is_object() && e.params.value("selBall", false) == true;
  const auto& saved = app_.g().existData.userName;
  field_->setText(selBall_ || !saved ? std::string() : *saved);
  waiting_ = false;
  // A fresh token for each showing; replacing the old one expires the weak copies held by earlier
  // requests.
  showing_ = std::make_shared<int>(0);
  backToInput();
  // 0 stands for no listener, so a repeated showing does not add a second one.
  if (listener_ == 0)
    listener_ = app_.engine().events().addListener(std::string(online::CLIENT_EVENT),
                                                   [this](const nlohmann::json& p) { onClientEvent(p); });
}

void NameInputOverlay::hide(const engine::SceneEvent& e) {
  if (e.phase == engine::ScenePhase::Will) {
    if (app_.keyboard().focus() == field_) app_.keyboard().setFocus(nullptr);
    return;
  }
  if (listener_ != 0) app_.engine().events().removeListener(listener_);
  listener_ = 0;
  waiting_ = false;
  showing_.reset();
  spinner_->stop();
}

void NameInputOverlay::destroy(const engine::SceneEvent& e) {
  // The listener captures this, so it must be gone before the overlay is, even if the hiding never
  // finished.
  if (listener_ != 0) app_.engine().events().removeListener(listener_);
  listener_ = 0;
  app_.removeAll(*e.view);
}

void NameInputOverlay::close() { app_.engine().scenes().hideOverlay(engine::Effect::Fade, 300); }

void NameInputOverlay::submit() {
  if (waiting_) return;
  const std::string name = field_->text();
  auto& alerts = app_.alerts();
  if (name.empty()) {
    alerts.show("Input Your Name", "Please input your name, no more than 10 characters", {"OK"});
    return;
  }
  if (name.size() > MAX_NAME_LENGTH) {
    alerts.show("Name Length", "The length of your name must be less than 10 characters", {"I see"});
    return;
  }
  Globals& g = app_.g();
  if (g.clientState == CLIENT_DEVICE_REGISTERED) {
    app_.keyboard().setFocus(nullptr);
    // The dimmer goes above the popup so that its buttons and field can't be touched during the
    // check, and the spinner above the dimmer; backToInput undoes this by raising the popup.
    dimmer_->toFront();
    spinner_->DisplayObject::toFront();
    spinner_->setAlpha(0.9);
    spinner_->start();
    // Set before the request goes out, so that an answer coming at once would still be accepted.
    waiting_ = true;
    std::weak_ptr<int> showing = showing_;
    client_.clientUpdateNickName(g.myDeviceID, name, [this, showing](bool answered) {
      if (showing.expired() || !waiting_) return;
      onCheckFailed(answered);
    });
    return;
  }
  close();
  client_.clientRegisterDeviceId();
  alerts.show("Network Disconnected", "Please connect to network and then try again", {"OK"});
}

void NameInputOverlay::onClientEvent(const nlohmann::json& params) {
  if (!waiting_ || !params.is_object() || params.value("type", "") != CLIENT_IS_NAME_VALID) return;
  waiting_ = false;
  const auto info = params.find("info");
  if (info != params.end() && info->is_string() && *info == "ok") {
    Globals& g = app_.g();
    // The name is read from the field again; its focus was dropped and the dimmer has covered it
    // since submit.
    g.existData.userName = field_->text();
    app_.saveRecord();
    spinner_->stop();
    close();
    // Sent after the record is saved, so listeners already find the new name.
    app_.engine().events().dispatch("signInEvent", {{"selBall", selBall_}});
    return;
  }
  nameTaken();
}

void NameInputOverlay::nameTaken() {
  app_.alerts().show("Name Already Exist", "The name has been taken, please use another one.", {"OK"});
  backToInput();
}

// The request never got an answer: back to the field, as for a device that
// was not registered, so the player is never left behind the spinner. A
// server that refused the request outright did answer: the name is not his.
void NameInputOverlay::onCheckFailed(bool answered) {
  waiting_ = false;
  if (answered) {
    nameTaken();
    return;
  }
  app_.alerts().show("Network Disconnected", "Please connect to network and then try again", {"OK"});
  backToInput();
}

void NameInputOverlay::backToInput() {
  spinner_->stop();
  spinner_->setAlpha(0);
  popup_->DisplayObject::toFront();
}

void NameInputOverlay::dumpState(nlohmann::json& out) const {
  out["selBall"] = selBall_;
  dumpTextField(out, field_);
  out["waiting"] = waiting_;
  out["spinnerShown"] = spinner_ && spinner_->alpha() > 0;
  out["spinnerRunning"] = spinner_ && spinner_->isRunning();
}

}  // namespace game
