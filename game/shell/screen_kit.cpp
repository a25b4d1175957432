/*
 * Builds and animates display objects for the menus and wires them to the engine's events, scenes,
 * tweens, timers and audio. New sprites and groups are made inside a parent group, and the raw
 * pointer returned is for further setup. Tween steps and delayed music starts run later from
 * callbacks that hold references, so the app, and the target of a bubble, must still exist when
 * they fire. The music functions check the sound setting first and share one channel.
 */
#include "game/shell/screen_kit.h"

#include <algorithm>
#include <stdexcept>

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

void sizeTo(engine::DisplayObject& obj, double w, double h) {
  if (obj.width() > 0 && obj.height() > 0) obj.setScale(w / obj.width(), h / obj.height());
}

void fitInside(engine::DisplayObject& obj, double w, double h) {
  if (obj.width() <= 0 || obj.height() <= 0) return;
  // The smaller ratio keeps both sides inside: a 100 x 50 object fitted in 80 x 80 gets min(0.8,
  // 1.6) = 0.8.
  const double k = std::min(w / obj.width(), h / obj.height());
  obj.setScale(k, k);
}

engine::Group* addNineSlice(engine::Group& parent, const std::shared_ptr<engine::ImageSheet>& sheet,
                            const std::vector<engine::SequenceDef>& sequences, const std::string& seq, double w,
                            double h, double inset) {
  const auto def = std::find_if(sequences.begin(), sequences.end(), [&](const auto& d) { return d.name == seq; });
  if (def == sequences.end() || def->frames.empty())
    throw std::out_of_range("addNineSlice: no sequence \"" + seq + "\" in " + sheet->name());
  const engine::Rect f = sheet->frame(def->frames.front()).rect;
  // Capped half a unit short of the middle, so the centre column and row stay at least one unit
  // wide and the scale division below never meets a zero middle: a 20-unit frame with inset 12
  // gives i = 9.5 and a middle of 1.
  const double i = std::min({inset, f.width / 2 - 0.5, f.height / 2 - 0.5});
  // Columns and rows of the cut, in sheet units: edge, middle, edge.
  const double xs[] = {f.x, f.x + i, f.x + f.width - i}, ws[] = {i, f.width - 2 * i, i};
  const double ys[] = {f.y, f.y + i, f.y + f.height - i}, hs[] = {i, f.height - 2 * i, i};
  nlohmann::json frames = nlohmann::json::array();
  // Row by row, left to right; the frame number r * 3 + c + 1 below relies on this order.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) frames.push_back({{"x", xs[c]}, {"y", ys[r]}, {"width", ws[c]}, {"height", hs[r]}});
  const nlohmann::json table = {{"sheet",
                                 {{"frames", frames},
                                  {"sheetContentWidth", sheet->contentWidth()},
                                  {"sheetContentHeight", sheet->contentHeight()}}}};
  auto pieces = std::make_shared<engine::ImageSheet>(sheet->bitmap(), table, sheet->name() + " " + seq + " cut");

  auto* box = parent.make<engine::Group>();
  // Corners shrink but never grow: with i = 10, a box 12 wide and tall enough gives k = 0.6, so
  // two corners of 6 fill the width and the empty middle column is skipped below.
  const double k = std::min({1.0, w / (2 * i), h / (2 * i)});  // corner scale
  const double cw = i * k, ch = i * k;
  // Drawn sizes of the columns and rows, and where each starts from the box's top left.
  const double dw[] = {cw, w - 2 * cw, cw}, dh[] = {ch, h - 2 * ch, ch};
  const double dx[] = {0, cw, w - cw}, dy[] = {0, ch, h - ch};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (dw[c] <= 0 || dh[r] <= 0) continue;
      auto* s = box->make<engine::Sprite>(pieces);
      s->setFrame(r * 3 + c + 1);  // its one sequence runs through the nine pieces
      s->id = "slice";             // stretched on purpose
      s->setAnchor(0, 0);
      s->setScale(dw[c] / ws[c], dh[r] / hs[r]);
      // Shifting by half the box puts the group's origin at the box's centre.
      s->setPosition(dx[c] - w / 2, dy[r] - h / 2);
    }
  }
  return box;
}

