/*
 * Shows a plain black screen for a moment and then fades on to another scene. create covers the
 * whole screen; show waits until the scene has fully arrived, reads the target and leaves the jump
 * to a timer.
 */
#include "game/screens/composer_canvas.h"

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "game/shell/app.h"
#include "game/shell/screen_fill.h"

namespace game {

void ComposerCanvas::create(const engine::SceneEvent& e) {
  const engine::Rect screen = wholeScreen(app_.engine().stage());
  auto* black = e.view->make<engine::RectShape>(screen.width, screen.height);
  // Anchored at its top left corner, so that the screen rectangle's own origin can serve as the
  // position.
  black->setAnchor(0, 0);
  black->setPosition(screen.x, screen.y);
  black->setFillColor(0, 0, 0, 1);
}

void ComposerCanvas::show(const engine::SceneEvent& e) {
  if (e.phase != engine::ScenePhase::Did) return;
  std::string next = "gameScene3";
  if (e.params.is_object() && e.params.contains("nextScene") && e.params["nextScene"].is_string())
    next = e.params["nextScene"].get<std::string>();
  engine::GotoOptions o;
  o.effect = engine::Effect::Fade;
  o.timeMs = 200;
  engine::Engine& eng = app_.engine();
  // Not from inside the manager's own show: one frame later, which is at
  // once as far as the player can tell.
  eng.timers().performWithDelay(0, [&eng, next, o](const engine::Timers::Event&) {
    // The target name and options were copied into the callback, because show has returned by now.
    // A name that is not registered leads to the menu.
    eng.scenes().gotoScene(eng.scenes().isRegistered(next) ? next : "menuScene", o);
  });
}

void ComposerCanvas::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

}  // namespace game
