#pragma once
// The pill buttons of a choice row (the table model, the bot's level): a
// glossy rounded button with its label, lit while its value is the chosen one.
#include <functional>
#include <string>

namespace engine {
class Group;
class RoundedRect;
class Text;
}  // namespace engine

namespace game {

class App;

struct ChoicePill {
  engine::RoundedRect* pill = nullptr;  // id: the pill's id, for taps by script
  engine::Text* label = nullptr;
};

// A pill `width` × 28 centred at (x, y) in `view`; `onTap` on release.
ChoicePill makeChoicePill(App& app, engine::Group& view, const std::string& text, const std::string& id, double width,
                          double x, double y, std::function<void()> onTap);
// Blue and white when lit, slate when not.
void lightChoicePill(const ChoicePill& p, bool lit);

// A row heading over choice pills: the custom font at 15 points in gold.
engine::Text* makeChoiceHeading(App& app, engine::Group& view, const std::string& text, double x, double y);

}  // namespace game
