/*
 * Helpers the screens share for building sprites and press buttons, changing scene, a pop-in
 * animation and background music. The display helpers act at once on the object they are given.
 * The animation and the music work later, through the engine's tweens and timers, so the app and
 * the animated object must still exist when those fire. The music calls build on each other, from
 * fade-out to a delayed start on one channel.
 */
#include "game/screens/screen_kit.h"

#include "engine/backend/engine.h"
#include "engine/display/tween_props.h"
#include "engine/ui/button.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"

namespace game {

engine::Sprite* addSprite(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                          const std::vector<engine::SequenceDef>& sequences, const std::string& seq) {
  auto* s = parent.make<engine::Sprite>(sheet, sequences);
  s->setSequence(seq);
  return s;
}

// An object with no width or height keeps its scale, as the division would have no meaning.
void sizeTo(engine::DisplayObject& obj, double w, double h) {
  if (obj.width() > 0 && obj.height() > 0) obj.setScale(w / obj.width(), h / obj.height());
}

void makeSpriteButton(engine::Sprite& button, std::function<void()> onRelease) {
  engine::Sprite* b = &button;
  engine::ui::makePressable(
      button, [b](bool down) { down ? b->setFillColor(0.5f, 0.5f, 0.5f) : b->setFillColor(1, 1, 1); },
      std::move(onRelease));
}

bool gotoSceneIfBuilt(App& app, const std::string& name, const engine::GotoOptions& options) {
  auto& scenes = app.engine().scenes();
  // An unregistered name is logged and answered with false, so the current scene stays up.
  if (!scenes.isRegistered(name)) {
    app.log("screens: \"" + name + "\" is not built yet, staying on \"" + scenes.currentSceneName() + "\"");
    return false;
  }
  return scenes.gotoScene(name, options);
}

void bubble(App& app, engine::DisplayObject& target, std::function<void()> done) {
  auto& tweens = app.engine().tweens();
  target.setVisible(true);
  // Starts at a fifth of its present scale, but the steps set absolute scales, so the target ends
  // at 1.0 after 1100 ms in all.
  target.setScale(target.xScale() * 0.2, target.yScale() * 0.2);
  struct Step {
    double scale, ms;
  };
  static const Step kSteps[] = {{1.3, 300}, {0.8, 200}, {1.2, 200}, {0.9, 200}, {1.0, 200}};
  // Each step starts when the one before it ends; the last calls `done`.
  auto run = std::make_shared<std::function<void(int)>>();
  engine::DisplayObject* t = &target;
  // The function holds itself only weakly, or it would never be freed; the pending tween's
  // callback holds the strong reference that keeps the chain alive.
  std::weak_ptr<std::function<void(int)>> weakRun = run;
  *run = [&tweens, t, done = std::move(done), weakRun](int i) {
    engine::TweenDef d;
    d.timeMs = kSteps[i].ms;
    d.easing = i == 0 ? engine::easing::inQuad : engine::easing::linear;
    auto keep = weakRun.lock();
    d.onComplete = [keep, i, done] {
      if (i + 1 < 5) (*keep)(i + 1);
      else if (done) done();
    };
    engine::tweenTo(tweens, *t, {{engine::Prop::XScale, kSteps[i].scale}, {engine::Prop::YScale, kSteps[i].scale}}, d);
  };
  (*run)(0);
}

void playMusicAfter(App& app, AssetCatalogue::SoundRef music, double delayMs) {
  if (!app.g().existData.isSoundOn) return;
  app.engine().timers().performWithDelay(delayMs, [&app, music](const engine::Timers::Event&) {
    auto& a = app.engine().audio();
    // The channel may just have been faded out by switchMusic, so its volume is set to full first.
    a.setVolume(1, MUSIC_CHANNEL);
    engine::audio::PlayOptions o;
    o.channel = MUSIC_CHANNEL;
    o.loops = -1;
    o.fadeInMs = 1000;
    a.play(music, o);
  });
}

void switchMusic(App& app, AssetCatalogue::SoundRef music) {
  if (!app.g().existData.isSoundOn) return;
  // The fade takes 500 ms and the new track starts at 600, so the two do not overlap.
  app.engine().audio().fadeOut(MUSIC_CHANNEL, 500);
  playMusicAfter(app, music, 600);
}

void restartMusicForTable(App& app) { switchMusic(app, app.catalogue().bgMusic); }

}  // namespace game