void BackKey::listen(std::function<bool()> onBack, std::weak_ptr<void> owner) {
  // The id doubles as the listening flag, 0 meaning none. A repeat call drops its arguments, so
  // changing the handler takes a stop() first.
  if (id_ != 0) return;
  id_ = app_.engine().events().addListener(
      std::string(BACK_TO_PREV_SCENE_EVENT), [fn = std::move(onBack)](const nlohmann::json&) { return fn(); },
      std::move(owner));
}

void BackKey::stop() {
  if (id_ == 0) return;
  app_.engine().events().removeListener(id_);
  id_ = 0;
}

void makeSpriteButton(engine::Sprite& button, std::function<void()> onRelease) {
  engine::Sprite* b = &button;
  // Lifting sets plain white rather than the earlier fill, so a tint given to the button does not
  // outlast a press.
  engine::ui::makePressable(
      button, [b](bool down) { down ? b->setFillColor(0.5f, 0.5f, 0.5f) : b->setFillColor(1, 1, 1); },
      std::move(onRelease));
}

bool gotoSceneIfBuilt(App& app, const std::string& name, const engine::GotoOptions& options) {
  auto& scenes = app.engine().scenes();
  if (!scenes.isRegistered(name)) {
    app.log("screens: \"" + name + "\" is not built yet, staying on \"" + scenes.currentSceneName() + "\"");
    return false;
  }
  // False can also come from the scene manager itself; just the unregistered case is logged here.
  return scenes.gotoScene(name, options);
}

void bubble(App& app, engine::DisplayObject& target, std::function<void()> done) {
  auto& tweens = app.engine().tweens();
  target.setVisible(true);
  // The start is relative to the current scale but the steps are absolute: a target at 0.5 begins
  // at 0.1 and still ends at 1.0.
  target.setScale(target.xScale() * 0.2, target.yScale() * 0.2);
  struct Step {
    double scale, ms;
  };
  static const Step kSteps[] = {{1.3, 300}, {0.8, 200}, {1.2, 200}, {0.9, 200}, {1.0, 200}};
  // Each step starts when the one before it ends; the last calls `done`.
  auto run = std::make_shared<std::function<void(int)>>();
  engine::DisplayObject* t = &target;
  // The function refers to itself weakly, since a strong pointer would form a cycle and never be
  // freed. The pending tween's onComplete holds the strong copy that carries the chain to its next
  // step.
  std::weak_ptr<std::function<void(int)>> weakRun = run;
  *run = [&tweens, t, done = std::move(done), weakRun](int i) {
    engine::TweenDef d;
    d.timeMs = kSteps[i].ms;
    d.easing = i == 0 ? engine::easing::inQuad : engine::easing::linear;
    auto keep = weakRun.lock();
    d.onComplete = [keep, i, done] {
      if (i + 1 < 5)
        (*keep)(i + 1);
      else if (done)
        done();
    };
    engine::tweenTo(tweens, *t, {{engine::Prop::XScale, kSteps[i].scale}, {engine::Prop::YScale, kSteps[i].scale}}, d);
  };
  (*run)(0);
}

void playMusicAfter(App& app, AssetCatalogue::SoundRef music, double delayMs) {
  // The setting is read now and not again when the delay ends, so switching sound off in between
  // does not stop this start.
  if (!app.g().existData.isSoundOn) return;
  app.engine().timers().performWithDelay(delayMs, [&app, music](const engine::Timers::Event&) {
    auto& a = app.engine().audio();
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
  app.engine().audio().fadeOut(MUSIC_CHANNEL, 500);
  // 600 ms leaves 100 ms after the 500 ms fade-out before the channel is used again.
  playMusicAfter(app, music, 600);
}

void restartMusicForTable(App& app) { switchMusic(app, app.catalogue().bgMusic); }

}  // namespace game
