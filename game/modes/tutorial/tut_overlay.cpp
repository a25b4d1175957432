/*
 * Shows a modal picture over the running scene. create stacks a half-transparent blocker, the
 * picture and the title in the overlay's view, and a release on the picture sends "hideTutorial"
 * and fades the overlay out. destroy empties the view.
 */
#include "game/modes/tutorial/tut_overlay.h"

#include <memory>

#include "engine/backend/engine.h"
#include "engine/display/image.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "game/shell/app.h"
#include "game/shell/screen_fill.h"

namespace game {

void TutOverlay::create(const engine::SceneEvent& e) {
  engine::Engine& eng = app_.engine();
  const Globals& g = app_.g();
  const double W = g.W, H = g.H;
  // Modal: nothing under the picture takes a touch.
  const engine::Rect screen = wholeScreen(eng.stage());
  // Sized from the stage rather than from W and H, so that it covers the whole screen.
  auto* blocker = e.view->make<engine::RectShape>(screen.width, screen.height);
  blocker->setAnchor(0, 0);
  blocker->setPosition(screen.x, screen.y);
  blocker->id = "blocker";
  blocker->setFillColor(0, 0, 0, 1);
  blocker->setAlpha(0.5);
  blocker->setHitTestable(true);
  // Returning true consumes the touch, so a tap beside the picture neither closes the overlay nor
  // reaches the scene below.
  blocker->addTouchListener([](const engine::TouchEvent&) { return true; });

  auto* img = e.view->make<engine::Image>(eng.assets().image("IMG/tut.png"));
  img->setScale(0.9, 0.9);
  img->setPosition(W / 2, H / 2);
  img->id = "tutImage";
  // Focus is taken on Began so that the release comes back here even when the finger has left the
  // picture. Only an Ended inside the picture closes it; a cancelled touch just gives the focus
  // up.
  img->addTouchListener([this, img, &eng](const engine::TouchEvent& ev) {
    if (ev.phase == engine::TouchPhase::Began) {
      ev.setFocus(img);
    } else if (ev.phase == engine::TouchPhase::Ended || ev.phase == engine::TouchPhase::Cancelled) {
      ev.setFocus(nullptr);
      if (ev.phase == engine::TouchPhase::Ended && img->containsContentPoint({ev.x, ev.y})) {
        // Sent before the fade begins, so the listener does not wait the 300 ms.
        eng.events().dispatch("hideTutorial");
        eng.scenes().hideOverlay(engine::Effect::Fade, 300);
      }
    }
    return true;
  });

  engine::TextDef d;
  d.text = "TUTORIAL";
  d.font = g.customFont;
  d.fontSize = 30;
  d.align = engine::TextAlign::Center;
  d.color = {0, 0, 0, 1};
  // The shadow is the same text in black, 4 units right and down of the title; d is then
  // recoloured and used again.
  auto* shadow = e.view->make<engine::Text>(eng.assets(), d);
  shadow->setAlpha(0.7);
  shadow->setAnchor(0.5, 0);
  shadow->setPosition(W / 2 + 4, 2 + 4);
  d.color = {0.94f, 0.8f, 0.5f, 1};
  auto* title = e.view->make<engine::Text>(eng.assets(), d);
  title->setAnchor(0.5, 0);
  title->setPosition(W / 2, 2);
  title->id = "tutTitle";
}

void TutOverlay::destroy(const engine::SceneEvent& e) { app_.removeAll(*e.view); }

void registerTutOverlay(App& app) {
  app.engine().scenes().registerScene("tutOverlay", [&app] { return std::make_unique<TutOverlay>(app); });
}

}  // namespace game
