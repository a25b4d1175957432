/*
 * Builds the pieces of a choice row and recolours them, but keeps no record of what is chosen. The
 * caller makes the pills, holds the returned pointers and calls lightChoicePill on each of them
 * whenever the choice changes. The view owns the shapes, so a ChoicePill must not be used after
 * its view is cleared.
 */
#include "game/screens/choice_pill.h"

#include "engine/backend/engine.h"
#include "engine/display/shapes.h"
#include "engine/display/text.h"
#include "engine/ui/button.h"
#include "game/shell/app.h"
#include "game/shell/paint.h"

namespace game {

namespace {
// The generator's glossy pill colours: blue lit, slate unlit.
constexpr engine::Color kLitTop{0.42f, 0.66f, 0.96f, 1}, kLitBottom{0.13f, 0.38f, 0.72f, 1};
constexpr engine::Color kDimTop{0.33f, 0.37f, 0.42f, 0.85f}, kDimBottom{0.18f, 0.21f, 0.25f, 0.85f};
}  // namespace

// The pill gets no fill, stroke colour or label colour here, so the caller has to light or unlight
// it once before it is seen.
ChoicePill makeChoicePill(App& app, engine::Group& view, const std::string& text, const std::string& id, double width,
                          double x, double y, std::function<void()> onTap) {
  ChoicePill p;
  p.pill = view.make<engine::RoundedRect>(width, 28, 11);
  p.pill->setPosition(x, y);
  p.pill->setStrokeWidth(1.5);
  p.pill->id = id;
  engine::TextDef d;
  d.text = text;
  d.font = app.g().customFont;
  d.fontSize = 13;
  d.align = engine::TextAlign::Center;
  p.label = view.make<engine::Text>(app.engine().assets(), d);
  p.label->setPosition(x, y);
  // A separate pointer for the press callback: capturing p by reference would leave it dangling
  // once this function returns.
  engine::RoundedRect* pill = p.pill;
  engine::ui::makePressable(
      *pill, [pill](bool down) { pill->setAlpha(down ? 0.6 : 1); }, std::move(onTap));
  return p;
}

// Sets all the colours in both cases, so it can be called again in any order. Alpha is left out
// because the press feedback uses it.
void lightChoicePill(const ChoicePill& p, bool lit) {
  p.pill->setFillGradient(lit ? kLitTop : kDimTop, lit ? kLitBottom : kDimBottom);
  p.pill->setStrokeColor(lit ? engine::Color{1, 1, 1, 0.95f} : engine::Color{1, 1, 1, 0.25f});
  p.label->setFillColor(lit ? engine::Color{1, 1, 1, 1} : engine::Color{0.72f, 0.75f, 0.8f, 1});
}

engine::Text* makeChoiceHeading(App& app, engine::Group& view, const std::string& text, double x, double y) {
  engine::TextDef d;
  d.text = text;
  d.font = app.g().customFont;
  d.fontSize = 15;
  d.align = engine::TextAlign::Center;
  auto* t = view.make<engine::Text>(app.engine().assets(), d);
  paintGold(*t);
  t->setPosition(x, y);
  return t;
}

}  // namespace game
