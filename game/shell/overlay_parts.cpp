/*
 * Builds common overlay parts as shapes and sprites in a caller's group, taking artwork, sounds
 * and globals from App. The pause backdrop is stacked from the touch layer and two sheet sprites,
 * while a separate helper turns a finished sprite into a button. The sound switch changes the
 * saved flag and the music channel together.
 */
#include "game/shell/overlay_parts.h"

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "game/shell/app.h"
#include "game/shell/constants.h"
#include "game/shell/screen_fill.h"

namespace game {

engine::DisplayObject* touchBlocker(App& app, engine::Group& parent, double alpha) {
  const engine::Rect screen = wholeScreen(app.engine().stage());
  auto* r = parent.make<engine::RectShape>(screen.width, screen.height);
  r->setAnchor(0, 0);
  r->setPosition(screen.x, screen.y);
  r->setFillColor(0, 0, 0, 1);
  r->setAlpha(alpha);
  r->id = "blocker";
  r->setHitTestable(true);
  r->addTouchListener([](const engine::TouchEvent&) { return true; });
  return r;
}

engine::Sprite* sheetSprite(App& app, engine::Group& parent, const std::string& sequence) {
  const auto& c = app.catalogue();
  // A frame may be listed under its plain name or with the @2x suffix, and a sequence may have no
  // frame of its own name, so all three are tried. A name found nowhere falls to the button sheet.
  const bool game = c.gameSheet->hasFrame(sequence) || c.gameSheet->hasFrame(sequence + "@2x");
  bool inGame = game;
  if (!inGame)
    for (const auto& s : c.gameSequenceData) inGame = inGame || s.name == sequence;
  auto* s = inGame ? parent.make<engine::Sprite>(c.gameSheet, c.gameSequenceData)
                   : parent.make<engine::Sprite>(c.buttonSheet, c.buttonSequenceData);
  s->setSequence(sequence);
  return s;
}

void pausePanel(App& app, engine::Group& parent) {
  const double W = app.g().W, H = app.g().H;
  touchBlocker(app, parent, 0.7);
  auto* bg = sheetSprite(app, parent, "pauseBg");
  bg->setPosition(W / 2, H / 2 + 14);
  auto* title = sheetSprite(app, parent, "paused");
  // With centred anchors this puts the title's centre 24 above the backdrop's top edge, whatever
  // the backdrop's height.
  title->setPosition(W / 2, H / 2 - bg->height() / 2 - 10);
}

void setGameSound(App& app, bool on) {
  auto& audio = app.engine().audio();
  app.g().existData.isSoundOn = on;
  app.saveRecord();
  if (!on) {
    // Pausing instead of stopping keeps the channel occupied, so switching the sound on again
    // resumes the music and does not start it over.
    if (audio.isPlaying(MUSIC_CHANNEL)) audio.pause(MUSIC_CHANNEL);
  } else if (!audio.isActive(MUSIC_CHANNEL)) {
    engine::audio::PlayOptions o;
    o.channel = MUSIC_CHANNEL;
    o.loops = -1;
    o.fadeInMs = 3000;
    audio.play(app.catalogue().bgMusic, o);
  } else if (audio.isPaused(MUSIC_CHANNEL)) {
    audio.resume(MUSIC_CHANNEL);
  }
}

void pressable(App& app, engine::Sprite& s, std::function<void()> action, bool click) {
  engine::Sprite* sp = &s;
  s.addTouchListener([&app, sp, action, click](const engine::TouchEvent& e) {
    if (e.phase == engine::TouchPhase::Began) {
      e.setFocus(sp);
      sp->setFillColor(0.5f, 0.5f, 0.5f, 1);
    } else if (e.phase == engine::TouchPhase::Ended || e.phase == engine::TouchPhase::Cancelled) {
      e.setFocus(nullptr);
      sp->setFillColor(1, 1, 1, 1);
      // Sliding off before release restores the colour without acting, and a cancelled touch does
      // not act either.
      if (e.phase == engine::TouchPhase::Ended && sp->containsContentPoint({e.x, e.y})) {
        if (click) app.playSound(app.catalogue().clickSFX);
        action();
      }
    }
    return true;
  });
}

}  // namespace game
