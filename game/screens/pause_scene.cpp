/*
 * Builds the pause panel and its buttons anew each time the overlay is about to appear, so they
 * reflect the current settings and parameters. Continue closes the overlay and then dispatches
 * "continue" for the scene beneath; the menu and replay buttons change scene instead. The banner
 * ad is requested at the end of show and removed after the overlay has gone, both depending on
 * `isAdsActive`.
 */
#include "game/screens/pause_scene.h"

#include "engine/backend/engine.h"
#include "game/shell/overlay_parts.h"
#include "game/shell/screen_kit.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

void PauseScene::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Will) {
    return;
  }
  engine::Engine& eng = app_.engine();
  Globals& g = app_.g();
  parent_ = e.parent;
  // The old group goes first, or a second showing would stack a second set of buttons on it.
  if (content_ != nullptr) e.view->remove(content_);
  content_ = e.view->make<engine::Group>();
  const double W = g.W, H = g.H;
  pausePanel(app_, *content_);

  auto* cont = sheetSprite(app_, *content_, "continue");
  cont->setPosition(W / 2, H / 2 - 48);
  cont->id = "continue";
  pressable(
      app_, *cont,
      [&eng] {
        eng.scenes().hideOverlay(engine::Effect::Fade, 300);
        eng.events().dispatch("continue");
      },
      true);
  auto* back = sheetSprite(app_, *content_, "backToMenu");
  back->setPosition(W / 2, H / 2 + 8);
  back->id = "backToMenu";
  pressable(
      app_, *back,
      [this, &eng] {
        // The menu track takes over here, before the scene change.
        switchMusic(app_, app_.catalogue().menuMusic);
        eng.scenes().hideOverlay(engine::Effect::Fade, 300);
        engine::GotoOptions o;
        o.effect = engine::Effect::Fade;
        o.timeMs = 500;
        eng.scenes().gotoScene("menuScene", o);
      },
      true);
  // Parameters that are null or lack a mode leave replay on. The object check has to come first,
  // because `value` throws on other JSON types.
  replayShown_ = !(e.params.is_object() && e.params.value("mode", "") == "tutorialMode");
  if (replayShown_) {
    auto* replay = sheetSprite(app_, *content_, "replay");
    replay->setPosition(W / 2, H / 2 + 64);
    replay->id = "replay";
    // Read now and copied into the callback. Replay goes to "composerCanvas" and passes this name
    // as `nextScene`, rather than asking for the running scene directly.
    const std::string current = eng.scenes().currentSceneName();
    pressable(
        app_, *replay,
        [&eng, current] {
          engine::GotoOptions o;
          o.effect = engine::Effect::Fade;
          o.timeMs = 300;
          o.params = {{"nextScene", current}};
          eng.scenes().gotoScene("composerCanvas", o);
        },
        true);
  }
  // The column of small buttons at the right, below the player boards (they
  // end 40 units down), so the opponent's avatar stays in sight.
  constexpr double kColumnTop = 70, kColumnStep = 50;
  // The three buttons of the column sit at y 70, 120 and 170.
  sound_ = sheetSprite(app_, *content_, g.existData.isSoundOn ? "soundOn" : "soundOff");
  sound_->setPosition(W - 30, kColumnTop);
  sound_->id = "sound";
  pressable(
      app_, *sound_, [this] { toggleSound(); }, true);
  auto* leader = sheetSprite(app_, *content_, "leader");
  leader->setPosition(W - 30, kColumnTop + kColumnStep);
  leader->id = "leader";
  pressable(
      app_, *leader, [] {}, true);
  auto* rate = sheetSprite(app_, *content_, "rateIcon");
  rate->setPosition(W - 30, kColumnTop + 2 * kColumnStep);
  rate->id = "rateIcon";
  pressable(
      app_, *rate, [this, &g] { app_.urlOpener().open(g.settings.appStoreLink()); }, true);
  if (g.existData.isAdsActive) app_.showBannerAd("bottom");
}

void PauseScene::toggleSound() {
  // The icon shown serves as the current state: "soundOff" on display means that this tap turns
  // the sound on.
  const bool on = sound_->sequence() == "soundOff";
  sound_->setSequence(on ? "soundOn" : "soundOff");
  setGameSound(app_, on);
}

void PauseScene::hide(const engine::SceneEvent& e) {
  // Waiting for the Did phase keeps the banner up until the overlay's fade has ended.
  if (e.phase == engine::ScenePhase::Did && app_.g().existData.isAdsActive) app_.removeBannerAd();
}

void PauseScene::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void PauseScene::dumpState(nlohmann::json& out) const {
  out["parent"] = parent_;
  out["replayShown"] = replayShown_;
  // `sound_` is null until the first show.
  out["sound"] = sound_ != nullptr ? sound_->sequence() : "";
}

}  // namespace game
